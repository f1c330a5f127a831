// The throwaway PostgreSQL cluster of the tests is no door into the machine: every connection
// needs the superuser's password (kept in a file only the test user reads), the server listens on
// loopback only and its socket folder is closed to other users, starting one changes no folder
// outside its own, and a cluster whose owner died (killed, say) is stopped by the reaper.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Checks the pg-cluster script and the servers it starts by their file modes, their own settings
// and their processes. The first test queries the cluster the test suite already uses; the other
// two start clusters of their own under a temporary folder and end them again with the script's
// stop or reap. What a start produced is learned from the files it leaves: datadir and conninfo
// are read with ReadText, and the connection string goes on to TryConnect, whose empty answer
// means success.
const QString kScript = QStringLiteral(BROVAN_SOURCE_DIR "/scripts/pg-cluster");

mode_t ModeOf(const QString &path)
{
    struct stat info {};
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A
    // path that cannot be examined gives mode_t(-1), which no masked mode can equal, so a missing
    // file fails a comparison with 0600 or 0700.
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// A plain Qt connection for a libpq connection string of the test cluster's form.
QString TryConnect(const QString &conninfo, const QString &sql, QString *answer = nullptr)
{
    const QString name = QStringLiteral("cluster-test-%1").arg(QDateTime::currentMSecsSinceEpoch());
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // Qt's option string separates its parts with semicolons where libpq uses spaces.
        db.setConnectOptions(QString(conninfo).replace(QLatin1Char(' '), QLatin1Char(';')));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql) || !query.next())
                error = query.lastError().text();
            else if (answer)
                *answer = query.value(0).toString();
        }
    }
    // Both the query and the database handle must be gone by now, hence the inner block: Qt warns
    // about a connection that is removed while still in use.
    QSqlDatabase::removeDatabase(name);
    return error;
}

TEST(TestCluster, EveryConnectionNeedsThePasswordAndOnlyLoopbackListens)
{
    const QString conninfo = PostgresConnInfo();
    ASSERT_FALSE(conninfo.isEmpty());
    const QString dir = QFileInfo(QStringLiteral(BROVAN_PG_CONNINFO_FILE)).absolutePath();
    ASSERT_TRUE(conninfo.contains(QStringLiteral("passfile=")));
    EXPECT_FALSE(conninfo.contains(QStringLiteral("password=")));
    EXPECT_EQ(ModeOf(dir + QStringLiteral("/pgpass")), mode_t(0600));

    QString value;
    ASSERT_EQ(TryConnect(conninfo, QStringLiteral("SHOW listen_addresses"), &value), QString());
    EXPECT_EQ(value, QStringLiteral("127.0.0.1"));
    // The distinct methods of all access rules come back as one text, so a single rule of another
    // kind shows: one trust rule beside the others would give "scram-sha-256,trust".
    ASSERT_EQ(TryConnect(conninfo,
                         QStringLiteral("SELECT string_agg(DISTINCT auth_method, ',') FROM pg_hba_file_rules"), &value),
              QString());
    EXPECT_EQ(value, QStringLiteral("scram-sha-256"));
    ASSERT_EQ(TryConnect(conninfo, QStringLiteral("SHOW unix_socket_permissions"), &value), QString());
    EXPECT_EQ(value, QStringLiteral("0700"));
    QString socketFolder;
    ASSERT_EQ(TryConnect(conninfo, QStringLiteral("SHOW unix_socket_directories"), &socketFolder), QString());
    // This holds only when the setting names exactly one folder; a comma-separated list would be
    // no path, and ModeOf would give -1.
    EXPECT_EQ(ModeOf(socketFolder), mode_t(0700)) << socketFolder.toStdString();

    // Without the password, neither the loopback address nor the socket lets anyone in.
    QString withoutPassword = conninfo;
    withoutPassword.remove(QRegularExpression(QStringLiteral("passfile='[^']*'")));
    // An explicit empty password file keeps libpq from falling back to the one in the user's home.
    withoutPassword += QStringLiteral(" passfile=/dev/null");
    // libpq takes a host that begins with a slash as the folder of a Unix socket, so the same
    // string now goes past the loopback address.
    const QString overSocket =
        QString(withoutPassword).replace(QStringLiteral("host=127.0.0.1"), QStringLiteral("host=") + socketFolder);
    for (const QString &attempt : {withoutPassword, overSocket}) {
        SCOPED_TRACE(attempt.toStdString());
        const QString error = TryConnect(attempt, QStringLiteral("SELECT 1"));
        // The text must speak of the password: a server that is down would also give an error, but
        // prove nothing about access.
        EXPECT_TRUE(error.contains(QStringLiteral("password"))) << error.toStdString();
    }
}

