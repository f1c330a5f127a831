#pragma once

#include "FormatSettings.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *os) { *os << '[' << list.join(", ").toStdString() << ']'; }

class QComboBox;
class QWidget;
class SClientDataSet;
class TField;

// The module loaded through KOpLoadDllW over a fresh demo database (SQLite, company 1, user
// DEMO), its form shown and active on the offscreen platform, every message recorded.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A control of the form by its component name; fails the test when it is missing.
    template <typename T> T *Control(const char *name) const;
    QWidget *Widget(const char *name) const;
    TField *Field(const char *name) const;
    SClientDataSet *Records() const;

    // Moves to the first record of benefit type `type`; false when there is none.
    bool LocateType(const QString &type);
    // Picks the company `code` in the form's company selector, as a user does.
    void SelectCompany(int code);
    // Gives the focus to `widget` and takes it away again, as a user clicking in and out.
    void EnterAndLeave(QWidget *widget);
    // Opens the list of `combo` with a mouse click and clicks the item `text` in it.
    static void ChooseWithMouse(QComboBox *combo, const QString &text);
    // The rows of the database that match `where` (test SQL on NM_DLICT).
    int CountRows(const QString &where) const;
    QVariant Scalar(const QString &sql) const;
    // Test SQL straight on the database, around the application server.
    void Execute(const QString &sql) const;

    std::unique_ptr<TestDemoDatabase> database;
    std::unique_ptr<MessageRecorder> recorder;
    ModalDriver modal;

    // A test that checks what a session remembers for the next one loads the module again.
    void Reload()
    {
        m_keepSettings = true;
        TearDown();
        SetUp();
        m_keepSettings = false;
    }

private:
    FormatSettings m_savedSettings;
    bool m_keepSettings = false;
};

template <typename T> T *FormTest::Control(const char *name) const
{
    auto *control = qobject_cast<T *>(Widget(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}
