// Faults of the database under a session of the data module: the PostgreSQL server stopped
// Faults of the database under a session of the data module: the PostgreSQL server stopped
// during an edit, or frozen (its processes stopped by SIGSTOP) so that it answers nothing at all,
// a statement slower than the bound, the SQLite file locked by another process past the busy
// timeout, clerks killed in the middle of their posts, the application server (brovan-server)
// killed in the middle of posts, a read-only database file and a full disk. Each time the user
// gets a clear message within a bounded time, the record stays on screen with its values and
// nothing is half-written.

#include "ClerkRecord.h"
#include "ClerkRun.h"
#include "DNmDlict.h"
#include "DemoData.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "RecordingSession.h"
#include "SClientDataSet.h"
#include "TField.h"
#include "TSqlConnection.h"
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEmployee = 10010004;

QString PgBin()
{
    QString found;
    for (const QString &version :
         QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(version)))
            found = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
    return found;
}

// A throwaway PostgreSQL cluster of its own, which the test may stop and start again.
class TOwnCluster {
public:
    TOwnCluster()
    {
        m_dir = m_temp.filePath(QStringLiteral("pg"));
        m_ready = QProcess::execute(QStringLiteral(BROVAN_SOURCE_DIR "/scripts/pg-cluster"),
                                    {QStringLiteral("start"), m_dir}) == 0;
        QFile file(m_dir + QStringLiteral("/conninfo"));
        if (m_ready && file.open(QIODevice::ReadOnly))
            m_conninfo = QString::fromUtf8(file.readAll()).trimmed();
        for (const QString &part : m_conninfo.split(QLatin1Char(' ')))
            if (part.startsWith(QLatin1String("port=")))
                m_port = part.mid(5);
    }
    ~TOwnCluster()
    {
        QProcess::execute(QStringLiteral(BROVAN_SOURCE_DIR "/scripts/pg-cluster"), {QStringLiteral("stop"), m_dir});
    }
    bool Ready() const { return m_ready && !m_port.isEmpty(); }
    const QString &ConnInfo() const { return m_conninfo; }
    const QString &Dir() const { return m_dir; }
    // The folder of the server's data: under the cluster's own, or a private one it names.
    QString DataDir() const
    {
        QFile file(m_dir + QStringLiteral("/datadir"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : m_dir + QStringLiteral("/data");
    }
    bool Stop() { return Script(QStringLiteral("pause")) == 0; }
    bool Start() { return Script(QStringLiteral("resume")) == 0; }

private:
    int Script(const QString &action) const
    {
        return QProcess::execute(QStringLiteral(BROVAN_SOURCE_DIR "/scripts/pg-cluster"), {action, m_dir});
    }

    QTemporaryDir m_temp;
    QString m_dir;
    QString m_conninfo;
    QString m_port;
    bool m_ready = false;
};

// The bound of the sessions below: short, so that the test is quick; a wait beyond a minute is a
// hang, and fails the test rather than holding it (the server thaws by itself a little later).
constexpr int kBoundSeconds = 2;
constexpr qint64 kHangMs = 60000;
constexpr int kThawAfterSeconds = 90;

// The processes of a cluster: its postmaster first, then the postmaster's children.
QList<pid_t> ClusterProcesses(const QString &dataDir)
{
    QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    if (postmaster <= 0)
        return {};
    QList<pid_t> pids{postmaster};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the last ')' ends it.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toInt() == postmaster)
            pids << pid_t(entry.toInt());
    }
    return pids;
}

