// Backups of a live SQLite database (DatabaseMaintenance::BackupSqlite) while clerks post, and of
// PostgreSQL with its own tool (pg_dump, as the README says): the copy is whole, and every post
// acknowledged before the backup began is in it.

#include "DatabaseMaintenance.h"
#include "SchemaVersions.h"
#include "ServerTestHelpers.h"
#include "TConnectionSettings.h"
#include "TSqlConnection.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The employee code of post `number` of clerk `clerk`: one new record each.
double EmployeeOf(int clerk, int number) { return 20000000.0 + clerk * 100000 + number; }

// Clerks posting new records, each through a server of its own, until told to stop; every
// acknowledged post is noted in order.
class PostingClerks {
public:
    // Each clerk keeps a reference to the caller's database, so that object must outlive this one;
    // the tests declare it first. The clerk number is captured by value because the loop variable
    // changes while the threads run.
    PostingClerks(const TestDemoDatabase &db, int clerks)
    {
        for (int clerk = 0; clerk < clerks; ++clerk)
            m_threads.emplace_back([this, &db, clerk] { Post(db, clerk); });
    }
    // Joining here covers a test that leaves early through a failed ASSERT: destroying a thread
    // that is still joinable would end the whole process.
    ~PostingClerks() { Stop(); }
    // May be called again, as the destructor does after a test's own call: joined threads are
    // skipped. A clerk finishes and notes the post it is in before it ends, so afterwards the
    // acknowledged set is final.
    void Stop()
    {
        // Set before the first join, so that all clerks wind down together.
        m_stop = true;
        for (std::thread &thread : m_threads)
            if (thread.joinable())
                thread.join();
    }
    // The employees of the posts acknowledged so far.
    QSet<double> Acknowledged()
    {
        // Callers get a copy made under the lock, a snapshot that later posts do not change.
        std::lock_guard lock(m_mutex);
        return m_acknowledged;
    }
    int Count()
    {
        std::lock_guard lock(m_mutex);
        return int(m_acknowledged.size());
    }
    QStringList Errors()
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    // Runs on the clerk's own thread. The first refused post ends this clerk and leaves its
    // message in the errors, while the others go on.
    void Post(const TestDemoDatabase &db, int clerk)
    {
        try {
            auto server = db.OpenServer();
            IProvider *records = server->Provider(QStringLiteral("DtsPNmDlict"));
            // The number makes each code unique: post 7 of clerk 2 is employee 20200007. The
            // ranges of two clerks stay apart as long as none reaches 100000 posts.
            for (int number = 0; !m_stop; ++number) {
                QVariantHash values = NewRecordValues();
                values.insert(QStringLiteral("COD_EMPL"), EmployeeOf(clerk, number));
                records->ApplyUpdates({InsertDelta(values)});
                // Noted only once ApplyUpdates has returned, so the set never runs ahead of the
                // database; the database may be ahead by one post per clerk. Locking after the
                // post keeps the clerks writing concurrently.
                std::lock_guard lock(m_mutex);
                m_acknowledged.insert(EmployeeOf(clerk, number));
            }
        } catch (const Exception &error) {
            // An exception leaving a thread's function would terminate the process, so it is kept
            // as text for the test to check.
            std::lock_guard lock(m_mutex);
            m_errors << error.Message();
        }
    }

    // Atomic because the clerks read it between posts without taking the mutex.
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QSet<double> m_acknowledged;
    QStringList m_errors;
    std::vector<std::thread> m_threads;
};

// Tells the clerks' posts from the demo records by their code, which starts at 20000000. The codes
// are whole numbers that a double holds exactly, so the sets can be compared by value.
QSet<double> PostedEmployees(QSqlDatabase &db)
{
    QSet<double> employees;
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT COD_EMPL FROM NM_DLICT WHERE COD_EMPL >= 20000000")))
        << query.lastError().text().toStdString();
    while (query.next())
        employees.insert(query.value(0).toDouble());
    return employees;
}

// Gives up after 2000 naps of 5 ms, about ten seconds, or at the first clerk's error. It reports
// nothing itself: the caller has to check how many posts there are.
void WaitForPosts(PostingClerks &clerks, int count)
{
    for (int i = 0; i < 2000 && clerks.Count() < count && clerks.Errors().isEmpty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(SqliteBackup, ACopyTakenWhileClerksPostIsWholeAndHasEveryAcknowledgedPost)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The demo data and the posts make the copy longer than one post: they overlap.
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    PostingClerks clerks(db, 4);
    WaitForPosts(clerks, 40);
    // Taken before the backup starts: only these posts are sure to be in the copy, later ones may
    // or may not be.
    const QSet<double> before = clerks.Acknowledged();
    // Without this an empty set would pass the comparison below and prove nothing.
    ASSERT_GE(before.size(), 40) << clerks.Errors().join(u'\n').toStdString();
    DatabaseMaintenance::BackupSqlite(db.Server(), copy);
    const int duringAndAfter = clerks.Count();
    WaitForPosts(clerks, duringAndAfter + 20);
    // A post can be in the copy before its clerk has noted it. Once the clerks are joined it is
    // noted, so the copy can be compared with the full set.
    clerks.Stop();
    EXPECT_EQ(clerks.Errors(), QStringList());

    ASSERT_TRUE(QFileInfo(copy).isFile());
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".partial")));
    // As private as a new database: its owner's only.
    EXPECT_EQ(QFileInfo(copy).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TSqlConnection connection(TConnectionSettings::ForSqlite(copy));
    QSqlQuery integrity(connection.Database());
    // SQLite answers with the single row "ok" or with one row per problem, so the first row
    // decides.
    ASSERT_TRUE(integrity.exec(QStringLiteral("PRAGMA integrity_check")) && integrity.next());
    EXPECT_EQ(integrity.value(0).toString(), QStringLiteral("ok"));
    const QSet<double> copied = PostedEmployees(connection.Database());
    EXPECT_TRUE(copied.contains(before)) << (before - copied).size() << " acknowledged posts are missing";
    // Nothing in it that no clerk posted, and the database went on taking posts meanwhile.
    EXPECT_TRUE(clerks.Acknowledged().contains(copied));
    EXPECT_GT(clerks.Count(), duringAndAfter);
    // The copy is a database of this version that a server serves.
    EXPECT_EQ(DatabaseSchemaVersion(connection.Database()), CurrentSchemaVersion());
    TSessionInfo session = db.Session();
    session.server = copy;
    EXPECT_EQ(ErrorOf([&] { OpenServer(session); }), QString());
}

