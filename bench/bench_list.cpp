// The record list's own tools over a large dataset, each against the plainest code doing the same
// work on values already in memory:
// - sort by a date and by a text column (TRowView through the dataset's row arranger) against
//   std::stable_sort over the same values, held to 2x;
// - a quick filter keystroke (the folded texts computed once) against a plain scan of the same
//   texts, held to 2x, and the time per keystroke on half the records (a frame is 16 ms);
// - export to XLSX (TListExport) against a raw libxlsxwriter loop writing the same cells, and to
//   CSV against a raw QTextStream loop writing the records' display texts: throughput held to 0.7x.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 100000).
#include "BenchDatabases.h"

#include "FormatSettings.h"
#include "TDataSet.h"
#include "TField.h"
#include "TListExport.h"
#include "TRowView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Set from BenchRows at the start of main, before any records are generated, and read again there
// for the labels and the throughput figures.
int gRows = 100000;
// Points at a local of main, so it is valid for as long as the benchmarks run; the exports write
// inside that folder, which goes with its files when main ends.
QTemporaryDir *gFolder = nullptr;

// Serves its rows from memory: a fetch hands out `packet` as it stands at that moment, so the same
// content can be fetched again on a refresh. Changes are discarded, since InternalApply does
// nothing with the delta.
class TGeneratedDataSet : public TDataSet {
public:
    TDataPacket packet;

protected:
    TDataPacket InternalFetch() override { return packet; }
    void InternalApply(const TDelta &) override {}
};

// The generator picks from this list with `% 10`, so it must keep at least ten entries; with fewer
// the index would run past the end.
const QStringList kSurnames = {QStringLiteral("Gómez"),   QStringLiteral("Rodríguez"), QStringLiteral("Martínez"),
                               QStringLiteral("López"),   QStringLiteral("Álvarez"),   QStringLiteral("Muñoz"),
                               QStringLiteral("Jiménez"), QStringLiteral("Pérez"),     QStringLiteral("Díaz"),
                               QStringLiteral("Castaño")};

// Records of five columns: a code, a name, a date, an amount and a type code.
struct TRecords {
    // Builds the fields, then the packet that feeds them under the same column names, then the
    // view, and opens last. The values come from the row index alone, so two runs of the same size
    // measure the same data.
    explicit TRecords(int rows)
    {
        auto *cod = new TFloatField(&dataSet, QStringLiteral("COD_EMPL"));
        cod->DisplayLabel = QStringLiteral("Empleado");
        nombre = new TStringField(&dataSet, QStringLiteral("NOMBRE"), 40);
        fecha = new TDateTimeField(&dataSet, QStringLiteral("FEC_RECO"));
        auto *valor = new TFloatField(&dataSet, QStringLiteral("CMS_VALR"));
        valor->Currency = true;
        auto *tipo = new TStringField(&dataSet, QStringLiteral("TIP_REGI"), 1);
        // Makes the shown text differ from the stored one: "C" shows as "Comisariato" and any
        // other value as "Bono". Whatever reads DisplayTextAt on this column gets the long word,
        // not the letter.
        tipo->OnGetText = [](TField *field, QString &text, bool) {
            text = field->AsString() == QLatin1String("C") ? QStringLiteral("Comisariato") : QStringLiteral("Bono");
        };
        // The order matters beyond the view: RawXlsx takes the amount as columns[3] and the type
        // as columns[4].
        columns = {cod, nombre, fecha, valor, tipo};
        // Same order as the values of each row appended below.
        dataSet.packet.columns = {{QStringLiteral("COD_EMPL"), TFieldType::Float},
                                  {QStringLiteral("NOMBRE"), TFieldType::String, 40},
                                  {QStringLiteral("FEC_RECO"), TFieldType::DateTime},
                                  {QStringLiteral("CMS_VALR"), TFieldType::Float},
                                  {QStringLiteral("TIP_REGI"), TFieldType::String, 1}};
        const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            // Unsigned multiplication wraps at 32 bits, which scatters neighbouring rows. For i =
            // 1, mix is 2654435761: digits 1 and 6 give "Rodríguez Jiménez", % 9973 gives 2135, %
            // 1500 gives 1261 days (15 June 2023), % 100000 gives the amount 357.61, and the type
            // is "C". One row in three, starting with row 0, gets "B".
            const quint32 mix = quint32(i) * 2654435761u;
            dataSet.packet.rows.append(QVariantList{20000000.0 + i,
                                                    kSurnames[mix % 10] + u' ' + kSurnames[(mix / 10) % 10] +
                                                        QStringLiteral(" %1").arg(mix % 9973),
                                                    start.addDays(int(mix % 1500)), (mix % 100000) / 100.0,
                                                    QString(i % 3 ? u'C' : u'B')});
        }
        source.SetDataSet(&dataSet);
        view.SetDataSet(&dataSet);
        view.SetColumns(columns);
        // Comes after the packet is filled, because the fetch returns whatever the packet holds.
        dataSet.Open();
    }
    // Declared before the source and the view, which are given its address: members are destroyed
    // in reverse order, so both go before the dataset does.
    TGeneratedDataSet dataSet;
    TDataSource source;
    TRowView view;
    QList<TField *> columns;
    TStringField *nombre;
    TDateTimeField *fecha;
};

