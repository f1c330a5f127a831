// brovan-server as its clients and the network meet it: sign-in, addresses, certificates, hostile
// bytes, sizes, deadlines, restarts and idle sessions, and what its log holds. Each test runs a
// real server process on loopback over an SQLite demo database.
#include "AppServer.grpc.pb.h"
#include "DemoData.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "ServerTestHelpers.h"
#include "TSqlConnection.h"
#include "TWireCodec.h"
#include "TWireRequests.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The tests sign in, look up and unregister under this one name. The configuration test writes its
// group names out instead, once all in lower case, and expects that group to be found for this
// name too.
const QString kServerName = KNmDlictDmr::ServerName;

// A file that cannot be opened gives an empty array, not a failure here. With empty
// `pem_root_certs` gRPC falls back on its default roots, so a missing CA file would show only when
// the first call fails.
QByteArray ReadFile(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A gRPC client of the protocol itself, without the checks of the real client: what a hostile
// program could send.
struct TRawClient {
    // Creating the channel does not connect yet; gRPC does that when the first call needs it. The
    // server is therefore met, and its certificate checked, inside SignIn, Apply or SendBytes,
    // whose status tells how it went.
    explicit TRawClient(const TestAppServer &server)
    {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = ReadFile(TestTls().caFile).toStdString();
        grpc::ChannelArguments arguments;
        // -1 means no limit on what this client sends, so an oversized request really leaves for
        // the server and the refusal is the server's own.
        arguments.SetMaxSendMessageSize(-1);
        // Channels of one process with the same target and arguments may share a connection
        // through gRPC's global pool. A pool of its own keeps this client's bytes on a connection
        // that no other channel uses.
        arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
        channel = grpc::CreateCustomChannel(QStringLiteral("127.0.0.1:%1").arg(server.Port()).toStdString(),
                                            grpc::SslCredentials(tls), arguments);
        stub = pb::AppServer::NewStub(channel);
    }
    // Returns the session that later requests must carry. A refused sign-in fails the test without
    // stopping it and returns an empty string, so the caller asserts that the result is not empty
    // before using it.
    std::string SignIn(const QString &password)
    {
        pb::SignInRequest request;
        TWireRequests::Encode(TSignInCall{kServerName, QStringLiteral("DEMO"), password, 0}, &request);
        pb::SignInReply reply;
        grpc::ClientContext context;
        // Without a deadline a gRPC call waits as long as the server keeps silent; with it a stuck
        // server gives a failed status after 30 s. The other two calls of this client are bounded
        // in the same way.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        const grpc::Status status = stub->SignIn(&context, request, &reply);
        EXPECT_TRUE(status.ok()) << status.error_message();
        return reply.session();
    }
    // Hands back the status without judging it, since its callers expect a refusal and check which
    // code it has. The reply is dropped.
    grpc::Status Apply(const pb::ApplyRequest &request)
    {
        pb::ApplyReply reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        return stub->ApplyUpdates(&context, request, &reply);
    }
    // Bytes that are no message at all, sent as the request of `method`.
    grpc::Status SendBytes(const std::string &method, const std::string &bytes)
    {
        grpc::GenericStub generic(channel);
        grpc::CompletionQueue queue;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        grpc::Slice slice(bytes);
        const grpc::ByteBuffer request(&slice, 1);
        auto call = generic.PrepareUnaryCall(&context, method, request, &queue);
        call->StartCall();
        grpc::ByteBuffer response;
        grpc::Status status;
        // Finish only asks for the outcome: `response` and `status` are filled once the event
        // comes out of the queue, so both must live until then. The tag is a mere marker and is
        // not compared, because no other event is pending.
        call->Finish(&response, &status, reinterpret_cast<void *>(1));
        void *tag = nullptr;
        bool ok = false;
        queue.Next(&tag, &ok);
        // A completion queue has to be shut down and then emptied before it is destroyed, which is
        // why Next is called until it returns false, even though the one expected event has
        // already been taken.
        queue.Shutdown();
        while (queue.Next(&tag, &ok)) {
        }
        return status;
    }

    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<pb::AppServer::Stub> stub;
};

// The server answers as before: a new session reads the companies.
void ExpectServing(const TestDemoDatabase &db)
{
    // Signing in afresh tests more than a call on an open session would: the connection, the
    // password check and a read of the database all have to work. The demo data holds three
    // companies.
    auto server = OpenServer(db.Session());
    QVariantList none;
    EXPECT_EQ(server->Invoke(QStringLiteral("ListarEmpresas"), none).toList().size(), 3);
}

class RemoteServerTest : public ::testing::Test {
protected:
    // Every test starts with a new database and a server process of its own, so records written or
    // sessions opened by one are not met by the next. A failed assertion here keeps the test body
    // from running.
    void SetUp() override
    {
        db = std::make_unique<TestDemoDatabase>(TTestBackend::RemoteSQLite);
        ASSERT_TRUE(db->IsReady());
    }
    // For tests that keep the database made in SetUp. Those that need special server options
    // replace `db` with a plain SQLite one, start a TestAppServer themselves and talk to that.
    TestAppServer &AppServer() { return *db->AppServer(); }
    std::unique_ptr<TestDemoDatabase> db;
};

} // namespace

