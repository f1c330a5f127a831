// brovan-server as an administrator meets it: its certificates (--init-tls) and its
// configuration file, which it reads strictly and refuses clearly, above all when a file that
// holds a secret could be read by others.
#include "Exceptions.h"
#include "SchemaVersions.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One finished run of the server program. Status stays -1 when the run was killed for taking too
// long or ended in a crash, so it can't be mistaken for the exit codes 0, 1 and 64 that the tests
// compare with.
struct TRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program and blocks until it exits, so it fits only calls that end by themselves. A
// configuration that is accepted by mistake would leave the server running: after waitMs it is
// killed and the caller gets status -1 with both texts empty.
TRun Server(const QStringList &arguments, int waitMs = 60000)
{
    QProcess server;
    server.start(QStringLiteral(BROVAN_SERVER_PROGRAM), arguments);
    TRun run;
    if (!server.waitForFinished(waitMs)) {
        server.kill();
        // Waiting again after the kill lets the process really end before the QProcess is
        // destroyed.
        server.waitForFinished();
        return run;
    }
    // An exit code means something only after a normal exit, so a crash is reported as -1.
    run.status = server.exitStatus() == QProcess::NormalExit ? server.exitCode() : -1;
    run.out = QString::fromUtf8(server.readAllStandardOutput());
    run.err = QString::fromUtf8(server.readAllStandardError());
    return run;
}

// The ASSERT macros return from this function alone, which must be void for them; the calling test
// goes on after a failure here. The mode is set explicitly each time, because truncating an
// existing file keeps the mode it had.
void Write(const QString &file, const QString &text, QFileDevice::Permissions permissions)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
    out.close();
    ASSERT_TRUE(QFile::setPermissions(file, permissions));
}

// Mode 0600, the one the server accepts for files with secrets. Adding read for group and others
// gives kReadable, 0644, the very mode quoted in the first refusal expected below.
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kReadable = kPrivate | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// A mask for the 0077 bits. Permissions ANDed with it must come out empty: 0600 leaves nothing,
// while 0640 would leave ReadGroup.
constexpr QFileDevice::Permissions kGroupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

TEST(ServerSetupTest, InitTlsMakesACaAndAServerCertificateAndNeverOverwrites)
{
    QTemporaryDir dir;
    // This folder does not exist yet: the command has to create it, with private permissions, as
    // checked further down.
    const QString tls = dir.filePath(QStringLiteral("tls"));
    const TRun made = Server({QStringLiteral("--init-tls"), tls, QStringLiteral("--name"),
                              QStringLiteral("srv1.office.lan"), QStringLiteral("--name"), QStringLiteral("10.1.2.3")});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    for (const char *key : {"ca.key", "server.key"})
        EXPECT_EQ(QFileInfo(tls + QLatin1Char('/') + QLatin1String(key)).permissions() & kGroupOrOthers,
                  QFileDevice::Permissions())
            << key << " is open to others";
    EXPECT_EQ(QFileInfo(tls).permissions() & kGroupOrOthers, QFileDevice::Permissions());

    const auto ca = QSslCertificate::fromPath(tls + QStringLiteral("/ca.pem"));
    const auto server = QSslCertificate::fromPath(tls + QStringLiteral("/server.pem"));
    // fromPath gives an empty list for a missing or unreadable file, so the sizes must be asserted
    // before element 0 is used.
    ASSERT_EQ(ca.size(), 1);
    ASSERT_EQ(server.size(), 1);
    EXPECT_TRUE(ca[0].isSelfSigned());
    EXPECT_EQ(server[0].issuerDisplayName(), ca[0].subjectDisplayName());
    const auto names = server[0].subjectAlternativeNames();
    EXPECT_TRUE(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
    EXPECT_TRUE(names.values(QSsl::DnsEntry).contains(QStringLiteral("srv1.office.lan")));
    EXPECT_TRUE(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("10.1.2.3")));

    // Again in the same folder: nothing is overwritten.
    const QByteArray key = [&] {
        // The key's bytes have to be read before the second run, since they are what the file is
        // compared with afterwards.
        QFile file(tls + QStringLiteral("/server.key"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const TRun again = Server({QStringLiteral("--init-tls"), tls});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("exists already; it is never overwritten")))
        << again.err.toStdString();
    QFile sameKey(tls + QStringLiteral("/server.key"));
    ASSERT_TRUE(sameKey.open(QIODevice::ReadOnly));
    EXPECT_EQ(sameKey.readAll(), key);

    // A second machine's certificate from the same CA.
    const QString second = dir.filePath(QStringLiteral("second"));
    // This folder holds only the CA's two files and no server certificate, which is what separates
    // it from the refused run above: an existing CA is used again, not replaced.
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_TRUE(QFile::copy(tls + QStringLiteral("/ca.pem"), second + QStringLiteral("/ca.pem")));
    ASSERT_TRUE(QFile::copy(tls + QStringLiteral("/ca.key"), second + QStringLiteral("/ca.key")));
    const TRun other = Server({QStringLiteral("--init-tls"), second, QStringLiteral("--name"), QStringLiteral("srv2")});
    ASSERT_EQ(other.status, 0) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains(QStringLiteral("signed with the CA already in"))) << other.out.toStdString();
    const auto secondServer = QSslCertificate::fromPath(second + QStringLiteral("/server.pem"));
    ASSERT_EQ(secondServer.size(), 1);
    EXPECT_EQ(secondServer[0].issuerDisplayName(), ca[0].subjectDisplayName());

    // A name that is neither a host name nor an address.
    const TRun bad = Server({QStringLiteral("--init-tls"), dir.filePath(QStringLiteral("bad")),
                             QStringLiteral("--name"), QStringLiteral("a,DNS:evil")});
    // In OpenSSL's subjectAltName notation a comma begins another entry, so the text a,DNS:evil
    // would read as two names. It must be refused whole.
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("neither a host name nor an IP address"))) << bad.err.toStdString();
}

