// Posting benefit records one by one, each in its own transaction: the provider's ApplyUpdates
// (checked, prepared once per shape) against a raw prepared INSERT with the same values; and new
// records through the data module's rules (new-record defaults with the server's date, the
// employee's contract lookup, the before-post checks with the name lookup) and the provider,
// against the same raw INSERT. Both again through a brovan-server on loopback, against the same
// posts in process.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 10000 posts).
#include "BenchDatabases.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "ModuleSession.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "Schema.h"
#include "TApplication.h"
#include "TField.h"
#include "TSqlConnection.h"
#include "TValueCodec.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QApplication>
#include <QDateTime>
#include <cstdio>
#include <utility>

namespace {

int gPosts = 10000;
// The employee of the benchmark data (first code, contract "A" in company 1) the module's posts name.
constexpr double kModuleEmployee = 20000000;

void RawInserts(benchmark::State &state, BenchDatabase *db)
{
    auto connection = db->Connect();
    QStringList marks;
    for (int i = 0; i < NmDlictTable().columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(connection->Database());
    insert.prepare(QStringLiteral("INSERT INTO NM_DLICT VALUES (%1)").arg(marks.join(QLatin1Char(','))));
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < gPosts; ++i) {
            const QVariantList values = BenchRecordValues(pass, i);
            connection->Database().transaction();
            for (int c = 0; c < values.size(); ++c) {
                const TColumnSpec &column = NmDlictTable().columns[c];
                insert.bindValue(c, column.type == TFieldType::DateTime && !values[c].isNull()
                                        ? QVariant(TValueCodec::DateTimeText(values[c].toDateTime()))
                                        : values[c]);
            }
            if (!insert.exec()) {
                state.SkipWithError(insert.lastError().text().toUtf8().constData());
                return;
            }
            connection->Database().commit();
        }
    }
}

void ProviderPostsOf(benchmark::State &state, const TSessionInfo &session)
{
    auto server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, session);
    IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
    int pass = 1000;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < gPosts; ++i) {
            const QVariantList values = BenchRecordValues(pass, i);
            const TDelta delta = BenchInsertDelta(values);
            try {
                provider->ApplyUpdates({delta});
            } catch (const Exception &error) {
                state.SkipWithError(error.what());
                return;
            }
        }
    }
}

void ProviderPosts(benchmark::State &state, BenchDatabase *db) { ProviderPostsOf(state, db->Session()); }
void RemoteProviderPosts(benchmark::State &state, BenchDatabase *db) { ProviderPostsOf(state, db->RemoteSession()); }

// The module's objects with a count of the lookups the rules make.
class TModuleSetup : public ModuleSession {
public:
    // In process, or through a brovan-server over the same database (`remote`).
    explicit TModuleSetup(BenchDatabase *db, bool remote = false)
        : ModuleSession(remote ? db->RemoteSession() : db->Session())
    {
        // The contract lookup of the employee's validation selects the contract's state; the
        // name lookup of the calculated fields does not.
        DtmNmDlict->QryGeneral->AfterOpen = [this](TDataSet *) {
            if (DtmNmDlict->QryGeneral->CommandText().contains(QLatin1String("ESTADO")))
                ++contractLookups;
            else
                ++nameLookups;
        };
        // Each new record asks the server for its date.
        auto newRecord = DtmNmDlict->QryNmDlict->OnNewRecord;
        DtmNmDlict->QryNmDlict->OnNewRecord = [this, newRecord](TDataSet *dataSet) {
            ++serverDates;
            newRecord(dataSet);
        };
    }
    void ResetCounts() { serverDates = contractLookups = nameLookups = 0; }
    qint64 serverDates = 0;
    qint64 contractLookups = 0;
    qint64 nameLookups = 0;
};

TModuleSetup *gSetup = nullptr;
qint64 gModulePosted = 0; // records posted by the last pass of ModulePosts
struct TModuleCounts {
    qint64 serverDates = 0, contractLookups = 0, nameLookups = 0;
} gModuleCounts; // the lookups of that pass