TEST_F(RemoteServerTest, TheClientSendsOnlyItsSignInAndTheServerChecksIt)
{
    // Whatever protocol and database a client names, the server works on its own database.
    TSessionInfo session = db->Session();
    session.protocol = QStringLiteral("ORACLE");
    auto server = OpenServer(session);
    // The database is SQLite while the session says ORACLE, so getting exactly the one company
    // asked for shows that the client's choice had no effect on the server.
    EXPECT_EQ(server->Provider(QStringLiteral("DtsPEmpresa"))
                  ->Fetch(QString(), {{QStringLiteral("CODEMPR"), TFieldType::Smallint, 1}})
                  .rows.size(),
              1);
    EXPECT_EQ(ErrorOf([&] { OpenServer(db->SessionFor(QStringLiteral("DEMO"), QStringLiteral("nada"))); }),
              QStringLiteral("Usuario o clave no válidos"));
}

TEST_F(RemoteServerTest, BadAddressesAndMissingCertificatesAreClearErrors)
{
    struct TCase {
        const char *server;
        const char *expected;
    };
    // The first address is well formed but nothing is expected to listen on port 1, so it fails on
    // connecting. The others fail as addresses: nothing after the scheme, no port, a port above
    // 65535, and a blank in the host. The expected texts are fragments, looked for anywhere in the
    // message.
    const TCase cases[] = {
        {"brovan://127.0.0.1:1",
         "No se pudo conectar con el servidor de aplicaciones 127.0.0.1:1; la operación no se realizó"},
        {"brovan://", "no es válida"},
        {"brovan://sin-puerto", "no es válida"},
        {"brovan://127.0.0.1:99999", "no es válida"},
        {"brovan://a b:80", "no es válida"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.server);
        TSessionInfo session = db->Session();
        session.server = QString::fromLatin1(c.server);
        const QString message = ErrorOf([&] { OpenServer(session); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
    }
    // The trusted CA belongs to the registry, not to a session, so it outlives this test. An empty
    // name and a file that does not exist are tried in turn; the right file must be put back
    // before ExpectServing and for the tests that follow.
    TAppServerRegistry::SetTrustedCa(QString());
    const QString noCa = ErrorOf([&] { OpenServer(db->Session()); });
    EXPECT_TRUE(noCa.startsWith(QStringLiteral("Falta el certificado de la autoridad (CA)"))) << noCa.toStdString();
    TAppServerRegistry::SetTrustedCa(QStringLiteral("/nonexistent/ca.pem"));
    EXPECT_TRUE(ErrorOf([&] { OpenServer(db->Session()); }).contains(QStringLiteral("/nonexistent/ca.pem")));
    TAppServerRegistry::SetTrustedCa(TestTls().caFile);
    ExpectServing(*db);
}

TEST_F(RemoteServerTest, TheConfigurationNamesTheServerAndItsCa)
{
    // No address in the session and no server registered in this process: the server name's
    // group in brovan/servers.conf decides.
    TAppServerRegistry::Unregister(kServerName);
    // With the registration and the CA both taken away, the configuration file is the one place
    // left from which the address and the certificate can come.
    TAppServerRegistry::SetTrustedCa(QString());
    {
        TPrivateConfiguration configuration(QStringLiteral("# the office's server\n[knmdlict.knmdlictdmr]\naddress = "
                                                           "127.0.0.1:%1\nca = %2\ndeadline = 30\n")
                                                .arg(AppServer().Port())
                                                .arg(TestTls().caFile));
        TSessionInfo session = db->Session();
        session.protocol = QStringLiteral("SQLITE");
        // A path that does not exist: were the configured address passed over for the session's
        // own database, the calls below could not succeed.
        session.server = QStringLiteral("/no/such/file.sqlite");
        EXPECT_TRUE(TAppServerRegistry::ResolvesRemote(kServerName, session));
        auto server = OpenServer(session);
        QVariantList none;
        EXPECT_EQ(server->Invoke(QStringLiteral("ValidarUsuario"), none).toMap().value(QStringLiteral("usuario")),
                  QStringLiteral("DEMO"));
    }
    // Each text goes wrong in its own way: an address without a CA, a misspelled key, an address
    // together with a library, and a line without an equals sign. Only the presence of an error is
    // checked, not its wording.
    for (const QString &bad : {QStringLiteral("[KNmDlict.KNmDlictDmr]\naddress = 127.0.0.1:7443\n"),
                               QStringLiteral("[KNmDlict.KNmDlictDmr]\nadress = 127.0.0.1:7443\nca = x.pem\n"),
                               QStringLiteral("[KNmDlict.KNmDlictDmr]\naddress = x:1\nlibrary = y.so\nca = z\n"),
                               QStringLiteral("[KNmDlict.KNmDlictDmr]\naddress 127.0.0.1:7443\n")}) {
        SCOPED_TRACE(bad.toStdString());
        TPrivateConfiguration configuration(bad);
        TSessionInfo session = db->Session();
        session.server = QStringLiteral("/no/such/file.sqlite");
        EXPECT_FALSE(ErrorOf([&] { OpenServer(session); }).isEmpty());
    }
    // Without any configuration: the installed in-process server, found by itself.
    TAppServerRegistry::SetTrustedCa(TestTls().caFile);
    {
        TPrivateConfiguration empty(QStringLiteral("# nothing here\n"));
        EXPECT_FALSE(TAppServerRegistry::ResolvesRemote(kServerName, db->DatabaseSession()));
        TSessionInfo local = db->DatabaseSession();
        local.user = QStringLiteral("DEMO");
        local.password = TestDemoPassword();
        // Both sides read the same database, one through the server in this process and one
        // through the server process, so equal row counts show that the local one was found and
        // works on the right file.
        EXPECT_EQ(OpenServer(local)->Provider(QStringLiteral("DtsPNmDlict"))->Fetch(QString(), {}).rows.size(),
                  OpenServer(db->Session())->Provider(QStringLiteral("DtsPNmDlict"))->Fetch(QString(), {}).rows.size());
    }
    // Undoes the Unregister at the top. The registry is shared by the whole process, so later
    // tests would otherwise run without this server registered.
    RegisterKNmDlictServer();
}

TEST_F(RemoteServerTest, AClientWithAnotherCaIsRefusedAndTheServerGoesOn)
{
    QTemporaryDir other;
    // A second, complete set of certificates in a temporary folder. The client will trust this CA
    // alone, while the running server still shows a certificate signed by the usual one.
    const TestTlsFolder stranger(other.filePath(QStringLiteral("tls")));
    ASSERT_TRUE(stranger.ok);
    TAppServerRegistry::SetTrustedCa(stranger.caFile);
    const QString message = ErrorOf([&] { OpenServer(db->Session()); });
    // Put back before the checks. ErrorOf has already turned the failure into a text, so this line
    // is reached and a failed check below cannot leave the wrong CA in place.
    TAppServerRegistry::SetTrustedCa(TestTls().caFile);
    EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo conectar con el servidor de aplicaciones")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("certificate verify failed"))) << message.toStdString();
    ExpectServing(*db);
}

TEST_F(RemoteServerTest, PlainTextToTheTlsPortIsRefusedWithoutHarm)
{
    // An HTTP/1.1 request, the opening of an HTTP/2 connection followed by zero bytes, and 70000
    // equal letters: none begins as a TLS handshake does, and the last is longer than one TLS
    // record can be.
    for (const QByteArray &bytes :
         {QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n"),
          QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + QByteArray(64, '\0'), QByteArray(70000, 'A')}) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(AppServer().Port()));
        ASSERT_TRUE(socket.waitForConnected(30000));
        socket.write(bytes);
        socket.waitForBytesWritten(30000);
        // The server closes the connection; whatever it answered is no data of ours.
        socket.waitForDisconnected(30000);
        EXPECT_FALSE(socket.readAll().contains("DEMO"));
    }
    ExpectServing(*db);
}