// Processes (a PostgreSQL cluster's, a brovan-server) stopped by SIGSTOP for the life of the
// object: they then answer nothing, while their kernel still accepts and acknowledges the
// traffic. SIGCONT comes back on every way out: the destructor, and a guard process that sends it
// at once if this test process dies first (pg-cluster's stop and reap send it too before they stop
// a server).
class TFrozenProcesses {
public:
    explicit TFrozenProcesses(const QList<pid_t> &pids) : m_pids(pids)
    {
        if (m_pids.isEmpty())
            return;
        // A guard process of its own session sends SIGCONT as soon as this one is gone (killed, say),
        // or when the test has waited far too long; it only sleeps and signals, as a child of a
        // process with threads may.
        const pid_t parent = ::getpid();
        const std::vector<pid_t> guarded(m_pids.cbegin(), m_pids.cend());
        m_guard = ::fork();
        if (m_guard == 0) {
            ::setsid();
            for (int fd = 0; fd < 3; ++fd)
                ::close(fd);
            const timespec tick{0, 100 * 1000 * 1000};
            for (int i = 0; i < kThawAfterSeconds * 10 && ::getppid() == parent; ++i)
                ::nanosleep(&tick, nullptr);
            for (const pid_t pid : guarded)
                ::kill(pid, SIGCONT);
            ::_exit(0);
        }
        for (pid_t pid : std::as_const(m_pids))
            ::kill(pid, SIGSTOP);
    }
    ~TFrozenProcesses() { Thaw(); }
    TFrozenProcesses(const TFrozenProcesses &) = delete;
    TFrozenProcesses &operator=(const TFrozenProcesses &) = delete;

    bool Frozen() const { return !m_pids.isEmpty() && m_guard > 0; }
    void Thaw()
    {
        for (pid_t pid : std::as_const(m_pids))
            ::kill(pid, SIGCONT);
        m_pids.clear();
        if (m_guard > 0) {
            ::kill(m_guard, SIGKILL);
            ::waitpid(m_guard, nullptr, 0);
        }
        m_guard = 0;
    }

private:
    QList<pid_t> m_pids;
    pid_t m_guard = 0;
};

QString WithBound(const QString &conninfo)
{
    return conninfo + QStringLiteral(" options='-c statement_timeout=%1s'").arg(kBoundSeconds);
}

int CountWhere(const TSessionInfo &session, const QString &where)
{
    return int(ClerkRun::TableRows(session, where).size());
}

QString NoteWhere(const QString &note) { return QStringLiteral("DES_OBSE = '%1'").arg(note); }

// The two ways a clerk has a record on screen when the server stops answering: an edit of the
// first record, or a new record of day `day`, each carrying `note` in its observation.
struct TPendingPost {
    const char *name;
    TDataSetState state;
};
constexpr TPendingPost kPendingPosts[] = {{"edit", TDataSetState::dsEdit}, {"insert", TDataSetState::dsInsert}};

void StartPendingPost(RecordingSession &s, const TPendingPost &pending, int day, const QString &note)
{
    if (pending.state == TDataSetState::dsEdit) {
        s.records->First();
        s.records->Edit();
        s.dm->QryNmDlictDES_OBSE->SetAsString(note);
    } else {
        s.StartRecord(kEmployee, day, note);
    }
}

// After the refused post the record is still on screen as the clerk left it.
void ExpectPendingPostKept(RecordingSession &s, const TPendingPost &pending, const QString &note)
{
    s.recorder.Clear();
    EXPECT_EQ(s.records->State(), pending.state);
    EXPECT_EQ(s.dm->QryNmDlictDES_OBSE->AsString(), note);
}

