/*
 * Checks the tools that work on rows already read: sorting, the quick filter, the footer totals
 * and the export to CSV and XLSX. The ListTools fixture loads the six rows of kRows into a data
 * set and binds the grid to it. Sort and filter are set through the grid's TRowView or its header,
 * and Codes reads the resulting order back from the data set. ListExport adds a temporary folder
 * and an exporter on that same data set, so its files hold the rows as sorted and filtered at that
 * moment.
 */
#include "SampleData.h"
#include "TestSupport.h"

#include "TBrovanDBgrid.h"
#include "TDataSetModel.h"
#include "TListExport.h"
#include "TRowView.h"

#include "FormatSettings.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Midnight in March 2024: with no time part, the date becomes a whole number in the spreadsheet.
QDateTime Day(int day) { return QDateTime(QDate(2024, 3, day), QTime(0, 0)); }

// Rows chosen so that every sort has ties and every text an accent or a case to ignore:
// code, name, amount, date, type (C Comisariato, B Bono, J Jornada Anticipada), user.
const QList<QVariantList> kRows = {
    {1, "Álvarez Peña", 10.0, Day(5), "J", "ANA"}, {2, "Zapata", 2.5, Day(1), "C", "LUIS"},
    {3, "alvarado", 100.0, Day(5), "B", "ANA"},    {4, "Núñez", 10.0, Day(3), "C", "MARTA"},
    {5, "Ávila", 7.25, QVariant(), "B", "ANA"},    {6, "Ortega", 10.0, Day(1), "J", "LUIS"},
};

class ListTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows must be in the packet before Open, which reads it. Rows added later need a
        // Refresh to be shown.
        for (const QVariantList &row : kRows)
            data.dataSet.packet.rows.Append(row);
        data.dataSet.Open();
        grid.SetDataSource(&data.source);
        grid.resize(700, 260);
        grid.show();
    }

    TRowView *View() const { return grid.RowView(); }

    // The codes of the rows shown, in order.
    QList<int> Codes()
    {
        QList<int> codes;
        // RecordCount covers only the rows that pass the filter. ValueAt takes the row as an
        // argument, so the current record is not moved.
        for (int row = 0; row < data.dataSet.RecordCount(); ++row)
            codes << data.dataSet.ValueAt(row, data.cod).toInt();
        return codes;
    }

    // Looked up from the field, so the tests do not rely on fixed column numbers.
    int Column(const TField *field) const { return grid.DataModel()->ColumnOf(field); }

    MessageRecorder recorder;
    TSampleData data{0};
    // Declared after the data, so the grid goes first and its source outlives it.
    TBrovanDBgrid grid;
};

TEST_F(ListTools, SortsByTheFieldsValueAndKeepsTiesInTheOrderRead)
{
    // Descending is not the ascending list reversed: codes 1, 4 and 6 all have 10, so they read 1,
    // 4, 6 in both directions.
    const struct {
        const char *what;
        TField *field;
        bool descending;
        QList<int> codes;
    } cases[] = {
        // Amounts as numbers (2.5 < 7.25 < 10 < 100), the three 10s as read.
        {"amount", data.valor, false, {2, 5, 1, 4, 6, 3}},
        {"amount descending", data.valor, true, {3, 1, 4, 6, 5, 2}},
        // Dates as dates, the empty one first; ties (day 1, day 5) as read both ways.
        {"date", data.fecha, false, {5, 2, 6, 4, 1, 3}},
        {"date descending", data.fecha, true, {1, 3, 4, 2, 6, 5}},
        // Codes by their label: Bono, Comisariato, Jornada Anticipada.
        {"type label", data.tipo, false, {3, 5, 2, 4, 1, 6}},
        // Names in the language's collation: accents and case do not push a name to the end.
        {"name", data.nombre, false, {3, 1, 5, 4, 6, 2}},
    };
    // The cases follow one another without a reset, so each sort must start from the order read.
    // Sorting by date on top of the previous case's order would put code 6 before 2 and 3 before
    // 1.
    for (const auto &c : cases) {
        View()->SortBy(c.field, c.descending);
        EXPECT_EQ(Codes(), c.codes) << c.what;
        EXPECT_EQ(data.dataSet.RecordCount(), 6) << c.what;
    }
    View()->SortBy(nullptr, false);
    EXPECT_EQ(Codes(), (QList<int>{1, 2, 3, 4, 5, 6})) << "back to the order read";
}