TEST_F(RemoteServerTest, MalformedAndOversizedRequestsAreRefusedWithoutHarm)
{
    TestAppServer::TOptions options;
    options.maxMessageBytes = 1 << 20;
    // A second server over the same database, with a cap of 1 MiB (1 << 20 bytes). The fixture's
    // own server keeps running beside it with its usual options.
    TestAppServer capped(db->DatabaseSession(), options);
    ASSERT_TRUE(capped.Running());
    TRawClient raw(capped);
    const std::string session = raw.SignIn(TestDemoPassword());
    ASSERT_FALSE(session.empty());

    // Bytes that are no message.
    for (const std::string method :
         {"/brovan.wire.AppServer/ApplyUpdates", "/brovan.wire.AppServer/SignIn", "/brovan.wire.AppServer/Nothing"}) {
        SCOPED_TRACE(method);
        // The length is given explicitly, so the string holds exactly these four bytes. The third
        // path names a method that the service does not have; as the reasons for refusal may
        // differ, only the lack of success is checked.
        const grpc::Status status = raw.SendBytes(method, std::string("\x0f\xff\xff\xff", 4));
        EXPECT_FALSE(status.ok());
    }

    // A message whose fields do not hold what they say: an odd number of bytes for a text.
    pb::ApplyRequest odd;
    // The session is live and the provider exists, so the refusal can be laid to the three-byte
    // text alone. INVALID_ARGUMENT must come back as an answer to the call, not as a broken
    // connection.
    odd.set_session(session);
    odd.set_provider("DtsPNmDlict");
    pb::DeltaItem *item = odd.add_deltas()->add_items();
    item->set_name("DES_OBSE");
    item->mutable_new_value()->set_text(std::string("abc"));
    const grpc::Status malformed = raw.Apply(odd);
    EXPECT_EQ(malformed.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << malformed.error_message();

    // With a made-up session.
    pb::ApplyRequest stranger;
    // Neither a provider nor a delta is set. For the answer to be UNAUTHENTICATED, the session has
    // to be judged before the rest of the request.
    stranger.set_session(std::string(32, 'x'));
    EXPECT_EQ(raw.Apply(stranger).error_code(), grpc::StatusCode::UNAUTHENTICATED);

    // Larger than the server takes: refused before it is read.
    pb::ApplyRequest huge;
    huge.set_session(session);
    huge.set_provider("DtsPNmDlict");
    // 2 << 20 is 2 MiB, twice the cap, and the session is valid, so size is the only ground for
    // refusal.
    huge.add_deltas()->add_items()->mutable_new_value()->set_blob(std::string(2 << 20, 'x'));
    EXPECT_EQ(raw.Apply(huge).error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);

    // The real client says it plainly; the record is not written.
    auto server = OpenServer(capped.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    QVariantHash values = NewRecordValues();
    // 1 << 20 characters: even at one byte each the text alone fills the 1 MiB cap, and the other
    // fields take the message over it.
    values.insert(QStringLiteral("DES_OBSE"), QString(1 << 20, QLatin1Char('z')));
    const QString message = ErrorOf(
        [&] { server->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({InsertDelta(values)}); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("El mensaje supera el tamaño máximo")))
        << message.left(300).toStdString();
    // Read back through the capped server itself, so this shows two things: the insert left no
    // record, and the server still serves after all the refusals.
    EXPECT_TRUE(FetchTestRecord(*server).isEmpty());
    EXPECT_TRUE(capped.LogText().contains(QStringLiteral("refused a malformed ApplyUpdates DtsPNmDlict")));
    ExpectServing(*db);
}

TEST_F(RemoteServerTest, AnUnreachableOrSilentServerIsAnErrorNotAHang)
{
    // Held by pointer so that the short limits can be ended in the middle of the test.
    // `connect_timeout` bounds the sign-in to the silent peer (1 s), `deadline` the call to the
    // paused server (2 s); the two expected messages show which one ran out.
    auto configuration = std::make_unique<TPrivateConfiguration>(
        QStringLiteral("[KNmDlict.KNmDlictDmr]\nconnect_timeout = 1\ndeadline = 2\n"));
    // A peer that takes the connection and never says a word.
    QProcess silent;
    // Binding to port 0 lets the system choose a free port, which the script prints; without the
    // flush the number would stay in the pipe's buffer and the test would wait in vain. Accepted
    // sockets are kept in a list, because Python closes a socket that nothing refers to any more.
    silent.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import socket,sys\n"
                                                       "s=socket.socket()\n"
                                                       "s.bind(('127.0.0.1',0))\n"
                                                       "s.listen(8)\n"
                                                       "print(s.getsockname()[1],flush=True)\n"
                                                       "peers=[]\n"
                                                       "while True: peers.append(s.accept())\n")});
    ASSERT_TRUE(silent.waitForReadyRead(30000));
    const int silentPort = silent.readAllStandardOutput().trimmed().toInt();
    ASSERT_GT(silentPort, 0);
    TSessionInfo session = db->Session();
    session.server = QStringLiteral("brovan://127.0.0.1:%1").arg(silentPort);
    const QString unanswered = ErrorOf([&] { OpenServer(session); });
    EXPECT_EQ(unanswered, QStringLiteral("El servidor de aplicaciones 127.0.0.1:%1 no respondió en 1 s: revise que "
                                         "esté en marcha y que la red llegue a él")
                              .arg(silentPort))
        << unanswered.toStdString();

    // The server stops answering in the middle of a session: the call's deadline ends the wait.
    auto server = OpenServer(db->Session());
    IProvider *companies = server->Provider(QStringLiteral("DtsPEmpresa"));
    const QList<TParamValue> one{{QStringLiteral("CODEMPR"), TFieldType::Smallint, 1}};
    // A read that works before the pause proves the session and the connection good, so the later
    // failure can only come from the server's silence.
    ASSERT_EQ(companies->Fetch(QString(), one).rows.size(), 1);
    AppServer().Pause();
    const QString late = ErrorOf([&] { companies->Fetch(QString(), one); });
    // Resumed before the message is checked, so that the server runs again whatever the check
    // finds.
    AppServer().Resume();
    EXPECT_EQ(late, QStringLiteral("El servidor de aplicaciones 127.0.0.1:%1 no respondió en 2 s; la operación no se "
                                   "completó")
                        .arg(AppServer().Port()))
        << late.toStdString();
    // It answers again, to a client with the usual deadlines.
    configuration.reset();
    ExpectServing(*db);
    silent.kill();
    silent.waitForFinished();
}

