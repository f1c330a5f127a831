// Many clerks at once on one database, each inserting and editing records of the same few
// employees through the data module's rules, with conflicts on purpose: the same keys inserted
// by several clerks and the same rows edited by several. Afterwards no update may be lost, no
// clerk may hang, and every row keeps the record rules.
//
// Every edit writes a clerk-unique tag into DES_OBSE, and each clerk reports the tag it read and
// the one it wrote. The optimistic check compares every column, so the accepted edits of one row
// must form one chain from the row's first value to its stored value (ClerkAudit).

#include "ClerkAudit.h"
#include "ClerkRecord.h"
#include "ClerkRun.h"
#include "DemoData.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using ClerkRun::EmployeesWhere;
using ClerkRun::kEmployees;

struct TClerkCase {
    TTestBackend backend;
    int clerks;
    int operations;
    int servers = 1; // remote backends: brovan-server processes over the one database, clerks spread over them
};


constexpr qint64 kTimeLimitMs = 300000;


class ConcurrentClerksTest : public ::testing::TestWithParam<TClerkCase> {};

TEST_P(ConcurrentClerksTest, NoLostUpdateNoDeadlockNoCorruptRow)
{
    const TClerkCase param = GetParam();
    TestDemoDatabase database(param.backend);
    ASSERT_TRUE(database.IsReady());
    // The checks read the database in process; the clerks go through the backend's servers.
    const TSessionInfo session = database.LocalSession();
    std::vector<std::unique_ptr<TestAppServer>> moreServers;
    QList<TSessionInfo> clerkSessions{database.Session()};
    for (int i = 1; IsRemote(param.backend) && i < param.servers; ++i) {
        moreServers.push_back(std::make_unique<TestAppServer>(database.DatabaseSession()));
        ASSERT_TRUE(moreServers.back()->Running());
        clerkSessions << moreServers.back()->SessionFor(QStringLiteral("DEMO"), TestDemoPassword());
    }

    // The first value of every row the clerks can see.
    QHash<QString, QJsonObject> initial;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        initial.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), ClerkRecord::Values(ClerkRecord::Reader(row)));
    const int rowsBefore = int(ClerkRun::TableRows(session).size());

    QStringList codes;
    for (int code : kEmployees)
        codes << QString::number(code);
    std::vector<std::unique_ptr<QProcess>> clerks;
    for (int i = 0; i < param.clerks; ++i)
        clerks.push_back(ClerkRun::Start(clerkSessions[i % clerkSessions.size()],
                                         {QStringLiteral("--clerk"), QString::number(i + 1), QStringLiteral("--ops"),
                                          QString::number(param.operations), QStringLiteral("--seed"),
                                          QString::number(7919 * (i + 1)), QStringLiteral("--employees"),
                                          codes.join(QLatin1Char(',')), QStringLiteral("--deadline-ms"),
                                          QString::number(kTimeLimitMs - 20000)}));

    // No deadlock: every clerk ends by itself within the limit.
    const QDeadlineTimer limit(kTimeLimitMs);
    QList<QJsonObject> lines;
    for (size_t i = 0; i < clerks.size(); ++i) {
        QProcess &clerk = *clerks[i];
        const bool finished = clerk.waitForFinished(int(qMax<qint64>(1, limit.remainingTime())));
        if (!finished) {
            clerk.kill();
            clerk.waitForFinished(5000);
        }
        EXPECT_TRUE(finished) << "clerk " << i + 1 << " did not finish within the time limit";
        EXPECT_EQ(clerk.exitStatus(), QProcess::NormalExit) << "clerk " << i + 1;
        EXPECT_EQ(clerk.exitCode(), 0) << "clerk " << i + 1 << ": " << clerk.readAllStandardError().toStdString();
        lines += ClerkRun::Lines(clerk.readAllStandardOutput());
    }

    QHash<QString, QVariantMap> finalRows;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        finalRows.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), row);
    const ClerkAudit::TAudit audit = ClerkAudit::Check(initial, lines, finalRows,
                                                       {QStringLiteral("accepted"), QStringLiteral("duplicate"),
                                                        QStringLiteral("changed")});
    EXPECT_EQ(audit.operations, param.clerks * param.operations);
    EXPECT_EQ(int(ClerkRun::TableRows(session).size()), rowsBefore + audit.acceptedInserts);

    std::cout << "[clerks] " << BackendName(param.backend) << ": " << param.clerks << " clients"
              << (IsRemote(param.backend) ? " through " + std::to_string(param.servers) + " servers" : std::string())
              << ", " << audit.operations << " operations;";
    for (auto it = audit.outcomes.cbegin(); it != audit.outcomes.cend(); ++it)
        std::cout << " " << it.key().toStdString() << "=" << it.value();
    std::cout << "; rows " << rowsBefore << " -> " << rowsBefore + audit.acceptedInserts << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Clerks, ConcurrentClerksTest,
                         ::testing::Values(TClerkCase{TTestBackend::PostgreSQL, 16, 50},
                                           TClerkCase{TTestBackend::SQLite, 4, 50},
                                           TClerkCase{TTestBackend::RemotePostgreSQL, 16, 50, 2}),
                         [](const ::testing::TestParamInfo<TClerkCase> &info) {
                             std::string name = std::string(BackendName(info.param.backend)) + "_" +
                                                std::to_string(info.param.clerks) + "_clerks";
                             if (IsRemote(info.param.backend))
                                 name += "_" + std::to_string(info.param.servers) + "_servers";
                             return name;
                         });

} // namespace
