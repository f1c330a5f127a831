// Memory held per open record: the heap that an open SClientDataSet of NM_DLICT keeps (glibc's
// mallinfo2 in use before the open and after it, with the dataset open), against the raw bytes
// of the row's values: 2 for a smallint, 4 for an integer, 8 for a double, a large integer or a
// date-time, the UTF-8 length of a text, the length of a blob; a null holds nothing.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 100000).
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TField.h"

#include <QCoreApplication>
#include <cstdio>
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
    case TFieldType::Smallint: return 2;
    case TFieldType::Integer: return 4;
    case TFieldType::Boolean: return 1;
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::DateTime: return 8;
    case TFieldType::Blob: return value.toByteArray().size();
    case TFieldType::String:
    case TFieldType::Unknown: break;
    }
    return value.toString().toUtf8().size();
}

struct TMeasure {
    qint64 rows = 0;
    double heapBytes = 0;
    double rawBytes = 0;
};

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
    for (int row = 0; row < dataSet.RecordCount(); ++row)
        for (const TField *field : dataSet.Fields())
            measure.rawBytes += double(RawBytes(dataSet.ValueAt(row, field), field->DataType()));
    dataSet.Close();
    return measure;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = BenchRows(argc, argv, 100000);
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        try {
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
                        3.0);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    return 0;
}