TEST(DatabaseFaults, PostgresServerStoppedDuringAnEditAndAnInsert)
{
    ASSERT_FALSE(PgBin().isEmpty());
    TOwnCluster cluster;
    ASSERT_TRUE(cluster.Ready());
    CreatePostgresDemoDatabase(cluster.ConnInfo(), TestDemoPassword(), PostgresRolePassword(cluster.Dir()));
    const TSessionInfo session{
        QStringLiteral("POSTGRESQL"), cluster.ConnInfo(), QStringLiteral("DEMO"), TestDemoPassword(), 0, {}};
    RecordingSession s(session);

    for (const TPendingPost &c : kPendingPosts) {
        SCOPED_TRACE(c.name);
        const QString note = QStringLiteral("durante la caida (%1)").arg(QLatin1String(c.name));
        StartPendingPost(s, c, 9, note);
        ASSERT_TRUE(cluster.Stop());
        QElapsedTimer clock;
        clock.start();
        const QString error = RecordingSession::ErrorOf([&] { s.records->Post(); });
        std::cout << "[faults] PostgreSQL stopped, " << c.name << ": \"" << error.toStdString() << "\" after "
                  << clock.elapsed() << " ms" << std::endl;
        EXPECT_TRUE(error.contains(QStringLiteral("conexión con el servidor de base de datos"))) << error.toStdString();
        for (const QString &shown : std::as_const(s.recorder.errors))
            std::cout << "[faults]   shown meanwhile: \"" << shown.toStdString() << "\"" << std::endl;
        ExpectPendingPostKept(s, c, note);

        ASSERT_TRUE(cluster.Start());
        EXPECT_EQ(RecordingSession::ErrorOf([&] { s.records->Post(); }), QString());
        EXPECT_EQ(s.records->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(CountWhere(session, NoteWhere(note)), 1);
    }
}

TEST(DatabaseFaults, FrozenPostgresServerGivesAClearErrorAfterTheBound)
{
    ASSERT_FALSE(PgBin().isEmpty());
    TOwnCluster cluster;
    ASSERT_TRUE(cluster.Ready());
    CreatePostgresDemoDatabase(cluster.ConnInfo(), TestDemoPassword(), PostgresRolePassword(cluster.Dir()));
    const TSessionInfo session{
        QStringLiteral("POSTGRESQL"), WithBound(cluster.ConnInfo()), QStringLiteral("DEMO"), TestDemoPassword(), 0, {}};
    RecordingSession s(session);

    for (const TPendingPost &c : kPendingPosts) {
        SCOPED_TRACE(c.name);
        const QString note = QStringLiteral("servidor congelado (%1)").arg(QLatin1String(c.name));
        StartPendingPost(s, c, 17, note);
        QString error;
        qint64 waited = 0;
        {
            TFrozenProcesses frozen(ClusterProcesses(cluster.DataDir()));
            ASSERT_TRUE(frozen.Frozen());
            QElapsedTimer clock;
            clock.start();
            error = RecordingSession::ErrorOf([&] { s.records->Post(); });
            waited = clock.elapsed();
            // A session opened meanwhile gets no answer either, and says so within the bound.
            clock.restart();
            const QString connectError = RecordingSession::ErrorOf([&] { KNmDlictDmr other(session); });
            const qint64 connectWaited = clock.elapsed();
            std::cout << "[faults] PostgreSQL frozen, " << c.name << ": \"" << error.toStdString() << "\" after "
                      << waited << " ms; a new session: \"" << connectError.toStdString() << "\" after "
                      << connectWaited << " ms" << std::endl;
            EXPECT_TRUE(connectError.contains(QStringLiteral("no respondió en %1 s").arg(kBoundSeconds)))
                << connectError.toStdString();
            EXPECT_LT(connectWaited, kHangMs);
        }
        EXPECT_TRUE(
            error.contains(QStringLiteral("El servidor de base de datos no respondió en %1 s").arg(kBoundSeconds)))
            << error.toStdString();
        EXPECT_GE(waited, kBoundSeconds * 1000);
        EXPECT_LT(waited, kHangMs);
        ExpectPendingPostKept(s, c, note);

        // Once the server answers again, the same post goes through on a new connection.
        EXPECT_EQ(RecordingSession::ErrorOf([&] { s.records->Post(); }), QString());
        EXPECT_EQ(s.records->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(CountWhere(session, NoteWhere(note)), 1);
    }
}

TEST(DatabaseFaults, StatementSlowerThanTheBoundIsCancelledByTheServer)
{
    TestDemoDatabase database(TTestBackend::PostgreSQL);
    ASSERT_TRUE(database.IsReady());
    TSessionInfo session = database.Session();
    session.server = WithBound(session.server);
    KNmDlictDmr server(session);
    QElapsedTimer clock;
    clock.start();
    const QString error = RecordingSession::ErrorOf(
        [&] { server.Provider(QStringLiteral("DtsPTemporal"))->Fetch(QStringLiteral("SELECT pg_sleep(30)"), {}); });
    const qint64 waited = clock.elapsed();
    std::cout << "[faults] slow statement: \"" << error.toStdString() << "\" after " << waited << " ms" << std::endl;
    EXPECT_TRUE(error.contains(QStringLiteral("tardó más de %1 s").arg(kBoundSeconds))) << error.toStdString();
    EXPECT_LT(waited, kHangMs);
    // The server cancelled the statement and kept the connection.
    EXPECT_FALSE(server.Provider(QStringLiteral("DtsPGeneral"))
                     ->Fetch(QStringLiteral("SELECT * FROM NM_DLICT"), {})
                     .rows.isEmpty());
}

TEST(DatabaseFaults, PostgresConnectionsCarryKeepalivesAndATcpUserTimeout)
{
    TestDemoDatabase database(TTestBackend::PostgreSQL);
    ASSERT_TRUE(database.IsReady());
    for (const bool ownBound : {false, true}) {
        SCOPED_TRACE(ownBound ? "bound given" : "default bound");
        const QString conninfo = ownBound ? WithBound(database.Session().server) : database.Session().server;
        const int bound = ownBound ? kBoundSeconds : TConnectionSettings::kDefaultWaitSeconds;
        TSqlConnection connection(TConnectionSettings::ForPostgres(conninfo));
        const QVariant handle = connection.Database().driver()->handle();
        ASSERT_STREQ(handle.typeName(), "pg_conn*");
        const int socket = PQsocket(*static_cast<PGconn *const *>(handle.constData()));
        ASSERT_GE(socket, 0);
        const auto option = [socket](int level, int name) {
            int value = -1;
            socklen_t size = sizeof(value);
            return getsockopt(socket, level, name, &value, &size) == 0 ? value : -1;
        };
        EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), bound);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), bound * 1000);
        QSqlQuery show(connection.Database());
        ASSERT_TRUE(show.exec(QStringLiteral("SELECT current_setting('statement_timeout')")) && show.next());
        EXPECT_EQ(show.value(0).toString(), QStringLiteral("%1s").arg(bound));
    }
}

