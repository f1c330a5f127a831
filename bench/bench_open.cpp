// Opening the benefit records: SClientDataSet over the provider DtsPNmDlict, against a plain
// forward-only QSqlQuery that reads every column of the same rows, and against the database's
// own C interface: on SQLite a sqlite3_step loop reading each column into its native value, on
// PostgreSQL a libpq loop over the whole result of PQexecParams making every cell a value (and,
// for information, only reading each cell's bytes); and the same open through a
// brovan-server on loopback against the open in process.
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TSqlConnection.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlRecord>
#include <charconv>
#include <cstdio>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <vector>

namespace {

const QString kStatement = QStringLiteral("SELECT * FROM NM_DLICT");

void RawQuery(benchmark::State &state, BenchDatabase *db)
{
    auto connection = db->Connect();
    for (auto _ : state) {
        QSqlQuery query(connection->Database());
        query.setForwardOnly(true);
        if (!query.exec(kStatement)) {
            state.SkipWithError(query.lastError().text().toUtf8().constData());
            return;
        }
        const int columns = query.record().count();
        qint64 rows = 0;
        while (query.next()) {
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
            ++rows;
        }
        state.counters["rows"] = double(rows);
    }
}

// The limit on SQLite: its C interface alone, each cell read as what SQLite holds (an integer, a
// double, the bytes of a text or a blob), nothing kept.
void RawSqlite(benchmark::State &state, BenchDatabase *db)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(db->Session().server.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(handle));
        sqlite3_close(handle);
        return;
    }
    const QByteArray statement = kStatement.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, statement.constData(), int(statement.size()), &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(handle));
            break;
        }
        const int columns = sqlite3_column_count(stmt);
        qint64 rows = 0;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, i));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_TEXT:
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, i));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, i));
                    break;
                case SQLITE_BLOB:
                    benchmark::DoNotOptimize(sqlite3_column_blob(stmt, i));
                    benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, i));
                    break;
                default:
                    break;
                }
            }
            ++rows;
        }
        if (step != SQLITE_DONE)
            state.SkipWithError(sqlite3_errmsg(handle));
        sqlite3_finalize(stmt);
        state.counters["rows"] = double(rows);
    }
    sqlite3_close(handle);
}

// The limit on PostgreSQL: libpq alone on the same connection, the whole result in text format
// (PQexecParams) and every cell read, nothing kept. With `values` each cell becomes its native value
// as the SQLite loop reads one (an integer or a double parsed from its text, a text's or a date's
// bytes), which a program needs to use the rows; without, only its bytes and their length.
void RawLibpqOf(benchmark::State &state, BenchDatabase *db, bool values)
{
    auto connection = db->Connect();
    const QVariant handle = connection->Database().driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0) {
        state.SkipWithError("not a PostgreSQL connection");
        return;
    }
    PGconn *pg = *static_cast<PGconn *const *>(handle.constData());
    const QByteArray statement = kStatement.toUtf8();
    for (auto _ : state) {
        PGresult *result = PQexecParams(pg, statement.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(result));
            PQclear(result);
            return;
        }
        const int rows = PQntuples(result);
        const int columns = PQnfields(result);
        // The built-in types' numbers (pg_type.h): int8, int2, int4; float4, float8.
        enum class Kind { Integer, Double, Bytes };
        std::vector<Kind> kinds(columns, Kind::Bytes);
        for (int i = 0; values && i < columns; ++i) {
            const Oid type = PQftype(result, i);
            kinds[i] = type == 20 || type == 21 || type == 23 ? Kind::Integer
                       : type == 700 || type == 701           ? Kind::Double
                                                              : Kind::Bytes;
        }
        for (int row = 0; row < rows; ++row) {
            for (int i = 0; i < columns; ++i) {
                if (PQgetisnull(result, row, i))
                    continue;
                const char *text = PQgetvalue(result, row, i);
                const int length = PQgetlength(result, row, i);
                switch (kinds[i]) {
                case Kind::Integer: {
                    long long integer = 0;
                    std::from_chars(text, text + length, integer);
                    benchmark::DoNotOptimize(integer);
                    break;
                }
                case Kind::Double: {
                    double number = 0;
                    std::from_chars(text, text + length, number);
                    benchmark::DoNotOptimize(number);
                    break;
                }
                case Kind::Bytes:
                    benchmark::DoNotOptimize(text);
                    benchmark::DoNotOptimize(length);
                    break;
                }
            }
        }
        PQclear(result);
        state.counters["rows"] = double(rows);
    }
}

void RawLibpq(benchmark::State &state, BenchDatabase *db) { RawLibpqOf(state, db, false); }
void RawLibpqValues(benchmark::State &state, BenchDatabase *db) { RawLibpqOf(state, db, true); }