// The ancestors of `path` with their modes, from the root down.
QList<QPair<QString, mode_t>> AncestorModes(const QString &path)
{
    QList<QPair<QString, mode_t>> modes;
    // The walk starts at the path itself and stops before the root: /a/b gives /a, then /a/b.
    for (QDir dir(path); !dir.isRoot(); dir.cdUp())
        modes.prepend({dir.absolutePath(), ModeOf(dir.absolutePath())});
    return modes;
}

TEST(TestCluster, StartingOneChangesNoFolderButItsOwn)
{
    // A parent closed to everyone else, as a home folder is.
    QTemporaryDir base;
    const QString parent = base.filePath(QStringLiteral("cerrado/dentro"));
    ASSERT_TRUE(QDir().mkpath(parent));
    ASSERT_EQ(::chmod(base.path().toLocal8Bit().constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFileInfo(parent).absolutePath().toLocal8Bit().constData(), 0700), 0);
    // Taken after the chmod calls, so that any later difference comes from the script.
    const QList<QPair<QString, mode_t>> before = AncestorModes(parent);
    const QString dir = parent + QStringLiteral("/pg");
    ASSERT_EQ(QProcess::execute(kScript, {QStringLiteral("start"), dir}), 0);
    // Both files are read before the stop, which removes the folder they lie in.
    const QString data = ReadText(dir + QStringLiteral("/datadir"));
    const QString conninfo = ReadText(dir + QStringLiteral("/conninfo"));
    EXPECT_EQ(TryConnect(conninfo, QStringLiteral("SELECT 1")), QString());
    EXPECT_EQ(AncestorModes(parent), before);
    EXPECT_EQ(ModeOf(QFileInfo(data).absolutePath()), mode_t(0700));
    ASSERT_EQ(QProcess::execute(kScript, {QStringLiteral("stop"), dir}), 0);
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_FALSE(QFileInfo::exists(data));
    EXPECT_EQ(AncestorModes(parent), before);
}

// Signal 0 sends nothing and only asks whether the process can be signalled. The test for a
// positive pid matters because kill treats 0 and negative numbers as process groups, and an
// unreadable pid file yields 0.
bool Alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

TEST(TestCluster, AClusterWhoseOwnerWasKilledIsReaped)
{
    QTemporaryDir base;
    struct TOwned {
        QString dir;
        QProcess owner;
        qint64 postmaster = 0;
    };
    TOwned killed;
    TOwned living;
    for (TOwned *cluster : {&killed, &living}) {
        cluster->dir = base.filePath(cluster == &killed ? QStringLiteral("muerto") : QStringLiteral("vivo"));
        // The sleeping process plays the owner; 600 seconds outlast both starts, each of which may
        // take up to 120.
        cluster->owner.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(cluster->owner.waitForStarted());
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BROVAN_PG_OWNER"), QString::number(cluster->owner.processId()));
        start.setProcessEnvironment(environment);
        start.start(kScript, {QStringLiteral("start"), cluster->dir});
        ASSERT_TRUE(start.waitForFinished(120000) && start.exitCode() == 0)
            << start.readAllStandardError().toStdString();
        const QString data = ReadText(cluster->dir + QStringLiteral("/datadir"));
        // PostgreSQL writes the pid of its main process on the first line of postmaster.pid; the
        // lines after it are cut off before the conversion.
        cluster->postmaster =
            ReadText(data + QStringLiteral("/postmaster.pid")).section(QLatin1Char('\n'), 0, 0).toLongLong();
        ASSERT_TRUE(Alive(cluster->postmaster));
    }
    ::kill(pid_t(killed.owner.processId()), SIGKILL);
    // Waiting also collects the dead child, which would otherwise stay a zombie and keep its pid.
    ASSERT_TRUE(killed.owner.waitForFinished());

    EXPECT_EQ(QProcess::execute(kScript, {QStringLiteral("reap")}), 0);
    // The process may need a moment to go: up to 100 looks, 100 ms apart, give it about ten
    // seconds.
    for (int i = 0; i < 100 && Alive(killed.postmaster); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(Alive(killed.postmaster));
    EXPECT_FALSE(QFileInfo::exists(killed.dir));
    // A cluster whose owner lives on is left alone.
    EXPECT_TRUE(Alive(living.postmaster));
    EXPECT_TRUE(QFileInfo::exists(living.dir + QStringLiteral("/conninfo")));

    living.owner.kill();
    living.owner.waitForFinished();
    // With its owner gone too, the spared cluster must fall to the same command, which shows that
    // the owner made the difference and leaves no server running.
    EXPECT_EQ(QProcess::execute(kScript, {QStringLiteral("reap")}), 0);
    for (int i = 0; i < 100 && Alive(living.postmaster); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(Alive(living.postmaster));
}

} // namespace
