// Benefit detail report to PDF: pages per second of the engine (prepare, lay out, paint, write)
// against a baseline that draws the same texts with the same fonts straight onto QPdfWriter.
// BENCH_RECORDS sets the number of records (10000 by default).
#include "BenchDatabases.h"
#include "FormatSettings.h"
#include "TDataSet.h"
#include "TfrxDBDataset.h"
#include "TfrxPDFExport.h"
#include "TfrxPagePainter.h"
#include "TfrxReport.h"
#include "frxNmDlictScript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Serves its rows from memory: a fetch hands back packet as it stands, and a delta given to
// InternalApply is dropped, so no database takes part in the timing. packet must be filled before
// Open, as the Fixture constructor does.
class GeneratedDataSet : public TDataSet {
public:
    TDataPacket packet;

protected:
    TDataPacket InternalFetch() override { return packet; }
    void InternalApply(const TDelta &) override {}
};

// An unset or non-numeric variable leaves ok false, and zero or a negative number is turned down
// too, so the result is at least 1. main calls this again for its printout and gets the same
// number while the environment stays unchanged.
int recordCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("BENCH_RECORDS", &ok);
    return ok && count > 0 ? count : 10000;
}

// Builds each record from its index alone, so runs of equal size draw equal data. Values are
// appended by position, so the row must follow the column order: 10 fixed columns, then 13 counts,
// 8 amounts and 3 notes, 34 in all. A column added in one place needs its value in the other.
TDataPacket generateRecords(int count)
{
    using T = TFieldType;
    TDataPacket packet;
    packet.columns = {{"COD_EMPL", T::Float},     {"NRO_CONT", T::String, 12}, {"COD_INTE", T::String, 20},
                      {"FEC_RECO", T::DateTime},  {"FEC_PAGO", T::DateTime},   {"FEC_NOVE", T::DateTime},
                      {"TIP_REGI", T::String, 1}, {"EST_REGI", T::String, 1},  {"nom_empl", T::String, 60},
                      {"ape_empl", T::String, 60}};
    const QStringList counts = {"CMS_EMPL", "CMS_FAMI", "CMS_CTOT", "DES_PAGA", "ALM_PAGA", "COM_PAGA", "DES_DESC",
                                "ALM_DESC", "COM_DESC", "DES_CTOT", "ALM_CTOT", "COM_CTOT", "JOR_CANT"};
    const QStringList money = {"CMS_VALR", "CMS_TOTA", "DES_VALR", "ALM_VALR",
                               "COM_VALR", "TIQ_TOTA", "JOR_VALR", "JOR_TOTA"};
    const QStringList notes = {"DES_OBSE", "ALM_OBSE", "COM_OBSE"};
    for (const QString &name : counts)
        packet.columns.append({name, T::Smallint});
    for (const QString &name : money)
        packet.columns.append({name, T::Float});
    for (const QString &name : notes)
        packet.columns.append({name, T::String, 150});
    // The moduli 4 and 12 used below are the lengths of these two strings; a shortened string
    // would be indexed past its end.
    const QString types = QStringLiteral("CBJH");
    const QString states = QStringLiteral("LAEIRDJSFVWX");
    for (int i = 0; i < count; ++i) {
        // The dates start again every 365 records: record 364 falls on 30 December 2024, record
        // 365 on 1 January again.
        const QDateTime date(QDate(2024, 1, 1).addDays(i % 365), QTime(0, 0));
        QVariantList row = {70000000.0 + i,
                            QStringLiteral("C-%1").arg(i % 97),
                            QStringLiteral("I%1").arg(i),
                            date,
                            date.addDays(14),
                            date.addDays(-3),
                            QString(types.at(i % 4)),
                            QString(states.at(i % 12)),
                            QStringLiteral("Nombre %1").arg(i % 311),
                            QStringLiteral("Apellido %1").arg(i % 173)};
        // Shifts by one per column and wraps at 30: record 29 gets 29 in the first count and 0 in
        // the second.
        for (int c = 0; c < counts.size(); ++c)
            row.append((i + c) % 30);
        // Record 10 gets 1002.5 in the first amount and 8002.5 in the eighth.
        for (int m = 0; m < money.size(); ++m)
            row.append(1000.0 * (m + 1) + i * 0.25);
        for (int n = 0; n < notes.size(); ++n)
            row.append(n == 0 ? QStringLiteral("Observación %1").arg(i % 50) : QString());
        packet.rows.append(row);
    }
    return packet;
}

