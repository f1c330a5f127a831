// Bulk entry of one benefit record for many employees: the preview through the data module's
// rules (the new-record defaults with the server's date, each employee's contract lookup and name
// lookup, the checks before the post, one read of the records it would collide with) and the one
// ApplyUpdates of every record with its change history, against the statements of as many single
// posts (the server's date, the contract lookup with the code in its text, the name lookup, the
// INSERT and the change history's row that the server writes with every record) prepared where
// they can be and run raw in one transaction; for information also against the same without the
// history row, and through a brovan-server on loopback.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 1000 employees).
#include "BenchDatabases.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "LocalTimeZone.h"
#include "ModuleSession.h"
#include "SClientDataSet.h"
#include "Schema.h"
#include "TApplication.h"
#include "TLoteNmDlict.h"
#include "TSqlConnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

namespace {

int gEmployees = 1000;
// The pass of every run so far: a pass's records have keys of their own across runs and repetitions.
int gPass = 0;
constexpr int kFirstEmployee = 20000000; // the benchmark data's employees, one contract "A" each

QDateTime Recognition() { return QDateTime(QDate(2031, 1, 1), QTime(0, 0)); }

// With `history` each record's row of the change history (GN_CAMBI) is written with it, as the
// server writes it in the bulk post's transaction.
void RawSinglePosts(benchmark::State &state, BenchDatabase *db, bool history)
{
    auto connection = db->Connect();
    QSqlDatabase &database = connection->Database();
    const bool postgres = db->Backend() == QLatin1String("postgresql");
    QSqlQuery date(database);
    QSqlQuery contract(database);
    QSqlQuery names(database);
    QSqlQuery insert(database);
    QSqlQuery change(database);
    for (QSqlQuery *query : {&date, &contract, &names})
        query->setForwardOnly(true);
    QStringList marks;
    for (int i = 0; i < NmDlictTable().columns.size(); ++i)
        marks << QStringLiteral("?");
    if (!date.prepare(postgres ? QStringLiteral("SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')")
                               : QStringLiteral("SELECT datetime('now', 'localtime')")) ||
        !names.prepare(QStringLiteral(
            "SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN "
            "WHERE BE.COD_EMPR = CN.COD_EMPR AND BE.COD_EMPL = CN.COD_EMPL AND BE.COD_EMPR = ? AND "
            "BE.COD_EMPL = ? AND CN.IND_ACTI IN ('R','A','I')")) ||
        !insert.prepare(QStringLiteral("INSERT INTO NM_DLICT VALUES (%1)").arg(marks.join(QLatin1Char(',')))) ||
        !change.prepare(kBenchHistoryInsert)) {
        state.SkipWithError("a statement did not prepare");
        return;
    }
    auto readAll = [](QSqlQuery &query) {
        if (!query.exec())
            return false;
        const int columns = query.record().count();
        while (query.next())
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
        query.finish();
        return true;
    };
    for (auto _ : state) {
        const int pass = ++gPass;
        database.transaction();
        for (int i = 0; i < gEmployees; ++i) {
            const int employee = kFirstEmployee + i;
            // The contract lookup carries the code in its text: a statement of its own per employee.
            if (!contract.prepare(
                    QStringLiteral(
                        "SELECT CASE CN.IND_ACTI WHEN 'A' THEN 1 WHEN 'R' THEN 2 ELSE 3 END ESTADO,\n"
                        "BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT\nFROM BI_EMPLE BE, NM_CONTR CN\n"
                        "WHERE BE.COD_EMPR = CN.COD_EMPR\n  AND BE.COD_EMPL = CN.COD_EMPL\n  AND BE.COD_EMPL = %1\n"
                        "  AND BE.COD_EMPR = 1\n  AND CN.IND_ACTI IN ('R','A','I')\nORDER BY 1\n")
                        .arg(employee))) {
                state.SkipWithError("the contract lookup did not prepare");
                return;
            }
            names.bindValue(0, 1);
            names.bindValue(1, employee);
            if (!readAll(date) || !readAll(contract) || !readAll(names)) {
                state.SkipWithError("a lookup failed");
                return;
            }
            QVariantList values = BenchRecordValues(pass, i);
            for (int c = 0; c < values.size(); ++c) {
                const QString &column = NmDlictTable().columns[c].name;
                if (column == QLatin1String("COD_EMPL"))
                    values[c] = double(employee);
                else if (column == QLatin1String("NRO_CONT"))
                    values[c] = QStringLiteral("B%1").arg(i, 8, 10, QLatin1Char('0'));
                else if (column == QLatin1String("FEC_RECO"))
                    values[c] = Recognition();
                else if (column == QLatin1String("FEC_PAGO"))
                    values[c] = Recognition().addDays(pass);
            }
            if (!BenchRawInsert(state, insert, history ? &change : nullptr, values))
                return;
        }
        database.commit();
    }
}

void RawSinglePostsWithHistory(benchmark::State &state, BenchDatabase *db) { RawSinglePosts(state, db, true); }
void RawSinglePostsWithoutHistory(benchmark::State &state, BenchDatabase *db) { RawSinglePosts(state, db, false); }

int gPosted = 0;

void ModuleBulkEntry(benchmark::State &state, BenchDatabase *)
{
    QList<TEntradaLote> entradas;
    for (int i = 0; i < gEmployees; ++i) {
        TEntradaLote entrada;
        entrada.codigo = kFirstEmployee + i;
        entradas.append(entrada);
    }
    TLoteNmDlict lote(*DtmNmDlict);
    qint64 lookups = 0;
    DtmNmDlict->QryGeneral->AfterOpen = [&](TDataSet *) { ++lookups; };
    int passes = 0;
    double previewMs = 0;
    double applyMs = 0;
    for (auto _ : state) {
        const int pass = ++gPass;
        ++passes;
        const QVariantMap plantilla{{QStringLiteral("TIP_REGI"), QStringLiteral("C")},
                                    {QStringLiteral("EST_REGI"), QStringLiteral("L")},
                                    {QStringLiteral("FEC_RECO"), Recognition()},
                                    {QStringLiteral("FEC_PAGO"), Recognition().addDays(pass)},
                                    {QStringLiteral("CMS_EMPL"), 2},
                                    {QStringLiteral("CMS_FAMI"), 1},
                                    {QStringLiteral("CMS_VALR"), 12.5}};
        try {
            QElapsedTimer clock;
            clock.start();
            const QList<TRegistroLote> filas = lote.Preparar(entradas, plantilla);
            previewMs += clock.nsecsElapsed() / 1e6;
            clock.restart();
            QList<TDelta> cambios;
            for (const TRegistroLote &fila : filas)
                if (fila.Valido())
                    cambios.append(fila.cambio);
            DtmNmDlict->QryNmDlict->ApplyUpdates(cambios);
            applyMs += clock.nsecsElapsed() / 1e6;
            gPosted = int(cambios.size());
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    // Where the time goes: the preview (the rules, record by record) and the one ApplyUpdates.
    state.counters["preview_ms"] = previewMs / passes;
    state.counters["apply_ms"] = applyMs / passes;
    state.counters["lookups"] = double(lookups) / passes;
    DtmNmDlict->QryGeneral->AfterOpen = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    KeepLocalTimeZone(); // as brovan does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gEmployees = BenchRows(argc, argv, 1000);
    BenchInitializeInterleaved(argc, argv);
    BenchMessagesToStderr();
    bool ok = true;
    const bool ran = BenchEachBackend([&](const QString &backend, const std::string &name) {
        // The generator makes one employee with a contract "A" for every two records.
        BenchDatabase raw(backend, 2 * gEmployees);
        BenchDatabase rawWithoutHistory(backend, 2 * gEmployees);
        BenchDatabase module(backend, 2 * gEmployees);
        BenchDatabase remoteModule(backend, 2 * gEmployees);
        RatioReporter reporter;
        for (const bool remote : {false, true}) {
            ModuleSession session(remote ? remoteModule.RemoteSession() : module.Session());
            benchmark::ClearRegisteredBenchmarks();
            if (!remote) {
                benchmark::RegisterBenchmark(("raw_single_posts_history_one_transaction/" + name).c_str(),
                                             RawSinglePostsWithHistory, &raw)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3)
                    ->Repetitions(3);
                benchmark::RegisterBenchmark(("raw_single_posts_one_transaction/" + name).c_str(),
                                             RawSinglePostsWithoutHistory, &rawWithoutHistory)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
            }
            const std::string own = remote ? "remote_module_bulk_entry/" : "module_bulk_entry/";
            // The held pair's sides repeated, interleaved, the fastest run of each kept.
            benchmark::RegisterBenchmark((own + name).c_str(), ModuleBulkEntry, remote ? &remoteModule : &module)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3)
                ->Repetitions(remote ? 1 : 3);
            gPosted = 0;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            std::printf("%s%s: %d of %d employees posted per pass\n", name.c_str(), remote ? " (brovan-server)" : "",
                        gPosted, gEmployees);
            ok = ok && gPosted == gEmployees;
        }
        // The baseline fair to the system: the server writes a history row for every record.
        reporter.PrintResult("bulk entry of " + std::to_string(gEmployees) +
                                 " employees (preview and one ApplyUpdates) vs their single posts' statements "
                                 "and history rows raw in one transaction",
                             name, "module_bulk_entry/" + name, "raw_single_posts_history_one_transaction/" + name,
                             1.5);
        reporter.PrintResult("bulk entry of " + std::to_string(gEmployees) +
                                 " employees vs their single posts' statements raw in one transaction, "
                                 "without the history rows",
                             name, "module_bulk_entry/" + name, "raw_single_posts_one_transaction/" + name, 0);
        reporter.PrintResult("bulk entry of " + std::to_string(gEmployees) + " employees: brovan-server vs in process",
                             name, "remote_module_bulk_entry/" + name, "module_bulk_entry/" + name, 0);
    });
    benchmark::Shutdown();
    return ran && ok ? 0 : 1;
}
