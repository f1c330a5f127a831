// Sixteen clerks posting at once: the throughput of sixteen clients of a brovan-server on
// loopback (its pool of worker connections shared by them) against sixteen clients with a server
// in process each (a connection of their own each), on the same database. Each clerk is a thread
// of this program with a session of its own, posting new records one by one through the
// provider, each in its own transaction.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 8000 posts in all, a sixteenth per clerk).
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kClerks = 16;
int gPostsPerClerk = 500;
int gPass = 0;

// The sixteen clerks once: every post of every clerk; false with the first error.
bool PostAtOnce(const TSessionInfo &session, std::string &error)
{
    const int pass = ++gPass;
    std::atomic<bool> failed{false};
    std::string firstError;
    std::mutex errorMutex;
    std::vector<std::thread> clerks;
    for (int clerk = 0; clerk < kClerks; ++clerk) {
        clerks.emplace_back([&, clerk] {
            try {
                auto server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, session);
                IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
                for (int i = 0; i < gPostsPerClerk && !failed; ++i)
                    provider->ApplyUpdates({BenchInsertDelta(BenchRecordValues(pass, clerk * 1000000 + i))});
            } catch (const Exception &e) {
                std::lock_guard lock(errorMutex);
                if (!failed.exchange(true))
                    firstError = e.what();
            }
        });
    }
    for (std::thread &clerk : clerks)
        clerk.join();
    error = firstError;
    return !failed;
}

void Clerks(benchmark::State &state, const TSessionInfo &session)
{
    for (auto _ : state) {
        std::string error;
        if (!PostAtOnce(session, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["posts"] = double(kClerks * gPostsPerClerk);
    state.counters["posts_per_second"] = benchmark::Counter(double(kClerks * gPostsPerClerk),
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

void InProcessClerks(benchmark::State &state, BenchDatabase *db) { Clerks(state, db->Session()); }
void RemoteClerks(benchmark::State &state, BenchDatabase *db) { Clerks(state, db->RemoteSession()); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gPostsPerClerk = std::max(1, BenchRows(argc, argv, 8000) / kClerks);
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<BenchDatabase>> databases;
    for (const QString &backend : BenchBackends()) {
        try {
            databases.push_back(std::make_unique<BenchDatabase>(backend, 0));
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), error.what());
            return 1;
        }
        BenchDatabase *db = databases.back().get();
        const std::string name = backend.toStdString();
        benchmark::RegisterBenchmark(("inprocess_clerks/" + name).c_str(), InProcessClerks, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("remote_clerks/" + name).c_str(), RemoteClerks, db)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d clerks posting %d records each at once\n", kClerks, gPostsPerClerk);
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        const double local = reporter.Millis("inprocess_clerks/" + name);
        const double remote = reporter.Millis("remote_clerks/" + name);
        if (local <= 0 || remote <= 0)
            continue;
        const double posts = double(kClerks * gPostsPerClerk);
        // Throughput: the more, the better, so the ratio is held to a least value.
        PrintResult(std::to_string(kClerks) + " clerks posting: throughput, brovan-server vs in process", name,
                    posts / local * 1000.0, posts / remote * 1000.0, "posts/s", 0.8, false);
    }
    benchmark::Shutdown();
    return 0;
}
