/*
 * Checks the form's change history window and its grid sorting and quick filter against the demo
 * records. The history test edits and posts through the data set, then opens the window by its
 * action and compares the rows as plain strings. The other test sorts and filters the same data
 * set that the grid shows, so record counts and field values can be read straight from it. Each
 * test ends by requiring that the recorder caught no error.
 */
#include "FormFixture.h"

#include "SClientDataSet.h"
#include "TBrovanDBgrid.h"
#include "TDataSetModel.h"
#include "TField.h"
#include "TKHistoria.h"
#include "TRowView.h"
#include "UNmDlict.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class ListToolsOnTheForm : public FormTest {
protected:
    TfrmNmDlict *Form() const { return frmNmDlict; }

    // The history window's rows as "when|user|change" with their fields as "field|before|after".
    QStringList HistoryShown()
    {
        QStringList rows;
        // The handler must be in place before the action is triggered, because the rows can only
        // be read while the dialog is open.
        modal.On<TKHistoriaDialog>([&](TKHistoriaDialog *dialog) {
            for (int i = 0; i < dialog->tvHistoria->topLevelItemCount(); ++i) {
                QTreeWidgetItem *change = dialog->tvHistoria->topLevelItem(i);
                // A row spanning all columns is a notice, such as "Sin cambios registrados", and
                // has no fields below it.
                if (change->isFirstColumnSpanned()) {
                    rows << change->text(0);
                    continue;
                }
                // Column 0 is left out, so the expected strings hold only the user and the kind of
                // change, as in "DEMO|Modificado".
                rows << change->text(1) + "|" + change->text(2);
                for (int j = 0; j < change->childCount(); ++j)
                    rows << "  " + change->child(j)->text(3) + "|" + change->child(j)->text(4) + "|" +
                                change->child(j)->text(5);
            }
            dialog->reject();
        });
        Form()->Accion("actHistoria")->trigger();
        // The handler refers to the local rows, so it is taken off before they go out of scope.
        modal.Off<TKHistoriaDialog>();
        return rows;
    }
};

TEST_F(ListToolsOnTheForm, TheHistoryWindowListsTheRecordsChangesNewestFirst)
{
    ASSERT_GT(Records()->RecordCount(), 1);
    EXPECT_TRUE(Control<QToolButton>("spbHistoria")->toolTip().endsWith("+H)"));
    EXPECT_EQ(HistoryShown(), QStringList{"Sin cambios registrados"}) << "the demo records were never changed";

    // Read before the first edit, since it is the old value expected in the last history line.
    const QString before = Field("DES_OBSE")->AsString();
    Records()->Edit();
    Field("DES_OBSE")->SetAsString("Ración doble");
    Records()->Post();
    Records()->Edit();
    Field("DES_OBSE")->SetAsString("Ración triple");
    Records()->Post();
    const QStringList shown = HistoryShown();
    // Two posts give four strings, a heading and one field line each. The size is asserted because
    // the indexes below would otherwise run past the end.
    ASSERT_EQ(shown.size(), 4) << shown.join('\n').toStdString();
    EXPECT_EQ(shown[0], "DEMO|Modificado");
    EXPECT_EQ(shown[1], "  Desayuno Descripción|Ración doble|Ración triple");
    EXPECT_EQ(shown[2], "DEMO|Modificado");
    EXPECT_EQ(shown[3], "  Desayuno Descripción|" + before + "|Ración doble");
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

TEST_F(ListToolsOnTheForm, SortAndQuickFilterWorkOnTheRealRecords)
{
    TBrovanDBgrid *grid = Form()->dbgFrm;
    const int all = Records()->RecordCount();
    ASSERT_GT(all, 3);
    // By the record date, ascending then descending.
    const int column = grid->DataModel()->ColumnOf(Field("FEC_RECO"));
    ASSERT_GE(column, 0);
    // Contract and date together tell whether the same record is still current after the rows have
    // moved.
    const QString current = Field("NRO_CONT")->AsString() + Field("FEC_RECO")->AsString();
    grid->SortByColumn(column);
    for (int row = 1; row < Records()->RecordCount(); ++row)
        ASSERT_LE(Records()->ValueAt(row - 1, Field("FEC_RECO")).toDateTime(),
                  Records()->ValueAt(row, Field("FEC_RECO")).toDateTime());
    EXPECT_EQ(Field("NRO_CONT")->AsString() + Field("FEC_RECO")->AsString(), current);
    // Sorting by the same column a second time reverses the order.
    grid->SortByColumn(column);
    EXPECT_GE(Records()->ValueAt(0, Field("FEC_RECO")).toDateTime(),
              Records()->ValueAt(Records()->RecordCount() - 1, Field("FEC_RECO")).toDateTime());

    // A text with accents found without them; the record saved stays among those shown.
    Records()->Edit();
    Field("DES_OBSE")->SetAsString("Ñandú en la cafetería");
    Records()->Post();
    QLineEdit *filter = Control<QLineEdit>("edtFiltro");
    filter->setFocus();
    // Both words must be found although "en la" stands between them, and neither case nor accents
    // count.
    QTest::keyClicks(filter, "NANDU CAFETERIA");
    EXPECT_EQ(Records()->RecordCount(), 1);
    EXPECT_EQ(Field("DES_OBSE")->AsString(), "Ñandú en la cafetería");
    // The label sets the one match against the full count taken before filtering.
    EXPECT_TRUE(Control<QLabel>("lblEstado")->text().contains(QString("1 de %1 registros").arg(all)));
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(Records()->RecordCount(), all);
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

} // namespace