TEST(ServerSetupTest, TheConfigurationIsReadStrictlyAndItsSecretsMustBePrivate)
{
    QTemporaryDir dir;
    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    const TestTlsFolder &tls = TestTls();
    ASSERT_TRUE(tls.ok);
    const QString config = dir.filePath(QStringLiteral("server.conf"));
    // Every case below is made from this text, and the order of its groups matters. [listen] comes
    // right after [database], so a line inserted before "[listen]" belongs to [database]; text
    // appended at the end opens a group after [tls]. Port 0 lets the system choose a free port.
    const QString good = QStringLiteral("[database]\nprotocol = sqlite\nserver = %1\n[listen]\naddress = 127.0.0.1:0\n"
                                        "[tls]\ncertificate = %2\nkey = %3\n")
                             .arg(database.DatabaseSession().server, tls.certificateFile, tls.keyFile);
    const QString secret = dir.filePath(QStringLiteral("db.password"));
    // Readable by others on purpose. Two cases name this file: one expects its mode to be refused,
    // the other expects the complaint about giving both password and password_file.
    Write(secret, QStringLiteral("clave\n"), kReadable);

    // One configuration to be refused: its text, the mode it is written with, and a fragment that
    // the error output must contain.
    struct TCase {
        const char *name;
        QString text;
        QFileDevice::Permissions permissions;
        const char *expected;
    };
    // QString::replace changes the string it is called on, hence the copies QString(good). For
    // example, "connections" turns the end of [database] into the line connections = 9999, outside
    // the allowed 1 to 256. The "no database" case also shows that the lower-case sqlite passes
    // the protocol check, as its complaint is about the file.
    const QList<TCase> cases = {
        {"readable by others", good, kReadable, "others may read or write it (mode 0644): chmod 600"},
        {"unknown group", good + QStringLiteral("[nope]\n"), kPrivate, "unknown group [nope]"},
        {"unknown key", good + QStringLiteral("[sessions]\ncolour = blue\n"), kPrivate,
         "unknown key colour in [sessions]"},
        {"a key twice", good + QStringLiteral("[limits]\ncall_timeout = 5\ncall_timeout = 6\n"), kPrivate,
         "the key call_timeout is given twice"},
        {"a line of no form", good + QStringLiteral("[limits]\njust words\n"), kPrivate, "expected key = value"},
        {"no protocol", QString(good).replace(QStringLiteral("protocol = sqlite\n"), QString()), kPrivate,
         "[database] protocol is required"},
        {"another protocol", QString(good).replace(QStringLiteral("sqlite"), QStringLiteral("ORACLE")), kPrivate,
         "protocol must be SQLITE or POSTGRESQL"},
        {"no database",
         QString(good).replace(database.DatabaseSession().server, dir.filePath(QStringLiteral("none.sqlite"))),
         kPrivate, "no database at"},
        {"a group twice", good + QStringLiteral("[database]\n"), kPrivate, "the group [database] is given twice"},
        {"connections",
         QString(good).replace(QStringLiteral("[listen]"), QStringLiteral("connections = 9999\n[listen]")), kPrivate,
         "connections must be a whole number from 1 to 256"},
        {"password twice",
         QString(good).replace(QStringLiteral("[listen]"),
                               QStringLiteral("password = a\npassword_file = %1\n[listen]").arg(secret)),
         kPrivate, "give either password or password_file, not both"},
        {"a readable password file",
         QString(good).replace(QStringLiteral("[listen]"), QStringLiteral("password_file = %1\n[listen]").arg(secret)),
         kPrivate, "holds secrets but others may read or write it"},
        {"no TLS", QString(good).replace(QStringLiteral("key = %1\n").arg(tls.keyFile), QString()), kPrivate,
         "[tls] key is required"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is written again for each case, so the 0644 of the first one must be
        // replaced by 0600, or the later cases would be refused for their mode and not for their
        // text.
        Write(config, c.text, c.permissions);
        const TRun run = Server({QStringLiteral("--config"), config});
        // Status 1 also proves that the server ended by itself: one that had begun to serve would
        // come back as -1 after the wait.
        EXPECT_EQ(run.status, 1) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.expected))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("listening")));
    }

    // A key that others may read.
    const QString openKey = dir.filePath(QStringLiteral("open.key"));
    ASSERT_TRUE(QFile::copy(tls.keyFile, openKey));
    ASSERT_TRUE(QFile::setPermissions(openKey, kReadable));
    // The configuration itself is private here, leaving the mode of the TLS key as the only reason
    // to refuse.
    Write(config, QString(good).replace(tls.keyFile, openKey), kPrivate);
    TRun run = Server({QStringLiteral("--config"), config});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("the TLS key %1 holds secrets but others may read").arg(openKey)))
        << run.err.toStdString();

    // A file of another user (as root the test can make one).
    if (::geteuid() == 0) {
        Write(config, good, kPrivate);
        // Only root may give a file away, so for other users this part is skipped. The mode stays
        // 0600 and root could read the file anyway, so the refusal has to come from the owner.
        ASSERT_EQ(::chown(QFile::encodeName(config).constData(), 65534, 65534), 0);
        run = Server({QStringLiteral("--config"), config});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("belongs to another user"))) << run.err.toStdString();
        QFile::remove(config);
    }

    // Without --config: the usage.
    run = Server({});
    // Wrong usage has its own status, 64, apart from the 1 of a setup that is refused.
    EXPECT_EQ(run.status, 64);
    EXPECT_TRUE(run.err.contains(QStringLiteral("give --config FILE")));
}

