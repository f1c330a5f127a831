/*
 * Checks a navigator widget against a small in-memory dataset: which buttons it shows and enables
 * in each dataset state, and what clicking them does to the records. The fixture wires the
 * navigator to a sample whose dataset is still closed, so a test opens it before moving or
 * editing. Clicks are simulated on the real buttons, then the tests read the dataset's state,
 * record number and applied changes, while the recorder supplies the answer to questions and
 * collects messages and errors.
 */
#include "SampleData.h"
#include "TestSupport.h"

#include "TKNavegador.h"

#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Object names used to look the buttons up. The order matters, because Enabled() reports in it and
// the expected lists are compared element by element.
const QStringList kButtonNames = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                                  "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};

class Navigator : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator.SetDataSource(&data.source);
        // Qt reports a child as visible only when its parents are shown, so the isVisible() checks
        // depend on this.
        navigator.show();
    }

    QToolButton *Button(const QString &name) { return navigator.findChild<QToolButton *>(name); }

    // The names of the enabled buttons, in button order.
    QStringList Enabled()
    {
        QStringList names;
        for (const QString &name : kButtonNames)
            if (Button(name)->isEnabled())
                names << name;
        return names;
    }

    // Members are destroyed in reverse order, so the navigator goes before the data source it
    // points to.
    MessageRecorder recorder;
    TSampleData data;
    TKNavegador navigator;
};

TEST_F(Navigator, HasItsButtonsByName)
{
    for (const QString &name : kButtonNames) {
        // A fatal assertion, since the next line dereferences the button.
        ASSERT_NE(Button(name), nullptr) << name.toStdString();
        EXPECT_FALSE(Button(name)->toolTip().isEmpty()) << "an empty hint list keeps the built-in hints";
    }
    navigator.SetVisibleButtons(TKNavegador::nbFirst | TKNavegador::nbPrior | TKNavegador::nbNext |
                                TKNavegador::nbLast);
    QStringList visible;
    for (const QString &name : kButtonNames)
        if (Button(name)->isVisible())
            visible << name;
    EXPECT_EQ(visible, (QStringList{"nbFirst", "nbPrior", "nbNext", "nbLast"}));
    // An empty entry leaves that button's hint non-empty, so a caller can replace some hints only.
    navigator.SetHints({"Uno", ""});
    EXPECT_EQ(Button("nbFirst")->toolTip(), "Uno");
    EXPECT_FALSE(Button("nbPrior")->toolTip().isEmpty());
    navigator.SetFlat(true);
    EXPECT_TRUE(Button("nbPost")->autoRaise());
}

// One row of the table: setUp brings a fresh sample into the state, and enabled lists the expected
// buttons in kButtonNames order.
struct StateCase {
    const char *name;
    std::function<void(TSampleData &)> setUp;
    QStringList enabled;
};