TEST_F(RemoteServerTest, AfterARestartTheNextCallSignsInAgainAndRuns)
{
    auto server = OpenServer(db->Session());
    // This provider and its server object are kept through both restarts below and never opened
    // again by the test. Whatever signing in is needed happens inside their calls.
    IProvider *records = server->Provider(QStringLiteral("DtsPNmDlict"));
    const qsizetype rows = records->Fetch(QString(), {}).rows.size();

    ASSERT_TRUE(AppServer().Stop());
    // With no server there the call must fail with a message, and the same provider must still be
    // usable once the process is back.
    const QString down = ErrorOf([&] { records->Fetch(QString(), {}); });
    EXPECT_TRUE(down.startsWith(QStringLiteral("No se pudo conectar con el servidor de aplicaciones")))
        << down.toStdString();

    ASSERT_TRUE(AppServer().Start());
    EXPECT_EQ(records->Fetch(QString(), {}).rows.size(), rows);
    records->ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());
    // Killed outright: the same.
    AppServer().Kill();
    ASSERT_TRUE(AppServer().Start());
    // One row more than at the start: the record inserted before the kill had been committed and
    // is still in the database file.
    EXPECT_EQ(records->Fetch(QString(), {}).rows.size(), rows + 1);
    // One sign-in when the session was opened and one after each of the two starts. The failed
    // call while the server was down adds none, and the log text has to span all the runs of the
    // process for the count to reach 3.
    EXPECT_EQ(AppServer().LogText().count(QStringLiteral("sign-in: ")), 3);
}

