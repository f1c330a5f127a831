#include "FormFixture.h"

#include "SClientDataSet.h"
#include "TKNotas.h"
#include "UNmDlict.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

class NotesOnTheForm : public FormTest {
protected:
    // Clicks `button`, types `text` into the editor and presses its "Guardar"; returns whether
    // the editor closed.
    bool WriteNote(TKNotas *button, const QString &text)
    {
        bool closed = false;
        modal.On<TKNotasDialog>([&](TKNotasDialog *dialog) {
            auto *editor = dialog->findChild<QPlainTextEdit *>(QStringLiteral("memNotas"));
            auto *save = dialog->findChild<QPushButton *>(QStringLiteral("btnGuardar"));
            ASSERT_NE(editor, nullptr);
            ASSERT_NE(save, nullptr);
            editor->setFocus();
            QTest::keyClicks(editor, text);
            QTest::mouseClick(save, Qt::LeftButton);
            closed = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return closed;
    }

    QString ReadNote(TKNotas *button)
    {
        QString seen;
        modal.On<TKNotasDialog>([&](TKNotasDialog *dialog) {
            seen = dialog->Texto();
            dialog->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return seen;
    }
};

// Both notes buttons save into the real database and show the note again: the menu panel's one
// keys its notes by the record's whole key, without a key field name.
TEST_F(NotesOnTheForm, BothNotesButtonsSaveAndShowTheirNote)
{
    ASSERT_GT(Records()->RecordCount(), 1);
    const struct {
        const char *button;
        QString text;
    } cases[] = {
        {"NotasBrovan", QStringLiteral("Revisar con nomina")},
        {"KNotas1", QStringLiteral("Empleado con dos contratos")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = Control<TKNotas>(c.button);
        ASSERT_NE(button, nullptr);
        Records()->First();
        EXPECT_TRUE(WriteNote(button, c.text));
        EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
        EXPECT_EQ(ReadNote(button), c.text);
        // Another record, of another employee as well: the note stays with its own record.
        const QString employee = Field("COD_EMPL")->AsString();
        while (!Records()->Eof() && Field("COD_EMPL")->AsString() == employee)
            Records()->Next();
        ASSERT_FALSE(Records()->Eof());
        EXPECT_NE(ReadNote(button), c.text);
        recorder->Clear();
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS")).toInt(), 2);
}

} // namespace
