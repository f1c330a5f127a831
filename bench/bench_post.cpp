// Posting benefit records one by one, each in its own transaction: the provider's ApplyUpdates
// (checked, prepared once per shape) against a raw prepared INSERT with the same values; and new
// records through the data module's rules (new-record defaults with the server's date, the
// employee's contract lookup, the before-post checks with the name lookup) and the provider,
// against the same raw INSERT.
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

// The values of post number `i` of pass `pass`, in the table's column order.
QVariantList RecordValues(int pass, int i)
{
    QVariantList values;
    const QDateTime recognition(QDate(2030, 1, 1).addDays(pass), QTime(0, 0));
    for (const TColumnSpec &column : NmDlictTable().columns) {
        const QString &name = column.name;
        if (name == QLatin1String("ACT_USUA")) values << QStringLiteral("BENCH");
        else if (name == QLatin1String("ACT_HORA")) values << recognition;
        else if (name == QLatin1String("ACT_ESTA")) values << QStringLiteral("A");
        else if (name == QLatin1String("COD_EMPR")) values << 1;
        else if (name == QLatin1String("COD_EMPL")) values << double(30000000 + i);
        else if (name == QLatin1String("NRO_CONT")) values << QStringLiteral("P%1").arg(i);
        else if (name == QLatin1String("FEC_RECO") || name == QLatin1String("FEC_PAGO")) values << recognition;
        else if (name == QLatin1String("TIP_REGI")) values << QStringLiteral("C");
        else if (name == QLatin1String("EST_REGI")) values << QStringLiteral("L");
        else if (column.type == TFieldType::Smallint) values << (i % 7);
        else if (column.type == TFieldType::Float) values << (i * 0.25);
        else values << QVariant();
    }
    return values;
}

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
            const QVariantList values = RecordValues(pass, i);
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

void ProviderPosts(benchmark::State &state, BenchDatabase *db)
{
    auto server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, db->Session());
    IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
    const QStringList key = NmDlictTable().primaryKey;
    int pass = 1000;
    for (auto _ : state) {
        ++pass;
        for (int i = 0; i < gPosts; ++i) {
            const QVariantList values = RecordValues(pass, i);
            TDelta delta;
            delta.kind = TDelta::Kind::Insert;
            delta.table = QStringLiteral("NM_DLICT");
            for (int c = 0; c < values.size(); ++c) {
                const TColumnSpec &column = NmDlictTable().columns[c];
                TDeltaItem item;
                item.name = column.name;
                item.type = column.type;
                item.flags = pfInUpdate | pfInWhere | (key.contains(column.name) ? pfInKey : 0u);
                item.newValue = values[c];
                item.changed = true;
                delta.items.append(item);
            }
            try {
                provider->ApplyUpdates({delta});
            } catch (const Exception &error) {
                state.SkipWithError(error.what());
                return;
            }
        }
    }
}

// The module's objects with a count of the lookups the rules make.
class TModuleSetup : public ModuleSession {
public:
    explicit TModuleSetup(BenchDatabase *db) : ModuleSession(db->Session())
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
            // module's holds one employee with a contract (and two records of its own).
            BenchDatabase raw(backend, 0);
            BenchDatabase provider(backend, 0);
            BenchDatabase module(backend, 2);
            TModuleSetup setup(&module);
            gSetup = &setup;
            benchmark::ClearRegisteredBenchmarks();
            benchmark::RegisterBenchmark(("raw_inserts/" + name).c_str(), RawInserts, &raw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
            benchmark::RegisterBenchmark(("provider_posts/" + name).c_str(), ProviderPosts, &provider)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
            benchmark::RegisterBenchmark(("module_posts/" + name).c_str(), ModulePosts, &module)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
            RatioReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            std::printf("\n%d posts, one transaction each (baseline: raw prepared INSERT)\n", gPosts);
            reporter.PrintRatio("provider ApplyUpdates, " + name, "provider_posts/" + name, "raw_inserts/" + name);
            reporter.PrintResult("post " + std::to_string(gPosts) + " records through the provider", name,
                                 "provider_posts/" + name, "raw_inserts/" + name, 1.5);
            reporter.PrintRatio("data module's rules and provider, " + name, "module_posts/" + name, "raw_inserts/" + name);
            reporter.PrintResult("post " + std::to_string(gPosts) + " records through the data module's rules and the provider",
                                 name, "module_posts/" + name, "raw_inserts/" + name, 1.5);
            // Every pass posts them all, with one server date, one contract lookup and one name
            // lookup per record.
            const TModuleCounts &counts = gModuleCounts;
            std::printf("%s: per pass %lld posted, %lld server dates, %lld contract and %lld name lookups for %d records\n",
                        name.c_str(), gModulePosted, counts.serverDates, counts.contractLookups, counts.nameLookups, gPosts);
            if (gModulePosted != gPosts || counts.serverDates != gPosts || counts.contractLookups != gPosts ||
                counts.nameLookups != gPosts)
                ok = false;
            gSetup = nullptr;
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
