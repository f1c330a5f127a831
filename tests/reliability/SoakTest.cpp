// A soak: many clerks at once through one brovan-server over PostgreSQL, for a bounded time, on
// loopback. Afterwards no update may be lost and no error but the expected refusals may have
// come (ClerkAudit); the post latencies and the server's memory over the run are reported. A
// second case restarts the server (SIGTERM, then a new process on the same port) in the middle:
// the clerks' calls meanwhile are refused as not done, and their sessions sign in again by
// themselves afterwards.
//
// The short form runs in ./test. scripts/soak runs the long one (64 clerks for minutes) through
// the environment: BROVAN_SOAK_CLERKS, BROVAN_SOAK_SECONDS, and BROVAN_SOAK_RSS_GROWTH_KB, the
// most the server's resident memory may grow from the end of the warm-up (the first third of the
// run, or of the restarted server's part) to its end.

#include "ClerkAudit.h"
#include "ClerkRecord.h"
#include "ClerkRun.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <iomanip>
#include <iostream>

namespace {

using ClerkRun::EmployeesWhere;
using ClerkRun::kEmployees;
using ClerkRun::Setting;


// The resident memory of a process in KiB, or 0 when it is not there.
qint64 ResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The server's memory over one process's part of the run: after its warm-up, at the end, and the
// highest after the warm-up.
struct TMemory {
    qint64 warm = 0;
    qint64 last = 0;
    qint64 highest = 0;
};

double Percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min(values.size() - 1, qsizetype(share * double(values.size())));
    return values[at];
}

class SoakTest : public ::testing::TestWithParam<bool> {};

TEST_P(SoakTest, ClerksThroughOneServerLoseNothing)
{
    const bool restart = GetParam();
    const int clerkCount = Setting("BROVAN_SOAK_CLERKS", 6);
    const int seconds = Setting("BROVAN_SOAK_SECONDS", 8);
    const qint64 growthLimitKiB = Setting("BROVAN_SOAK_RSS_GROWTH_KB", 0);

    TestDemoDatabase database(TTestBackend::PostgreSQL);
    ASSERT_TRUE(database.IsReady());
    TestAppServer::TOptions options;
    options.connections = 8;
    TestAppServer server(database.DatabaseSession(), options);
    ASSERT_TRUE(server.Running());
    const TSessionInfo clerkSession = server.SessionFor(QStringLiteral("DEMO"), TestDemoPassword());
    const TSessionInfo session = database.Session();

    QHash<QString, QJsonObject> initial;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        initial.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), ClerkRecord::Values(ClerkRecord::Reader(row)));
    const int rowsBefore = int(ClerkRun::TableRows(session).size());

    QStringList codes;
    for (int code : kEmployees)
        codes << QString::number(code);
    std::vector<std::unique_ptr<QProcess>> clerks;
    for (int i = 0; i < clerkCount; ++i)
        clerks.push_back(
            ClerkRun::Start(clerkSession,
                            {QStringLiteral("--clerk"), QString::number(i + 1), QStringLiteral("--loop"),
                             QStringLiteral("--deadline-ms"), QString::number(seconds * 1000), QStringLiteral("--seed"),
                             QString::number(104729 * (i + 1) + (restart ? 1 : 0)), QStringLiteral("--employees"),
                             codes.join(QLatin1Char(',')), QStringLiteral("--days"), QStringLiteral("60"),
                             QStringLiteral("--insert-share"), QStringLiteral("20")}));

    // The timed part begins when every clerk has signed in and works (its first line): a slow
    // start on a busy machine must not meet the restart.
    for (size_t i = 0; i < clerks.size(); ++i)
        EXPECT_TRUE(clerks[i]->waitForReadyRead(60000)) << "clerk " << i + 1 << " did not start";

    // The server's memory every half second; the restart halfway through.
    QList<TMemory> memory{TMemory()};
    QElapsedTimer clock;
    clock.start();
    qint64 partStartMs = 0;
    bool restarted = false;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(500);
        if (restart && !restarted && clock.elapsed() >= qint64(seconds) * 500) {
            restarted = true;
            EXPECT_TRUE(server.Stop()) << server.LogText().right(2000).toStdString();
            EXPECT_TRUE(server.Start());
            partStartMs = clock.elapsed();
            memory << TMemory();
            continue;
        }
        const qint64 rss = ResidentKiB(server.Pid());
        const qint64 partMs = (restart && !restarted ? qint64(seconds) * 500 : qint64(seconds) * 1000) - partStartMs;
        TMemory &part = memory.back();
        if (clock.elapsed() - partStartMs < partMs / 3) {
            part.warm = rss;
            continue;
        }
        part.highest = std::max(part.highest, rss);
        part.last = rss;
    }

    QList<QJsonObject> lines;
    for (size_t i = 0; i < clerks.size(); ++i) {
        QProcess &clerk = *clerks[i];
        const bool finished = clerk.waitForFinished(120000);
        if (!finished) {
            clerk.kill();
            clerk.waitForFinished(5000);
        }
        EXPECT_TRUE(finished) << "clerk " << i + 1 << " did not end after its time";
        EXPECT_EQ(clerk.exitStatus(), QProcess::NormalExit) << "clerk " << i + 1;
        EXPECT_EQ(clerk.exitCode(), 0) << "clerk " << i + 1 << ": " << clerk.readAllStandardError().toStdString();
        lines += ClerkRun::Lines(clerk.readAllStandardOutput());
    }

    QHash<QString, QVariantMap> rows;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        rows.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), row);
    QSet<QString> allowed{QStringLiteral("accepted"), QStringLiteral("duplicate"), QStringLiteral("changed")};
    if (restart) // a call that came as the server went: refused, or of uncertain end
        allowed += {QStringLiteral("unavailable"), QStringLiteral("uncertain")};
    const ClerkAudit::TAudit audit = ClerkAudit::Check(initial, lines, rows, allowed);
    EXPECT_GE(int(ClerkRun::TableRows(session).size()), rowsBefore + audit.acceptedInserts);
    EXPECT_GT(audit.acceptedInserts + audit.acceptedEdits, 0);

    QList<double> accepted;
    for (const QJsonObject &line : std::as_const(lines)) {
        if (line.value("outcome").toString() == QLatin1String("accepted") && line.contains("ms"))
            accepted << line.value("ms").toDouble();
    }
    std::cout << std::fixed << std::setprecision(1) << "[soak] " << clerkCount << " clerks through one brovan-server, "
              << seconds << " s" << (restart ? ", restarted halfway" : "") << ": " << audit.operations
              << " operations, " << accepted.size() << " posts accepted (" << double(accepted.size()) / seconds
              << "/s), latency p50 " << Percentile(accepted, 0.50) << " ms, p99 " << Percentile(accepted, 0.99)
              << " ms;";
    for (auto it = audit.outcomes.cbegin(); it != audit.outcomes.cend(); ++it)
        std::cout << " " << it.key().toStdString() << "=" << it.value();
    std::cout << std::endl;
    for (int part = 0; part < memory.size(); ++part) {
        const TMemory &m = memory[part];
        std::cout << "[soak] server " << part + 1 << " RSS: " << m.warm / 1024.0 << " MiB after warm-up, "
                  << m.last / 1024.0 << " MiB at the end, highest " << m.highest / 1024.0 << " MiB; growth "
                  << (m.last - m.warm) << " KiB" << std::endl;
        if (growthLimitKiB > 0 && m.warm > 0) {
            EXPECT_LE(m.last - m.warm, growthLimitKiB) << "server " << part + 1 << " kept growing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Soak, SoakTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "ServerRestartedHalfway" : "Steady";
                         });

} // namespace
