#pragma once

#include "IAppServer.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <memory>

class QProcess;
class TSqlConnection;

// A brovan-server on loopback over a benchmark database, with certificates of its own whose CA
// this process trusts; stopped with SIGTERM on destruction.
class BenchAppServer {
public:
    BenchAppServer(const TSessionInfo &database, const QString &folder, int connections);
    ~BenchAppServer();
    BenchAppServer(const BenchAppServer &) = delete;
    BenchAppServer &operator=(const BenchAppServer &) = delete;
    QString Address() const { return m_address; }
    QString CaFile() const { return m_caFile; }
    qint64 ProcessId() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_address;
    QString m_caFile;
};

// The size of a run: --rows=N on the command line (taken out of argv) or BROVAN_BENCH_ROWS.
int BenchRows(int &argc, char **argv, int defaultRows);
// benchmark::Initialize, with the repetitions of the registered benchmarks run interleaved unless
// the command line says otherwise: the two sides of a pair meet the machine in the same state, and
// RatioReporter keeps each side's fastest run.
void BenchInitializeInterleaved(int &argc, char **argv);
// The backends to measure: BROVAN_BENCH_BACKENDS ("sqlite,postgresql" by default).
QStringList BenchBackends();
// Errors and messages of the module go to stderr instead of a window, so a run never waits.
void BenchMessagesToStderr();
// Runs `measure` for each of BenchBackends() with its name; an error of one stops the run, printed
// with the backend's name. Whether every backend ran without an error.
bool BenchEachBackend(const std::function<void(const QString &backend, const std::string &name)> &measure);

// A database for benchmarks with the schema and a user; PostgreSQL runs on a throwaway cluster
// of its own (scripts/pg-cluster), stopped again on destruction.
class BenchDatabase {
public:
    // records: NM_DLICT rows to generate (0: none); demo: the demo rows first (companies, users
    // DEMO and CONSULTA with the session's password, a few employees and records).
    BenchDatabase(const QString &backend, int records, bool demo = false);
    ~BenchDatabase();
    const QString &Backend() const { return m_backend; }
    TSessionInfo Session() const { return m_session; }
    // The same user through a brovan-server over this database (started on first use).
    TSessionInfo RemoteSession(int connections = 16);
    // The brovan-server of RemoteSession, or null before it.
    const BenchAppServer *AppServer() const { return m_appServer.get(); }
    std::unique_ptr<TSqlConnection> Connect() const;

private:
    std::unique_ptr<BenchAppServer> m_appServer;
    QString m_backend;
    QTemporaryDir m_dir;
    TSessionInfo m_session;
    QString m_clusterDir;
};

// The values of benchmark post number `i` of pass `pass` by `user`, in NM_DLICT's column order: a
// key of their own for every (pass, i), employee 30000000 + i.
QVariantList BenchRecordValues(int pass, int i, const QString &user = QStringLiteral("BENCH"));
// The insert of those values, as a client dataset posts it.
TDelta BenchInsertDelta(const QVariantList &values);
// The change history's row that the server writes with the insert of `values` (NM_DLICT's column
// order) by `user` in `company`: its key before and after and each written field's text as JSON,
// made by plain concatenation (the benchmark's texts need no escaping); bound by position to
// kBenchHistoryInsert.
QVariantList BenchHistoryRow(const QVariantList &values, int company, const QString &user);
extern const QString kBenchHistoryInsert;

// Runs `insert` (NM_DLICT's INSERT of every column, prepared) with the record's `values` and, when
// `history` is given (kBenchHistoryInsert, prepared), the record's change-history row as company 1
// and user BENCH: the raw side of one post. On a failure the state is skipped with the
// database's text and false returned.
bool BenchRawInsert(benchmark::State &state, QSqlQuery &insert, QSqlQuery *history, const QVariantList &values);

// One row of the suite's table, printed as a readable line and as a tab-separated line that
// starts with "@result" for bench/run: the measure, the backend ("-" when none), the baseline's
// and the own figure in `unit`, their ratio (own / baseline) and the target it is held to
// (ratio <= target when `atMost`, else ratio >= target; none when target <= 0).
void PrintResult(const std::string &measure, const std::string &backend, double baseline, double own,
                 const std::string &unit, double target, bool atMost = true);

// Console output plus, at the end, one line per pair: baseline, own figure and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    // `own` and `baseline` are benchmark names without arguments.
    void PrintRatio(const std::string &label, const std::string &own, const std::string &baseline) const;
    // The same pair as a row of the suite's table (PrintResult), in milliseconds.
    void PrintResult(const std::string &measure, const std::string &backend, const std::string &own,
                     const std::string &baseline, double target) const;
    // Milliseconds per iteration of a benchmark (by name without arguments), or -1.
    double Millis(const std::string &name) const;

private:
    std::map<std::string, double> m_millis;
};