TEST(SqliteBackup, BadSourcesAndDestinationsAreRefusedAndLeaveNothingBehind)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("existente.sqlite"));
    {
        // The inner scope closes the file, so its content is on disk before the backup looks at
        // it.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no es una copia");
    }
    const QString notDatabase = dir.filePath(QStringLiteral("texto.txt"));
    {
        QFile file(notDatabase);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Filled rather than empty, because SQLite takes a file of zero bytes for an empty
        // database.
        file.write(QByteArray(4096, 'x'));
    }
    const struct {
        QString source;
        QString destination;
        QString message;
    } cases[] = {
        {dir.filePath(QStringLiteral("no-existe.sqlite")), dir.filePath(QStringLiteral("a.sqlite")),
         QStringLiteral("No existe la base de datos")},
        {db.Server(), existing, QStringLiteral("ya existe; no se sobrescribe")},
        {db.Server(), dir.filePath(QStringLiteral("sin-carpeta/a.sqlite")), QStringLiteral("No existe la carpeta")},
        {notDatabase, dir.filePath(QStringLiteral("b.sqlite")), QStringLiteral("no es una base de datos SQLite")},
    };
    for (const auto &test : cases) {
        const QString error = ErrorOf([&] { DatabaseMaintenance::BackupSqlite(test.source, test.destination); });
        EXPECT_TRUE(error.contains(test.message)) << error.toStdString();
    }
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("no es una copia"));
    // Hidden files are listed too, so a temporary file under a dotted name would show. So would a
    // missing source created by merely opening it, which is what SQLite does by default.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("existente.sqlite"), QStringLiteral("texto.txt")}));
}

// PostgreSQL is backed up with pg_dump (README): a dump taken while clerks post, restored into
// a new database, has the schema version and every acknowledged post, and is served.
TEST(PostgresBackup, APgDumpTakenWhileClerksPostRestoresEveryAcknowledgedPost)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dump = dir.filePath(QStringLiteral("brovan.dump"));
    PostingClerks clerks(db, 4);
    WaitForPosts(clerks, 40);
    const QSet<double> before = clerks.Acknowledged();
    ASSERT_GE(before.size(), 40) << clerks.Errors().join(u'\n').toStdString();
    QProcess pgDump;
    // pg_restore reads the custom format but not a plain SQL dump.
    pgDump.start(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                                             QStringLiteral("--file"), dump, QStringLiteral("--dbname"), db.Server()});
    ASSERT_TRUE(pgDump.waitForFinished(120000));
    ASSERT_EQ(pgDump.exitCode(), 0) << pgDump.readAllStandardError().toStdString();
    clerks.Stop();
    EXPECT_EQ(clerks.Errors(), QStringList());

    const QString cluster = PostgresConnInfo();
    // A random 32-bit number as eight hex digits, so 255 gives r_000000ff. The leading letter and
    // the lower case let the name stand unquoted in the SQL below.
    const QString restored = QStringLiteral("r_%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                        QLatin1Char('0'));
    TSqlConnection(TConnectionSettings::ForPostgres(cluster))
        .Exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(restored),
              QStringLiteral("crear la base de datos restaurada"));
    QProcess pgRestore;
    // The database name is appended as a keyword, where the last one given wins, so the cluster's
    // connection string has to be in keyword form and not a URI.
    pgRestore.start(QStringLiteral("pg_restore"), {QStringLiteral("--no-owner"), QStringLiteral("--dbname"),
                                                   cluster + QStringLiteral(" dbname=") + restored, dump});
    ASSERT_TRUE(pgRestore.waitForFinished(120000));
    // Not an ASSERT, so that a failed restore still reaches the DROP at the end.
    EXPECT_EQ(pgRestore.exitCode(), 0) << pgRestore.readAllStandardError().toStdString();
    {
        TSqlConnection connection(TConnectionSettings::ForPostgres(cluster + QStringLiteral(" dbname=") + restored));
        EXPECT_EQ(DatabaseSchemaVersion(connection.Database()), CurrentSchemaVersion());
        const QSet<double> copied = PostedEmployees(connection.Database());
        EXPECT_TRUE(copied.contains(before)) << (before - copied).size() << " acknowledged posts are missing";
        EXPECT_TRUE(clerks.Acknowledged().contains(copied));
    }
    // Sent through the cluster's own connection, since PostgreSQL does not drop the database a
    // session is connected to. FORCE ends sessions still open on it.
    TSqlConnection(TConnectionSettings::ForPostgres(cluster))
        .Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(restored),
              QStringLiteral("borrar la base de datos restaurada"));
}

} // namespace