TEST(DatabaseFaults, SqliteFileLockedByAnotherProcessBeyondTheBusyTimeout)
{
    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    const TSessionInfo session = database.Session();
    RecordingSession s(session);
    const int rowsBefore = CountWhere(session, QString());
    s.StartRecord(kEmployee, 11, QStringLiteral("bloqueado"));

    // Another process takes the write lock and keeps it until its input ends.
    QProcess locker;
    locker.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import sqlite3,sys\n"
                                                            "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                                            "c.execute('BEGIN EXCLUSIVE')\n"
                                                            "print('locked',flush=True)\n"
                                                            "sys.stdin.read()\n"
                                                            "c.execute('ROLLBACK')\n"),
                                             session.server});
    ASSERT_TRUE(locker.waitForReadyRead(30000)) << locker.readAllStandardError().toStdString();
    ASSERT_EQ(locker.readAllStandardOutput().trimmed(), QByteArray("locked"));

    QElapsedTimer clock;
    clock.start();
    const QString error = RecordingSession::ErrorOf([&] { s.records->Post(); });
    const qint64 waited = clock.elapsed();
    std::cout << "[faults] SQLite locked: \"" << error.toStdString() << "\" after " << waited << " ms" << std::endl;
    EXPECT_TRUE(error.contains(QLatin1String("locked")) || error.contains(QLatin1String("bloquead")))
        << error.toStdString();
    // Not a hang: the busy timeout (5 s) and a wide margin.
    EXPECT_LT(waited, 30000);
    EXPECT_EQ(s.records->State(), TDataSetState::dsInsert);
    EXPECT_EQ(s.dm->QryNmDlictDES_OBSE->AsString(), QStringLiteral("bloqueado"));
    EXPECT_EQ(CountWhere(session, QString()), rowsBefore);

    locker.closeWriteChannel();
    ASSERT_TRUE(locker.waitForFinished(30000));
    EXPECT_EQ(RecordingSession::ErrorOf([&] { s.records->Post(); }), QString());
    EXPECT_EQ(CountWhere(session, NoteWhere(QStringLiteral("bloqueado"))), 1);
    EXPECT_EQ(CountWhere(session, QString()), rowsBefore + 1);
}

