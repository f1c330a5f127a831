// Kills: clerks posting through one brovan-server over an SQLite file, and now a clerk, now the
// server, killed by SIGKILL at a random moment, each started again at once, until the clerks
// have tried the posts asked for. Afterwards the database passes its integrity check, every post
// a clerk was told was saved is there, and no row is partial (ClerkAudit: the record rules hold
// for every row written, and each stored row is one post's whole value).
//
// The short form runs in ./test; scripts/kills runs the long one: BROVAN_KILL_POSTS posts
// (default here 60) by BROVAN_KILL_CLERKS clerks at a time (default 3).

#include "ClerkAudit.h"
#include "ClerkRecord.h"
#include "ClerkRun.h"
#include "TSqlConnection.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using ClerkRun::EmployeesWhere;
using ClerkRun::kEmployees;
using ClerkRun::Setting;


// A clerk process and what it printed so far.
struct TClerk {
    std::unique_ptr<QProcess> process;
    QByteArray output;
    // What the clerk printed since the last call (without an event loop here, only a wait for
    // output takes it from the pipe).
    void Read()
    {
        process->waitForReadyRead(0);
        output += process->readAllStandardOutput();
    }
};

// The posts a clerk began: its "posting" lines so far.
int PostsBegun(const QByteArray &output) { return int(output.count("\"op\":\"posting\"")); }

TEST(Kills, ClientsAndServerKilledDuringPostsLeaveEveryAcknowledgedPostAndNoPartialRow)
{
    const int posts = Setting("BROVAN_KILL_POSTS", 60);
    const int clerkCount = Setting("BROVAN_KILL_CLERKS", 3);

    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    TestAppServer server(database.DatabaseSession());
    ASSERT_TRUE(server.Running());
    const TSessionInfo clerkSession = server.SessionFor(QStringLiteral("DEMO"), TestDemoPassword());
    const TSessionInfo session = database.LocalSession();

    QHash<QString, QJsonObject> initial;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        initial.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), ClerkRecord::Values(ClerkRecord::Reader(row)));

    QStringList codes;
    for (int code : kEmployees)
        codes << QString::number(code);
    int nextClerk = 0;
    auto startClerk = [&] {
        ++nextClerk;
        return TClerk{ClerkRun::Start(clerkSession,
                                      {QStringLiteral("--clerk"), QString::number(nextClerk), QStringLiteral("--loop"),
                                       QStringLiteral("--seed"), QString::number(7907 * nextClerk),
                                       QStringLiteral("--employees"), codes.join(QLatin1Char(',')),
                                       QStringLiteral("--days"), QStringLiteral("200"),
                                       QStringLiteral("--insert-share"), QStringLiteral("50"),
                                       QStringLiteral("--deadline-ms"), QStringLiteral("3600000")}),
                      {}};
    };
    std::vector<TClerk> clerks;
    for (int i = 0; i < clerkCount; ++i)
        clerks.push_back(startClerk());

    QByteArray finished; // the output of clerks that are gone
    int begun = 0;
    // Clerks that are gone (killed, or ended when their start met the server down) are replaced;
    // the others' output is read as it comes.
    auto followClerks = [&] {
        begun = PostsBegun(finished);
        for (TClerk &clerk : clerks) {
            clerk.Read();
            if (clerk.process->state() == QProcess::NotRunning) {
                clerk.process->waitForFinished(1000);
                clerk.Read();
                finished += clerk.output;
                clerk = startClerk();
            }
            begun += PostsBegun(clerk.output);
        }
    };
    int clerkKills = 0;
    int serverKills = 0;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const QDeadlineTimer limit(480000);
    // The next kill waits for a post begun since the last one (or for a long quiet spell): where
    // starting a clerk or the server takes longer than the pause between kills (a loaded machine,
    // the sanitizers), nobody would ever reach a post otherwise.
    int begunAtLastKill = 0;
    QElapsedTimer sinceLastKill;
    sinceLastKill.start();
    while (begun < posts && !limit.hasExpired()) {
        QThread::msleep(5 + random.bounded(60));
        followClerks();
        if (begun == begunAtLastKill && sinceLastKill.elapsed() < 10000)
            continue;
        if (random.bounded(2) == 0) {
            server.Kill();
            server.WaitForEnd();
            ASSERT_TRUE(server.Start());
            ++serverKills;
        } else {
            TClerk &victim = clerks[random.bounded(int(clerks.size()))];
            victim.process->kill();
            victim.process->waitForFinished(30000);
            ++clerkKills;
        }
        followClerks();
        begunAtLastKill = begun;
        sinceLastKill.restart();
    }
    for (TClerk &clerk : clerks) {
        clerk.process->kill();
        clerk.process->waitForFinished(30000);
        clerk.Read();
        finished += clerk.output;
    }
    EXPECT_GE(begun, posts) << "the posts asked for were not reached in time";
    server.Stop();

    EXPECT_EQ(ClerkRun::IntegrityCheck(*database.Connect()), QStringLiteral("ok"));

    QHash<QString, QVariantMap> rows;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        rows.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), row);
    const ClerkAudit::TAudit audit = ClerkAudit::Check(initial, ClerkRun::Lines(finished), rows,
                                                       {QStringLiteral("accepted"), QStringLiteral("duplicate"),
                                                        QStringLiteral("changed"), QStringLiteral("unavailable"),
                                                        QStringLiteral("uncertain")});

    std::cout << "[kills] " << begun << " posts begun by " << nextClerk << " clerk processes; " << clerkKills
              << " clerks and " << serverKills << " servers killed; " << audit.acceptedInserts + audit.acceptedEdits
              << " posts acknowledged, all there; " << audit.uncertainStored
              << " posts of uncertain end found stored; integrity ok;";
    for (auto it = audit.outcomes.cbegin(); it != audit.outcomes.cend(); ++it)
        std::cout << " " << it.key().toStdString() << "=" << it.value();
    std::cout << std::endl;
}

} // namespace
