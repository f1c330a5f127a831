// Many clerks at once on one database, each inserting and editing records of the same few
// employees through the data module's rules, with conflicts on purpose: the same keys inserted
// by several clerks and the same rows edited by several. Afterwards no update may be lost, no
// clerk may hang, and every row keeps the record rules.
//
// Every edit writes a clerk-unique tag into DES_OBSE, and each clerk reports the tag it read and
// the one it wrote. The optimistic check compares every column, so the accepted edits of one row
// must form one chain from the row's first value to its stored value: two accepted edits from
// the same tag would be a lost update, a refused edit from a tag that nobody moved on from would
// be a refusal without a change.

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

struct TClerkCase {
    TTestBackend backend;
    int clerks;
    int operations;
    int servers = 1; // remote backends: brovan-server processes over the one database, clerks spread over them
};


// Company 1 employees with an active contract.
const QList<int> kEmployees = {10010004, 10010007, 10010008};
constexpr qint64 kTimeLimitMs = 300000;

QString EmployeesWhere()
{
    QStringList codes;
    for (int code : kEmployees)
        codes << QString::number(code);
    return QStringLiteral("COD_EMPR = 1 AND COD_EMPL IN (%1)").arg(codes.join(QLatin1Char(',')));
}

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

    // Outcomes.
    QMap<QString, int> figures;
    QHash<QString, QList<QJsonObject>> acceptedInserts, acceptedEdits, changedEdits, duplicateInserts;
    for (const QJsonObject &line : std::as_const(lines)) {
        const QString op = line.value("op").toString();
        const QString outcome = line.value("outcome").toString();
        const QString key = line.value("key").toString();
        ++figures[op + QLatin1Char(' ') + outcome];
        if (outcome == QLatin1String("error"))
            ADD_FAILURE() << "other error: " << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
        if (outcome != QLatin1String("accepted")) {
            EXPECT_TRUE(line.value("kept").toBool()) << "a refused post lost the clerk's values: "
                                                     << QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
        }
        if (op == QLatin1String("insert") && outcome == QLatin1String("accepted"))
            acceptedInserts[key] << line;
        else if (op == QLatin1String("insert") && outcome == QLatin1String("duplicate"))
            duplicateInserts[key] << line;
        else if (op == QLatin1String("edit") && outcome == QLatin1String("accepted"))
            acceptedEdits[key] << line;
        else if (op == QLatin1String("edit") && outcome == QLatin1String("changed"))
            changedEdits[key] << line;
    }
    const int operations = int(lines.size());
    EXPECT_EQ(operations, param.clerks * param.operations);

    QHash<QString, QVariantMap> finalRows;
    for (const QVariantMap &row : ClerkRun::TableRows(session, EmployeesWhere()))
        finalRows.insert(ClerkRecord::Key(ClerkRecord::Reader(row)), row);

    // Every accepted insert is there; a key is inserted at most once; a refused duplicate names
    // a key that exists.
    for (auto it = acceptedInserts.cbegin(); it != acceptedInserts.cend(); ++it) {
        EXPECT_EQ(it->size(), 1) << "two accepted inserts of " << it.key().toStdString();
        EXPECT_FALSE(initial.contains(it.key())) << "accepted insert over an existing row " << it.key().toStdString();
        EXPECT_TRUE(finalRows.contains(it.key())) << "accepted insert missing: " << it.key().toStdString();
    }
    for (auto it = duplicateInserts.cbegin(); it != duplicateInserts.cend(); ++it)
        EXPECT_TRUE(acceptedInserts.contains(it.key()) || initial.contains(it.key()))
            << "duplicate reported for a key nobody inserted: " << it.key().toStdString();

    // Per row, the accepted edits form one chain from the first value to the stored one.
    int forks = 0;
    for (auto row = finalRows.cbegin(); row != finalRows.cend(); ++row) {
        const QString &key = row.key();
        QJsonObject current;
        if (acceptedInserts.contains(key))
            current = acceptedInserts[key].front().value("values").toObject();
        else if (initial.contains(key))
            current = initial[key];
        else {
            ADD_FAILURE() << "a row nobody inserted: " << key.toStdString();
            continue;
        }
        QHash<QString, QJsonObject> byOld;
        for (const QJsonObject &edit : acceptedEdits.value(key)) {
            const QString old = edit.value("old").toString();
            if (byOld.contains(old)) {
                ++forks;
                ADD_FAILURE() << "lost update on " << key.toStdString() << ": two accepted edits from '"
                              << old.toStdString() << "'";
            }
            byOld.insert(old, edit);
        }
        QSet<QString> reached;
        QString tag = current.value("DES_OBSE").toString();
        while (byOld.contains(tag) && !reached.contains(tag)) {
            reached.insert(tag);
            const QJsonObject edit = byOld.value(tag);
            current = edit.value("values").toObject();
            tag = edit.value("new").toString();
        }
        EXPECT_EQ(reached.size(), byOld.size()) << "accepted edits of " << key.toStdString()
                                                << " that do not follow from the row's values";
        const QStringList differences =
            ClerkRecord::Differences(current, ClerkRecord::Values(ClerkRecord::Reader(row.value())));
        EXPECT_TRUE(differences.isEmpty()) << key.toStdString() << ": the stored row is not the last accepted post: "
                                           << differences.join(QStringLiteral("; ")).toStdString();
        // A refusal as changed by another user: somebody did move the row on from what was read.
        for (const QJsonObject &refused : changedEdits.value(key))
            EXPECT_TRUE(byOld.contains(refused.value("old").toString()))
                << "refused as changed, but nobody changed " << key.toStdString() << " after '"
                << refused.value("old").toString().toStdString() << "'";
        // No corrupt row.
        if (acceptedInserts.contains(key) || acceptedEdits.contains(key)) {
            const QStringList broken = ClerkRecord::BrokenInvariants(ClerkRecord::Reader(row.value()));
            EXPECT_TRUE(broken.isEmpty()) << key.toStdString() << ": " << broken.join(QStringLiteral("; ")).toStdString();
        }
    }
    for (auto it = acceptedEdits.cbegin(); it != acceptedEdits.cend(); ++it)
        EXPECT_TRUE(finalRows.contains(it.key())) << "edited row missing: " << it.key().toStdString();
    EXPECT_EQ(int(ClerkRun::TableRows(session).size()), rowsBefore + int(acceptedInserts.size()));
    EXPECT_EQ(forks, 0);

    std::cout << "[clerks] " << BackendName(param.backend) << ": " << param.clerks << " clients"
              << (IsRemote(param.backend) ? " through " + std::to_string(param.servers) + " servers" : std::string())
              << ", " << operations << " operations;";
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        std::cout << " " << it.key().toStdString() << "=" << it.value();
    std::cout << "; rows " << rowsBefore << " -> " << rowsBefore + acceptedInserts.size() << std::endl;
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
