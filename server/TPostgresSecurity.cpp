/*
 * Confines the read-only role to the rows of one company, through grants, row policies and a small
 * session table. Secure builds all of that in one transaction and can be repeated. At run time the
 * other functions work on the GN_LECTU row that the policies consult: Identify gives a reader
 * backend a token, Record stores process id, token and company through the owner's connection, and
 * Forget deletes that row. Record needs both the table from Secure and the identity from Identify.
 */
#include "TPostgresSecurity.h"

#include "TChangeHistory.h"

#include "Exceptions.h"
#include "Schema.h"
#include "ServerLog.h"
#include "SqlErrors.h"
#include "TSqlConnection.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>

namespace PostgresSecurity {

namespace {

const QString kAction = QStringLiteral("preparar la seguridad de la base de datos");

// Doubles embedded quotes, so a"b becomes "a""b". Quoting also keeps upper and lower case, so the
// name means the same role here as in the pg_roles lookups, which bind it unquoted.
QString Quote(const QString &identifier)
{
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Statements without values go straight to exec, which the DDL here depends on, since PostgreSQL
// cannot PREPARE commands such as CREATE ROLE or GRANT. The returned query stands before its first
// row.
QSqlQuery Run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (int i = 0; ok && i < values.size(); ++i)
            query.bindValue(i, values[i]);
        ok = ok && query.exec();
    }
    if (!ok)
        ThrowSqlError(query.lastError(), kAction);
    return query;
}

// Without a row the result is an invalid QVariant, which callers read as an empty string or 0.
QVariant Scalar(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query = Run(db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

// The password as the SCRAM verifier that PostgreSQL stores, computed by libpq on this side, so
// that no statement (nor the server's log of one) ever holds it in clear.
QString ScramVerifier(QSqlDatabase &db, const QString &role, const QString &password)
{
    // The password goes to libpq as a C string, so an embedded NUL would silently cut it short;
    // the other control characters are refused with it.
    for (const QChar c : password) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw EDatabaseError(QStringLiteral("La clave del rol de lectura no puede tener caracteres de control"));
    }
    // The type name is checked because the variant's bytes are reinterpreted below as a PGconn
    // pointer, which another driver's handle would not be.
    const QVariant handle = db.driver()->handle();
    // The driver's handle is named after libpq's struct, which PGconn stands for.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        throw EDatabaseError(QStringLiteral("La conexión no es de PostgreSQL"));
    // constData() gives the address of the pointer stored in the variant, hence the dereference.
    // The connection still belongs to the driver and must not be closed here.
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    char *verifier = PQencryptPasswordConn(connection, password.toUtf8().constData(), role.toUtf8().constData(),
                                           "scram-sha-256");
    if (!verifier)
        throw EDatabaseError(QStringLiteral("No se pudo cifrar la clave del rol de lectura: %1")
                                 .arg(QString::fromUtf8(PQerrorMessage(connection)).trimmed()));
    // Copied before PQfreemem, because libpq allocated the verifier and the caller has to release
    // it.
    QString text = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return text;
}

// Rolls back on scope exit unless Commit succeeded, so an exception thrown halfway through leaves
// no partial setup.
class TTransaction {
public:
    explicit TTransaction(QSqlDatabase &db) : m_db(db)
    {
        if (!m_db.transaction())
            ThrowSqlError(m_db.lastError(), kAction);
    }
    ~TTransaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    void Commit()
    {
        if (!m_db.commit())
            ThrowSqlError(m_db.lastError(), kAction);
        // Reached only when the commit worked; after a failed one the destructor still rolls back.
        m_done = true;
    }

private:
    QSqlDatabase &m_db;
    bool m_done = false;
};

// The role may read for clients only if nothing lets it past the policies.
void CheckReader(QSqlDatabase &db, const QString &role, const QString &owner)
{
    // Row security is enabled on the tables but not forced, so their owner would read past every
    // policy.
    if (role == owner)
        throw EDatabaseError(
            QStringLiteral("El rol de lectura no puede ser la cuenta dueña de las tablas (%1)").arg(owner));
    // Values bind in order of appearance: the owner fills the mark inside pg_has_role, the role
    // the one in WHERE. MEMBER counts indirect membership too, and NOINHERIT does not hide it.
    QSqlQuery flags = Run(db,
                          QStringLiteral("SELECT rolsuper, rolbypassrls, pg_has_role(rolname, ?, 'MEMBER') "
                                         "FROM pg_roles WHERE rolname = ?"),
                          {owner, role});
    if (!flags.next())
        throw EDatabaseError(QStringLiteral("El rol de lectura \"%1\" no existe").arg(role));
    // Tested before membership because pg_has_role is also true for a superuser, which would give
    // a misleading reason.
    if (flags.value(0).toBool() || flags.value(1).toBool())
        throw EDatabaseError(QStringLiteral("El rol \"%1\" no sirve para leer por los clientes: es superusuario o "
                                            "tiene BYPASSRLS, y la seguridad por filas no lo limitaría")
                                 .arg(role));
    if (flags.value(2).toBool())
        throw EDatabaseError(QStringLiteral("El rol \"%1\" no sirve para leer por los clientes: es miembro de %2 y "
                                            "podría tomar sus privilegios")
                                 .arg(role, owner));
}

} // namespace

QString DefaultReaderRole(const QString &databaseName) { return databaseName + QStringLiteral("_lector"); }

QString Secure(QSqlDatabase &db, const TReader &reader)
{
    // Opened before SET LOCAL, whose effect lasts only until the transaction ends. A throw further
    // down also undoes a role created here, as CREATE ROLE is transactional.
    TTransaction transaction(db);
    // Re-running skips what exists; PostgreSQL need not say so for each.
    Run(db, QStringLiteral("SET LOCAL client_min_messages = warning"));
    // current_schema() is NULL when the search path names no existing schema; that arrives here as
    // an empty string and is refused below.
    const QString schema = Scalar(db, QStringLiteral("SELECT current_schema()")).toString();
    const QString database = Scalar(db, QStringLiteral("SELECT current_database()")).toString();
    const QString owner = Scalar(db, QStringLiteral("SELECT current_user")).toString();
    if (schema.isEmpty())
        throw EDatabaseError(QStringLiteral("La base de datos no tiene un esquema en el camino de búsqueda"));
    // A blank name falls back to the default, so database ventas gives ventas_lector. The plain
    // name is for bound values and messages, qRole for SQL text, where identifiers cannot be
    // bound.
    const QString role = reader.role.trimmed().isEmpty() ? DefaultReaderRole(database) : reader.role.trimmed();
    const QString qRole = Quote(role);
    const QString qSchema = Quote(schema);

    const bool exists = Scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"), {role}).toInt() >
                        0;
    if (!exists) {
        if (!reader.create)
            throw EDatabaseError(QStringLiteral("El rol de lectura \"%1\" no existe").arg(role));
        Run(db, QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT NOREPLICATION "
                               "NOBYPASSRLS")
                    .arg(qRole));
    }
    // Checks new and existing roles alike, before the password and the grants, so a refused role
    // receives neither.
    CheckReader(db, role, owner);
    // An empty password leaves the one the role already has untouched.
    if (!reader.password.isEmpty()) {
        QString verifier = ScramVerifier(db, role, reader.password);
        verifier.replace(QLatin1Char('\''), QStringLiteral("''"));
        Run(db, QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(qRole, verifier));
    }

