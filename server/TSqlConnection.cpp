#include "TSqlConnection.h"

#include "Exceptions.h"
#include "SqlErrors.h"
#include "TCallScope.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QUrl>
#include <QSqlError>

namespace {

QString UniqueConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("brovanserver-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Prepared statements kept per connection; client statements vary, so the cache is bounded.
constexpr int kMaxStatements = 256;

} // namespace

TSqlConnection::TSqlConnection(const TConnectionSettings &settings)
    : m_settings(settings), m_name(UniqueConnectionName())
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
    } else {
        // As a URI with mode=rw (ro): SQLite opens the file that is there and never creates one.
        QUrl uri = QUrl::fromLocalFile(QFileInfo(m_settings.sqliteFile).absoluteFilePath());
        uri.setQuery(m_settings.readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rw"));
        m_db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        m_db.setConnectOptions(m_settings.readOnly
                                   ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY")
                                   : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI"));
    }
    try {
        if (!postgres)
            CheckSqliteFile();
        Open();
    } catch (...) {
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
    if (info.size() == 0 && !m_settings.creating)
        throw EDatabaseError(QStringLiteral("\"%1\" no es una base de datos SQLite (el archivo está vacío)").arg(path));
}

TSqlConnection::~TSqlConnection()
{
    DropStatements();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void TSqlConnection::Open()
{
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        if (m_settings.dialect == TSqlDialect::PostgreSQL)
            throw EDatabaseError(QStringLiteral("No se pudo conectar con el servidor de base de datos: %1")
                                     .arg(DriverText(error, m_settings.password)));
        throw EDatabaseError(QStringLiteral("No se pudo abrir la base de datos \"%1\": %2")
                                 .arg(m_settings.sqliteFile, DriverText(error)));
    }
    if (m_settings.dialect == TSqlDialect::SQLite) {
        // WAL lets readers and one writer of several processes work together; NORMAL is safe in WAL.
        const QStringList pragmas = m_settings.readOnly ? QStringList{QStringLiteral("PRAGMA foreign_keys=ON")}
                                                        : QStringList{QStringLiteral("PRAGMA journal_mode=WAL"),
                                                                      QStringLiteral("PRAGMA synchronous=NORMAL"),
                                                                      QStringLiteral("PRAGMA foreign_keys=ON")};
        for (const QString &pragma : pragmas) {
            QSqlQuery query(m_db);
            if (!query.exec(pragma)) {
                const QSqlError error = query.lastError();
                m_db.close();
                if (error.nativeErrorCode() == QLatin1String("26")) // SQLITE_NOTADB: nothing was written
                    throw EDatabaseError(QStringLiteral("\"%1\" no es una base de datos SQLite").arg(m_settings.sqliteFile));
                throw EDatabaseError(QStringLiteral("No se pudo preparar la base de datos \"%1\": %2")
                                         .arg(m_settings.sqliteFile, DriverText(error)));
            }
        }
    }
    if (m_onOpen) {
        try {
            m_onOpen(m_db);
        } catch (...) {
            m_db.close();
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

void TSqlConnection::DropStatements() { m_statements.clear(); }

void TSqlConnection::EnsureOpen()
{
    if (!m_lost && m_db.isOpen())
        return;
    DropStatements();
    m_db.close();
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
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        found.value()->setForwardOnly(forwardOnly);
        return *found.value();
    }
    if (m_statements.size() >= kMaxStatements)
        DropStatements();
    auto query = std::make_shared<QSqlQuery>(m_db);
    query->setForwardOnly(forwardOnly);
    if (!query->prepare(sql))
        Fail(query->lastError(), QStringLiteral("preparar la instrucción"));
    return *m_statements.insert(sql, query).value();
}

void TSqlConnection::Exec(const QString &sql, const QString &action)
{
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