TEST_F(Navigator, ButtonsAreEnabledOnlyWhenTheyCanAct)
{
    // Appended after the movement buttons, which keeps the combined lists in button order.
    const QStringList browseAll = {"nbInsert", "nbDelete", "nbEdit", "nbRefresh"};
    const QList<StateCase> cases = {
        {"closed", [](TSampleData &) {}, {}},
        {"first record", [](TSampleData &d) { d.dataSet.Open(); }, QStringList{"nbNext", "nbLast"} + browseAll},
        {"middle record",
         [](TSampleData &d) {
             d.dataSet.Open();
             d.dataSet.Next();
         },
         QStringList{"nbFirst", "nbPrior", "nbNext", "nbLast"} + browseAll},
        {"last record",
         [](TSampleData &d) {
             d.dataSet.Open();
             d.dataSet.Last();
         },
         QStringList{"nbFirst", "nbPrior"} + browseAll},
        {"editing",
         [](TSampleData &d) {
             d.dataSet.Open();
             d.dataSet.Next();
             d.dataSet.Edit();
         },
         {"nbFirst", "nbPrior", "nbNext", "nbLast", "nbPost", "nbCancel"}},
        {"inserting",
         [](TSampleData &d) {
             d.dataSet.Open();
             d.dataSet.Insert();
         },
         {"nbNext", "nbLast", "nbPost", "nbCancel"}},
        {"empty",
         [](TSampleData &d) {
             // The rows go before Open, so the dataset opens with columns but no records; only
             // inserting and refreshing still make sense.
             d.dataSet.packet.rows.clear();
             d.dataSet.Open();
         },
         {"nbInsert", "nbRefresh"}},
        {"read-only",
         [](TSampleData &d) {
             d.dataSet.ReadOnly = true;
             d.dataSet.Open();
         },
         {"nbNext", "nbLast", "nbRefresh"}},
    };
    for (const StateCase &c : cases) {
        TSampleData sample;
        // Attached while the dataset is still closed, so the buttons have to follow the changes
        // that setUp makes afterwards.
        navigator.SetDataSource(&sample.source);
        c.setUp(sample);
        EXPECT_EQ(Enabled(), c.enabled) << c.name << ": " << Enabled().join(' ').toStdString();
        // The sample dies at the end of this iteration while the navigator lives on, so it is
        // detached first.
        navigator.SetDataSource(nullptr);
    }
    EXPECT_TRUE(Enabled().isEmpty()) << "no data source";
}

TEST_F(Navigator, ClicksMoveAndEdit)
{
    data.dataSet.Open();
    QTest::mouseClick(Button("nbNext"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.RecNo(), 2);
    QTest::mouseClick(Button("nbLast"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.RecNo(), 3);
    QTest::mouseClick(Button("nbFirst"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.RecNo(), 1);
    QTest::mouseClick(Button("nbEdit"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
    data.nombre->SetAsString("Cambiado");
    QTest::mouseClick(Button("nbPost"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse);
    // Insert followed by Cancel below must leave the count at the three original records.
    ASSERT_EQ(data.dataSet.applied.size(), 1);
    QTest::mouseClick(Button("nbInsert"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsInsert);
    QTest::mouseClick(Button("nbCancel"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.RecordCount(), 3);
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
}

TEST_F(Navigator, DeleteAsksFirstAndDeletesOnlyOnOk)
{
    data.dataSet.Open();
    // Set before the click, because the question is asked and answered while the click is being
    // handled.
    recorder.Answer = TApplication::mrCancel;
    QTest::mouseClick(Button("nbDelete"), Qt::LeftButton);
    EXPECT_EQ(recorder.messages, QStringList{"¿Borrar el registro?"});
    EXPECT_EQ(data.dataSet.RecordCount(), 3);
    EXPECT_TRUE(data.dataSet.applied.isEmpty());

    // Without this the first question would still be in the list and the comparison below would
    // see two.
    recorder.Clear();
    recorder.Answer = TApplication::mrOk;
    QTest::mouseClick(Button("nbDelete"), Qt::LeftButton);
    EXPECT_EQ(recorder.messages, QStringList{"¿Borrar el registro?"});
    EXPECT_EQ(data.dataSet.RecordCount(), 2);
    ASSERT_EQ(data.dataSet.applied.size(), 1);
    EXPECT_EQ(data.dataSet.applied.first().kind, TDelta::Kind::Delete);
}

TEST_F(Navigator, FailedPostKeepsTheRecordInEditState)
{
    data.dataSet.Open();
    data.dataSet.Edit();
    data.nombre->SetAsString("No se graba");
    // Makes the apply throw; the error must reach the recorder with this text, and the typed value
    // must survive so the user can retry or cancel.
    data.dataSet.failWith = "Key violation";
    QTest::mouseClick(Button("nbPost"), Qt::LeftButton);
    EXPECT_EQ(recorder.errors, QStringList{"Key violation"});
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
    EXPECT_EQ(data.nombre->AsString(), "No se graba");
    EXPECT_TRUE(Button("nbPost")->isEnabled());
    EXPECT_TRUE(Button("nbCancel")->isEnabled());
}

} // namespace