void ProviderFetchOf(benchmark::State &state, const TSessionInfo &session)
{
    auto server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, session);
    IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
    // The first read also connects the server's reader to the database; the raw loops connect
    // before they are timed, so this side does too.
    try {
        provider->Fetch(kStatement, {});
    } catch (const Exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        const TDataPacket packet = provider->Fetch(kStatement, {});
        state.counters["rows"] = double(packet.rows.size());
    }
}

void ClientDataSetOpenOf(benchmark::State &state, const TSessionInfo &session)
{
    SDCOMConnection connection;
    connection.ServerName = KNmDlictDmr::ServerName;
    connection.SetSession(session);
    connection.Open();
    SClientDataSet dataSet;
    dataSet.SetRemoteServer(&connection);
    dataSet.ProviderName = QStringLiteral("DtsPNmDlict");
    dataSet.SMainTable = QStringLiteral("NM_DLICT");
    dataSet.SetCommandText(kStatement);
    // Connected before it is timed, as the raw loops are (see ProviderFetchOf).
    try {
        dataSet.Open();
        dataSet.Close();
    } catch (const Exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    for (auto _ : state) {
        try {
            dataSet.Open();
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        state.counters["rows"] = double(dataSet.RecordCount());
        dataSet.Close();
    }
}

void ProviderFetch(benchmark::State &state, BenchDatabase *db) { ProviderFetchOf(state, db->Session()); }
void ClientDataSetOpen(benchmark::State &state, BenchDatabase *db) { ClientDataSetOpenOf(state, db->Session()); }
void RemoteProviderFetch(benchmark::State &state, BenchDatabase *db) { ProviderFetchOf(state, db->RemoteSession()); }
void RemoteClientDataSetOpen(benchmark::State &state, BenchDatabase *db)
{
    ClientDataSetOpenOf(state, db->RemoteSession());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = BenchRows(argc, argv, 100000);
    BenchInitializeInterleaved(argc, argv);
    std::vector<std::unique_ptr<BenchDatabase>> databases;
    for (const QString &backend : BenchBackends()) {
        try {
            databases.push_back(std::make_unique<BenchDatabase>(backend, rows));
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), error.what());
            return 1;
        }
        BenchDatabase *db = databases.back().get();
        const std::string name = backend.toStdString();
        benchmark::RegisterBenchmark(("raw_query/" + name).c_str(), RawQuery, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("raw_driver/" + name).c_str(),
                                     backend == QLatin1String("sqlite") ? RawSqlite : RawLibpq, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3);
        if (backend != QLatin1String("sqlite"))
            benchmark::RegisterBenchmark(("raw_driver_values/" + name).c_str(), RawLibpqValues, db)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(3);
        benchmark::RegisterBenchmark(("provider_fetch/" + name).c_str(), ProviderFetch, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("clientdataset_open/" + name).c_str(), ClientDataSetOpen, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("remote_provider_fetch/" + name).c_str(), RemoteProviderFetch, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("remote_clientdataset_open/" + name).c_str(), RemoteClientDataSetOpen, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(3);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOpening %d NM_DLICT rows (baselines: forward-only QSqlQuery reading every column; the "
                "database's C interface)\n",
                rows);
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        reporter.PrintRatio("SClientDataSet open, " + name, "clientdataset_open/" + name, "raw_query/" + name);
        reporter.PrintRatio("provider Fetch alone, " + name, "provider_fetch/" + name, "raw_query/" + name);
        reporter.PrintRatio("provider Fetch against the C interface, " + name, "provider_fetch/" + name,
                            "raw_driver/" + name);
        reporter.PrintResult("open " + std::to_string(rows) + " NM_DLICT rows in SClientDataSet", name,
                             "clientdataset_open/" + name, "raw_query/" + name, 1.3);
        if (backend == QLatin1String("sqlite"))
            reporter.PrintResult("open " + std::to_string(rows) + " NM_DLICT rows, against sqlite3_step", name,
                                 "clientdataset_open/" + name, "raw_driver/" + name, 2.0);
        else {
            // Held against the loop that makes each cell a value, as the SQLite loop does; against
            // the cells' bytes alone for information.
            reporter.PrintResult("open " + std::to_string(rows) + " NM_DLICT rows, against libpq reading values", name,
                                 "clientdataset_open/" + name, "raw_driver_values/" + name, 1.5);
            reporter.PrintResult("open " + std::to_string(rows) + " NM_DLICT rows, against libpq", name,
                                 "clientdataset_open/" + name, "raw_driver/" + name, 0);
        }
        reporter.PrintRatio("provider Fetch, remote vs in process, " + name, "remote_provider_fetch/" + name,
                            "provider_fetch/" + name);
        reporter.PrintResult("open " + std::to_string(rows) + " rows: brovan-server vs in process", name,
                             "remote_clientdataset_open/" + name, "clientdataset_open/" + name, 1.5);
    }
    benchmark::Shutdown();
    return 0;
}
