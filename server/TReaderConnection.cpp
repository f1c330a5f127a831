/*
 * Keeps one connection for client statements and points it at a company before each of them. The
 * constructor picks the SQLite file with its guard or the PostgreSQL reader login, and turns
 * permission errors into a single message. PrepareFor must precede every statement; on PostgreSQL
 * it identifies the backend and records the company only when either has changed.
 */
#include "TReaderConnection.h"

#include "Exceptions.h"

namespace {

// SQLite: SQLITE_AUTH from the authorizer; PostgreSQL: insufficient_privilege (the grants, and
// row security refusing a statement that would switch it off).
bool IsRefusal(const QSqlError &error, TSqlDialect dialect)
{
    return dialect == TSqlDialect::SQLite ? TSqliteReaderGuard::IsRefusal(error.nativeErrorCode())
                                          : error.nativeErrorCode() == QLatin1String("42501");
}

} // namespace

const QString &TReaderConnection::RefusedRead()
{
    static const QString text = QStringLiteral(
        "Consulta no permitida: solo se pueden leer las tablas del módulo, y de ellas solo las filas de la empresa "
        "de la sesión");
    return text;
}

TReaderConnection::TReaderConnection(const TConnectionSettings &database)
{
    if (database.dialect == TSqlDialect::SQLite) {
        m_connection = std::make_unique<TSqlConnection>(TConnectionSettings::ForSqlite(database.sqliteFile, true));
        m_guard = std::make_unique<TSqliteReaderGuard>();
        // The file name is copied because the callback can outlive the constructor's argument; the
        // guard is captured as a plain pointer and stays owned by this object.
        m_connection->SetOnOpen(
            [guard = m_guard.get(), file = database.sqliteFile](QSqlDatabase &db) { guard->Install(db, file); });
    } else {
        const TConnectionSettings reader = database.ForReader();
        try {
            m_connection = std::make_unique<TSqlConnection>(reader);
        } catch (const EDatabaseError &error) {
            throw EDatabaseError(QStringLiteral("No se pudo abrir la conexión de solo lectura (rol %1): %2")
                                     .arg(reader.user, error.Message()));
        }
    }
    const TSqlDialect dialect = database.dialect;
    // Errors that are not refusals return from the handler without being changed.
    m_connection->SetOnError([dialect](const QSqlError &error) {
        if (IsRefusal(error, dialect))
            throw EDatabaseError(RefusedRead());
    });
}

TReaderConnection::~TReaderConnection() = default;

TSqlConnection &TReaderConnection::PrepareFor(int company, TSqlConnection &owner)
{
    const auto readerWaiting = m_connection->Waiting();
    const auto ownerWaiting = owner.Waiting();
    // Comes before the generation check, since reopening starts a new backend with neither token
    // nor row.
    m_connection->EnsureOpen();
    if (m_guard) {
        m_guard->SetCompany(company);
        return *m_connection;
    }
    if (m_backendGeneration != m_connection->Generation()) {
        m_backend = PostgresSecurity::Identify(*m_connection);
        m_backendGeneration = m_connection->Generation();
        // No company has been recorded for the new backend, so -1 forces Record below. Calls for
        // 3, 3 and 5 record twice; a reconnection in between adds one more.
        m_recordedCompany = -1;
    }
    if (m_recordedCompany != company) {
        PostgresSecurity::Record(owner, m_backend, company);
        // Set after Record returns, so a failed attempt is repeated on the next call for this
        // company.
        m_recordedCompany = company;
    }
    return *m_connection;
}

void TReaderConnection::Release(TSqlConnection &owner) noexcept
{
    // If the connection was reopened since, m_backend describes a session that is gone.
    if (!m_guard && m_backend.pid != 0 && m_backendGeneration == m_connection->Generation())
        PostgresSecurity::Forget(owner, m_backend);
}