// The records that every benchmark works on, looked up when it runs and not when it is registered.
// That lets own_keystroke_half put the smaller set here for the length of its run.
TRecords *gRecords = nullptr;

// All three steps of a pass are timed. Dropping the order first makes each pass start with no sort
// column instead of with the result of the pass before; the cost of the refresh is subtracted in
// main with the refresh_only figure.
void OwnSort(benchmark::State &state, TField *field)
{
    for (auto _ : state) {
        gRecords->view.SortBy(nullptr, false);
        gRecords->view.SortBy(field, false);
        gRecords->dataSet.Refresh(); // new content: the next sort computes its keys again
    }
}

void OwnSortByDate(benchmark::State &state) { OwnSort(state, gRecords->fecha); }
void OwnSortByText(benchmark::State &state) { OwnSort(state, gRecords->nombre); }

// The refresh that OwnSort needs between sorts, alone, taken off its figure.
void RefreshOnly(benchmark::State &state)
{
    // own_sort_text runs before this benchmark and leaves its order on the view; it is dropped
    // here, before timing starts.
    gRecords->view.SortBy(nullptr, false);
    for (auto _ : state)
        gRecords->dataSet.Refresh();
}

void PlainSortByDate(benchmark::State &state)
{
    // The dates are read out ahead of the loop, so the passes time the building and sorting of the
    // index and no dataset access.
    std::vector<QDateTime> values;
    for (int row = 0; row < gRecords->dataSet.RecordCount(); ++row)
        values.push_back(gRecords->dataSet.ValueAt(row, gRecords->fecha).toDateTime());
    for (auto _ : state) {
        // A fresh order from 0 up on each pass; reusing the last one would time the sorting of
        // rows already in order.
        std::vector<int> order(values.size());
        std::iota(order.begin(), order.end(), 0);
        // Moves row numbers, not values. The dates fall on at most 1500 different days, so a large
        // set has many ties, and the stable sort keeps those in record order.
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return values[size_t(a)] < values[size_t(b)]; });
        // Nothing reads the order afterwards; this keeps the compiler from dropping the work that
        // made it.
        benchmark::DoNotOptimize(order.data());
    }
}