TEST(DatabaseFaults, ClerksKilledDuringTheirPostsLeaveNoPartialRow)
{
    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    const TSessionInfo session = database.Session();
    constexpr int kKills = 30;
    QList<QJsonObject> accepted;
    int operations = 0;
    for (int i = 0; i < kKills; ++i) {
        auto clerk = ClerkRun::Start(session, {"--clerk", QString::number(100 + i), "--loop", "--seed",
                                               QString::number(31 * i + 5), "--employees", "10010004,10010007,10010008",
                                               "--days", "300", "--insert-share", "60", "--deadline-ms", "60000"});
        ASSERT_TRUE(clerk->waitForReadyRead(60000)) << clerk->readAllStandardError().toStdString();
        QThread::msleep(QRandomGenerator::global()->bounded(200));
        clerk->kill();
        ASSERT_TRUE(clerk->waitForFinished(30000));
        EXPECT_EQ(clerk->exitStatus(), QProcess::CrashExit);
        for (const QJsonObject &line : ClerkRun::Lines(clerk->readAllStandardOutput())) {
            if (!line.contains("outcome"))
                continue;
            ++operations;
            if (line.value("outcome").toString() == QLatin1String("accepted"))
                accepted << line;
            EXPECT_NE(line.value("outcome").toString(), QStringLiteral("error"))
                << line.value("message").toString().toStdString();
        }
    }

    EXPECT_EQ(ClerkRun::IntegrityCheck(*database.Connect()), QStringLiteral("ok"));

    QHash<QString, QVariantMap> rows;
    for (const QVariantMap &row : ClerkRun::TableRows(session)) {
        const auto value = ClerkRecord::Reader(row);
        rows.insert(ClerkRecord::Key(value), row);
        if (value(QStringLiteral("DES_OBSE")).toString().startsWith(QLatin1Char('c'))) {
            const QStringList broken = ClerkRecord::BrokenInvariants(value);
            EXPECT_TRUE(broken.isEmpty())
                << ClerkRecord::Key(value).toStdString() << ": " << broken.join("; ").toStdString();
        }
    }
    // What a clerk was told was saved is there (a later accepted edit may have moved it on).
    for (const QJsonObject &line : std::as_const(accepted))
        EXPECT_TRUE(rows.contains(line.value("key").toString())) << line.value("key").toString().toStdString();
    std::cout << "[faults] " << kKills << " clerks killed at random moments: " << operations << " operations reported, "
              << accepted.size() << " accepted, " << rows.size() << " rows, integrity ok" << std::endl;
}

