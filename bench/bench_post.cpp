// Posting benefit records one by one, each in its own transaction: the provider's ApplyUpdates
// (checked, prepared once per shape, with the record's change-history row) against a raw prepared
// INSERT with the same values and that history row (and, for information, the INSERT alone); and new
// records through the data module's rules (new-record defaults with the server's date, the
// employee's contract lookup, the before-post checks with the name lookup) and the provider,
// against the same four statements and the change history's row that the server writes with
// each post, prepared and run raw (and, for information, against the four statements alone and
// against the raw INSERT alone). Both again through a brovan-server on loopback, against the
// same posts in process.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 10000 posts).
#include "BenchDatabases.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "LocalTimeZone.h"
#include "ModuleSession.h"
#include "SClientDataSet.h"
#include "Schema.h"
#include "SqlText.h"
#include "TApplication.h"
#include "TConnectionSettings.h"
#include "TField.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QApplication>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlRecord>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

int gPosts = 10000;
// The pass of every benchmark run so far: a pass's records have keys of their own, in whichever
// database and repetition it runs.
int gPass = 0;
// The employee of the benchmark data (first code, contract "A" in company 1) the module's posts name.
constexpr double kModuleEmployee = 20000000;

// A raw prepared INSERT of each record in a transaction of its own; with `history` the
// transaction also writes the record's change-history row, as the server does with every post.
void RawInserts(benchmark::State &state, BenchDatabase *db, bool history)
{
    auto connection = db->Connect();
    QStringList marks;
    for (int i = 0; i < NmDlictTable().columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(connection->Database());
    QSqlQuery change(connection->Database());
    if (!insert.prepare(QStringLiteral("INSERT INTO NM_DLICT VALUES (%1)").arg(marks.join(QLatin1Char(',')))) ||
        (history && !change.prepare(kBenchHistoryInsert))) {
        state.SkipWithError("an INSERT did not prepare");
        return;
    }
    for (auto _ : state) {
        const int pass = ++gPass;
        for (int i = 0; i < gPosts; ++i) {
            const QVariantList values = BenchRecordValues(pass, i);
            connection->Database().transaction();
            if (!BenchRawInsert(state, insert, history ? &change : nullptr, values))
                return;
            connection->Database().commit();
        }
    }
}

void RawInsertsAlone(benchmark::State &state, BenchDatabase *db) { RawInserts(state, db, false); }
void RawInsertsWithHistory(benchmark::State &state, BenchDatabase *db) { RawInserts(state, db, true); }

// How the raw side runs the rules' two lookups (client statements to the server).
enum class TLookups {
    // On the record's own connection, as its owner.
    Owner,
    // On a connection of their own, opened read-only on SQLite, each inside a READ ONLY
    // transaction of three round trips on PostgreSQL.
    ReadOnly,
    // With every guarantee the server must give them, in their cheapest raw form: on SQLite a
    // read-only connection; on PostgreSQL the read-only role under row security, the company
    // recorded for its backend, each lookup inside a READ ONLY transaction sent in one pipeline
    // (one round trip).
    Secured,
};

// PostgreSQL's lookups of TLookups::Secured through libpq: prepared once, each run in a pipeline of
// START TRANSACTION READ ONLY, the statement and ROLLBACK; every value of every row read.
class TPipelinedLookups {
public:
    explicit TPipelinedLookups(PGconn *pg) : m_pg(pg) {}
    bool Prepare(const char *name, const QString &sql, int parameters)
    {
        PGresult *result = PQprepare(m_pg, name, SqlText::NumberedMarks(sql).toUtf8().constData(), parameters, nullptr);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return ok;
    }
    bool Run(const char *name, const std::vector<QByteArray> &values)
    {
        std::vector<const char *> texts;
        for (const QByteArray &value : values)
            texts.push_back(value.constData());
        bool ok = PQenterPipelineMode(m_pg) == 1 &&
                  PQsendQueryParams(m_pg, "START TRANSACTION READ ONLY", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                  PQsendQueryPrepared(m_pg, name, int(texts.size()), texts.data(), nullptr, nullptr, 0) &&
                  PQsendQueryParams(m_pg, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                  PQpipelineSync(m_pg) == 1;
        while (ok) {
            PGresult *result = PQgetResult(m_pg);
            if (!result)
                continue; // the end of one command's results
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK) {
                rows += PQntuples(result);
                for (int row = 0; row < PQntuples(result); ++row)
                    for (int column = 0; column < PQnfields(result); ++column) {
                        benchmark::DoNotOptimize(PQgetvalue(result, row, column));
                        benchmark::DoNotOptimize(PQgetlength(result, row, column));
                    }
            }
            ok = status != PGRES_FATAL_ERROR;
            PQclear(result);
            if (status == PGRES_PIPELINE_SYNC)
                break;
        }
        return PQexitPipelineMode(m_pg) == 1 && ok;
    }
    qint64 rows = 0; // read so far: row security shows the recorded company's rows only

private:
    PGconn *m_pg;
};

// The statements the data module's rules run for a new record, prepared once and run raw on one
// connection: the server's date, the employee's contract (the text the rules write, with the
// code in it), the employee's names by key, then the record's INSERT in a transaction of its
// own. Every row of each result is read, as a dataset reads it; the lookups run as `lookups`
// says. With `history` the transaction also writes the record's row of the change history
// (GN_CAMBI), as the server writes it with every post: its key before and after and each written
// field's text as JSON, made by plain concatenation (the benchmark's texts need no escaping).
void RawRuleStatements(benchmark::State &state, BenchDatabase *db, TLookups lookups, bool history = false)
{
    auto connection = db->Connect();
    QSqlDatabase &database = connection->Database();
    const bool postgres = db->Backend() == QLatin1String("postgresql");
    std::unique_ptr<TSqlConnection> reader;
    if (lookups == TLookups::ReadOnly || (lookups == TLookups::Secured && !postgres))
        reader = std::make_unique<TSqlConnection>(postgres
                                                      ? TConnectionSettings::ForPostgres(db->Session().server)
                                                      : TConnectionSettings::ForSqlite(db->Session().server, true));
    std::optional<TPipelinedLookups> pipelined;
    if (lookups == TLookups::Secured && postgres) {
        reader = std::make_unique<TSqlConnection>(TConnectionSettings::ForPostgres(db->Session().server).ForReader());
        try {
            PostgresSecurity::Record(*connection, PostgresSecurity::Identify(*reader), 1);
        } catch (const Exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        const QVariant handle = reader->Database().driver()->handle();
        pipelined.emplace(*static_cast<PGconn *const *>(handle.constData()));
    }
    QSqlDatabase &lookupDatabase = reader ? reader->Database() : database;
    QSqlQuery date(database);
    QSqlQuery contract(lookupDatabase);
    QSqlQuery names(lookupDatabase);
    QSqlQuery insert(database);
    QSqlQuery readOnly(lookupDatabase);
    QSqlQuery change(database);
    for (QSqlQuery *query : {&date, &contract, &names})
        query->setForwardOnly(true);
    QStringList marks;
    for (int i = 0; i < NmDlictTable().columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString code = QString::number(qint64(kModuleEmployee));
    const QString contractSql =
        QStringLiteral(
            "SELECT CASE CN.IND_ACTI WHEN 'A' THEN 1 WHEN 'R' THEN 2 ELSE 3 END ESTADO,\n"
            "BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT\nFROM BI_EMPLE BE, NM_CONTR CN\n"
            "WHERE BE.COD_EMPR = CN.COD_EMPR\n  AND BE.COD_EMPL = CN.COD_EMPL\n  AND BE.COD_EMPL = %1\n"
            "  AND BE.COD_EMPR = 1\n  AND CN.IND_ACTI IN ('R','A','I')\nORDER BY 1\n")
            .arg(code);
    const QString namesSql = QStringLiteral(
        "SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN "
        "WHERE BE.COD_EMPR = CN.COD_EMPR AND BE.COD_EMPL = CN.COD_EMPL AND BE.COD_EMPR = ? AND "
        "BE.COD_EMPL = ? AND CN.IND_ACTI IN ('R','A','I')");
    const bool lookupsPrepared = pipelined ? pipelined->Prepare("contract", contractSql, 0) &&
                                                 pipelined->Prepare("names", namesSql, 2)
                                           : contract.prepare(contractSql) && names.prepare(namesSql);
    if (!date.prepare(postgres ? QStringLiteral("SELECT to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS')")
                               : QStringLiteral("SELECT datetime('now', 'localtime')")) ||
        !lookupsPrepared ||
        !insert.prepare(QStringLiteral("INSERT INTO NM_DLICT VALUES (%1)").arg(marks.join(QLatin1Char(',')))) ||
        !change.prepare(kBenchHistoryInsert)) {
        state.SkipWithError("a statement of the rules did not prepare");
        return;
    }
    auto readAll = [&](QSqlQuery &query) {
        if (!query.exec())
            return false;
        const int columns = query.record().count();
        while (query.next())
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(query.value(i));
        query.finish();
        return true;
    };
    const std::vector<QByteArray> namesKey{"1", QByteArray::number(qint64(kModuleEmployee))};
    qint64 named = 0;
    for (auto _ : state) {
        const int pass = ++gPass;
        for (int i = 0; i < gPosts; ++i) {
            names.bindValue(0, 1);
            names.bindValue(1, int(kModuleEmployee));
            auto lookUp = [&](QSqlQuery &query) {
                if (lookups != TLookups::ReadOnly || !postgres)
                    return readAll(query);
                const bool read = readOnly.exec(QStringLiteral("START TRANSACTION READ ONLY")) && readAll(query);
                return readOnly.exec(QStringLiteral("ROLLBACK")) && read;
            };
            const bool looked = pipelined ? pipelined->Run("contract", {}) && pipelined->Run("names", namesKey)
                                          : lookUp(contract) && lookUp(names);
            if (!readAll(date) || !looked) {
                state.SkipWithError("a lookup of the rules failed");
                return;
            }
            ++named;
            // The module's record: the employee with its contract, recognised one day on per
            // record and paid `pass` days later.
            QVariantList values = BenchRecordValues(pass, i);
            const QDateTime recognition(QDate(2030, 1, 1).addDays(i), QTime(0, 0));
            for (int c = 0; c < values.size(); ++c) {
                const QString &column = NmDlictTable().columns[c].name;
                if (column == QLatin1String("COD_EMPL"))
                    values[c] = kModuleEmployee;
                else if (column == QLatin1String("NRO_CONT"))
                    values[c] = QStringLiteral("B00000000");
                else if (column == QLatin1String("FEC_RECO"))
                    values[c] = recognition;
                else if (column == QLatin1String("FEC_PAGO"))
                    values[c] = recognition.addDays(pass);
            }
            database.transaction();
            if (!BenchRawInsert(state, insert, history ? &change : nullptr, values))
                return;
            database.commit();
        }
    }
    state.counters["lookups"] = double(named);
    if (pipelined)
        state.counters["lookup_rows"] = double(pipelined->rows);
}

void RawRuleStatementsOneConnection(benchmark::State &state, BenchDatabase *db)
{
    RawRuleStatements(state, db, TLookups::Owner);
}
void RawRuleStatementsReadOnlyLookups(benchmark::State &state, BenchDatabase *db)
{
    RawRuleStatements(state, db, TLookups::ReadOnly);
}
void RawRuleStatementsWithHistory(benchmark::State &state, BenchDatabase *db)
{
    RawRuleStatements(state, db, TLookups::Owner, true);
}
void RawRuleStatementsSecuredWithHistory(benchmark::State &state, BenchDatabase *db)
{
    RawRuleStatements(state, db, TLookups::Secured, true);
}

void ProviderPostsOf(benchmark::State &state, const TSessionInfo &session)
{
    auto server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, session);
    IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
    for (auto _ : state) {
        const int pass = ++gPass;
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
    for (auto _ : state) {
        const int pass = ++gPass;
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
    KeepLocalTimeZone(); // as brovan does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gPosts = BenchRows(argc, argv, 10000);
    BenchInitializeInterleaved(argc, argv);
    BenchMessagesToStderr();

    bool ok = true;
    const bool ran = BenchEachBackend([&](const QString &backend, const std::string &name) {
        // Each side writes into a database of its own, so none inherits another's rows; the
        // module's hold one employee with a contract (and two records of its own).
        BenchDatabase raw(backend, 0);
        BenchDatabase rawHistory(backend, 0);
        BenchDatabase rules(backend, 2);
        BenchDatabase rulesReadOnly(backend, 2);
        BenchDatabase rulesHistory(backend, 2);
        BenchDatabase rulesSecured(backend, 2);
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
            // The held pairs' sides are repeated, interleaved, and the fastest run of each kept.
            auto add = [](const std::string &benchmark, void (*function)(benchmark::State &, BenchDatabase *),
                          BenchDatabase *db, int repetitions) {
                benchmark::RegisterBenchmark(benchmark.c_str(), function, db)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(2)
                    ->Repetitions(repetitions);
            };
            if (!remote) {
                add("raw_inserts/" + name, RawInsertsAlone, &raw, 1);
                add("raw_inserts_history/" + name, RawInsertsWithHistory, &rawHistory, 3);
                add("raw_rule_statements/" + name, RawRuleStatementsOneConnection, &rules, 1);
                add("raw_rule_statements_read_only/" + name, RawRuleStatementsReadOnlyLookups, &rulesReadOnly, 1);
                add("raw_rule_statements_history/" + name, RawRuleStatementsWithHistory, &rulesHistory, 3);
                add("raw_rule_statements_secured/" + name, RawRuleStatementsSecuredWithHistory, &rulesSecured, 3);
                add("provider_posts/" + name, ProviderPosts, &provider, 3);
                add("remote_provider_posts/" + name, RemoteProviderPosts, &remoteProvider, 1);
            }
            add((remote ? "remote_module_posts/" : "module_posts/") + name, ModulePosts,
                remote ? &remoteModule : &module, remote ? 1 : 3);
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
        // The provider writes the record and its change-history row in one transaction: the
        // baseline fair to it writes both; against the lone INSERT for information.
        reporter.PrintResult("post " + std::to_string(gPosts) +
                                 " records through the provider, against the INSERT and the history row raw",
                             name, "provider_posts/" + name, "raw_inserts_history/" + name, 1.5);
        reporter.PrintResult("post " + std::to_string(gPosts) + " records through the provider", name,
                             "provider_posts/" + name, "raw_inserts/" + name, 0);
        reporter.PrintRatio("data module's rules and provider, " + name, "module_posts/" + name, "raw_inserts/" + name);
        // The rules' posts against `baseline`, named in the measure; a target of 0 is for information.
        auto rulesAgainst = [&](const std::string &measure, const std::string &baseline, double target) {
            reporter.PrintResult("post " + std::to_string(gPosts) + " records through " + measure, name,
                                 "module_posts/" + name, baseline + "/" + name, target);
        };
        // For information: the rules ask for four statements a record where this baseline runs one.
        rulesAgainst("the data module's rules and the provider", "raw_inserts", 0);
        // For information: the same with the lookups run read-only as the server runs them.
        rulesAgainst("the rules, against their statements raw, lookups read-only", "raw_rule_statements_read_only", 0);
        // For information: against the four statements of the rules alone, without the change
        // history's row that the server writes with every post.
        rulesAgainst("the rules, against their four statements raw", "raw_rule_statements", 0);
        // The baseline fair to the rules: the same four statements and the change history's
        // row that the server writes in the post's transaction, prepared and run raw.
        rulesAgainst("the rules, against their statements and the history row raw", "raw_rule_statements_history", 1.3);
        // For information: against the same with the lookups run with every guarantee the server
        // must give them (read-only, and on PostgreSQL the read-only role under row security), in
        // their cheapest raw form.
        rulesAgainst("the rules, against their statements and the history row raw, lookups secured",
                     "raw_rule_statements_secured", 0);
        reporter.PrintResult("post " + std::to_string(gPosts) + " records: brovan-server vs in process", name,
                             "remote_provider_posts/" + name, "provider_posts/" + name, 1.3);
        reporter.PrintResult("post " + std::to_string(gPosts) + " records with the rules: brovan-server vs in process",
                             name, "remote_module_posts/" + name, "module_posts/" + name, 0);
    });
    benchmark::Shutdown();
    return ran && ok ? 0 : 1;
}