// Members are destroyed in reverse order, so the report goes before the datasets whose addresses
// it was given, and those wrappers before the sources they point to. Keep the declarations in this
// order.
struct Fixture {
    GeneratedDataSet records;
    GeneratedDataSet company;
    TfrxDBDataset frxRecords;
    TfrxDBDataset frxCompany;
    TfrxReport report;
    QTemporaryDir dir;

    Fixture()
    {
        records.packet = generateRecords(recordCount());
        records.Open();
        company.packet.columns = {{"nom_empr", TFieldType::String, 60},
                                  {"nit_empr", TFieldType::String, 20},
                                  {"bmp_repo", TFieldType::Blob}};
        // One company row; the empty QVariant leaves the blob column without a value.
        company.packet.rows = {
            {QStringLiteral("Comercializadora Andina S.A."), QStringLiteral("890.123.456-7"), QVariant()}};
        company.Open();
        frxRecords.UserName = QStringLiteral("QryNmDlict");
        frxRecords.SetDataSet(&records);
        frxCompany.UserName = QStringLiteral("QryGnEmpre");
        frxCompany.SetDataSet(&company);
        report.LoadFromResource(QStringLiteral(":/report/frxNmDlict.xml"));
        report.AddDataset(&frxCompany);
        report.AddDataset(&frxRecords);
        frxNmDlictScript::RegisterHandlers(report);
        // Answers three names; for any other name value stays as it came in.
        report.OnGetValue = [](const QString &name, QVariant &value) {
            if (name == QLatin1String("Usuario"))
                value = QStringLiteral("BENCH");
            else if (name == QLatin1String("Programa"))
                value = QStringLiteral("KNmDlict");
            else if (name == QLatin1String("FormatoFecha"))
                value = FormatSettings::Instance().ShortDateFormat;
        };
    }
};

// The benchmark functions receive only the State, so the data reaches them, and their figures
// reach main, through these globals. main sets fixture before running them; a rate stays 0 if its
// benchmark does not run.
Fixture *fixture = nullptr;
double enginePagesPerSecond = 0.0;
double baselinePagesPerSecond = 0.0;
int pageCount = 0;

void BM_EngineToPdf(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        // The clock covers both preparation and export, and is read before the result is checked.
        // With 500 pages in 2.5 s the rate is 200 pages/s.
        timer.start();
        fixture->report.PrepareReport(true);
        TfrxPDFExport pdf;
        const auto result = pdf.Export(fixture->report.PreparedPages(), fixture->dir.filePath("engine.pdf"));
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (result != TfrxExportResult::Done)
            state.SkipWithError("export failed");
        pageCount = fixture->report.PreparedPages().Count();
        enginePagesPerSecond = pageCount / seconds;
    }
    state.counters["pages"] = pageCount;
    state.counters["pages_per_s"] = enginePagesPerSecond;
}

