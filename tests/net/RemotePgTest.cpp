// brovan-server over PostgreSQL, where the database lets a test see a call at work: a stop that
// lets the calls in flight finish, and a post whose client gives up before it commits.
#include "AppServer.grpc.pb.h"
#include "Exceptions.h"
#include "ServerTestHelpers.h"
#include "TSqlConnection.h"
#include "TWireRequests.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Waits until `condition` holds (or a minute has passed); whether it held.
bool WaitFor(const std::function<bool()> &condition)
{
    const QDeadlineTimer limit(60000);
    while (!condition()) {
        if (limit.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Statements of the server's connections that wait on `event` (its type, or type and name).
int Waiting(TSqlConnection &connection, const QString &eventType, const QString &event = QString())
{
    QSqlQuery query(connection.Database());
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND pid <> pg_backend_pid() AND state = 'active' AND wait_event_type = '%1'%2")
                            .arg(eventType,
                                 event.isEmpty() ? QString() : QStringLiteral(" AND wait_event = '%1'").arg(event));
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

TEST(RemotePgTest, StoppingLetsCallsInFlightFinishAndRefusesNewOnes)
{
    TestDemoDatabase db(TTestBackend::RemotePostgreSQL);
    ASSERT_TRUE(db.IsReady());
    TestAppServer &appServer = *db.AppServer();
    auto busy = OpenServer(db.Session());
    auto late = OpenServer(db.Session());

    // The read in flight waits for a table that the test holds until it has seen a new call
    // refused: however slow the machine, the read is still in flight then.
    auto holder = db.Connect();
    holder->Exec(QStringLiteral("BEGIN"), QStringLiteral("empezar"));
    holder->Exec(QStringLiteral("LOCK TABLE NM_DLICT IN ACCESS EXCLUSIVE MODE"), QStringLiteral("bloquear"));
    TDataPacket slow;
    QString slowError;
    std::thread reader([&] {
        slowError = ErrorOf([&] {
            slow = busy->Provider(QStringLiteral("DtsPTemporal"))
                       ->Fetch(QStringLiteral("SELECT 7 AS X FROM NM_DLICT LIMIT 1"), {});
        });
    });
    auto direct = db.Connect();
    const bool started = WaitFor([&] { return Waiting(*direct, QStringLiteral("Lock")) == 1; });
    if (started) {
        appServer.Terminate();
        EXPECT_TRUE(WaitFor([&] { return appServer.LogText().contains(QStringLiteral("stopping on")); }));
        QVariantList none;
        EXPECT_EQ(ErrorOf([&] { late->Invoke(QStringLiteral("BuscarFechaServidor"), none); }),
                  QStringLiteral("El servidor de aplicaciones se está deteniendo; la operación no se realizó. Vuelva a "
                                 "intentarlo en unos momentos."));
    }
    holder->Exec(QStringLiteral("COMMIT"), QStringLiteral("soltar"));
    reader.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(slowError, QString());
    ASSERT_EQ(slow.rows.size(), 1);
    EXPECT_EQ(slow.rows[0][0].toInt(), 7);
    EXPECT_TRUE(appServer.WaitForEnd()) << appServer.LogText().toStdString();
    EXPECT_TRUE(
        appServer.LogText().contains(QStringLiteral("stopping on Terminated: refusing new calls, 1 in flight")));
}

TEST(RemotePgTest, APostWhoseClientGivesUpBeforeItCommitsRollsBack)
{
    TestDemoDatabase db(TTestBackend::RemotePostgreSQL);
    ASSERT_TRUE(db.IsReady());
    TestAppServer &appServer = *db.AppServer();

    // The raw protocol, so that the test can cancel the call as a vanished client would.
    grpc::SslCredentialsOptions tls;
    QFile ca(TestTls().caFile);
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    tls.pem_root_certs = ca.readAll().toStdString();
    auto channel = grpc::CreateChannel(QStringLiteral("127.0.0.1:%1").arg(appServer.Port()).toStdString(),
                                       grpc::SslCredentials(tls));
    auto stub = pb::AppServer::NewStub(channel);
    pb::SignInRequest signIn;
    TWireRequests::Encode(TSignInCall{QStringLiteral("KNmDlict.KNmDlictDmr"), QStringLiteral("DEMO"),
                                      TestDemoPassword(), 0},
                          &signIn);
    pb::SignInReply signedIn;
    {
        grpc::ClientContext context;
        ASSERT_TRUE(stub->SignIn(&context, signIn, &signedIn).ok());
    }

    // Another connection holds the table, so the post waits inside its transaction.
    auto holder = db.Connect();
    holder->Exec(QStringLiteral("BEGIN"), QStringLiteral("empezar"));
    holder->Exec(QStringLiteral("LOCK TABLE NM_DLICT IN EXCLUSIVE MODE"), QStringLiteral("bloquear"));

    pb::ApplyRequest post;
    TWireRequests::Encode(TApplyCall{QStringLiteral("DtsPNmDlict"), {InsertDelta(NewRecordValues())}}, &post);
    post.set_session(signedIn.session());
    grpc::ClientContext context;
    grpc::Status status;
    std::thread client([&] {
        pb::ApplyReply reply;
        status = stub->ApplyUpdates(&context, post, &reply);
    });
    auto watcher = db.Connect();
    const bool waiting = WaitFor([&] { return Waiting(*watcher, QStringLiteral("Lock")) == 1; });
    context.TryCancel();
    client.join();
    // The client learns of its own cancellation at once; the server when it reads the stream's
    // reset. A call sent after it on the same connection is read after it: once its answer is
    // back, the server knows, and only then may the post go on to its commit.
    {
        grpc::ClientContext ping;
        pb::PingReply pong;
        EXPECT_TRUE(stub->Ping(&ping, pb::PingRequest(), &pong).ok());
    }
    holder->Exec(QStringLiteral("COMMIT"), QStringLiteral("soltar"));
    ASSERT_TRUE(waiting);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::CANCELLED);

    // The insert ran once the table was free, and found its call abandoned before the commit.
    EXPECT_TRUE(WaitFor([&] { return appServer.LogText().contains(QStringLiteral("abandoned by the client")); }))
        << appServer.LogText().toStdString();
    EXPECT_EQ(CountRows(*watcher, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPL = 10010005 AND "
                                                 "FEC_RECO >= '2025-01-01'")),
              0);
    // The server goes on, with the same session.
    auto server = OpenServer(db.Session());
    server->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());
}
