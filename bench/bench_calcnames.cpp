// The calculated names of the benefit records: the data module's QryNmDlictCalcFields, one name
// lookup through QryGeneral for each record whose calculated fields are computed, while the
// records are scrolled and each record's nom_empl is read; against a raw prepared select of the
// same join by key, executed once per record on a connection of its own and read as the dataset
// reads it (the whole result; a figure for a read of the first row only is printed as well); and
// the same names through a brovan-server on loopback against the names in process.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 10000 records over half as many employees).
#include "BenchDatabases.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "ModuleSession.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"
#include "TSqlConnection.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

const QString kNameLookup = QStringLiteral(
    "SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN "
    "WHERE BE.COD_EMPR = CN.COD_EMPR AND BE.COD_EMPL = CN.COD_EMPL AND BE.COD_EMPR = :pCOD_EMPR "
    "AND BE.COD_EMPL = :pCOD_EMPL AND CN.IND_ACTI IN ('R','A','I')");

// The module's objects with a count of QryGeneral's openings: one per name lookup.
class TModuleSetup : public ModuleSession {
public:
    // In process, or through a brovan-server over the same database (`remote`).
    explicit TModuleSetup(BenchDatabase *db, bool remote = false)
        : ModuleSession(remote ? db->RemoteSession() : db->Session())
    {
        DtmNmDlict->QryGeneral->AfterOpen = [this](TDataSet *) { ++lookups; };
    }
    qint64 lookups = 0;
};

TModuleSetup *gSetup = nullptr;
int gRepetitions = 3;    // the fastest of these counts: the machine may be busy with other work
std::vector<int> gCodes; // COD_EMPL of every record, in the dataset's order

