// The files of an SQLite database: a new one is made for its owner only (file 0600, new folders
// 0700, and so its log and shared memory), never through a symbolic link or over anything already
// there, and there complete or not at all, even when `brovan --create-database` is killed part
// way; an upgrade of its schema killed part way leaves it as it was or wholly upgraded; its
// write-ahead log, grown while a reader held an old snapshot, returns to its limit once the reader
// lets go.

#include "DemoData.h"
#include "Exceptions.h"
#include "SchemaVersions.h"
#include "TSqlConnection.h"
#include "TestDatabases.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

// The process's umask for the life of the object.
class TUmask {
public:
    explicit TUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~TUmask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

QString Message(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QString();
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The users of a database file, or -1 when it is no complete database.
int Users(const QString &file)
{
    try {
        TSqlConnection connection(TConnectionSettings::ForSqlite(file, true));
        QSqlQuery query(connection.Database());
        if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next() ||
            query.value(0).toString() != u"ok")
            return -1;
        query.finish();
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR")) || !query.next())
            return -1;
        return query.value(0).toInt();
    } catch (const Exception &) {
        return -1;
    }
}

TEST(DatabaseFiles, NewDatabasesAndTheirFoldersAreTheOwnersOnly)
{
    QTemporaryDir base;
    const TUmask usual(022);
    const QString file = base.filePath(QStringLiteral("oficina/nomina/demo.sqlite"));
    CreateDemoDatabase(file, TestDemoPassword());
    EXPECT_EQ(ModeOf(file), mode_t(0600));
    EXPECT_EQ(ModeOf(base.filePath(QStringLiteral("oficina"))), mode_t(0700));
    EXPECT_EQ(ModeOf(base.filePath(QStringLiteral("oficina/nomina"))), mode_t(0700));
    // Only the database is left in its folder: no temporary file, no log.
    EXPECT_EQ(Entries(base.filePath(QStringLiteral("oficina/nomina"))), QStringList{QStringLiteral("demo.sqlite")});
    EXPECT_EQ(Users(file), 2);

    // Working on it makes its log and shared memory with the same mode.
    {
        TSqlConnection connection(TConnectionSettings::ForSqlite(file));
        connection.Exec(QStringLiteral("UPDATE gn_empre SET nom_empr = nom_empr"), QStringLiteral("probar"));
        for (const char *suffix : {"-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(ModeOf(file + QLatin1String(suffix)), mode_t(0600));
        }
    }

    const QString empty = base.filePath(QStringLiteral("vacia.sqlite"));
    CreateEmptyDatabase(empty);
    EXPECT_EQ(ModeOf(empty), mode_t(0600));
    EXPECT_EQ(Users(empty), 0);
}

TEST(DatabaseFiles, NothingAlreadyThereIsFollowedOrChanged)
{
    QTemporaryDir base;
    const QString elsewhere = base.filePath(QStringLiteral("otro/objetivo.sqlite"));
    ASSERT_TRUE(QDir().mkpath(base.filePath(QStringLiteral("otro"))));
    const QString dangling = base.filePath(QStringLiteral("enlace.sqlite"));
    ASSERT_TRUE(QFile::link(elsewhere, dangling));
    const QString existing = base.filePath(QStringLiteral("datos.sqlite"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("nómina de marzo, no es una base de datos\n");
    }
    const QString zero = base.filePath(QStringLiteral("cero.sqlite"));
    QFile(zero).open(QIODevice::WriteOnly);
    const QString folder = base.filePath(QStringLiteral("carpeta.sqlite"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList before = Entries(base.path());

    struct TCase {
        const char *name;
        QString file;
    };
    for (const TCase &c : {TCase{"dangling link", dangling}, TCase{"file with content", existing},
                           TCase{"zero-byte file", zero}, TCase{"folder", folder}}) {
        SCOPED_TRACE(c.name);
        for (const bool demo : {false, true}) {
            const QString message = Message([&] {
                if (demo)
                    CreateDemoDatabase(c.file, TestDemoPassword());
                else
                    CreateEmptyDatabase(c.file);
            });
            EXPECT_TRUE(message.contains(QStringLiteral("ya existe"))) << message.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_EQ(QFileInfo(dangling).symLinkTarget(), elsewhere);
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("nómina de marzo, no es una base de datos\n"));
    EXPECT_EQ(QFileInfo(zero).size(), 0);
    EXPECT_EQ(Entries(base.path()), before);
}

// `brovan --create-database FILE --demo` killed at moments spread over its run: FILE is then a
// complete database with its users or it is not there at all, and a new attempt succeeds.
TEST(DatabaseFiles, AnInterruptedCreationLeavesNothingUnderItsName)
{
    QTemporaryDir base;
    const QString passwordFile = base.filePath(QStringLiteral("clave"));
    {
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDemoPassword().toUtf8() + '\n');
    }
    ASSERT_EQ(::chmod(QFile::encodeName(passwordFile).constData(), 0600), 0);
    const QString brovan = QStringLiteral(BROVAN_BINARY_DIR "/bin/brovan");
    const auto create = [&](const QString &file) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(brovan, {QStringLiteral("--create-database"), file, QStringLiteral("--demo"),
                                QStringLiteral("--password-file"), passwordFile});
        return process;
    };

    // How long a whole creation takes here, to spread the kills over it.
    QElapsedTimer clock;
    clock.start();
    {
        auto whole = create(base.filePath(QStringLiteral("entera.sqlite")));
        ASSERT_TRUE(whole->waitForFinished(120000));
        ASSERT_EQ(whole->exitCode(), 0);
    }
    const int span = std::max(50, int(clock.elapsed()));

    constexpr int kKills = 12;
    int absent = 0;
    int complete = 0;
    for (int i = 0; i < kKills; ++i) {
        const QString file = base.filePath(QStringLiteral("cortada-%1.sqlite").arg(i));
        auto process = create(file);
        ASSERT_TRUE(process->waitForStarted());
        QThread::msleep(ulong(span * i / kKills + QRandomGenerator::global()->bounded(span / kKills + 1)));
        process->kill();
        process->waitForFinished();
        if (!QFileInfo::exists(file)) {
            ++absent;
            auto again = create(file);
            ASSERT_TRUE(again->waitForFinished(120000));
            EXPECT_EQ(again->exitCode(), 0) << "kill " << i;
        } else {
            ++complete;
        }
        EXPECT_EQ(Users(file), 2) << "kill " << i;
    }
    std::cout << "[files] creation of " << span << " ms killed " << kKills << " times: " << absent
              << " left no file (created again), " << complete << " had finished" << std::endl;
}

// Everything a database file holds, as one digest: its schema and every row of every table; with
// the recorded schema version (0: none). Empty when the file is no whole database.
QString Digest(const QString &file, int *version = nullptr)
{
    try {
        TSqlConnection connection(TConnectionSettings::ForSqlite(file, true));
        QSqlQuery query(connection.Database());
        if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next() ||
            query.value(0).toString() != u"ok")
            return QString();
        if (version)
            *version = DatabaseSchemaVersion(connection.Database());
        QStringList parts;
        QStringList tables;
        if (!query.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")))
            return QString();
        while (query.next()) {
            parts << query.value(0).toString() + u' ' + query.value(1).toString() + u' ' + query.value(2).toString();
            if (query.value(0).toString() == u"table")
                tables << query.value(1).toString();
        }
        for (const QString &table : std::as_const(tables)) {
            if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
                return QString();
            while (query.next()) {
                QStringList cells;
                for (int i = 0; i < query.record().count(); ++i)
                    cells << (query.value(i).isNull() ? QStringLiteral("\\N") : query.value(i).toString());
                parts << table + u':' + cells.join(QChar(0x1f));
            }
        }
        return QString::fromLatin1(
            QCryptographicHash::hash(parts.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex());
    } catch (const Exception &) {
        return QString();
    }
}

// `brovan --upgrade-database FILE` killed at moments spread over its run, on a database of the
// first version: afterwards the file is whole and either exactly as it was or of the current
// version, and the upgrade then goes through. BROVAN_UPGRADE_KILLS kills (default 12).
TEST(DatabaseFiles, AnInterruptedSchemaUpgradeLeavesTheDatabaseAsItWas)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("BROVAN_UPGRADE_KILLS", &ok);
    const int killCount = ok && asked > 0 ? asked : 12;
    QTemporaryDir base;
    const QString brovan = QStringLiteral(BROVAN_BINARY_DIR "/bin/brovan");
    const QString first = base.filePath(QStringLiteral("v1.sqlite"));
    CreateDemoDatabase(first, TestDemoPassword());
    {
        // As the first version left it: no grants table, no recorded version.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        raw.setDatabaseName(first);
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(QSqlQuery(raw).exec(QStringLiteral("DROP TABLE GN_CAMBI"))); // a later step's table
        ASSERT_TRUE(QSqlQuery(raw).exec(QStringLiteral("DROP TABLE GN_USEMP")));
        ASSERT_TRUE(QSqlQuery(raw).exec(QStringLiteral("DROP TABLE GN_VERSI")));
        raw.close();
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    }
    int version = -1;
    const QString before = Digest(first, &version);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_LT(version, CurrentSchemaVersion());
    const auto upgrade = [&](const QString &file) {
        auto process = std::make_unique<QProcess>();
        process->start(brovan, {QStringLiteral("--upgrade-database"), file});
        return process;
    };
    const auto copyOfFirst = [&](const QString &name) {
        const QString file = base.filePath(name);
        EXPECT_TRUE(QFile::copy(first, file));
        return file;
    };

    // How long a whole upgrade takes here, to spread the kills over it.
    QElapsedTimer clock;
    clock.start();
    {
        auto whole = upgrade(copyOfFirst(QStringLiteral("entera.sqlite")));
        ASSERT_TRUE(whole->waitForFinished(120000));
        ASSERT_EQ(whole->exitCode(), 0) << whole->readAllStandardError().toStdString();
    }
    const int span = std::max(50, int(clock.elapsed()));

    int asItWas = 0;
    int upgraded = 0;
    for (int i = 0; i < killCount; ++i) {
        SCOPED_TRACE(i);
        const QString file = copyOfFirst(QStringLiteral("cortada-%1.sqlite").arg(i));
        auto process = upgrade(file);
        ASSERT_TRUE(process->waitForStarted());
        QThread::msleep(ulong(span * i / killCount + QRandomGenerator::global()->bounded(span / killCount + 1)));
        process->kill();
        process->waitForFinished();
        int now = -1;
        const QString after = Digest(file, &now);
        ASSERT_FALSE(after.isEmpty()) << "not a whole database after the kill";
        if (after == before) {
            ++asItWas;
        } else {
            EXPECT_EQ(now, CurrentSchemaVersion()) << "changed, but not upgraded";
            ++upgraded;
        }
        auto again = upgrade(file);
        ASSERT_TRUE(again->waitForFinished(120000));
        EXPECT_EQ(again->exitCode(), 0) << again->readAllStandardError().toStdString();
        Digest(file, &now);
        EXPECT_EQ(now, CurrentSchemaVersion());
    }
    std::cout << "[files] schema upgrade of " << span << " ms killed " << killCount << " times: " << asItWas
              << " left the database as it was, " << upgraded << " had finished; each upgraded afterwards" << std::endl;
}

TEST(DatabaseFiles, TheLogReturnsToItsLimitOnceReadersLetGo)
{
    TestDemoDatabase database(TTestBackend::SQLite);
    ASSERT_TRUE(database.IsReady());
    const QString file = database.Session().server;
    const QString log = file + QStringLiteral("-wal");
    constexpr qint64 kLimit = 4 * 1024 * 1024;
    std::unique_ptr<TSqlConnection> writer = database.Connect();
    int posted = 0;
    const auto post = [&](int count) {
        for (int i = 0; i < count; ++i, ++posted) {
            writer->Begin();
            writer->Exec(QStringLiteral("INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, TXT_NOTA) VALUES "
                                        "('frmNmDlict', 'COD_EMPL', '%1', '%2')")
                             .arg(posted)
                             .arg(QString(2000, QLatin1Char('n'))),
                         QStringLiteral("guardar la nota"));
            writer->Commit();
        }
    };

    // Another process's reader keeps its snapshot while the posts go on.
    QProcess reader;
    reader.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import sqlite3,sys\n"
                                                            "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                                            "c.execute('BEGIN')\n"
                                                            "c.execute('SELECT COUNT(*) FROM NM_DLICT').fetchall()\n"
                                                            "print('reading',flush=True)\n"
                                                            "sys.stdin.read()\n"
                                                            "c.execute('COMMIT')\n"),
                                             file});
    ASSERT_TRUE(reader.waitForReadyRead(30000)) << reader.readAllStandardError().toStdString();
    QElapsedTimer clock;
    clock.start();
    post(3000);
    const qint64 held = QFileInfo(log).size();
    const qint64 postMs = clock.elapsed();
    EXPECT_GT(held, kLimit) << "the reader did not hold the log";

    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(30000));
    post(1);
    const qint64 released = QFileInfo(log).size();
    std::cout << "[files] log with a reader holding its snapshot over " << posted - 1 << " posts (" << postMs
              << " ms): " << held / 1024 << " KiB; one post after it let go: " << released / 1024 << " KiB"
              << std::endl;
    EXPECT_LE(released, kLimit);
    post(2000);
    EXPECT_LE(QFileInfo(log).size(), kLimit);
}

} // namespace