TEST(ServerSetupTest, TwoServersCannotShareAPort)
{
    // This fixture has an application server already listening; it must stay alive until the end
    // of the test so that its port remains taken.
    TestDemoDatabase database(TTestBackend::RemoteSQLite);
    ASSERT_TRUE(database.IsReady());
    QTemporaryDir dir;
    const TestTlsFolder &tls = TestTls();
    const QString config = dir.filePath(QStringLiteral("server.conf"));
    // The port is a number, so the arguments are given in separate calls: each one fills the
    // lowest marker left, first %1 with the database, then %2 with the port, then %3 and %4
    // together.
    Write(config,
          QStringLiteral("[database]\nprotocol = SQLITE\nserver = %1\n[listen]\naddress = 127.0.0.1:%2\n"
                         "[tls]\ncertificate = %3\nkey = %4\n")
              .arg(database.DatabaseSession().server)
              .arg(database.AppServer()->Port())
              .arg(tls.certificateFile, tls.keyFile),
          kPrivate);
    const TRun run = Server({QStringLiteral("--config"), config});
    // A taken port must end the program with an error that names the address, without waiting for
    // the port or choosing another.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(database.AppServer()->Port())))
        << run.err.toStdString();
}

// A server does not serve a database of an earlier schema version (it says how to upgrade it);
// --upgrade-database with its configuration brings it up, after which it serves.
TEST(ServerSetupTest, UpgradeDatabaseBringsTheConfiguredDatabaseToThisVersion)
{
    QTemporaryDir dir;
    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    // Without these three tables the demo database passes for one at schema version 1, the version
    // from which the upgrade below says it starts.
    database.Execute(QStringLiteral("DROP TABLE GN_CAMBI")); // a later step's table
    database.Execute(QStringLiteral("DROP TABLE GN_USEMP"));
    database.Execute(QStringLiteral("DROP TABLE GN_VERSI"));
    const TestTlsFolder &tls = TestTls();
    ASSERT_TRUE(tls.ok);
    const QString config = dir.filePath(QStringLiteral("server.conf"));
    Write(config,
          QStringLiteral("[database]\nprotocol = SQLITE\nserver = %1\n[listen]\naddress = 127.0.0.1:0\n[tls]\n"
                         "certificate = %2\nkey = %3\n")
              .arg(database.DatabaseSession().server, tls.certificateFile, tls.keyFile),
          kPrivate);
    // Opens the database in the test's own process and gives the text of the refusal, or an empty
    // string if it opened. Each call tries afresh, so the same lambda serves before and after the
    // upgrade.
    const auto refusal = [&] {
        try {
            OpenServer(database.Session());
        } catch (const EDatabaseError &error) {
            return error.Message();
        }
        return QString();
    };
    EXPECT_TRUE(refusal().contains(u"brovan-server --config ARCHIVO --upgrade-database")) << refusal().toStdString();

    // With --upgrade-database the program does its work and exits instead of serving, which is why
    // Server can wait for it.
    TRun run = Server({QStringLiteral("--config"), config, QStringLiteral("--upgrade-database")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("applied step 2: empresas por usuario"))) << run.out.toStdString();
    // The target version is asked from the code, so this line stays right when more schema steps
    // are added.
    EXPECT_TRUE(run.out.contains(QStringLiteral("from schema version 1 to %1").arg(CurrentSchemaVersion())))
        << run.out.toStdString();
    EXPECT_EQ(refusal(), QString());
    // Upgrading a database that is already current must succeed and change nothing, so an
    // administrator can repeat the command.
    run = Server({QStringLiteral("--config"), config, QStringLiteral("--upgrade-database")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("nothing to do"))) << run.out.toStdString();
}
