/*
 * Builds a database under a random temporary name beside its destination and gives it the final
 * name only when finished. The constructor makes the folders, the temporary file and the
 * connection; the caller fills the database through that connection, and Commit then closes,
 * flushes and renames it. Until Commit sets m_done the destructor treats the work as abandoned and
 * deletes it, so an exception at any point needs no cleanup from the caller.
 */
#include "TNewSqliteFile.h"

#include "Exceptions.h"
#include "SqlErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// Reads errno, so it must be called before another system call can overwrite it.
QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// True when anything at all is at `path`, a dangling symbolic link included.
bool Occupied(const QString &path)
{
    // Only ENOENT counts as free. Any other failure, such as a folder that may not be searched, is
    // taken as occupied, so doubt leads to refusal.
    struct stat info {};
    return ::lstat(Native(path).constData(), &info) == 0 || errno != ENOENT;
}

// Best effort: a path that cannot be opened or flushed is passed over without an error. The
// caller's flags let it serve for files and directories alike.
void SyncPath(const QString &path, int flags)
{
    const int fd = ::open(Native(path).constData(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// What SQLite appends to the database's name for its rollback journal, write-ahead log and shared
// memory.
const char *const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

} // namespace

void TNewSqliteFile::MakePrivateFolders(const QString &folder)
{
    QStringList missing;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Climbs until something exists, putting each parent in front so that folders are made from
    // the top down: for /srv/a/b with only /srv present, the list is /srv/a, /srv/a/b.
    while (!QFileInfo::exists(path) && !QFileInfo(path).isRoot()) {
        missing.prepend(path);
        path = QFileInfo(path).absolutePath();
    }
    for (const QString &each : std::as_const(missing)) {
        // EEXIST is accepted because another process may make the folder between the check and
        // this call; a folder that already exists keeps its mode.
        if (::mkdir(Native(each).constData(), 0700) != 0 && errno != EEXIST)
            throw EDatabaseError(QStringLiteral("No se pudo crear la carpeta \"%1\": %2").arg(each, SystemError()));
    }
}

TNewSqliteFile::TNewSqliteFile(const QString &file) : m_file(QFileInfo(file).absoluteFilePath())
{
    // An early answer before any work is done; the rename in Commit is what finally guards the
    // name.
    if (Occupied(m_file))
        throw EDatabaseError(QStringLiteral("La base de datos \"%1\" ya existe").arg(file));
    const QFileInfo target(m_file);
    MakePrivateFolders(target.absolutePath());

    // Only a name already taken leads to another try; any other error ends the attempt at once.
    for (int attempt = 0; attempt < 100 && m_temporary.isEmpty(); ++attempt) {
        const QString candidate = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.creating")
                .arg(target.fileName())
                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
        // Created here rather than by SQLite so that the mode is 0600 from the first moment.
        // SQLite then opens the empty file as a new database.
        const int fd = ::open(Native(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            m_temporary = candidate;
        } else if (errno != EEXIST) {
            throw EDatabaseError(
                QStringLiteral("No se pudo crear la base de datos \"%1\": %2").arg(file, SystemError()));
        }
    }
    if (m_temporary.isEmpty())
        throw EDatabaseError(QStringLiteral("No se pudo crear la base de datos \"%1\"").arg(file));

    // Qt replaces an existing connection when the same name is added again, so each object uses a
    // random one.
    m_connectionName =
        QStringLiteral("brovan-new-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_temporary);
    if (!m_db.open()) {
        // Taken before Close, which discards the connection holding the error. The destructor does
        // not run when a constructor throws, hence the cleanup by hand.
        const QString why = DriverText(m_db.lastError());
        Close();
        RemoveTemporary();
        throw EDatabaseError(QStringLiteral("No se pudo crear la base de datos \"%1\": %2").arg(file, why));
    }
    QSqlQuery pragma(m_db);
    // SQLite keeps this setting per connection, not in the file, so it governs only what is built
    // through this one.
    pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

TNewSqliteFile::~TNewSqliteFile()
{
    Close();
    if (!m_done)
        RemoveTemporary();
}

void TNewSqliteFile::Close()
{
    // An empty name means already closed, which lets the destructor call this again after Commit.
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    // Qt wants no handle left when a connection is removed, so the member is reset first; the
    // caller's queries and copies should be gone by then too.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

void TNewSqliteFile::RemoveTemporary()
{
    if (m_temporary.isEmpty())
        return;
    ::unlink(Native(m_temporary).constData());
    for (const char *suffix : kJournalSuffixes)
        ::unlink(Native(m_temporary + QLatin1String(suffix)).constData());
}

void TNewSqliteFile::Commit()
{
    // WAL from now on, as every connection of the server opens it; closing the last connection
    // writes the log back into the file and removes it, so the one file is the whole database.
    {
        QSqlQuery wal(m_db);
        // SQLite answers with the mode now in force and can keep the old one without reporting an
        // error, so the answer itself is compared.
        if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !wal.next() ||
            wal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw EDatabaseError(QStringLiteral("No se pudo preparar la base de datos \"%1\": %2")
                                     .arg(m_file, DriverText(wal.lastError())));
    }
    Close();
    for (const char *suffix : kJournalSuffixes) {
        const QFileInfo leftover(m_temporary + QLatin1String(suffix));
        // A journal or log that still has content means the main file may not be whole, so the
        // creation is refused. The shared memory file holds only an index that SQLite can rebuild.
        if (leftover.exists() && leftover.size() > 0 && QLatin1String(suffix) != QLatin1String("-shm"))
            throw EDatabaseError(QStringLiteral("No se pudo completar la base de datos \"%1\"").arg(m_file));
        ::unlink(Native(leftover.filePath()).constData());
    }
    // Flushed before the rename, so that the final name does not reach the disk ahead of the
    // contents.
    SyncPath(m_temporary, O_RDONLY);

    // Into place, never over something that took the name meanwhile.
    int result = ::renameat2(AT_FDCWD, Native(m_temporary).constData(), AT_FDCWD, Native(m_file).constData(),
                             RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without renameat2: a new link fails just the same when the name is taken.
        result = ::link(Native(m_temporary).constData(), Native(m_file).constData());
        // The link gave the file a second name; dropping the temporary one leaves only the final
        // name.
        if (result == 0)
            ::unlink(Native(m_temporary).constData());
    }
    if (result != 0) {
        const QString why = errno == EEXIST ? QStringLiteral("ya existe") : SystemError();
        throw EDatabaseError(QStringLiteral("No se pudo crear la base de datos \"%1\": %2").arg(m_file, why));
    }
    // From here the destructor must leave the files alone.
    m_done = true;
    // The new name is an entry of the folder, which needs its own flush to survive a power cut.
    SyncPath(QFileInfo(m_file).absolutePath(), O_RDONLY | O_DIRECTORY);
}
