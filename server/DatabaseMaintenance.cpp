/*
 * Upgrades a database's schema and makes checked copies of a live SQLite file. BackupSqlite first
 * refuses bad paths, then copies into a ".partial" file beside the destination, checks it, closes
 * it and only then renames it. The destination name therefore never shows an unfinished copy, and
 * a failure on the way removes the partial file with its companions. The helpers turn SQLite's
 * error codes into EDatabaseError.
 */
#include "DatabaseMaintenance.h"

#include "Exceptions.h"
#include "TSqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace DatabaseMaintenance {

namespace {

// An SQLite handle closed on every way out.
struct TSqliteCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using TSqliteHandle = std::unique_ptr<sqlite3, TSqliteCloser>;

// SQLite gives no handle at all when it cannot allocate one, hence the fixed text for null.
QString ErrorOf(sqlite3 *db) { return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"); }

TSqliteHandle OpenFile(const QString &file, int flags, const QString &what)
{
    sqlite3 *db = nullptr;
    const int status = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when opening fails, and it must still be closed. The
    // handle takes it before the status is tested, and the message is built before unwinding
    // closes it.
    TSqliteHandle handle(db);
    if (status != SQLITE_OK)
        throw EDatabaseError(QStringLiteral("No se pudo abrir %1 \"%2\": %3").arg(what, file, ErrorOf(db)));
    // Waits up to 5 seconds for another connection's lock before a call returns SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return handle;
}

// Runs one step of `sql` and returns the first column of its first row as text, or an empty string
// when there is no row. Later rows are not read.
QString FirstValue(sqlite3 *db, const char *sql, const QString &file)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw EDatabaseError(
            QStringLiteral("\"%1\" no es una base de datos SQLite legible: %2").arg(file, ErrorOf(db)));
    QString value;
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    // The text belongs to the statement, so it is copied into `value` before this. Finalizing also
    // comes before the throw, so that the statement is not leaked.
    sqlite3_finalize(statement);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        throw EDatabaseError(
            QStringLiteral("\"%1\" no es una base de datos SQLite legible: %2").arg(file, ErrorOf(db)));
    return value;
}

} // namespace

TSchemaUpgrade Upgrade(const TConnectionSettings &settings)
{
    TSqlConnection connection(settings);
    return UpgradeDatabase(connection.Database());
}

void BackupSqlite(const QString &source, const QString &destination)
{
    if (!QFileInfo(source).isFile())
        throw EDatabaseError(QStringLiteral("No existe la base de datos \"%1\"").arg(source));
    if (QFileInfo::exists(destination))
        throw EDatabaseError(QStringLiteral("\"%1\" ya existe; no se sobrescribe").arg(destination));
    const QFileInfo target(destination);
    if (!target.absoluteDir().exists())
        throw EDatabaseError(QStringLiteral("No existe la carpeta de la copia \"%1\"").arg(target.absolutePath()));

    // Read-write without creating: a WAL database's readers need its shared memory file.
    TSqliteHandle from = OpenFile(source, SQLITE_OPEN_READWRITE, QStringLiteral("la base de datos"));
    // Opening a file does not read it, so a file that is not a database shows up only at this
    // first query, before anything is written.
    FirstValue(from.get(), "SELECT COUNT(*) FROM sqlite_master", source);

    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
    // Clears what an interrupted backup left, since O_EXCL below fails on an existing file.
    QFile::remove(partial);
    // The copy is as private as the database (payroll data, password hashes): made for its owner
    // only before SQLite opens it, which gives its log the same mode; never through a link.
    const int fd = ::open(QFile::encodeName(partial).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        throw EDatabaseError(QStringLiteral("No se pudo crear la copia \"%1\": %2")
                                 .arg(partial, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    bool complete = false;
    const auto removePartial = [&] {
        if (!complete)
            for (const QString &suffix :
                 {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(partial + suffix);
    };
    try {
        {
            // The inner block closes the copy before it is renamed, or deleted on failure; SQLite
            // must not hold the file under its old name.
            TSqliteHandle to = OpenFile(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                        QStringLiteral("la copia"));
            sqlite3_backup *backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!backup)
                throw EDatabaseError(
                    QStringLiteral("No se pudo empezar la copia de \"%1\": %2").arg(source, ErrorOf(to.get())));
            // All pages in one step: one read transaction of the source, so one consistent
            // picture; writers of a WAL database go on meanwhile.
            int status = SQLITE_OK;
            // Up to 100 tries with 50 ms between them, about 5 seconds besides the busy timeout.
            // Only a busy or locked database is tried again.
            for (int attempt = 0; attempt < 100; ++attempt) {
                status = sqlite3_backup_step(backup, -1);
                if (status != SQLITE_BUSY && status != SQLITE_LOCKED)
                    break;
                sqlite3_sleep(50);
            }
            // Called before any throw, as it frees the backup. It reports success even when the
            // last step was merely busy, so both results are tested.
            const int finish = sqlite3_backup_finish(backup);
            if (status != SQLITE_DONE || finish != SQLITE_OK)
                throw EDatabaseError(
                    QStringLiteral("La copia de \"%1\" falló: %2")
                        .arg(source, QString::fromUtf8(sqlite3_errstr(status != SQLITE_DONE ? status : finish))));
            // A sound database gives the single row "ok"; otherwise the first problem found goes
            // into the message.
            const QString integrity = FirstValue(to.get(), "PRAGMA integrity_check", partial);
            if (integrity != u"ok")
                throw EDatabaseError(
                    QStringLiteral("La copia de \"%1\" no pasó la revisión de integridad: %2").arg(source, integrity));
            // The copy stands alone: whatever its journal, everything is in the one file.
            FirstValue(to.get(), "PRAGMA wal_checkpoint(TRUNCATE)", partial);
        }
        // QFile::rename refuses an existing target, so a file that appeared since the first check
        // is not overwritten either.
        if (!QFile::rename(partial, target.absoluteFilePath()))
            throw EDatabaseError(QStringLiteral("No se pudo dejar la copia en \"%1\"").arg(destination));
        complete = true;
    } catch (...) {
        removePartial();
        throw;
    }
}

} // namespace DatabaseMaintenance