    // What the server records per reader backend; unlogged: it is session state, gone after a crash.
    Run(db, QStringLiteral("CREATE UNLOGGED TABLE IF NOT EXISTS %1.GN_LECTU (PID_LECT INTEGER NOT NULL PRIMARY KEY, "
                           "TOK_LECT VARCHAR(64) NOT NULL, COD_EMPR SMALLINT NOT NULL)")
                .arg(qSchema));
    // The unquoted GN_LECTU in the CREATE above folds to lower case, so this is the same table.
    const QString sessions = qSchema + QStringLiteral(".gn_lectu");
    // Revoking before granting makes a repeated run end with SELECT alone, whatever this account
    // had granted earlier.
    Run(db, QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2").arg(sessions, qRole));
    Run(db, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(sessions, qRole));
    Run(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(sessions));
    // CREATE POLICY has no IF NOT EXISTS, so a second run would fail without this drop.
    Run(db, QStringLiteral("DROP POLICY IF EXISTS gn_lectu_propia ON %1").arg(sessions));
    // The true argument makes current_setting return NULL instead of an error when the setting was
    // never made; the comparison is then not true and the row stays hidden.
    Run(db,
        QStringLiteral("CREATE POLICY gn_lectu_propia ON %1 FOR SELECT USING (pid_lect = pg_catalog.pg_backend_pid() "
                       "AND tok_lect = pg_catalog.current_setting('brovan.lectura', true))")
            .arg(sessions));
    Run(db, QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(Quote(database), qRole));
    Run(db, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(qSchema, qRole));

    for (const TTableSpec &table : SchemaTables()) {
        const QString name = qSchema + QLatin1Char('.') + QuoteIdentifier(TSqlDialect::PostgreSQL, table.name);
        Run(db, QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2").arg(name, qRole));
        // Every table: a role without a policy of its own (or without being the owner) sees nothing.
        Run(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name));
        // Tables not meant for clients stop here with no grant and no policy, so the reader is
        // refused outright.
        if (!table.clientReadable)
            continue;
        Run(db, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(name, qRole));
        const QString policy = QuoteIdentifier(TSqlDialect::PostgreSQL, table.name + QStringLiteral("_empresa"));
        Run(db, QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(policy, name));
        // The subselect runs with the reader's own rights, so it needs the SELECT on GN_LECTU and
        // is filtered by that table's policy to at most one row. With company 3 recorded, rows of
        // company 3 show; with no row it yields NULL and nothing matches.
        Run(db, QStringLiteral("CREATE POLICY %1 ON %2 FOR SELECT USING (%3 = (SELECT l.cod_empr FROM %4 l))")
                    .arg(policy, name, QuoteIdentifier(TSqlDialect::PostgreSQL, table.companyColumn), sessions));
    }
    // The change history: written and read by the server only, never by the clients' statements.
    const QString history = qSchema + QLatin1Char('.') +
                            QuoteIdentifier(TSqlDialect::PostgreSQL, TChangeHistory::kTable);
    // to_regclass returns NULL for a missing table, where naming it directly would raise an error
    // and abort the whole transaction. A database without the history table therefore passes.
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT pg_catalog.to_regclass('%1') IS NOT NULL").arg(history)) && probe.next() &&
        probe.value(0).toBool()) {
        Run(db, QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2").arg(history, qRole));
        Run(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(history));
    }
    probe.finish();
    transaction.Commit();
    qCInfo(lcServer).noquote() << "read-only role" << role << "set up on database" << database;
    return role;
}

TBackend Identify(TSqlConnection &reader)
{
    TBackend backend;
    // Two 64-bit random numbers, each padded to 16 hex digits (0xab becomes 00000000000000ab),
    // make 32 characters, within the 64 of TOK_LECT.
    backend.token = QStringLiteral("%1%2")
                        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // The false makes the setting last for the session rather than the transaction; set inside a
    // transaction that rolled back, it would still be lost. One statement does both, so token and
    // process id come from the same backend.
    QSqlQuery &query = reader.Prepared(QStringLiteral("SELECT pg_catalog.set_config('brovan.lectura', ?, false), "
                                                      "pg_catalog.pg_backend_pid()"));
    query.bindValue(0, backend.token);
    if (!query.exec())
        reader.Fail(query.lastError(), QStringLiteral("identificar la conexión de lectura"));
    if (query.next())
        backend.pid = query.value(1).toInt();
    query.finish();
    // Zero means no row came back; TReaderConnection::Release also takes it as never identified.
    if (backend.pid == 0)
        throw EDatabaseError(QStringLiteral("La conexión de lectura no se pudo identificar"));
    return backend;
}

void Record(TSqlConnection &owner, const TBackend &backend, int company)
{
    // The process id is the key, so a row left by an earlier backend with the same id is
    // overwritten, token included, instead of causing a duplicate key error.
    QSqlQuery &query = owner.Prepared(QStringLiteral(
        "INSERT INTO GN_LECTU (PID_LECT, TOK_LECT, COD_EMPR) VALUES (?, ?, ?) ON CONFLICT (PID_LECT) DO UPDATE "
        "SET TOK_LECT = EXCLUDED.TOK_LECT, COD_EMPR = EXCLUDED.COD_EMPR"));
    query.bindValue(0, backend.pid);
    query.bindValue(1, backend.token);
    query.bindValue(2, company);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        // 42P01 is PostgreSQL's undefined_table: Secure has not run on this database, so the
        // message names the command to run.
        if (error.nativeErrorCode() == QLatin1String("42P01"))
            throw EDatabaseError(QStringLiteral("La base de datos no tiene la seguridad por empresa; prepárela con "
                                                "brovan-admin secure"));
        owner.Fail(error, QStringLiteral("registrar la empresa de la lectura"));
    }
    query.finish();
}

void Forget(TSqlConnection &owner, const TBackend &backend) noexcept
{
    try {
        if (!owner.Database().isOpen())
            return;
        QSqlQuery query(owner.Database());
        // Matching the token as well spares the row of a newer backend that got the same process
        // id.
        query.prepare(QStringLiteral("DELETE FROM GN_LECTU WHERE PID_LECT = ? AND TOK_LECT = ?"));
        query.bindValue(0, backend.pid);
        query.bindValue(1, backend.token);
        // The result is ignored: a row left behind carries a token that no later connection is
        // given.
        query.exec();
    } catch (...) {
    }
}

} // namespace PostgresSecurity