TEST_F(RemoteServerTest, AnIdleSessionEndsAndItsClientSignsInAgain)
{
    db.reset();
    db = std::make_unique<TestDemoDatabase>(TTestBackend::SQLite);
    TestAppServer::TOptions options;
    options.idleTimeoutSeconds = 1;
    TestAppServer appServer(db->DatabaseSession(), options);
    ASSERT_TRUE(appServer.Running());
    auto server = OpenServer(appServer.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    const QDeadlineTimer limit(60000);
    // The loop also ends when the minute is over, so the assertion after it is what tells success
    // from a timeout. It names session 1 because a new server numbers its sessions from there.
    while (!appServer.LogText().contains(QStringLiteral("ended after being idle")) && !limit.hasExpired())
        QThread::msleep(100);
    ASSERT_TRUE(appServer.LogText().contains(QStringLiteral("session 1 (DEMO) ended after being idle")));
    QVariantList none;
    // Called on the object whose session has just ended: the call succeeds without an error
    // reaching the test, and the log then shows session 2.
    EXPECT_EQ(server->Invoke(QStringLiteral("ListarEmpresas"), none).toList().size(), 3);
    EXPECT_TRUE(appServer.LogText().contains(QStringLiteral("sign-in: session 2 (DEMO")));
}

TEST_F(RemoteServerTest, LargeReadsStreamInChunksBelowTheMessageCap)
{
    db.reset();
    db = std::make_unique<TestDemoDatabase>(TTestBackend::SQLite);
    {
        // The inner block drops this connection once the rows are written, before the server is
        // started on the same file.
        auto direct = db->Connect();
        GenerateBenchmarkData(direct->Database(), TBenchmarkSize{100000, 2000, 1});
    }
    TestAppServer::TOptions options;
    options.maxMessageBytes = 1 << 20; // the whole read is about 60 times that
    TestAppServer appServer(db->DatabaseSession(), options);
    ASSERT_TRUE(appServer.Running());
    auto remote = OpenServer(appServer.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    // Reads the same file without the server process and serves as the reference for what the
    // chunks must add up to.
    auto local = OpenServer(db->Session());
    const TDataPacket far = remote->Provider(QStringLiteral("DtsPNmDlict"))->Fetch(QString(), {});
    const TDataPacket near = local->Provider(QStringLiteral("DtsPNmDlict"))->Fetch(QString(), {});
    ASSERT_GT(near.rows.size(), 100000);
    // These have to be assertions that stop the test: the loops below index the remote packet with
    // the sizes of the local one.
    ASSERT_EQ(far.rows.size(), near.rows.size());
    ASSERT_EQ(far.columns.size(), near.columns.size());
    for (qsizetype c = 0; c < near.columns.size(); ++c) {
        EXPECT_EQ(far.columns[c].name, near.columns[c].name);
        EXPECT_EQ(far.columns[c].type, near.columns[c].type);
        EXPECT_EQ(far.columns[c].size, near.columns[c].size);
        EXPECT_EQ(far.columns[c].fixed, near.columns[c].fixed);
    }
    // Differences are counted and checked once, because an expectation per cell could print a
    // failure for each of the many values. The type is compared as well, since QVariant can call
    // two values of different numeric types equal.
    qsizetype differences = 0;
    for (qsizetype r = 0; r < near.rows.size(); ++r)
        for (qsizetype c = 0; c < near.columns.size(); ++c)
            if (far.rows[r][c] != near.rows[r][c] || far.rows[r][c].typeId() != near.rows[r][c].typeId())
                ++differences;
    EXPECT_EQ(differences, 0);
}

TEST_F(RemoteServerTest, TheLogNamesSignInsAndRefusalsButNoSecret)
{
    // The wrong password contains the right one, so a log that repeated the failed attempt would
    // give away both, and the search at the end would find it.
    const QString wrong = QStringLiteral("Intruso-%1").arg(TestDemoPassword());
    EXPECT_FALSE(ErrorOf([&] { OpenServer(db->SessionFor(QStringLiteral("DEMO"), wrong)); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { OpenServer(db->SessionFor(QStringLiteral("NADIE\nforged line"), wrong)); }).isEmpty());
    auto server = OpenServer(db->Session());
    const QString credential = QStringLiteral("DEMO %1 1A").arg(TestDemoPassword());
    // The names are wrapped in a QVariant so that the list stays one argument; given bare, it
    // could be taken for the argument list itself. The second argument carries the password inside
    // its text, which is what the log must not repeat.
    QVariantList args{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}), credential, QStringLiteral("A"),
                      QStringLiteral("DEMO"), QVariant()};
    server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args);
    QVariantList bad{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}), QStringLiteral("DEMO %1 1A").arg(wrong),
                     QStringLiteral("A"), QStringLiteral("DEMO"), QVariant()};
    EXPECT_FALSE(ErrorOf([&] { server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), bad); }).isEmpty());
    // Ends the session before the log is read; the sign-out line expected below is written because
    // of it.
    server.reset();

    const QString log = AppServer().LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in refused: user DEMO from 127.0.0.1: Usuario o clave no válidos")));
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in refused: user NADIE?forged line from 127.0.0.1")));
    EXPECT_FALSE(log.contains(QStringLiteral("\nforged line"))) << "a client's text made a line of the log";
    EXPECT_TRUE(log.contains(QStringLiteral("sign-in: session 1 (DEMO from 127.0.0.1), type A")));
    EXPECT_TRUE(log.contains(QStringLiteral("session 1 (DEMO from 127.0.0.1) signed out")));
    EXPECT_TRUE(log.contains(QStringLiteral("Invoke BuscarPathProgramaArreglo failed: Credencial no válida")));
    // The search covers the password, the wrong attempt and two columns read from every row of
    // GN_USUAR.
    QStringList secrets{TestDemoPassword(), wrong};
    auto direct = db->Connect();
    QSqlQuery users(direct->Database());
    ASSERT_TRUE(users.exec(QStringLiteral("SELECT SAL_USUA, HAS_USUA FROM GN_USUAR")));
    while (users.next())
        secrets << users.value(0).toString() << users.value(1).toString();
    for (const QString &secret : std::as_const(secrets)) {
        // Every text contains the empty string, so an empty entry would be reported as a leak. The
        // failure message below names no value, which keeps the secret out of the test's own
        // output as well.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret, Qt::CaseInsensitive)) << "the log holds a secret";
    }
}

