/*
 * Checks that the grid and a data set stay in step: the columns and rows shown, the current row,
 * edits, and the look that the options give. The fixture opens ten sample records, binds the grid
 * to their source and shows it, so a test starts on the first record in browse state. A test then
 * acts on one side and reads the other. Records count from 1 and model rows from 0, so record 4 is
 * row 3.
 */
#include "SampleData.h"
#include "TestSupport.h"

#include "TBrovanDBgrid.h"
#include "TDataSetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Grid : public ::testing::Test {
protected:
    // Lets a derived fixture choose the number of rows, which is needed when the data member is
    // constructed.
    explicit Grid(int rows = 10) : data(rows) {}

    void SetUp() override
    {
        // Hidden before the data set opens and the grid is bound, so FECHA is missing from the
        // headers expected below.
        data.fecha->Visible = false;
        data.dataSet.Open();
        grid.SetDataSource(&data.source);
        grid.resize(500, 220);
        grid.show();
        QApplication::setActiveWindow(&grid);
    }

    QStringList Headers() const
    {
        QStringList titles;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            titles << grid.model()->headerData(c, Qt::Horizontal).toString();
        return titles;
    }

    MessageRecorder recorder;
    TSampleData data;
    // Declared after the data, so it is destroyed first, while the source it is bound to still
    // exists.
    TBrovanDBgrid grid;
};

TEST_F(Grid, ColumnsAreTheVisibleFieldsHeadedByTheirDisplayNames)
{
    EXPECT_EQ(Headers(), (QStringList{"Código", "NOMBRE", "Valor", "TIPO", "ACT_USUA", "doble"}));
    EXPECT_EQ(grid.model()->rowCount(), 10);
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "Nombre 2");
    EXPECT_EQ(grid.model()->index(1, 3).data().toString(), "Jornada Anticipada") << "through the field's text event";
    // Row 2 is not the current record, so a value taken from the current one would be wrong here.
    EXPECT_EQ(grid.model()->index(2, 5).data().toString(), data.doble->FormatValue(6003.0, true))
        << "calculated for its own row";
}

TEST_F(Grid, CurrentRowFollowsTheDatasetBothWays)
{
    data.dataSet.SetRecNo(4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    data.dataSet.First();
    EXPECT_EQ(grid.currentIndex().row(), 0);

    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(data.dataSet.RecNo(), 3);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(data.dataSet.RecNo(), 4);
    // The current row has the focus colour; the others alternate, row 0 with the first colour and
    // row 1 with the second.
    EXPECT_EQ(grid.RowColor(3), grid.ColorFoco);
    EXPECT_EQ(grid.RowColor(0), grid.ColorFilaA);
    EXPECT_EQ(grid.RowColor(1), grid.ColorFilaB);
}

TEST_F(Grid, RefusedMoveKeepsTheRowOfTheRecordBeingEdited)
{
    data.dataSet.Edit();
    data.nombre->SetAsString("Sin grabar");
    data.dataSet.failWith = "Otro usuario cambió el registro";
    const QRect cell = grid.visualRect(grid.model()->index(4, 1));
    // Leaving a changed record posts it, and failWith makes that post fail. The grid must then
    // return to row 0 instead of resting on the row clicked.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(recorder.errors, QStringList{"Otro usuario cambió el registro"});
    EXPECT_EQ(data.dataSet.RecNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsEdit);
}

TEST_F(Grid, ShowsEditsOfTheCurrentRecordAndRowsThatComeAndGo)
{
    data.dataSet.Edit();
    data.nombre->SetAsString("Editado");
    EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "Editado");
    data.dataSet.Post();
    // The new record takes row 10, after the ten read, and goes again when it is cancelled.
    data.dataSet.Append();
    EXPECT_EQ(grid.model()->rowCount(), 11);
    EXPECT_EQ(grid.currentIndex().row(), 10);
    data.dataSet.Cancel();
    EXPECT_EQ(grid.model()->rowCount(), 10);
    data.dataSet.Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    EXPECT_EQ(grid.model()->columnCount(), 0);
}

TEST_F(Grid, CellsAreNotEditableAndDoubleClickIsReported)
{
    int clicks = 0;
    grid.OnDblClick = [&](QObject *sender) {
        EXPECT_EQ(sender, &grid);
        ++clicks;
    };
    const QModelIndex index = grid.model()->index(1, 1);
    EXPECT_FALSE(grid.model()->flags(index) & Qt::ItemIsEditable);
    const QRect cell = grid.visualRect(index);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse);

    // Adds the editing flag and keeps the other options. Column 5 holds the calculated field and
    // stays read-only even then.
    grid.SetOptions(grid.Options() | dgEditing);
    EXPECT_TRUE(grid.model()->flags(index) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(1, 5)) & Qt::ItemIsEditable) << "calculated";
}

TEST_F(Grid, OptionsShowTitlesAndIndicator)
{
    EXPECT_TRUE(grid.horizontalHeader()->isVisible());
    EXPECT_TRUE(grid.verticalHeader()->isVisible());
    // Replaces the whole set of options, so both the titles and the indicator are switched off.
    grid.SetOptions(dgColLines);
    EXPECT_FALSE(grid.horizontalHeader()->isVisible());
    EXPECT_FALSE(grid.verticalHeader()->isVisible());
}

class LargeGrid : public Grid {
protected:
    LargeGrid() : Grid(100000) {}
};

// A grid shows a few rows of a large dataset: only those are calculated, also after jumping to
// the end and repainting.
TEST_F(LargeGrid, CalculatesOnlyTheRowsItShows)
{
    // Drops the calls made while the fixture was set up. grab paints at once, so the counter is
    // final when it is read. The limits of 200 and 400 sit far below the 100000 rows, so
    // calculating them all would be noticed.
    data.calcCalls = 0;
    grid.grab();
    const int afterFirstPaint = data.calcCalls;
    EXPECT_GT(afterFirstPaint, 0);
    EXPECT_LT(afterFirstPaint, 200);
    data.dataSet.Last();
    grid.grab();
    EXPECT_EQ(grid.currentIndex().row(), 99999);
    EXPECT_LT(data.calcCalls, 400);
    EXPECT_EQ(grid.model()->index(99999, 1).data().toString(), "Nombre 100000");
}

} // namespace
