#include "ServerTestHelpers.h"

#include "Exceptions.h"
#include "TSqlConnection.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Ends every other session on the test database, as a restarted server would.
static void DropConnections(TestDemoDatabase &db)
{
    auto admin = db.Connect();
    admin->Exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                QStringLiteral("cortar las conexiones"));
}

TEST(ServerPgConnectionTest, LostConnectionIsReportedAndTheNextRequestReconnects)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    auto server = db.OpenServer();
    IProvider *records = server->Provider(QStringLiteral("DtsPNmDlict"));
    const int rows = int(records->Fetch(QString(), {}).rows.size());

    DropConnections(db);
    const QString message = ErrorOf([&] { records->Fetch(QString(), {}); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Se perdió la conexión con el servidor de base de datos: ")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(TestDemoPassword()));
    EXPECT_EQ(records->Fetch(QString(), {}).rows.size(), rows);

    // The same during a post: the post fails clearly, nothing is half-written, the next one works.
    DropConnections(db);
    EXPECT_TRUE(ErrorOf([&] { records->ApplyUpdates({InsertDelta(NewRecordValues())}); })
                    .startsWith(QStringLiteral("Se perdió la conexión")));
    records->ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());
}

TEST(ServerPgConnectionTest, UnreachableServerGivesAnErrorWithoutThePassword)
{
    TSessionInfo session;
    session.protocol = QStringLiteral("PostgreSQL");
    session.server = QStringLiteral("host=127.0.0.1 port=1 dbname=nada connect_timeout=2");
    session.user = QStringLiteral("DEMO");
    session.password = QStringLiteral("Secreta-123");
    EnsureKNmDlictServerRegistered();
    const QString message = ErrorOf([&] { OpenServer(session); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo conectar con el servidor de base de datos")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Secreta-123")));
}
