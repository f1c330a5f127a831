// Sixteen clerks posting at once: the throughput of sixteen clients of a brovan-server on
// loopback (its pool of sixteen sets of connections shared by them) against sixteen clients with
// a server in process each (connections of their own each), on the same database. Each clerk has
// a user and a session of its own and posts new records one by one through the provider: each
// post is one ApplyUpdates of one inserted record, in its own transaction with its change-history
// row (the server writes it on both sides); no lookups. Measured twice:
//   - clerks as threads of this program (one process holds the sixteen clients, and in process
//     their sixteen servers);
//   - clerks as programs of their own, as in an office where each clerk runs brovan: sixteen
//     copies of this program (--clerk-process), each with one client, started and signed in
//     before the clock starts.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 8000 posts in all, a sixteenth per clerk).
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "TSqlConnection.h"
#include "UserAdmin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <atomic>
#include <cstdio>
#include <cstring>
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

// Each clerk a program of its own (this one with --clerk-process), told its session, key range
// and count on its standard input; timed from the word to start until every one has posted.
bool PostAtOnceAsPrograms(const TSessionInfo &session, const QString &caFile, double &seconds, std::string &error)
{
    const int pass = ++gPass;
    std::vector<std::unique_ptr<QProcess>> clerks;
    auto stop = [&](const QString &why) {
        error = why.toStdString();
        for (auto &clerk : clerks)
            clerk->kill();
        for (auto &clerk : clerks)
            clerk->waitForFinished();
        return false;
    };
    // Waits for the clerk's next line: "ready", "posted" or "error: ...".
    auto expect = [](QProcess &clerk, const char *word) -> QString {
        while (!clerk.canReadLine()) {
            if (!clerk.waitForReadyRead(120000))
                return QStringLiteral("a clerk program ended or hung: ") +
                       QString::fromUtf8(clerk.readAllStandardError());
        }
        const QString line = QString::fromUtf8(clerk.readLine()).trimmed();
        return line == QLatin1String(word) ? QString() : line;
    };
    for (int clerk = 0; clerk < kClerks; ++clerk) {
        clerks.push_back(std::make_unique<QProcess>());
        QProcess &program = *clerks.back();
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--clerk-process")});
        if (!program.waitForStarted())
            return stop(QStringLiteral("a clerk program did not start"));
        const QStringList lines{
            session.protocol, session.server,        ClerkUser(clerk),       session.password,
            caFile,           QString::number(pass), QString::number(clerk), QString::number(gPostsPerClerk)};
        program.write((lines.join(u'\n') + u'\n').toUtf8());
        program.waitForBytesWritten(); // QProcess writes only when waited on
    }
    for (auto &clerk : clerks) {
        if (const QString wrong = expect(*clerk, "ready"); !wrong.isEmpty())
            return stop(wrong);
    }
    QElapsedTimer clock;
    clock.start();
    for (auto &clerk : clerks) {
        clerk->write("go\n");
        clerk->waitForBytesWritten();
    }
    for (auto &clerk : clerks) {
        if (const QString wrong = expect(*clerk, "posted"); !wrong.isEmpty())
            return stop(wrong);
    }
    seconds = double(clock.nsecsElapsed()) / 1e9;
    for (auto &clerk : clerks) {
        clerk->closeWriteChannel(); // the clerk signs out and ends
        if (!clerk->waitForFinished(60000) || clerk->exitCode() != 0)
            return stop(QStringLiteral("a clerk program did not end well"));
    }
    return true;
}

// One clerk's program: reads its session and key range, signs in, says "ready", waits for "go",
// posts, says "posted", and signs out when its input ends.
int ClerkProcess()
{
    QTextStream in(stdin);
    TSessionInfo session;
    session.protocol = in.readLine();
    session.server = in.readLine();
    session.user = in.readLine();
    session.password = in.readLine();
    const QString caFile = in.readLine();
    const int pass = in.readLine().toInt();
    const int clerk = in.readLine().toInt();
    const int posts = in.readLine().toInt();
    auto say = [](const QString &line) {
        std::fputs((line + u'\n').toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    try {
        if (!caFile.isEmpty())
            TAppServerRegistry::SetTrustedCa(caFile);
        std::unique_ptr<IAppServer> server = TAppServerRegistry::Create(KNmDlictDmr::ServerName, session);
        IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
        say(QStringLiteral("ready"));
        if (in.readLine() != QLatin1String("go"))
            return 1;
        for (int i = 0; i < posts; ++i)
            provider->ApplyUpdates({BenchInsertDelta(BenchRecordValues(pass, clerk * 1000000 + i, session.user))});
        say(QStringLiteral("posted"));
        in.readLine(); // until the benchmark closes the input
    } catch (const Exception &e) {
        say(QStringLiteral("error: ") + e.Message());
        return 1;
    }
    return 0;
}

void Clerks(benchmark::State &state, const TSessionInfo &session, bool remote, bool programs, const QString &caFile)
{
    for (auto _ : state) {
        double seconds = 0;
        std::string error;
        const bool posted = programs ? PostAtOnceAsPrograms(session, caFile, seconds, error)
                                     : PostAtOnce(session, remote, seconds, error);
        if (!posted) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["posts"] = double(kClerks * gPostsPerClerk);
    state.counters["posts_per_second"] = benchmark::Counter(double(kClerks * gPostsPerClerk),
                                                            benchmark::Counter::kIsIterationInvariantRate);
}

void InProcessClerks(benchmark::State &state, BenchDatabase *db) { Clerks(state, db->Session(), false, false, {}); }
void RemoteClerks(benchmark::State &state, BenchDatabase *db) { Clerks(state, db->RemoteSession(), true, false, {}); }
void InProcessClerkPrograms(benchmark::State &state, BenchDatabase *db)
{
    Clerks(state, db->Session(), false, true, {});
}
void RemoteClerkPrograms(benchmark::State &state, BenchDatabase *db)
{
    const TSessionInfo session = db->RemoteSession();
    Clerks(state, session, true, true, db->AppServer()->CaFile());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--clerk-process") == 0)
        return ClerkProcess();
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
        using TClerks = void (*)(benchmark::State &, BenchDatabase *);
        for (const auto &[measure, clerks] : {std::pair<const char *, TClerks>{"inprocess_clerks/", InProcessClerks},
                                              {"remote_clerks/", RemoteClerks},
                                              {"inprocess_clerk_programs/", InProcessClerkPrograms},
                                              {"remote_clerk_programs/", RemoteClerkPrograms}})
            benchmark::RegisterBenchmark((measure + name).c_str(), clerks, db)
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
        const double posts = double(kClerks * gPostsPerClerk);
        for (const auto &[suffix, label] :
             {std::pair<std::string, std::string>{"clerks/", "clerks as threads of one program"},
              std::pair<std::string, std::string>{"clerk_programs/", "each clerk a program"}}) {
            const double local = reporter.Millis("inprocess_" + suffix + name);
            const double remote = reporter.Millis("remote_" + suffix + name);
            if (local <= 0 || remote <= 0)
                continue;
            // Throughput: the more, the better, so the ratio is held to a least value.
            PrintResult(std::to_string(kClerks) + " clerks posting: throughput, brovan-server vs in process (" + label +
                            ")",
                        name, posts / local * 1000.0, posts / remote * 1000.0, "posts/s", 0.8, false);
        }
    }
    benchmark::Shutdown();
    return 0;
}