TEST(ServerFaults, ServerKilledDuringPostsLeavesNoPartialRowAndTheNextPostGoesThrough)
{
    TestDemoDatabase database(TTestBackend::RemoteSQLite);
    ASSERT_TRUE(database.IsReady());
    TestAppServer &server = *database.AppServer();
    RecordingSession s(database.Session());
    const QList<int> employees = {10010004, 10010007, 10010008};
    int next = 0;
    // A new record of its own key each time: one employee after another, one day after another.
    auto startRecord = [&](const QString &note) {
        const int n = next++;
        s.records->Insert();
        s.dm->QryNmDlictCOD_EMPL->SetAsInteger(employees[n % employees.size()]);
        const QDate day = QDate(2031, 1, 1).addDays(n / int(employees.size()));
        s.dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(day, QTime(0, 0)));
        s.dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(day.addDays(1), QTime(0, 0)));
        s.dm->QryNmDlictTIP_REGI->SetAsString(QStringLiteral("B"));
        s.dm->QryNmDlictEST_REGI->SetAsString(QStringLiteral("A"));
        s.dm->QryNmDlictDES_CTOT->SetAsInteger(20);
        s.dm->QryNmDlictDES_DESC->SetAsInteger(2);
        s.dm->QryNmDlictDES_VALR->SetAsFloat(1234.5);
        s.dm->QryNmDlictDES_OBSE->SetAsString(note);
    };

    constexpr int kKills = 8;
    QStringList saved; // notes of the records the user was told were saved
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t pid = pid_t(server.Pid());
        const int delay = QRandomGenerator::global()->bounded(5, 120);
        std::thread killer([pid, delay] {
            QThread::msleep(delay);
            ::kill(pid, SIGKILL);
        });
        QString error;
        QString note;
        bool posting = false; // whether the failure came at the post, not while the record began
        while (error.isEmpty()) {
            note = QStringLiteral("kill %1 record %2").arg(kill).arg(next);
            // A new record asks the server for its date and the employee's contract.
            error = RecordingSession::ErrorOf([&] { startRecord(note); });
            posting = error.isEmpty();
            if (posting)
                error = RecordingSession::ErrorOf([&] { s.records->Post(); });
            if (error.isEmpty())
                saved << note;
        }
        killer.join();
        SCOPED_TRACE(note.toStdString());
        std::cout << "[faults] brovan-server killed " << (posting ? "during a post" : "as a record began") << ": \""
                  << error.toStdString() << "\"" << std::endl;
        EXPECT_TRUE(error.contains(QStringLiteral("servidor de aplicaciones"))) << error.toStdString();
        s.recorder.Clear();
        if (posting) {
            EXPECT_EQ(s.records->State(), TDataSetState::dsInsert);
            EXPECT_EQ(s.dm->QryNmDlictDES_OBSE->AsString(), note);
        }

        server.WaitForEnd();
        ASSERT_TRUE(server.Start());
        if (!posting) {
            if (s.records->State() == TDataSetState::dsInsert)
                s.records->Cancel();
            startRecord(note);
        }
        // The post runs again; a record that was committed just before the kill is there already.
        const QString again = RecordingSession::ErrorOf([&] { s.records->Post(); });
        if (!again.isEmpty()) {
            EXPECT_TRUE(again.contains(QStringLiteral("Ya existe un registro"))) << again.toStdString();
            s.records->Cancel();
        }
        saved << note;
    }

    EXPECT_EQ(ClerkRun::IntegrityCheck(*database.Connect()), QStringLiteral("ok"));
    const QList<QVariantMap> rows = ClerkRun::TableRows(database.LocalSession(),
                                                        QStringLiteral("DES_OBSE LIKE 'kill %'"));
    QMap<QString, int> copies;
    for (const QVariantMap &row : rows) {
        const auto value = ClerkRecord::Reader(row);
        ++copies[value(QStringLiteral("DES_OBSE")).toString()];
        const QStringList broken = ClerkRecord::BrokenInvariants(value);
        EXPECT_TRUE(broken.isEmpty()) << ClerkRecord::Key(value).toStdString() << ": "
                                      << broken.join("; ").toStdString();
    }
    for (const QString &note : std::as_const(saved))
        EXPECT_EQ(copies.value(note), 1) << note.toStdString();
    EXPECT_EQ(rows.size(), saved.size());
    std::cout << "[faults] " << kKills << " kills of brovan-server: " << saved.size() << " records saved, each once"
              << std::endl;
}