void CalculatedNames(benchmark::State &state, BenchDatabase *)
{
    SClientDataSet *records = DtmNmDlict->QryNmDlict;
    TField *name = DtmNmDlict->QryNmDlictnom_empl;
    // The form's controls would repaint at every move, and its page of the benefit type follows
    // each scroll (a rule of its own, not of the names); the scroll through all records runs
    // without them, as an export does.
    records->DisableControls();
    const auto afterScroll = std::exchange(records->AfterScroll, nullptr);
    qint64 named = 0;
    for (auto _ : state) {
        // From the last record, so that the first one's names are computed again as well.
        records->Last();
        gSetup->lookups = 0;
        named = 0;
        try {
            for (records->First(); !records->Eof(); records->Next())
                named += name->AsString().isEmpty() ? 0 : 1;
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    records->AfterScroll = afterScroll;
    records->EnableControls();
    state.counters["records"] = double(records->RecordCount());
    state.counters["lookups"] = double(gSetup->lookups);
    state.counters["named"] = double(named);
}

// The raw select by key, read as the dataset reads a result (every row, every column) when
// `wholeResult`, or only its first row's two names and then abandoned.
void RawSelect(benchmark::State &state, BenchDatabase *db, bool wholeResult, bool readOnlyTransaction = false)
{
    auto connection = db->Connect();
    QSqlQuery query(connection->Database());
    query.setForwardOnly(true);
    if (!query.prepare(kNameLookup)) {
        state.SkipWithError(query.lastError().text().toUtf8().constData());
        return;
    }
    qint64 named = 0;
    for (auto _ : state) {
        named = 0;
        for (int code : gCodes) {
            QSqlQuery transaction(connection->Database());
            if (readOnlyTransaction && !transaction.exec(QStringLiteral("START TRANSACTION READ ONLY"))) {
                state.SkipWithError(transaction.lastError().text().toUtf8().constData());
                return;
            }
            query.bindValue(QStringLiteral(":pCOD_EMPR"), 1);
            query.bindValue(QStringLiteral(":pCOD_EMPL"), code);
            if (!query.exec()) {
                state.SkipWithError(query.lastError().text().toUtf8().constData());
                return;
            }
            bool first = true;
            while (query.next()) {
                if (first) {
                    benchmark::DoNotOptimize(query.value(2).toString());
                    named += query.value(1).toString().isEmpty() ? 0 : 1;
                    first = false;
                    if (!wholeResult)
                        break;
                } else {
                    for (int i = 0; i < 5; ++i)
                        benchmark::DoNotOptimize(query.value(i));
                }
                if (wholeResult)
                    for (int i : {0, 3, 4})
                        benchmark::DoNotOptimize(query.value(i));
            }
            query.finish();
            if (readOnlyTransaction)
                transaction.exec(QStringLiteral("ROLLBACK"));
        }
    }
    state.counters["lookups"] = double(gCodes.size());
    state.counters["named"] = double(named);
}

void RawPreparedSelect(benchmark::State &state, BenchDatabase *db) { RawSelect(state, db, true); }
void RawFirstRowOnly(benchmark::State &state, BenchDatabase *db) { RawSelect(state, db, false); }
// PostgreSQL: the same select inside the READ ONLY transaction that every client statement runs in
// (two more round trips per lookup), to show where the difference lies.
void RawInReadOnlyTransaction(benchmark::State &state, BenchDatabase *db) { RawSelect(state, db, true, true); }

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = BenchRows(argc, argv, 10000);
    BenchInitializeInterleaved(argc, argv);
    BenchMessagesToStderr();

    bool ok = true;
    const bool ran = BenchEachBackend([&](const QString &backend, const std::string &name) {
        BenchDatabase db(backend, rows);
        RatioReporter reporter;
        // The module's objects exist once at a time: in process first, then through the server.
        for (const bool remote : {false, true}) {
            TModuleSetup setup(&db, remote);
            gSetup = &setup;
            SClientDataSet *records = DtmNmDlict->QryNmDlict;
            gCodes.clear();
            for (int row = 0; row < records->RecordCount(); ++row)
                gCodes.push_back(records->ValueAt(row, DtmNmDlict->QryNmDlictCOD_EMPL).toInt());
            std::printf("%s%s: %lld records\n", name.c_str(), remote ? " (brovan-server)" : "", qint64(gCodes.size()));
            benchmark::ClearRegisteredBenchmarks();
            if (!remote) {
                benchmark::RegisterBenchmark(("raw_prepared_select/" + name).c_str(), RawPreparedSelect, &db)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Repetitions(gRepetitions);
                benchmark::RegisterBenchmark(("raw_first_row_only/" + name).c_str(), RawFirstRowOnly, &db)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Repetitions(gRepetitions);
                if (backend == QLatin1String("postgresql"))
                    benchmark::RegisterBenchmark(("raw_in_read_only_transaction/" + name).c_str(),
                                                 RawInReadOnlyTransaction, &db)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Repetitions(gRepetitions);
            }
            const std::string names = remote ? "remote_calculated_names/" : "calculated_names/";
            benchmark::RegisterBenchmark((names + name).c_str(), CalculatedNames, &db)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(gRepetitions);
            benchmark::RunSpecifiedBenchmarks(&reporter);
            if (setup.lookups != qint64(gCodes.size())) {
                std::fprintf(stderr, "%s: %lld name lookups for %lld records\n", name.c_str(), setup.lookups,
                             qint64(gCodes.size()));
                ok = false;
            }
            gSetup = nullptr;
        }
        // For information: a select whose result is left after its first row does less work
        // than any dataset open, which reads a result to its end.
        reporter.PrintRatio("names vs first row only (" + name + ")", "calculated_names/" + name,
                            "raw_first_row_only/" + name);
        reporter.PrintRatio("names vs select in a READ ONLY transaction (" + name + ")", "calculated_names/" + name,
                            "raw_in_read_only_transaction/" + name);
        reporter.PrintResult("calculated names of " + std::to_string(gCodes.size()) + " records", name,
                             "calculated_names/" + name, "raw_prepared_select/" + name, 1.5);
        reporter.PrintResult("calculated names of " + std::to_string(gCodes.size()) +
                                 " records: brovan-server vs in process",
                             name, "remote_calculated_names/" + name, "calculated_names/" + name, 1.5);
    });
    benchmark::Shutdown();
    return ran && ok ? 0 : 1;
}