void PlainSortByText(benchmark::State &state)
{
    std::vector<QString> values;
    for (int row = 0; row < gRecords->dataSet.RecordCount(); ++row)
        values.push_back(gRecords->dataSet.DisplayTextAt(row, gRecords->nombre));
    for (auto _ : state) {
        std::vector<int> order(values.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            // Compares by character code with case ignored, not by the rules of a language:
            // "Álvarez" comes after "Rodríguez", since á has a higher code than r.
            return values[size_t(a)].compare(values[size_t(b)], Qt::CaseInsensitive) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
}

// Typing two letters further and erasing one. Each text differs from the one before it, also when
// the cycle wraps from "mun" to "mu", so no pass sets the filter it already has.
const QString kKeys[] = {QStringLiteral("mu"), QStringLiteral("mun"), QStringLiteral("muno"), QStringLiteral("mun")};

// Only the change of filter text is timed. The order left by an earlier sort is dropped first, so
// the keystrokes run on an unsorted view.
void OwnKeystroke(benchmark::State &state)
{
    gRecords->view.SortBy(nullptr, false);
    gRecords->view.SetFilterText(QStringLiteral("m")); // the folded texts, once
    int key = 0;
    for (auto _ : state)
        gRecords->view.SetFilterText(kKeys[key++ % 4]);
    // Leaves the view unfiltered for whatever uses these records next.
    gRecords->view.SetFilterText(QString());
}

// Joins the shown texts of a record into one string and folds it before timing starts, so a pass
// is a substring search per record and the list of the rows that match.
void PlainScan(benchmark::State &state)
{
    std::vector<QString> texts;
    for (int row = 0; row < gRecords->dataSet.RecordCount(); ++row) {
        QString text;
        // The line break after each column keeps a key from matching across two of them, as "mu"
        // would if one text ended in "m" and the next began with "u".
        for (TField *field : std::as_const(gRecords->columns))
            text += gRecords->dataSet.DisplayTextAt(row, field) + u'\n';
        texts.push_back(TRowView::Folded(text));
    }
    int key = 0;
    for (auto _ : state) {
        // Used without folding: the keys are already lower case and unaccented, and contains() is
        // case-sensitive here.
        const QString word = kKeys[key++ % 4];
        std::vector<int> shown;
        for (size_t row = 0; row < texts.size(); ++row)
            if (texts[row].contains(word))
                shown.push_back(int(row));
        benchmark::DoNotOptimize(shown.data());
    }
}

void OwnXlsx(benchmark::State &state)
{
    TListExport exporter;
    exporter.records = &gRecords->dataSet;
    exporter.columns = gRecords->columns;
    // Two heading lines go into this export; RawXlsx writes none and only leaves room above its
    // records.
    exporter.headings = {QStringLiteral("Empresa: 1"), QStringLiteral("Filtro: ninguno")};
    for (auto _ : state)
        exporter.Write(TListExport::TFormat::Xlsx, gFolder->filePath(QStringLiteral("own.xlsx")));
}

// The same cells, their values already in memory, straight through libxlsxwriter.
void RawXlsx(benchmark::State &state)
{
    // Values in the form the library takes them: UTF-8 bytes for texts and its own struct for
    // dates. Converting them ahead of the loop keeps that cost out of the timing.
    struct TRow {
        double code;
        QByteArray name;
        lxw_datetime date;
        double amount;
        QByteArray type;
    };
    std::vector<TRow> rows;
    TDataSet &dataSet = gRecords->dataSet;
    for (int row = 0; row < dataSet.RecordCount(); ++row) {
        const QDateTime at = dataSet.ValueAt(row, gRecords->fecha).toDateTime();
        rows.push_back({dataSet.ValueAt(row, gRecords->columns[0]).toDouble(),
                        dataSet.DisplayTextAt(row, gRecords->nombre).toUtf8(),
                        {at.date().year(), uint8_t(at.date().month()), uint8_t(at.date().day()), 0, 0, 0},
                        dataSet.ValueAt(row, gRecords->columns[3]).toDouble(),
                        dataSet.DisplayTextAt(row, gRecords->columns[4]).toUtf8()});
    }
    // Kept in a variable because workbook_new_opt gets a pointer into these bytes on every pass.
    const QByteArray path = QFile::encodeName(gFolder->filePath(QStringLiteral("raw.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode the library keeps only the current row in memory and writes it out when a
        // later one begins, so the cells must be written row by row, downwards, as the loop does.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        // The formats belong to the workbook and are freed with it, so they are made again for
        // each pass.
        lxw_format *amount = workbook_add_format(book);
        format_set_num_format(amount, "#,##0.00");
        lxw_format *date = workbook_add_format(book);
        format_set_num_format(date, "dd/mm/yyyy");
        // Rows count from zero: the first record lands on the fourth row of the sheet and rows 0
        // to 2 stay empty.
        lxw_row_t r = 3;
        for (TRow &row : rows) {
            worksheet_write_number(sheet, r, 0, row.code, nullptr);
            worksheet_write_string(sheet, r, 1, row.name.constData(), nullptr);
            worksheet_write_datetime(sheet, r, 2, &row.date, date);
            worksheet_write_number(sheet, r, 3, row.amount, amount);
            worksheet_write_string(sheet, r, 4, row.type.constData(), nullptr);
            ++r;
        }
        // The file is assembled and written here and the book is freed, so this belongs inside the
        // timed pass.
        workbook_close(book);
    }
}

void OwnCsv(benchmark::State &state)
{
    TListExport exporter;
    exporter.records = &gRecords->dataSet;
    exporter.columns = gRecords->columns;
    for (auto _ : state)
        exporter.Write(TListExport::TFormat::Csv, gFolder->filePath(QStringLiteral("own.csv")));
}

// The records' texts as the list shows them, straight into a QTextStream: no quoting, no
// number format, no temporary file.
void RawCsv(benchmark::State &state)
{
    TDataSet &dataSet = gRecords->dataSet;
    // Unlike RawXlsx, the display texts are fetched inside the timed pass. Opening for writing
    // empties the file each time, and at the end of a pass the stream is destroyed before the
    // file, so its buffer is flushed while the file is still open.
    for (auto _ : state) {
        QFile file(gFolder->filePath(QStringLiteral("raw.csv")));
        file.open(QIODevice::WriteOnly);
        QTextStream out(&file);
        out.setGenerateByteOrderMark(true);
        for (int row = 0; row < dataSet.RecordCount(); ++row) {
            for (TField *field : std::as_const(gRecords->columns))
                out << dataSet.DisplayTextAt(row, field) << u';';
            out << "\r\n";
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gRows = BenchRows(argc, argv, 100000);
    QTemporaryDir folder;
    gFolder = &folder;
    TRecords records(gRows);
    gRecords = &records;
    // A set of its own, with its own dataset and view, and never empty: --rows=1 still gives one
    // record.
    TRecords half(std::max(1, gRows / 2));
    benchmark::Initialize(&argc, argv);
    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("plain_sort_date", PlainSortByDate)->Unit(ms);
    benchmark::RegisterBenchmark("own_sort_date", OwnSortByDate)->Unit(ms);
    benchmark::RegisterBenchmark("plain_sort_text", PlainSortByText)->Unit(ms);
    benchmark::RegisterBenchmark("own_sort_text", OwnSortByText)->Unit(ms);
    benchmark::RegisterBenchmark("refresh_only", RefreshOnly)->Unit(ms);
    benchmark::RegisterBenchmark("plain_scan", PlainScan)->Unit(ms);
    benchmark::RegisterBenchmark("own_keystroke", OwnKeystroke)->Unit(ms);
    // Swaps the global for the length of the run and puts it back, so the benchmarks after it see
    // the full set. `half` is captured by reference and outlives the run, being a local of main.
    benchmark::RegisterBenchmark("own_keystroke_half", [&half](benchmark::State &state) {
        TRecords *saved = gRecords;
        gRecords = &half;
        OwnKeystroke(state);
        gRecords = saved;
    })->Unit(ms);
    // The exports are measured in wall-clock time, because waiting for the disk does not show in
    // CPU time.
    benchmark::RegisterBenchmark("raw_xlsx", RawXlsx)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("own_xlsx", OwnXlsx)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("raw_csv", RawCsv)->Unit(ms)->UseRealTime();
    benchmark::RegisterBenchmark("own_csv", OwnCsv)->Unit(ms)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string size = std::to_string(gRows) + " records";
    // Read once and taken off both sorts: with 120 ms for a sort pass and 40 ms for a refresh, the
    // sort counts as 80 ms.
    const double refresh = reporter.Millis("refresh_only");
    for (const char *column : {"date", "text"}) {
        const double own = reporter.Millis(std::string("own_sort_") + column) - refresh;
        PrintResult(std::string("sort by a ") + column + " column, " + size, "-",
                    reporter.Millis(std::string("plain_sort_") + column), own, "ms", 2.0);
    }
    PrintResult("quick filter keystroke, " + size, "-", reporter.Millis("plain_scan"), reporter.Millis("own_keystroke"),
                "ms", 2.0);
    std::printf("quick filter keystroke on %d records: %.2f ms (a frame: 16.7 ms)\n", std::max(1, gRows / 2),
                reporter.Millis("own_keystroke_half"));
    // The frame itself is the baseline here, at a ratio of 1.0, so the limit is an absolute time
    // and not a comparison with the plain scan.
    PrintResult("quick filter keystroke, " + std::to_string(std::max(1, gRows / 2)) + " records (ms; a frame 16.7)",
                "-", 16.7, reporter.Millis("own_keystroke_half"), "ms", 1.0);
    // Throughput: records per second, own against raw.
    for (const char *kind : {"xlsx", "csv"}) {
        // Milliseconds per pass become records per second: 100000 records in 500 ms are 200000
        // rec/s. The ratio is therefore the reverse of the timed ones, with more being better.
        const double raw = reporter.Millis(std::string("raw_") + kind);
        const double own = reporter.Millis(std::string("own_") + kind);
        PrintResult(std::string("export to ") + kind + ", " + size + " (records/s)", "-", gRows / (raw / 1000.0),
                    gRows / (own / 1000.0), "rec/s", 0.7, false);
    }
    benchmark::Shutdown();
    return 0;
}
