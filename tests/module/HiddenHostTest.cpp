// A foreign host that loads the module with dlopen and registers nothing reaches the module's
// server by itself: in process through the installed server library, and remote where
// brovan/servers.conf names a brovan-server. It shows the same records both ways.
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct THostRun {
    int status = -1;
    int records = -1;
    QString first;
    QString errors;
};

// Runs the host with its own configuration folders (`serversConf` as the user's servers.conf).
THostRun RunHiddenHost(const TSessionInfo &session, const QString &serversConf)
{
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("home/brovan"));
    QDir(config.path()).mkpath(QStringLiteral("system"));
    if (!serversConf.isEmpty()) {
        QFile file(config.filePath(QStringLiteral("home/brovan/servers.conf")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(serversConf.toUtf8());
    }
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.filePath(QStringLiteral("system")));
    environment.insert(QStringLiteral("HIDDEN_HOST_PASSWORD"), session.password);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(HIDDEN_HOST), {QStringLiteral(RARZADU_MODULE_FILE), session.protocol, session.server,
                                             session.user, QStringLiteral("1")});
    THostRun run;
    if (!host.waitForFinished(120000)) {
        host.kill();
        host.waitForFinished();
        ADD_FAILURE() << "the hidden host did not end";
        return run;
    }
    run.status = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    const QString output = QString::fromUtf8(host.readAllStandardOutput());
    run.errors = QString::fromUtf8(host.readAllStandardError());
    const QRegularExpressionMatch records = QRegularExpression(QStringLiteral("records: (\\d+)")).match(output);
    if (records.hasMatch())
        run.records = records.captured(1).toInt();
    const QRegularExpressionMatch first = QRegularExpression(QStringLiteral("first: (.*)")).match(output);
    if (first.hasMatch())
        run.first = first.captured(1).trimmed();
    return run;
}

} // namespace

TEST(HiddenHostTest, AForeignHostReachesTheServerInProcessAndRemoteWithoutRegisteringIt)
{
    TestDemoDatabase database(TTestBackend::RemoteSQLite);
    ASSERT_TRUE(database.IsReady());

    // No configuration: the in-process server library beside the host framework.
    const THostRun local = RunHiddenHost(database.LocalSession(), QString());
    EXPECT_EQ(local.status, 0) << local.errors.toStdString();
    EXPECT_GT(local.records, 0) << local.errors.toStdString();
    EXPECT_FALSE(local.first.isEmpty());

    // The configuration names the office's server: the host's own database settings are not used.
    TSessionInfo elsewhere = database.LocalSession();
    elsewhere.server = QStringLiteral("/no/database/here.sqlite");
    const THostRun remote = RunHiddenHost(elsewhere, QStringLiteral("[KNmDlict.KNmDlictDmr]\naddress = 127.0.0.1:%1\n"
                                                                    "ca = %2\n")
                                                         .arg(database.AppServer()->Port())
                                                         .arg(TestTls().caFile));
    EXPECT_EQ(remote.status, 0) << remote.errors.toStdString();
    EXPECT_EQ(remote.records, local.records) << remote.errors.toStdString();
    EXPECT_EQ(remote.first, local.first);
    EXPECT_TRUE(database.AppServer()->LogText().contains(QStringLiteral("sign-in: session 1 (DEMO from 127.0.0.1)")));

    // A wrong password is refused there and said, not waited on.
    TSessionInfo wrong = elsewhere;
    wrong.password = QStringLiteral("no-es-la-clave");
    const THostRun refused = RunHiddenHost(wrong, QStringLiteral("[KNmDlict.KNmDlictDmr]\naddress = 127.0.0.1:%1\n"
                                                                 "ca = %2\n")
                                                      .arg(database.AppServer()->Port())
                                                      .arg(TestTls().caFile));
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("Usuario o clave no válidos"))) << refused.errors.toStdString();
}
