/*
 * Gives each rights test its own demo database, sessions on it, and a way to look behind the
 * server. SetUp has to succeed first, because sign-ins, counts and secrets all go through db.
 * Sessions read through the server, while Count and Secrets open connections of their own, so a
 * test can compare what a client gets with what is stored. TearDown searches the refusals gathered
 * on the way.
 */
#include "RightsFixture.h"

#include "KNmDlictDmr.h"
#include "TSignInThrottle.h"
#include "TSqlConnection.h"
#include "UserAdmin.h"

#include <QSqlQuery>

void RightsTest::SetUp()
{
    TSignInThrottle::Instance().Clear();
    db = std::make_unique<TestDemoDatabase>(GetParam());
    ASSERT_TRUE(db->IsReady());
    auto connection = db->Connect();
    AddUser(connection->Database(), QStringLiteral("OTRO"), QStringLiteral("Otra oficina"), TestDemoPassword(),
            QStringLiteral("A"), 2);
}

void RightsTest::TearDown()
{
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so db may be unusable here and
    // Secrets() could not query it.
    if (!db || !db->IsReady())
        return;
    // Read at the end, so that users a test added along the way are covered too.
    const QStringList secrets = Secrets();
    for (const QString &message : std::as_const(refusals)) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(message.contains(secret, Qt::CaseInsensitive))
                << "a refusal names a secret: " << message.toStdString();
    }
    TSignInThrottle::Instance().Clear();
}

std::unique_ptr<IAppServer> RightsTest::SignIn(const QString &user, int company)
{
    return db->OpenServer(db->SessionFor(user, TestDemoPassword(), company));
}

int RightsTest::Count(const QString &sql) const
{
    auto connection = db->Connect();
    return CountRows(*connection, sql);
}

QStringList RightsTest::Cells(const TDataPacket &packet)
{
    QStringList cells;
    for (const QVariantList &row : packet.rows) {
        for (const QVariant &value : row)
            cells << value.toString();
    }
    return cells;
}

QStringList RightsTest::Secrets() const
{
    QStringList secrets{TestDemoPassword()};
    auto connection = db->Connect();
    QSqlQuery query(connection->Database());
    if (!query.exec(QStringLiteral("SELECT SAL_USUA, HAS_USUA FROM GN_USUAR"))) {
        ADD_FAILURE() << "cannot read the users";
        return secrets;
    }
    while (query.next())
        secrets << query.value(0).toString() << query.value(1).toString();
    return secrets;
}

std::vector<TTestBackend> PostgresBackends()
{
    std::vector<TTestBackend> backends;
    for (TTestBackend backend : TestBackends()) {
        if (DatabaseOf(backend) == TTestDatabase::PostgreSQL)
            backends.push_back(backend);
    }
    return backends;
}
