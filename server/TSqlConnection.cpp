#include "TSqlConnection.h"

#include "Exceptions.h"
#include "SqlErrors.h"
#include "TCallScope.h"
#include "TPostgresWriter.h"
#include "TValueCodec.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <QVarLengthArray>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

QString UniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brovanserver-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Prepared statements kept per connection; client statements vary, so the cache is bounded.
constexpr int kMaxStatements = 256;

// The server cancels a statement at the bound itself (statement_timeout) and says so, which keeps
// the connection; the watchdog cuts only a server that could not even do that.
constexpr qint64 kCutAfterBoundMs = 1000;

// The write-ahead log of SQLite grows while a reader holds an old snapshot; past this size it is
// written back and cut to nothing as soon as no reader needs it any more (TrimLog), and SQLite
// itself keeps a reused log at this size (journal_size_limit).
constexpr qint64 kWalLimitBytes = 4 * 1024 * 1024;
// The log's own header, and each frame's before its page.
constexpr qint64 kWalHeaderBytes = 32;
constexpr qint64 kWalFrameHeaderBytes = 24;
constexpr int kBusyTimeoutMs = 5000;

// The SQLite connection under the driver's, or null.
sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The socket of an open PostgreSQL connection, or -1.
int SocketOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver's name of the type: the typedef's struct.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    return connection ? PQsocket(connection) : -1;
}

} // namespace