// brovan-server frozen (stopped by SIGSTOP) while a clerk posts: its connection stays open and
// nothing answers. The post ends with a clear message once the client's deadline (a setting of
// servers.conf, short here) has passed, counting the check of the connection, and the record
// stays on screen; the server, thawed, gives up the call it got (its client is gone), so the
// same post then goes through once. A session opened meanwhile says so within the deadline too.
TEST(ServerFaults, FrozenApplicationServerGivesAClearErrorAfterTheDeadline)
{
    constexpr int kDeadlineSeconds = 3;
    const TPrivateConfiguration configuration(
        QStringLiteral("[KNmDlict.KNmDlictDmr]\nconnect_timeout = 1\ndeadline = %1\n").arg(kDeadlineSeconds));
    TestDemoDatabase database(TTestBackend::RemoteSQLite);
    ASSERT_TRUE(database.IsReady());
    TestAppServer &server = *database.AppServer();
    RecordingSession s(database.Session());

    for (const TPendingPost &c : kPendingPosts) {
        SCOPED_TRACE(c.name);
        const QString note = QStringLiteral("servidor de aplicaciones congelado (%1)").arg(QLatin1String(c.name));
        StartPendingPost(s, c, 23, note);
        QString error;
        qint64 waited = 0;
        {
            TFrozenProcesses frozen({pid_t(server.Pid())});
            ASSERT_TRUE(frozen.Frozen());
            // Past the pause after which the client first checks that its connection stands.
            QThread::msleep(50);
            QElapsedTimer clock;
            clock.start();
            error = RecordingSession::ErrorOf([&] { s.records->Post(); });
            waited = clock.elapsed();
            clock.restart();
            const QString openError = RecordingSession::ErrorOf([&] { database.OpenServer(); });
            const qint64 openWaited = clock.elapsed();
            std::cout << "[faults] brovan-server frozen, " << c.name << ": \"" << error.toStdString() << "\" after "
                      << waited << " ms; a new session: \"" << openError.toStdString() << "\" after " << openWaited
                      << " ms" << std::endl;
            EXPECT_TRUE(openError.contains(QStringLiteral("no respondió"))) << openError.toStdString();
            EXPECT_LT(openWaited, kHangMs);
        }
        EXPECT_EQ(error, QStringLiteral("El servidor de aplicaciones 127.0.0.1:%1 no respondió en %2 s; la operación "
                                        "no se completó")
                             .arg(server.Port())
                             .arg(kDeadlineSeconds));
        EXPECT_GE(waited, kDeadlineSeconds * 1000 - 100);
        EXPECT_LT(waited, kHangMs);
        ExpectPendingPostKept(s, c, note);

        // Thawed, the server answers the next call; the post goes through, once.
        const QString again = RecordingSession::ErrorOf([&] { s.records->Post(); });
        EXPECT_EQ(again, QString()) << again.toStdString() << server.LogText().right(3000).toStdString();
        EXPECT_EQ(s.records->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(CountWhere(database.LocalSession(), NoteWhere(note)), 1);
    }
    EXPECT_TRUE(server.Running());
}

// A private mount namespace of this thread, where the test may mount file systems of its own.
bool PrivateMounts(QString &why)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = QStringLiteral("no private mount namespace here (unshare/mount: %1); needs CAP_SYS_ADMIN")
                  .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

TEST(DatabaseFaults, FullDiskKeepsTheRecordAndEarlierRows)
{
    QString why;
    if (!PrivateMounts(why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir base;
    const QString disk = base.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_EQ(mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=4m"), 0) << strerror(errno);
    struct TUnmount {
        QString path;
        ~TUnmount() { umount2(path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{disk};
    const QString file = disk + QStringLiteral("/demo.sqlite");
    CreateDemoDatabase(file, TestDemoPassword());
    const TSessionInfo session{QStringLiteral("SQLITE"), file, QStringLiteral("DEMO"), TestDemoPassword(), 0, {}};
    {
        RecordingSession s(session);
        s.StartRecord(kEmployee, 3, QStringLiteral("antes del disco lleno"));
        ASSERT_EQ(RecordingSession::ErrorOf([&] { s.records->Post(); }), QString());
        const int rowsBefore = CountWhere(session, QString());

        // Fill what is left of the disk.
        QFile filler(disk + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        {
            QFile probe(disk + QStringLiteral("/probe"));
            ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
            EXPECT_FALSE(probe.write(QByteArray(4096, 'y')) == 4096 && probe.flush()) << "the disk is not full";
        }
        QFile::remove(disk + QStringLiteral("/probe"));

        // Several records, so that the writes need more pages than the log has.
        QString error;
        int tries = 0;
        for (; tries < 20 && error.isEmpty(); ++tries) {
            s.StartRecord(kEmployee, 4 + tries, QStringLiteral("disco lleno %1").arg(tries));
            s.dm->QryNmDlictALM_OBSE->SetAsString(QString(150, QLatin1Char('z')));
            s.dm->QryNmDlictCOM_OBSE->SetAsString(QString(150, QLatin1Char('w')));
            error = RecordingSession::ErrorOf([&] { s.records->Post(); });
        }
        std::cout << "[faults] full disk: \"" << error.toStdString() << "\" on post " << tries << std::endl;
        ASSERT_FALSE(error.isEmpty()) << "no post failed on a full disk";
        EXPECT_TRUE(error.contains(QLatin1String("full")) || error.contains(QLatin1String("lleno")))
            << error.toStdString();
        EXPECT_EQ(s.records->State(), TDataSetState::dsInsert);
        const QString note = s.dm->QryNmDlictDES_OBSE->AsString();
        EXPECT_EQ(note, QStringLiteral("disco lleno %1").arg(tries - 1));

        QFile::remove(disk + QStringLiteral("/filler"));
        EXPECT_EQ(RecordingSession::ErrorOf([&] { s.records->Post(); }), QString());
        EXPECT_EQ(CountWhere(session, NoteWhere(note)), 1);
        EXPECT_EQ(CountWhere(session, NoteWhere(QStringLiteral("antes del disco lleno"))), 1);
        EXPECT_EQ(CountWhere(session, QString()), rowsBefore + tries);
    }
    TSqlConnection direct(TConnectionSettings::ForSqlite(file));
    EXPECT_EQ(ClerkRun::IntegrityCheck(direct), QStringLiteral("ok"));
}

TEST(DatabaseFaults, ReadOnlyDatabaseFileKeepsTheRecord)
{
    QString why;
    if (!PrivateMounts(why))
        GTEST_SKIP() << why.toStdString();
    // As root a file mode does not stop writes: the file is reached through a read-only mount.
    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    const QString file = database.Session().server;
    const QString folder = QFileInfo(file).absolutePath();
    QTemporaryDir base;
    const QString view = base.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkpath(view));
    ASSERT_EQ(mount(folder.toLocal8Bit().constData(), view.toLocal8Bit().constData(), nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    struct TUnmount {
        QString path;
        ~TUnmount() { umount2(path.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{view};
    ASSERT_EQ(mount(nullptr, view.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << strerror(errno);
    const int rowsBefore = CountWhere(database.Session(), QString());
    const QString digestBefore = ClerkRun::TableDigest(database.Session());

    TSessionInfo session = database.Session();
    session.server = view + QLatin1Char('/') + QFileInfo(file).fileName();
    // Another user works on the same file meanwhile (its log and shared memory exist).
    std::unique_ptr<TSqlConnection> other = database.Connect();
    QString error;
    std::unique_ptr<RecordingSession> s;
    error = RecordingSession::ErrorOf([&] { s = std::make_unique<RecordingSession>(session); });
    if (error.isEmpty()) {
        s->StartRecord(kEmployee, 13, QStringLiteral("solo lectura"));
        error = RecordingSession::ErrorOf([&] { s->records->Post(); });
        EXPECT_EQ(s->records->State(), TDataSetState::dsInsert);
        EXPECT_EQ(s->dm->QryNmDlictDES_OBSE->AsString(), QStringLiteral("solo lectura"));
    }
    std::cout << "[faults] read-only file: \"" << error.toStdString() << "\"" << (s ? " on post" : " on opening")
              << std::endl;
    EXPECT_TRUE(error.contains(QLatin1String("readonly")) || error.contains(QLatin1String("read-only")) ||
                error.contains(QLatin1String("solo lectura")))
        << error.toStdString();
    s.reset();
    EXPECT_EQ(CountWhere(database.Session(), QString()), rowsBefore);
    EXPECT_EQ(ClerkRun::TableDigest(database.Session()), digestBefore);
}

} // namespace
