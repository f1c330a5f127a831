// Sixteen clerks posting at once: the throughput of sixteen clients of a brovan-server on
// loopback (its pool of connections shared by them) against sixteen clients with a server
// in process each (a connection of their own each), on the same database. Each clerk is a thread
// of this program with a user and a session of its own, posting new records one by one through
// the provider, each in its own transaction.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 8000 posts in all, a sixteenth per clerk).
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "TSqlConnection.h"
#include "UserAdmin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kClerks = 16;
int gPostsPerClerk = 500;
int gPass = 0;

QString ClerkUser(int clerk) { return QStringLiteral("BCLERK%1").arg(clerk + 1, 2, 10, QLatin1Char('0')); }

// The sixteen clerks once, each with a user and a session of its own: every post of every clerk,
// timed from when all have signed in; false with the first error. Sign-ins are not part of the
// measure: through the server they go one after another (at once, from one address, the server
// would slow them down as a guessing attempt), in process each in its clerk's thread (whose
// connections they open).
bool PostAtOnce(const TSessionInfo &session, bool remote, double &seconds, std::string &error)
{
    const int pass = ++gPass;
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    auto fail = [&](const char *what) {
        std::lock_guard lock(errorMutex);
        if (!failed.exchange(true))
            error = what;
    };
    auto signIn = [&](int clerk) {
        TSessionInfo own = session;
        own.user = ClerkUser(clerk);
        return TAppServerRegistry::Create(KNmDlictDmr::ServerName, own);
    };
    std::vector<std::unique_ptr<IAppServer>> servers(kClerks);
    try {
        for (int clerk = 0; remote && clerk < kClerks; ++clerk)
            servers[size_t(clerk)] = signIn(clerk);
    } catch (const Exception &e) {
        fail(e.what());
        return false;
    }
    std::latch ready(kClerks);
    std::latch go(1);
    std::vector<std::thread> clerks;
    for (int clerk = 0; clerk < kClerks; ++clerk) {
        clerks.emplace_back([&, clerk] {
            std::unique_ptr<IAppServer> &server = servers[size_t(clerk)];
            try {
                if (!server)
                    server = signIn(clerk);
            } catch (const Exception &e) {
                fail(e.what());
            }
            ready.count_down();
            go.wait();
            try {
                IProvider *provider = server ? server->Provider(QStringLiteral("DtsPNmDlict")) : nullptr;
                for (int i = 0; provider && i < gPostsPerClerk && !failed; ++i)
                    provider->ApplyUpdates(
                        {BenchInsertDelta(BenchRecordValues(pass, clerk * 1000000 + i, ClerkUser(clerk)))});
            } catch (const Exception &e) {
                fail(e.what());
            }
            server.reset(); // on its own thread: a session in process closes its connections here
        });
    }
    ready.wait();
    QElapsedTimer clock;
    clock.start();
    go.count_down();
    for (std::thread &clerk : clerks)
        clerk.join();
    seconds = double(clock.nsecsElapsed()) / 1e9;
    return !failed;
}

void Clerks(benchmark::State &state, const TSessionInfo &session, bool remote)
{
    for (auto _ : state) {
        double seconds = 0;
        std::string error;
        if (!PostAtOnce(session, remote, seconds, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["posts"] = double(kClerks * gPostsPerClerk);
    state.counters["posts_per_second"] = benchmark::Counter(double(kClerks * gPostsPerClerk),
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

void InProcessClerks(benchmark::State &state, BenchDatabase *db) { Clerks(state, db->Session(), false); }
void RemoteClerks(benchmark::State &state, BenchDatabase *db) { Clerks(state, db->RemoteSession(), true); }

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
            auto connection = databases.back()->Connect();
            for (int clerk = 0; clerk < kClerks; ++clerk)
                AddUser(connection->Database(), ClerkUser(clerk), QStringLiteral("Clerk"),
                        databases.back()->Session().password, QStringLiteral("A"), 1);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), error.what());
            return 1;
        }
        BenchDatabase *db = databases.back().get();
        const std::string name = backend.toStdString();
        benchmark::RegisterBenchmark(("inprocess_clerks/" + name).c_str(), InProcessClerks, db)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("remote_clerks/" + name).c_str(), RemoteClerks, db)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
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