TEST_F(RemoteServerTest, ClerksSigningInAtOnceAreNotSlowedAndAGuesserWaitsWithoutHoldingTheServer)
{
    db.reset();
    db = std::make_unique<TestDemoDatabase>(TTestBackend::SQLite);
    TestAppServer::TOptions options;
    options.connections = 1; // one set of connections: a wait holding it would stop every other call
    TestAppServer appServer(db->DatabaseSession(), options);
    ASSERT_TRUE(appServer.Running());

    // Sixteen right sign-ins at once from one address: none is a failure, none waits.
    std::vector<std::thread> clerks;
    // Sized beforehand so that each thread writes only its own element and the list never grows
    // while they run. An element left empty means that its sign-in raised no error, hence the
    // comparison with sixteen empty strings.
    QStringList errors(16);
    for (int clerk = 0; clerk < 16; ++clerk)
        clerks.emplace_back([&, clerk] {
            errors[clerk] = ErrorOf(
                [&] { OpenServer(appServer.SessionFor(QStringLiteral("DEMO"), TestDemoPassword())); });
        });
    for (std::thread &clerk : clerks)
        clerk.join();
    EXPECT_EQ(errors, QStringList(16));
    EXPECT_FALSE(appServer.LogText().contains(QStringLiteral("delayed by"))) << appServer.LogText().toStdString();

    // Opened before the guesses begin, so the call made later on it needs no sign-in and measures
    // only whether the server has its connections free.
    auto working = OpenServer(appServer.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    const TSessionInfo guess = appServer.SessionFor(QStringLiteral("CONSULTA"), QStringLiteral("adivina"));
    // Three free failures; the fourth is put off a second: its client waits and asks again.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ErrorOf([&] { OpenServer(guess); }), QStringLiteral("Usuario o clave no válidos"));
    // The delay does not show in what the caller gets: all four attempts return the same message,
    // and only the log tells that the fourth was put off.
    EXPECT_TRUE(appServer.LogText().contains(QStringLiteral("password check of user CONSULTA from 127.0.0.1 delayed "
                                                            "by 1000 ms")))
        << appServer.LogText().toStdString();
    // The fifth waits two seconds, on its client's side: the server's one set goes on serving.
    std::atomic<bool> guessed{false};
    QString guessError;
    // `guessError` is read only after the join; until then the atomic flag is the one thing the
    // two threads share about the outcome.
    std::thread guesser([&] {
        guessError = ErrorOf([&] { OpenServer(guess); });
        guessed = true;
    });
    const QDeadlineTimer limit(30000);
    while (!appServer.LogText().contains(QStringLiteral("delayed by 2000 ms")) && !limit.hasExpired())
        QThread::msleep(10);
    QVariantList none;
    EXPECT_EQ(working->Invoke(QStringLiteral("ListarEmpresas"), none).toList().size(), 3);
    // Still false means that the read above was answered during the guesser's two seconds. Had the
    // wait held the single set of connections, the read would have come back only after the guess
    // was over.
    EXPECT_FALSE(guessed);
    guesser.join();
    EXPECT_EQ(guessError, QStringLiteral("Usuario o clave no válidos"));
}

TEST_F(RemoteServerTest, SignInsBeyondTheSessionCapAreRefusedClearly)
{
    db.reset();
    db = std::make_unique<TestDemoDatabase>(TTestBackend::SQLite);
    TestAppServer::TOptions options;
    options.maxSessions = 2;
    TestAppServer appServer(db->DatabaseSession(), options);
    ASSERT_TRUE(appServer.Running());
    // The same user signs in each time, so the cap counts open sessions, not different users.
    const TSessionInfo session = appServer.SessionFor(QStringLiteral("DEMO"), TestDemoPassword());
    auto first = OpenServer(session);
    auto second = OpenServer(session);
    EXPECT_EQ(ErrorOf([&] { OpenServer(session); }),
              QStringLiteral("El servidor de aplicaciones atiende ya el máximo de 2 sesiones; la sesión no se abrió. "
                             "Vuelva a intentarlo cuando otro usuario haya salido."));
    EXPECT_TRUE(
        appServer.LogText().contains(QStringLiteral("sign-in refused: user DEMO from 127.0.0.1: already 2 sessions")));
    // The sessions there go on; once one has signed out there is room again.
    QVariantList none;
    EXPECT_EQ(first->Invoke(QStringLiteral("ListarEmpresas"), none).toList().size(), 3);
    // Dropping the object signs its session out, which must have reached the server before the
    // next sign-in; the third is then accepted where it was refused a moment ago.
    second.reset();
    auto third = OpenServer(session);
    EXPECT_EQ(third->Invoke(QStringLiteral("ListarEmpresas"), none).toList().size(), 3);
}