// The same texts at the same places with the same fonts, drawn with nothing else in between.
void BM_BaselineDirectPdf(benchmark::State &state)
{
    // Prepared outside the timed loop, as are the fonts and texts below, so the baseline's clock
    // sees only drawing and PDF writing.
    fixture->report.PrepareReport(true);
    const TfrxPreparedPages &pages = fixture->report.PreparedPages();
    const int resolution = 300;
    // Turns millimetres into device units: 300 / 25.4 is about 11.81, so a width of 10 becomes
    // about 118.1.
    const double k = resolution / 25.4;
    // Kept in the order of pages.Fonts(), because each object's Font is used as an index into this
    // list.
    std::vector<QFont> fonts;
    for (const TfrxFont &font : pages.Fonts())
        fonts.push_back(TfrxPagePainter::MakeFont(font, 1.0));
    struct Text {
        QRectF rect;
        int font;
        int flags;
        QString text;
    };
    // One list per page, even for a page without text, so the baseline writes as many pages as the
    // engine prepared.
    std::vector<std::vector<Text>> texts(size_t(pages.Count()));
    for (int p = 0; p < pages.Count(); ++p)
        for (const TfrxPreparedObject &object : pages.Page(p).Objects)
            if (object.Kind == TfrxObjectKind::Memo && !object.Text.isEmpty())
                texts[size_t(p)].push_back({QRectF(object.Rect.x() * k, object.Rect.y() * k, object.Rect.width() * k,
                                                   object.Rect.height() * k),
                                            object.Font, int(object.Alignment) | Qt::TextDontClip, object.Text});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            // The painter is destroyed before the writer at the end of this block, which finishes
            // the PDF before the clock is read.
            QPdfWriter writer(fixture->dir.filePath("baseline.pdf"));
            // Resolution, size and margins are set before the painter starts on the first page;
            // zero margins put the origin at the corner of the sheet.
            writer.setResolution(resolution);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            for (size_t p = 0; p < texts.size(); ++p) {
                // The writer starts with a page already open, so three pages need two calls.
                if (p > 0)
                    writer.newPage();
                for (const Text &text : texts[p]) {
                    painter.setFont(fonts[size_t(text.font)]);
                    painter.drawText(text.rect, text.flags, text.text);
                }
            }
        }
        baselinePagesPerSecond = pages.Count() / (timer.nsecsElapsed() / 1e9);
    }
    state.counters["pages"] = pages.Count();
    state.counters["pages_per_s"] = baselinePagesPerSecond;
}

// The preview's first page against the whole preparation: how long the clerk waits for the
// preview to open, which shows the first page as soon as it is laid out, and how long the whole
// report takes to prepare (the rest is prepared while the first page is read). The fastest of
// three runs of each.
struct TFirstPage {
    double firstMillis = -1;
    double wholeMillis = -1;
};

TFirstPage TimeToFirstPage()
{
    TFirstPage best;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        double first = -1;
        timer.start();
        // The callback notes the time of its first call only; later calls find first set and leave
        // it.
        fixture->report.PrepareReport(true, [&](int) {
            if (first < 0)
                first = timer.nsecsElapsed() / 1e6;
        });
        const double whole = timer.nsecsElapsed() / 1e6;
        // The two minima are taken independently and may come from different runs: first/whole
        // times of 12/300, 10/320 and 11/310 give 10 and 300.
        if (best.wholeMillis < 0 || whole < best.wholeMillis)
            best.wholeMillis = whole;
        if (best.firstMillis < 0 || first < best.firstMillis)
            best.firstMillis = first;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin on construction. A platform
    // already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TfrxPagePainter::InstallFontSubstitutes();
    // Created after the application object, and so destroyed before it.
    Fixture shared;
    fixture = &shared;
    benchmark::Initialize(&argc, argv);
    // One iteration each, since the functions time themselves and keep only the last iteration's
    // rate; otherwise the library would choose the number of repeats.
    benchmark::RegisterBenchmark("BaselineDirectPdf", BM_BaselineDirectPdf)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EngineToPdf", BM_EngineToPdf)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("records: %d, pages: %d\n", recordCount(), pageCount);
    std::printf("baseline (texts straight onto QPdfWriter): %.1f pages/s\n", baselinePagesPerSecond);
    std::printf("engine (prepare + paint + PDF):            %.1f pages/s\n", enginePagesPerSecond);
    // The guard covers a baseline that did not run, for example when filtered out on the command
    // line. An engine at 160 against a baseline at 200 prints 0.80.
    std::printf("ratio engine/baseline: %.2f\n",
                baselinePagesPerSecond > 0 ? enginePagesPerSecond / baselinePagesPerSecond : 0.0);
    PrintResult("report of " + std::to_string(recordCount()) + " records to PDF", "-", baselinePagesPerSecond,
                enginePagesPerSecond, "pages/s", 0.8, false);
    const TFirstPage firstPage = TimeToFirstPage();
    std::printf("preview: first page after %.2f ms, the whole report prepared after %.2f ms\n", firstPage.firstMillis,
                firstPage.wholeMillis);
    // For information: the preview's wait against the wait for the whole preparation.
    PrintResult("report preview of " + std::to_string(recordCount()) + " records: first page, against the whole", "-",
                firstPage.wholeMillis, firstPage.firstMillis, "ms", 0);
    fixture = nullptr;
    return 0;
}