void ModulePosts(benchmark::State &state, BenchDatabase *)
{
    SClientDataSet *records = DtmNmDlict->QryNmDlict;
    TDtmNmDlict *dm = DtmNmDlict;
    // Without the form's repainting and its page of the benefit type following each move: the
    // measure is the rules and the post.
    records->DisableControls();
    const auto afterScroll = std::exchange(records->AfterScroll, nullptr);
    int pass = 0;
    for (auto _ : state) {
        ++pass;
        gSetup->ResetCounts();
        gModulePosted = 0;
        try {
            for (int i = 0; i < gPosts; ++i) {
                // Recognition one day on per record, payment `pass` days after it: no key repeats.
                const QDateTime recognition(QDate(2030, 1, 1).addDays(i), QTime(0, 0));
                records->Append();
                try {
                    dm->QryNmDlictCOD_EMPL->SetAsFloat(kModuleEmployee);
                    dm->QryNmDlictTIP_REGI->SetAsString(QStringLiteral("C"));
                    dm->QryNmDlictEST_REGI->SetAsString(QStringLiteral("L"));
                    dm->QryNmDlictFEC_RECO->SetAsDateTime(recognition);
                    dm->QryNmDlictFEC_PAGO->SetAsDateTime(recognition.addDays(pass));
                    dm->QryNmDlictCMS_EMPL->SetAsInteger(1 + i % 3);
                    dm->QryNmDlictCMS_FAMI->SetAsInteger(i % 5);
                    dm->QryNmDlictCMS_VALR->SetAsFloat(12.5 + (i % 10));
                    records->Post();
                } catch (...) {
                    records->Cancel();
                    throw;
                }
                ++gModulePosted;
            }
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    // Counted before the controls come back: their repaint looks the current record's names up.
    state.counters["posted"] = double(gModulePosted);
    state.counters["server_dates"] = double(gSetup->serverDates);
    state.counters["contract_lookups"] = double(gSetup->contractLookups);
    state.counters["name_lookups"] = double(gSetup->nameLookups);
    gModuleCounts = {gSetup->serverDates, gSetup->contractLookups, gSetup->nameLookups};
    records->AfterScroll = afterScroll;
    records->EnableControls();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gPosts = BenchRows(argc, argv, 10000);
    benchmark::Initialize(&argc, argv);
    // Errors of the module go to stderr instead of a message box.
    TApplication::Instance()->ErrorDisplay = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    TApplication::Instance()->MessageBox = [](const QString &text, const QString &, TApplication::MessageButtons) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return 0;
    };

    bool ok = true;
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        try {
            // Each side writes into a database of its own, so none inherits another's rows; the
            // module's hold one employee with a contract (and two records of its own).
            BenchDatabase raw(backend, 0);
            BenchDatabase provider(backend, 0);
            BenchDatabase remoteProvider(backend, 0);
            BenchDatabase module(backend, 2);
            BenchDatabase remoteModule(backend, 2);
            RatioReporter reporter;
            bool counted = true;
            // The module's objects exist once at a time: in process first, then through the server.
            for (const bool remote : {false, true}) {
                TModuleSetup setup(remote ? &remoteModule : &module, remote);
                gSetup = &setup;
                benchmark::ClearRegisteredBenchmarks();
                if (!remote) {
                    benchmark::RegisterBenchmark(("raw_inserts/" + name).c_str(), RawInserts, &raw)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(2);
                    benchmark::RegisterBenchmark(("provider_posts/" + name).c_str(), ProviderPosts, &provider)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(2);
                    benchmark::RegisterBenchmark(("remote_provider_posts/" + name).c_str(), RemoteProviderPosts,
                                                 &remoteProvider)
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(2);
                }
                const std::string posts = remote ? "remote_module_posts/" : "module_posts/";
                benchmark::RegisterBenchmark((posts + name).c_str(), ModulePosts, remote ? &remoteModule : &module)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(2);
                benchmark::RunSpecifiedBenchmarks(&reporter);
                // Every pass posts them all, with one server date, one contract lookup and one
                // name lookup per record.
                const TModuleCounts &counts = gModuleCounts;
                std::printf(
                    "%s%s: per pass %lld posted, %lld server dates, %lld contract and %lld name lookups for %d records\n",
                    name.c_str(), remote ? " (brovan-server)" : "", gModulePosted, counts.serverDates,
                    counts.contractLookups, counts.nameLookups, gPosts);
                counted = counted && gModulePosted == gPosts && counts.serverDates == gPosts &&
                          counts.contractLookups == gPosts && counts.nameLookups == gPosts;
                gSetup = nullptr;
            }
            ok = ok && counted;
            std::printf("\n%d posts, one transaction each (baseline: raw prepared INSERT)\n", gPosts);
            reporter.PrintRatio("provider ApplyUpdates, " + name, "provider_posts/" + name, "raw_inserts/" + name);
            reporter.PrintResult("post " + std::to_string(gPosts) + " records through the provider", name,
                                 "provider_posts/" + name, "raw_inserts/" + name, 1.5);
            reporter.PrintRatio("data module's rules and provider, " + name, "module_posts/" + name, "raw_inserts/" + name);
            reporter.PrintResult("post " + std::to_string(gPosts) + " records through the data module's rules and the provider",
                                 name, "module_posts/" + name, "raw_inserts/" + name, 1.5);
            reporter.PrintResult("post " + std::to_string(gPosts) + " records: brovan-server vs in process", name,
                                 "remote_provider_posts/" + name, "provider_posts/" + name, 1.3);
            reporter.PrintResult("post " + std::to_string(gPosts) +
                                     " records with the rules: brovan-server vs in process",
                                 name, "remote_module_posts/" + name, "module_posts/" + name, 0);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
