// Memory held per open record: the heap that an open SClientDataSet of NM_DLICT keeps (glibc's
// mallinfo2 in use before the open and after it, with the dataset open), against the raw bytes
// of the row's values: 2 for a smallint, 4 for an integer, 8 for a double, a large integer or a
// date-time, the UTF-8 length of a text, the length of a blob; a null holds nothing. And the
// same for the whole main form as the module's load makes it (the data module, the form with its
// grid and controls, shown and painted once), opened on a large table, with the time it takes
// and the resident memory it adds (after the open and at its peak) for information.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 100000 records for the dataset); --form-rows=N
// (default 1000000 records for the form).
#include "BenchDatabases.h"
#include "ModuleSession.h"

#include "DNmDlict.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TField.h"
#include "UNmDlict.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace {

const QString kStatement = QStringLiteral("SELECT * FROM NM_DLICT");

size_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // arena chunks in use plus mmapped blocks
}

qint64 RawBytes(const QVariant &value, TFieldType type)
{
    if (value.isNull())
        return 0;
    switch (type) {
    case TFieldType::Smallint:
        return 2;
    case TFieldType::Integer:
        return 4;
    case TFieldType::Boolean:
        return 1;
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::DateTime:
        return 8;
    case TFieldType::Blob:
        return value.toByteArray().size();
    case TFieldType::String:
    case TFieldType::Unknown:
        break;
    }
    return value.toString().toUtf8().size();
}

// The resident memory of the process, now (VmRSS) or at its highest since the last reset of the
// peak (VmHWM), from the kernel's own count.
double ResidentBytes(const char *which = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(which))
            return line.mid(qsizetype(std::strlen(which))).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return 0;
}

// Starts counting the peak of resident memory afresh.
void ResetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct TMeasure {
    qint64 rows = 0;
    double heapBytes = 0;
    double rawBytes = 0;
    double residentBytes = 0;
    double peakBytes = 0;
    double seconds = 0;
};

double RawBytesOf(TDataSet *dataSet)
{
    double bytes = 0;
    for (int row = 0; row < dataSet->RecordCount(); ++row)
        for (const TField *field : dataSet->Fields())
            if (!field->IsCalculated())
                bytes += double(RawBytes(dataSet->ValueAt(row, field), field->DataType()));
    return bytes;
}

TMeasure Measure(BenchDatabase *db)
{
    SDCOMConnection connection;
    connection.ServerName = KNmDlictDmr::ServerName;
    connection.SetSession(db->Session());
    connection.Open();
    SClientDataSet dataSet;
    dataSet.SetRemoteServer(&connection);
    dataSet.ProviderName = QStringLiteral("DtsPNmDlict");
    dataSet.SMainTable = QStringLiteral("NM_DLICT");
    dataSet.SetCommandText(kStatement);
    // A first open and close warms the connection, the prepared statement and the field objects,
    // so that what the second open holds is the rows alone.
    dataSet.Open();
    dataSet.Close();

    TMeasure measure;
    const size_t before = HeapInUse();
    dataSet.Open();
    const size_t after = HeapInUse();
    measure.rows = dataSet.RecordCount();
    measure.heapBytes = double(after) - double(before);
    measure.rawBytes = RawBytesOf(&dataSet);
    dataSet.Close();
    return measure;
}

// The main form as the module's load makes it, over `db`: what it holds once created, shown and
// painted, against what the process held before.
TMeasure MeasureForm(BenchDatabase *db)
{
    TMeasure measure;
    const size_t before = HeapInUse();
    const double residentBefore = ResidentBytes();
    ResetResidentPeak();
    QElapsedTimer timer;
    timer.start();
    ModuleSession module(db->Session());
    frmNmDlict->show();
    QApplication::processEvents();
    measure.seconds = timer.nsecsElapsed() / 1e9;
    measure.peakBytes = ResidentBytes("VmHWM:") - residentBefore;
    const size_t after = HeapInUse();
    measure.residentBytes = ResidentBytes() - residentBefore;
    measure.heapBytes = double(after) - double(before);
    measure.rows = DtmNmDlict->QryNmDlict->RecordCount();
    measure.rawBytes = RawBytesOf(DtmNmDlict->QryNmDlict);
    return measure;
}

int FormRows(int &argc, char **argv)
{
    int rows = 1000000;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--form-rows=", 12) == 0)
            rows = std::atoi(argv[i] + 12);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return std::max(rows, 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int formRows = FormRows(argc, argv);
    const int rows = BenchRows(argc, argv, 100000);
    // Errors of the module go to stderr instead of a message box.
    TApplication::Instance()->ErrorDisplay = [](const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        try {
            {
                BenchDatabase db(backend, rows);
                const TMeasure measure = Measure(&db);
                if (measure.rows <= 0) {
                    std::fprintf(stderr, "%s: no rows read\n", name.c_str());
                    return 1;
                }
                std::printf("%s: %lld rows open, heap held %.1f MB, raw values %.1f MB\n", name.c_str(), measure.rows,
                            measure.heapBytes / 1048576.0, measure.rawBytes / 1048576.0);
                PrintResult("memory held per open record (" + std::to_string(measure.rows) + " rows)", name,
                            measure.rawBytes / double(measure.rows), measure.heapBytes / double(measure.rows), "B",
                            2.0);
            }
            BenchDatabase db(backend, formRows);
            const TMeasure form = MeasureForm(&db);
            if (form.rows != formRows) {
                std::fprintf(stderr, "%s: the form opened %lld of %d records\n", name.c_str(), form.rows, formRows);
                return 1;
            }
            std::printf("%s: main form on %lld records: %.2f s to open and paint, heap held %.1f MB, resident %.1f MB "
                        "more (%.1f MB more at the peak of the open), raw values %.1f MB\n",
                        name.c_str(), form.rows, form.seconds, form.heapBytes / 1048576.0,
                        form.residentBytes / 1048576.0, form.peakBytes / 1048576.0, form.rawBytes / 1048576.0);
            PrintResult("memory held per record by the main form (" + std::to_string(form.rows) + " rows)", name,
                        form.rawBytes / double(form.rows), form.heapBytes / double(form.rows), "B", 2.5);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    return 0;
}