TSqlConnection::TSqlConnection(const TConnectionSettings &settings)
    : m_settings(settings), m_name(UniqueConnectionName()), m_statements(kMaxStatements), m_direct(kMaxStatements)
{
    const bool postgres = m_settings.dialect == TSqlDialect::PostgreSQL;
    m_db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    if (!m_db.isValid()) {
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw EDatabaseError(QStringLiteral("El controlador de base de datos %1 no está disponible")
                                 .arg(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE")));
    }
    if (postgres) {
        m_db.setHostName(m_settings.host);
        if (m_settings.port > 0)
            m_db.setPort(m_settings.port);
        m_db.setDatabaseName(m_settings.databaseName);
        m_db.setUserName(m_settings.user);
        m_db.setPassword(m_settings.password);
        m_db.setConnectOptions(m_settings.options.join(QLatin1Char(';')));
        if (m_settings.waitSeconds > 0) {
            m_watch = std::make_shared<TWaitWatch>(
                std::chrono::milliseconds(qint64(m_settings.waitSeconds) * 1000 + kCutAfterBoundMs));
            TWaitWatchdog::Watch(m_watch);
        }
    } else {
        // As a URI with mode=rw (ro): SQLite opens the file that is there and never creates one.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(m_settings.sqliteFile).absoluteFilePath());
        uri.setQuery(m_settings.readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
        m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        const QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI").arg(kBusyTimeoutMs);
        m_db.setConnectOptions(m_settings.readOnly ? options + QStringLiteral(";QSQLITE_OPEN_READONLY") : options);
    }
    try {
        if (!postgres)
            CheckSqliteFile();
        Open();
    } catch (...) {
        if (m_watch)
            TWaitWatchdog::Forget(m_watch);
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw;
    }
}

void TSqlConnection::CheckSqliteFile() const
{
    const QString &path = m_settings.sqliteFile;
    const QFileInfo info(path);
    if (info.isDir())
        throw EDatabaseError(QStringLiteral("\"%1\" es una carpeta, no un archivo de base de datos").arg(path));
    if (!info.exists())
        throw EDatabaseError(QStringLiteral("No existe la base de datos \"%1\"").arg(path));
    if (!info.isFile())
        throw EDatabaseError(QStringLiteral("\"%1\" no es un archivo de base de datos").arg(path));
    // Only the file's status is looked at here: a descriptor of this process opened and closed on
    // the file would drop the locks that SQLite's own connections to it hold. What is not an
    // SQLite database is refused by SQLite at the first statement (see Open).
    if (info.size() == 0)
        throw EDatabaseError(QStringLiteral("\"%1\" no es una base de datos SQLite (el archivo está vacío)").arg(path));
}

TSqlConnection::~TSqlConnection()
{
    {
        // Giving back the prepared statements talks to the server too.
        const auto waiting = Waiting();
        DropStatements();
        Close();
    }
    if (m_watch)
        TWaitWatchdog::Forget(m_watch);
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void TSqlConnection::Close()
{
    if (m_watch)
        m_watch->SetSocket(-1);
    m_db.close();
}

void TSqlConnection::Open()
{
    const auto waiting = Waiting();
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        if (m_settings.dialect == TSqlDialect::PostgreSQL) {
            if (error.text().contains(QLatin1String("timeout expired")))
                throw EDatabaseError(QStringLiteral("El servidor de base de datos no respondió en %1 s al conectar")
                                         .arg(m_settings.waitSeconds > 0 ? m_settings.waitSeconds
                                                                         : TConnectionSettings::kDefaultWaitSeconds));
            throw EDatabaseError(QStringLiteral("No se pudo conectar con el servidor de base de datos: %1")
                                     .arg(DriverText(error, m_settings.password)));
        }
        throw EDatabaseError(QStringLiteral("No se pudo abrir la base de datos \"%1\": %2")
                                 .arg(m_settings.sqliteFile, DriverText(error)));
    }
    if (m_settings.dialect == TSqlDialect::SQLite) {
        // WAL lets readers and one writer of several processes work together; NORMAL is safe in WAL.
        const QStringList pragmas =
            m_settings.readOnly
                ? QStringList{QStringLiteral("PRAGMA foreign_keys=ON")}
                : QStringList{QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
                              QStringLiteral("PRAGMA journal_size_limit=%1").arg(kWalLimitBytes),
                              QStringLiteral("PRAGMA foreign_keys=ON")};
        for (const QString &pragma : pragmas) {
            QSqlQuery query(m_db);
            if (!query.exec(pragma)) {
                const QSqlError error = query.lastError();
                Close();
                if (error.nativeErrorCode() == QLatin1String("26")) // SQLITE_NOTADB: nothing was written
                    throw EDatabaseError(
                        QStringLiteral("\"%1\" no es una base de datos SQLite").arg(m_settings.sqliteFile));
                throw EDatabaseError(QStringLiteral("No se pudo preparar la base de datos \"%1\": %2")
                                         .arg(m_settings.sqliteFile, DriverText(error)));
            }
        }
        if (!m_settings.readOnly)
            FollowLog();
    }
    if (m_watch) {
        m_watch->ClearTimedOut();
        m_watch->SetSocket(SocketOf(m_db));
    }
    if (m_onOpen) {
        try {
            m_onOpen(m_db);
        } catch (...) {
            Close();
            throw;
        }
    }
    ++m_generation;
    m_lost = false;
}

void TSqlConnection::SetOnOpen(std::function<void(QSqlDatabase &)> onOpen)
{
    m_onOpen = std::move(onOpen);
    if (m_onOpen && m_db.isOpen()) {
        try {
            m_onOpen(m_db);
        } catch (...) {
            DropStatements();
            m_db.close();
            m_lost = true;
            throw;
        }
        ++m_generation;
    }
}

void TSqlConnection::DropStatements()
{
    m_statements.clear();
    m_direct.clear();
}

TSqlConnection::TDirectStatement::~TDirectStatement() { sqlite3_finalize(handle); }

void TSqlConnection::LetGo()
{
    if (QSqlDriver *driver = m_db.driver())
        driver->moveToThread(nullptr);
}

void TSqlConnection::Adopt()
{
    QSqlDriver *driver = m_db.driver();
    if (driver && driver->thread() != QThread::currentThread())
        driver->moveToThread(QThread::currentThread());
}

void TSqlConnection::EnsureOpen()
{
    if (!m_lost && m_db.isOpen())
        return;
    const auto waiting = Waiting();
    DropStatements();
    Close();
    try {
        Open();
    } catch (const EDatabaseError &error) {
        m_lost = true;
        throw EDatabaseError(
            QStringLiteral("Se perdió la conexión con el servidor de base de datos: %1").arg(error.Message()));
    }
}

QSqlQuery &TSqlConnection::Prepared(const QString &sql, bool forwardOnly)
{
    KeepWaiting();
    if (QSqlQuery *known = m_statements.object(sql)) {
        known->setForwardOnly(forwardOnly);
        return *known;
    }
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(forwardOnly);
    if (!query->prepare(sql))
        Fail(query->lastError(), QStringLiteral("preparar la instrucción"));
    QSqlQuery *kept = query.release();
    m_statements.insert(sql, kept);
    return *kept;
}

QSqlError TSqlConnection::SqliteStepError(sqlite3_stmt *statement, int result)
{
    // SQLITE_ERROR and SQLITE_CONSTRAINT tell their real cause only through the reset.
    const bool resetFirst = result == SQLITE_ERROR || result == SQLITE_CONSTRAINT;
    const int code = resetFirst ? sqlite3_reset(statement) : result;
    const QSqlError error(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                          QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(sqlite3_db_handle(statement)))),
                          QSqlError::ConnectionError, QString::number(code));
    if (!resetFirst)
        sqlite3_reset(statement);
    return error;
}

namespace {

QSqlError SqliteStatementError(sqlite3 *handle, const char *text, int code)
{
    return QSqlError(QCoreApplication::translate("QSQLiteResult", text),
                     QString(reinterpret_cast<const QChar *>(sqlite3_errmsg16(handle))), QSqlError::StatementError,
                     QString::number(code));
}

// Whether the SQLite driver binds `value` as NULL.
bool BindsAsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(value.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(value.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(value.constData())->isNull();
    default:
        return false;
    }
}

// Binds `value` at `place` (1-based) as the SQLite driver binds it.
int BindAsTheDriver(sqlite3_stmt *statement, int place, const QVariant &value)
{
    if (BindsAsNull(value))
        return sqlite3_bind_null(statement, place);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, place, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, place, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, place, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, place, value.toLongLong());
    case QMetaType::QString: {
        const QString &text = *static_cast<const QString *>(value.constData());
        return sqlite3_bind_text16(statement, place, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
    }
    case QMetaType::QDateTime:
    case QMetaType::QTime: {
        const QString text = value.typeId() == QMetaType::QDateTime
                                 ? value.toDateTime().toString(Qt::ISODateWithMs)
                                 : value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        return sqlite3_bind_text16(statement, place, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(statement, place, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

// `text` in UTF-8 at `out` (TValueCodec::Utf8Room's room), as SQLite makes it of the UTF-16 text
// the driver binds; its length in bytes. -1, having written part of it, for a text holding half a
// surrogate pair alone or starting with what reads as a byte-order mark: what SQLite makes of
// those is left to SQLite.
qsizetype SqliteUtf8(QStringView text, char *out)
{
    if (!text.isEmpty() && (text.front() == QChar(0xfeff) || text.front() == QChar(0xfffe)))
        return -1;
    return TValueCodec::Utf8Text(text, out);
}

} // namespace

sqlite3_stmt *TSqlConnection::Direct(const QString &sql)
{
    sqlite3 *database = m_settings.dialect == TSqlDialect::SQLite ? SqliteHandle(m_db) : nullptr;
    if (!database)
        return nullptr;
    if (const TDirectStatement *known = m_direct.object(sql))
        return known->handle;
    sqlite3_stmt *statement = nullptr;
    const void *tail = nullptr;
    const int prepared = sqlite3_prepare16_v2(database, sql.utf16(), int(sql.size() * 2), &statement, &tail);
    if (prepared != SQLITE_OK) {
        const QSqlError error = SqliteStatementError(database, "Unable to execute statement", prepared);
        sqlite3_finalize(statement);
        Fail(error, QStringLiteral("preparar la instrucción"));
    }
    if (tail && !QString::fromUtf16(static_cast<const char16_t *>(tail)).trimmed().isEmpty()) {
        sqlite3_finalize(statement);
        Fail(SqliteStatementError(database, "Unable to execute multiple statements at a time", SQLITE_MISUSE),
             QStringLiteral("preparar la instrucción"));
    }
    m_direct.insert(sql, new TDirectStatement(statement));
    return statement;
}

void TSqlConnection::BindDirect(sqlite3_stmt *statement, int place, const QVariant &value, const QString &action)
{
    CheckBound(statement, BindAsTheDriver(statement, place, value), action);
}

void TSqlConnection::CheckBound(sqlite3_stmt *statement, int bound, const QString &action)
{
    if (bound != SQLITE_OK) {
        const QSqlError error = SqliteStatementError(sqlite3_db_handle(statement), "Unable to bind parameters", bound);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        Fail(error, action);
    }
}

int TSqlConnection::ExecuteDirect(const QString &sql, const QVariantList &values, const QString &action)
{
    sqlite3_stmt *statement = Direct(sql);
    if (!statement) {
        if (m_settings.dialect == TSqlDialect::PostgreSQL) {
            if (!m_postgresWriter)
                m_postgresWriter = std::make_unique<TPostgresWriter>();
            int affected = 0;
            if (m_postgresWriter->Execute(*this, sql, values, action, affected))
                return affected;
        }
        QSqlQuery &query = Prepared(sql);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        if (!query.exec())
            Fail(query.lastError(), action);
        const int affected = query.numRowsAffected();
        query.finish();
        return affected;
    }
    if (sqlite3_bind_parameter_count(statement) != values.size()) {
        Fail(QSqlError(QCoreApplication::translate("QSQLiteResult", "Parameter count mismatch"), QString(),
                       QSqlError::StatementError),
             action);
    }
    // Texts bound in UTF-8, which spares SQLite converting them from UTF-16 one unit at a time
    // (the texts it keeps are UTF-8 in the files it makes); they live here until the statement is
    // reset below.
    QVarLengthArray<char, 4096> utf8(TValueCodec::Utf8Room(values));
    char *unused = utf8.data();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values[i];
        if (value.typeId() == QMetaType::QString && !BindsAsNull(value)) {
            const qsizetype size = SqliteUtf8(*static_cast<const QString *>(value.constData()), unused);
            if (size >= 0) {
                CheckBound(statement, sqlite3_bind_text(statement, i + 1, unused, int(size), SQLITE_STATIC), action);
                unused += size;
                continue;
            }
        }
        BindDirect(statement, i + 1, value, action);
    }
    const int result = sqlite3_step(statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        const QSqlError error = SqliteStepError(statement, result);
        sqlite3_clear_bindings(statement);
        Fail(error, action);
    }
    const int affected = sqlite3_changes(sqlite3_db_handle(statement));
    // Reset at once: the statement holds no lock and no text of `values` past this call.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return affected;
}

void TSqlConnection::Exec(const QString &sql, const QString &action)
{
    KeepWaiting();
    QSqlQuery query(m_db);
    if (!query.exec(sql))
        Fail(query.lastError(), action);
}

void TSqlConnection::Begin()
{
    if (!m_db.transaction())
        Fail(m_db.lastError(), QStringLiteral("iniciar la transacción"));
}

void TSqlConnection::Commit()
{
    TCallScope::CheckBeforeCommit();
    if (!m_db.commit())
        Fail(m_db.lastError(), QStringLiteral("confirmar la transacción"));
    if (m_settings.dialect == TSqlDialect::SQLite && !m_settings.readOnly)
        TrimLog();
}

void TSqlConnection::FollowLog()
{
    sqlite3 *db = SqliteHandle(m_db);
    if (!db)
        return;
    auto number = [this](const QString &pragma) {
        QSqlQuery query(m_db);
        return query.exec(pragma) && query.next() ? query.value(0).toInt() : 0;
    };
    m_logFrameBytes = number(QStringLiteral("PRAGMA page_size")) + kWalFrameHeaderBytes;
    m_autoCheckpointFrames = number(QStringLiteral("PRAGMA wal_autocheckpoint"));
    m_logBytes = 0;
    // In place of SQLite's own hook, which only checkpoints: the same checkpoint, and the log's
    // size told to TrimLog without asking the file system after every post.
    sqlite3_wal_hook(
        db,
        [](void *self, sqlite3 *handle, const char *name, int frames) {
            auto *connection = static_cast<TSqlConnection *>(self);
            connection->m_logBytes = kWalHeaderBytes + qint64(frames) * connection->m_logFrameBytes;
            if (connection->m_autoCheckpointFrames > 0 && frames >= connection->m_autoCheckpointFrames)
                sqlite3_wal_checkpoint(handle, name);
            return SQLITE_OK;
        },
        this);
}

void TSqlConnection::TrimLog() noexcept
{
    if (m_logBytes <= kWalLimitBytes)
        return;
    sqlite3 *db = SqliteHandle(m_db);
    if (!db)
        return;
    // Without waiting: while a reader still needs the log, the post must not wait for it; a
    // later commit tries again.
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

void TSqlConnection::Rollback() noexcept
{
    if (m_db.isOpen())
        m_db.rollback();
}

bool TSqlConnection::LooksLost(const QSqlError &error) const
{
    if (m_settings.dialect != TSqlDialect::PostgreSQL)
        return false;
    if (!m_db.isOpen())
        return true;
    const QString text = error.text();
    return text.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("connection to server"), Qt::CaseInsensitive) ||
           error.nativeErrorCode().startsWith(QLatin1String("08")) || error.nativeErrorCode() == QLatin1String("57P01");
}

void TSqlConnection::Fail(const QSqlError &error, const QString &action)
{
    if (m_watch && m_watch->TimedOut()) {
        m_lost = true;
        DropStatements();
        throw EDatabaseError(QStringLiteral("El servidor de base de datos no respondió en %1 s y se dejó de esperar. "
                                            "Los datos siguen en pantalla; vuelva a intentarlo cuando el servidor "
                                            "responda.")
                                 .arg(m_settings.waitSeconds));
    }
    if (error.nativeErrorCode() == QLatin1String("57014") && m_settings.waitSeconds > 0 &&
        error.text().contains(QLatin1String("statement timeout")))
        throw EDatabaseError(
            QStringLiteral("La base de datos tardó más de %1 s en %2 y canceló la operación. Los datos "
                           "siguen en pantalla; vuelva a intentarlo.")
                .arg(m_settings.waitSeconds)
                .arg(action));
    if (m_onError && !LooksLost(error))
        m_onError(error);
    if (LooksLost(error)) {
        m_lost = true;
        // The statements belong to the dead session: they are prepared again after reconnecting.
        DropStatements();
        ThrowLostConnection(error, m_settings.password);
    }
    ThrowSqlError(error, action, m_settings.password);
}
