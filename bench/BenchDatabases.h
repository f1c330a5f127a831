#pragma once

#include "IAppServer.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

class TSqlConnection;

// The size of a run: --rows=N on the command line (taken out of argv) or BROVAN_BENCH_ROWS.
int BenchRows(int &argc, char **argv, int defaultRows);
// The backends to measure: BROVAN_BENCH_BACKENDS ("sqlite,postgresql" by default).
QStringList BenchBackends();

// A database for benchmarks with the schema and a user; PostgreSQL runs on a throwaway cluster
// of its own (scripts/pg-cluster), stopped again on destruction.
class BenchDatabase {
public:
    BenchDatabase(const QString &backend, int records); // records: NM_DLICT rows to generate (0: none)
    ~BenchDatabase();
    const QString &Backend() const { return m_backend; }
    TSessionInfo Session() const { return m_session; }
    std::unique_ptr<TSqlConnection> Connect() const;

private:
    QString m_backend;
    QTemporaryDir m_dir;
    TSessionInfo m_session;
    QString m_clusterDir;
};

// Console output plus, at the end, one line per pair: baseline, own figure and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    // `own` and `baseline` are benchmark names without arguments.
    void PrintRatio(const std::string &label, const std::string &own, const std::string &baseline) const;

private:
    std::map<std::string, double> m_millis;
};