TEST_F(ListTools, ClickingATitleSortsThenReversesAndTheCurrentRecordStaysCurrent)
{
    data.dataSet.SetRecNo(4); // code 4
    QHeaderView *header = grid.horizontalHeader();
    const int column = Column(data.valor);
    // Clicks five pixels inside the title at half its height. sectionViewportPosition allows for
    // scrolling, and the click goes to the viewport because that is what receives a header's mouse
    // events.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    EXPECT_EQ(Codes(), (QList<int>{2, 5, 1, 4, 6, 3}));
    EXPECT_EQ(data.cod->AsInteger(), 4);
    // Code 4 is in fourth place both before and after this sort; the descending one below moves it
    // to third.
    EXPECT_EQ(data.dataSet.RecNo(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3) << "the grid's row follows the record";
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), column);

    // The same column a second time turns the direction round.
    grid.SortByColumn(column);
    EXPECT_EQ(Codes(), (QList<int>{3, 1, 4, 6, 5, 2}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(data.cod->AsInteger(), 4);
    EXPECT_EQ(grid.model()->index(0, Column(data.nombre)).data().toString(), "alvarado");
}

TEST_F(ListTools, TheSortAndTheFilterOutliveARefreshAndAPost)
{
    View()->SortBy(data.valor, false);
    View()->SetFilterText("a");
    const QList<int> before = Codes();
    data.dataSet.Refresh();
    EXPECT_EQ(Codes(), before);
    EXPECT_EQ(data.dataSet.ReadRecordCount(), 6);

    // A posted change stays where it is until the list is arranged again.
    data.dataSet.First();
    data.dataSet.Edit();
    data.valor->SetAsFloat(1000);
    data.dataSet.Post();
    EXPECT_EQ(Codes(), before);
    data.dataSet.ArrangeRows();
    EXPECT_EQ(Codes().last(), data.cod->AsInteger()) << "the largest amount now comes last";
    EXPECT_EQ(data.dataSet.RecNo(), data.dataSet.RecordCount()) << "and is still the current record";
}

// ReadRecordCount stays at 6 throughout: the filter decides which rows are shown and discards none
// of those read.
TEST_F(ListTools, TheQuickFilterIgnoresCaseAndAccentsOverTheColumnsShown)
{
    const struct {
        const char *text;
        QList<int> codes;
    } cases[] = {
        {"alvarez", {1}},     // "Álvarez Peña"
        {"ALVAR", {1, 3}},    // and "alvarado"
        {"nunez", {4}},       // "Núñez"
        {"avila", {5}},       // "Ávila"
        {"bono", {3, 5}},     // a code by its label
        {"ana bono", {3, 5}}, // every word, each in any column
        {"ana jornada", {1}},
        {"  luis  ", {2, 6}},         // spaces around
        {"peña", {1}},                // the accent typed matches too
        {"comisariato zapata x", {}}, // a word nowhere: nothing
        {"", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        View()->SetFilterText(QString::fromUtf8(c.text));
        EXPECT_EQ(Codes(), c.codes) << c.text;
        EXPECT_EQ(data.dataSet.ReadRecordCount(), 6) << c.text;
    }
    // A hidden column is not searched.
    data.usuario->Visible = false;
    data.dataSet.Close();
    data.dataSet.Open();
    View()->SetFilterText("marta");
    EXPECT_EQ(Codes(), QList<int>{});
}

TEST_F(ListTools, FilteringKeepsTheCurrentRecordWhileShownAndNavigatesTheRowsShown)
{
    data.dataSet.SetRecNo(3); // code 3, "alvarado"
    View()->SetFilterText("alva");
    EXPECT_EQ(Codes(), (QList<int>{1, 3}));
    EXPECT_EQ(data.cod->AsInteger(), 3);
    // Code 3 is the last of the two rows shown. Next must then report the end and stay there, not
    // go on to code 4, which the filter hides.
    data.dataSet.Last();
    data.dataSet.Next();
    EXPECT_TRUE(data.dataSet.Eof());
    EXPECT_EQ(data.cod->AsInteger(), 3);
    EXPECT_EQ(grid.model()->rowCount(), 2);

    View()->SetFilterText("zapata");
    EXPECT_EQ(data.cod->AsInteger(), 2) << "the first row shown when the current one is filtered out";
    View()->SetFilterText("");
    // Clearing the filter does not bring back the record that was current earlier: code 2 stays
    // current, now second among all the rows.
    EXPECT_EQ(data.cod->AsInteger(), 2);
    EXPECT_EQ(data.dataSet.RecNo(), 2);
}

TEST_F(ListTools, InsertsAndDeletesWhileFilteredKeepEveryOtherRow)
{
    View()->SetFilterText("ana");
    EXPECT_EQ(Codes(), (QList<int>{1, 3, 5}));
    // The new record never gets a user, so it does not match "ana", yet it stays in view until the
    // filter is applied again.
    data.dataSet.Append();
    data.cod->SetAsInteger(7);
    data.nombre->SetAsString("Nuevo");
    data.dataSet.Post();
    EXPECT_EQ(Codes(), (QList<int>{1, 3, 5, 7}));
    data.dataSet.First();
    // Removes code 1 and leaves code 3 current, which is the record edited next.
    data.dataSet.Delete();
    EXPECT_EQ(Codes(), (QList<int>{3, 5, 7}));
    data.dataSet.Edit(); // a value longer than the row's room: the row moves to a block of its own
    data.nombre->SetAsString("alvarado de la peña");
    data.dataSet.Post();
    View()->SetFilterText("");
    EXPECT_EQ(Codes(), (QList<int>{2, 3, 4, 5, 6, 7})) << "the new row held, the deleted one gone";
    EXPECT_EQ(data.dataSet.ValueAt(1, data.nombre).toString(), "alvarado de la peña");
    // Six read, one added and one deleted.
    EXPECT_EQ(data.dataSet.ReadRecordCount(), 6);
}

TEST_F(ListTools, TheFooterSumsTheAmountsOfTheRowsShown)
{
    grid.SetTotalsShown(true);
    EXPECT_TRUE(grid.TotalsShown());
    const int amount = Column(data.valor);
    // 10 + 2.5 + 100 + 10 + 7.25 + 10 = 139.75.
    EXPECT_EQ(grid.TotalText(amount), data.valor->FormatValue(139.75, true));
    EXPECT_EQ(grid.TotalText(0), "Totales");
    EXPECT_EQ(grid.TotalText(Column(data.cod) + 1), QString()) << "a text column has no sum";
    EXPECT_EQ(grid.TotalText(Column(data.doble)), QString()) << "nor a number that is not an amount";

    View()->SetFilterText("ana");
    // Codes 1, 3 and 5 remain: 10 + 100 + 7.25 = 117.25. Raising code 1 from 10 to 20 then gives
    // 127.25 as soon as it is posted.
    EXPECT_EQ(grid.TotalText(amount), data.valor->FormatValue(117.25, true));
    data.dataSet.First();
    data.dataSet.Edit();
    data.valor->SetAsFloat(20);
    data.dataSet.Post();
    EXPECT_EQ(grid.TotalText(amount), data.valor->FormatValue(127.25, true));
    View()->SetFilterText("nadie");
    // With no rows the footer shows a formatted zero, not a blank.
    EXPECT_EQ(grid.TotalText(amount), data.valor->FormatValue(0.0, true));

    // The footer sits under the rows, as wide as the grid's columns.
    QWidget *footer = grid.findChild<QWidget *>("dbgTotales");
    ASSERT_NE(footer, nullptr);
    EXPECT_GE(footer->geometry().top(), grid.viewport()->geometry().bottom());
    EXPECT_GT(footer->height(), 0);
}

// Files written by the export, read back.
class ListExport : public ListTools {
protected:
    void SetUp() override
    {
        // The base goes first, since it opens the data set the exporter is pointed at. The columns
        // are listed by hand, so the user and the calculated field are not in the files.
        ListTools::SetUp();
        ASSERT_TRUE(folder.isValid());
        exporter.records = &data.dataSet;
        exporter.columns = {data.cod, data.nombre, data.valor, data.fecha, data.tipo};
        exporter.headings = {"Empresa: Alimentos del Valle", "Filtro: ana"};
    }
    QString Path(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    static QByteArray Read(const QString &path)
    {
        // A file that cannot be opened reads as empty, so a missing one fails the comparison that
        // follows.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A part of the workbook, unzipped.
    static QString Part(const QString &path, const char *part)
    {
        // A workbook is a zip archive, and -p writes one member to standard output. This needs the
        // unzip command on the machine; without it the text comes back empty.
        QProcess unzip;
        unzip.start("unzip", {"-p", path, QString::fromLatin1(part)});
        unzip.waitForFinished(30000);
        return QString::fromUtf8(unzip.readAllStandardOutput());
    }
    // Hidden files are included, so a temporary file left beside the result would show up.
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
    TListExport exporter;
};

TEST_F(ListExport, CsvHasTheBomTheLocalesSeparatorTheTitlesAndTheRowsShown)
{
    // The settings are one instance for the whole process, so a copy is kept and put back once the
    // file has been read.
    FormatSettings saved = FormatSettings::Instance();
    // With a comma for decimals, a comma between fields would be ambiguous, so the file is
    // expected to use semicolons.
    FormatSettings::Instance().DecimalSeparator = u',';
    View()->SortBy(data.valor, true);
    View()->SetFilterText("ana");
    data.dataSet.First();
    data.dataSet.Edit();
    // Holds both the separator and quotes, so the field must be wrapped in quotes with the inner
    // ones doubled.
    data.nombre->SetAsString("Peña; \"la\" grande");
    data.dataSet.Post();
    ASSERT_TRUE(exporter.Write(TListExport::TFormat::Csv, Path("lista.csv")));
    const QByteArray bytes = Read(Path("lista.csv"));
    FormatSettings::Instance() = saved;
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the mark, and drops the empty piece after the last line end. The
    // titles and codes 3, 1 and 5 make four lines, with the amounts 100, 10 and 7,25 descending.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << bytes.toStdString();
    EXPECT_EQ(lines[0], "Código;NOMBRE;Valor;FECHA;TIPO");
    EXPECT_TRUE(lines[1].startsWith("3;\"Peña; \"\"la\"\" grande\";100;")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";Bono")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("1;Álvarez Peña;10;"))) << lines[2].toStdString();
    // Code 5 has no date, which leaves two separators side by side.
    EXPECT_TRUE(lines[3].startsWith(QString::fromUtf8("5;Ávila;7,25;;Bono"))) << lines[3].toStdString();
    EXPECT_EQ(Files(), QStringList{"lista.csv"}) << "nothing left beside it";
}

TEST_F(ListExport, AnEmptyListGivesTheTitlesOnly)
{
    View()->SetFilterText("nadie se llama así");
    ASSERT_EQ(data.dataSet.RecordCount(), 0);
    ASSERT_TRUE(exporter.Write(TListExport::TFormat::Csv, Path("vacia.csv")));
    // The only line end is that of the titles: the headings go into the workbook but not into the
    // CSV.
    EXPECT_EQ(Read(Path("vacia.csv")).count("\r\n"), 1);
    ASSERT_TRUE(exporter.Write(TListExport::TFormat::Xlsx, Path("vacia.xlsx")));
    const QString sheet = Part(Path("vacia.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("Código")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains("<row r=\"5\"")) << "headings, a blank row, the titles: nothing after";
}

TEST_F(ListExport, XlsxHoldsNumbersAndDatesAsSuchWithBoldTitlesAndHeadings)
{
    // Fixes the order, so that code 1 is the first record and cell A5 holds it.
    View()->SortBy(data.cod, false);
    ASSERT_TRUE(exporter.Write(TListExport::TFormat::Xlsx, Path("lista.xlsx")));
    const QString sheet = Part(Path("lista.xlsx"), "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.isEmpty());
    // The headings first, the titles in row 4, the first record in row 5.
    EXPECT_TRUE(sheet.contains("<row r=\"1\"")) << sheet.left(2000).toStdString();
    EXPECT_TRUE(sheet.contains("Empresa: Alimentos del Valle"));
    EXPECT_TRUE(sheet.contains("Filtro: ana"));
    EXPECT_TRUE(sheet.contains(QString::fromUtf8("<t>Álvarez Peña</t>")));
    EXPECT_TRUE(sheet.contains("<t>Jornada Anticipada</t>")) << "a code by its label";
    // Numbers: a cell without a text type holding the value; 7.25 as itself.
    EXPECT_TRUE(sheet.contains("<v>7.25</v>"));
    EXPECT_TRUE(sheet.contains("<c r=\"A5\" s=\"")) << "the code with its number format";
    // 2024-03-05 as a spreadsheet date: days since 1899-12-30.
    EXPECT_TRUE(sheet.contains("<v>45356</v>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<cols>")) << "widths set";
    const QString styles = Part(Path("lista.xlsx"), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("<b/>")) << "a bold font for the titles";
    EXPECT_TRUE(styles.contains("#,##0.00"));
}

TEST_F(ListExport, ACancelledOrFailedExportLeavesNoFileAndTheOldOneAsItWas)
{
    // With the six rows of the fixture this makes 1206, enough for progress to be told before the
    // point where the export is stopped.
    for (int i = 0; i < 1200; ++i)
        data.dataSet.packet.rows.Append({100 + i, QString("Fila %1").arg(i), 1.5, QVariant(), "C", "ANA"});
    // The rows were added to the packet after it was opened, so they are read in here.
    data.dataSet.Refresh();
    for (const auto format : {TListExport::TFormat::Csv, TListExport::TFormat::Xlsx}) {
        const QString path = Path(format == TListExport::TFormat::Csv ? "viejo.csv" : "viejo.xlsx");
        {
            // The block closes the file, so its content is on disk before the export begins.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("anterior");
        }
        int told = 0;
        // Returning false from the callback cancels: reports below 1000 rows let the export go on,
        // the first at 1000 or above stops it, and Write gives false.
        EXPECT_FALSE(exporter.Write(format, path, [&](int done, int total) {
            ++told;
            EXPECT_EQ(total, 1206);
            return done < 1000;
        }));
        // At least one report that let it go on and the one that stopped it, so the export had
        // really begun.
        EXPECT_GE(told, 2);
        EXPECT_EQ(Read(path), "anterior");
    }
    EXPECT_EQ(Files(), (QStringList{"viejo.csv", "viejo.xlsx"})) << "no partial file left";
    for (const char *name : {"no/existe/lista.csv", "no/existe/lista.xlsx"})
        EXPECT_THROW(exporter.Write(TListExport::FormatOf(Path(name)), Path(name)), Exception) << name;
    EXPECT_EQ(Files(), (QStringList{"viejo.csv", "viejo.xlsx"}));
}

TEST(RowViewFolding, DropsAccentsAndCaseByUnicodeDecomposition)
{
    EXPECT_EQ(TRowView::Folded(QString::fromUtf8("ÁÉÍÓÚÜÑ áéíóúüñ Ç")), "aeiouun aeiouun c");
    // Å splits into a letter and a combining ring, which is dropped. The ligature has only a
    // compatibility decomposition, so it stays as it is.
    EXPECT_EQ(TRowView::Folded(QString::fromUtf8("Ångström ﬁ")), QString::fromUtf8("angstrom ﬁ"));
    // Matches gets text already folded, with the columns on separate lines, and words in folded
    // form. Every word has to be found, so "zeta" alone makes the second call false.
    EXPECT_TRUE(TRowView::Matches(TRowView::Folded(QString::fromUtf8("Jiménez\nBono\n")), {"jimenez", "bono"}));
    EXPECT_FALSE(TRowView::Matches(TRowView::Folded(QString::fromUtf8("Jiménez\nBono\n")), {"jimenez", "zeta"}));
}

} // namespace
