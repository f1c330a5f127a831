/*
 * Creates the schema, finds out which version a database has and brings older ones forward. A new
 * database gets the version 1 tables and then runs the same steps as an upgraded one, so both take
 * one path through ApplySteps. CreateSchema and UpgradeDatabase each do all their work inside one
 * TSchemaTransaction, and an exception on the way undoes the whole of it. GN_VERSI must hold its
 * row before ApplySteps runs, because that function only updates it.
 */
#include "SchemaVersions.h"

#include "Exceptions.h"
#include "SqlErrors.h"
#include "TChangeHistory.h"

#include <QSqlQuery>

namespace {

const QString kVersionTable = QStringLiteral("GN_VERSI");

// A table of ours that client statements never read: on PostgreSQL row security hides it from
// the read-only role from its creation on (brovan-admin secure sets up the rest).
QStringList CreateServerTable(TSqlDialect dialect, const QString &tableName)
{
    // The result of FindTable is dereferenced unchecked, so the name must be one of those in
    // SchemaTables. The table is created from its present spec, which means that changing the spec
    // also changes what an older step creates.
    QStringList statements = TableStatements(dialect, *FindTable(tableName));
    if (dialect == TSqlDialect::PostgreSQL)
        statements << QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(tableName);
    return statements;
}

// Versions must rise by one from 2, in list order; ApplySteps refuses a gap and LastVersion takes
// the last entry as the newest. A new step goes at the end and must work on an empty new database
// as well as on one with data.
QList<TSchemaStep> BuildSteps()
{
    // The INSERT of step 2 leaves out users whose company has no row in gn_empre, because the
    // foreign key of GN_USEMP would reject them and stop the upgrade. On a new database GN_USUAR
    // is still empty and it inserts nothing.
    return {
        {2, QStringLiteral("empresas por usuario (GN_USEMP)"),
         [](TSqlDialect dialect) {
             // Every user keeps the company it could use before: its own.
             return CreateServerTable(dialect, QStringLiteral("GN_USEMP")) << QStringLiteral(
                        "INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) SELECT U.COD_USUA, U.COD_EMPR FROM GN_USUAR U "
                        "WHERE EXISTS (SELECT 1 FROM gn_empre E WHERE E.cod_empr = U.COD_EMPR)");
         }},
        {3, QStringLiteral("historia de cambios de los registros (GN_CAMBI)"),
         [](TSqlDialect dialect) {
             // GN_CAMBI has no spec in SchemaTables, so CreateServerTable cannot build it and row
             // security is added here separately.
             QStringList statements = TChangeHistory::SchemaStatements(dialect);
             if (dialect == TSqlDialect::PostgreSQL)
                 statements << QStringLiteral("ALTER TABLE GN_CAMBI ENABLE ROW LEVEL SECURITY");
             return statements;
         }},
    };
}

// On PostgreSQL only the connection's current schema is searched, so a table of the same name in
// another schema does not count.
bool TableExists(QSqlDatabase &db, const QString &tableName)
{
    QSqlQuery probe(db);
    probe.prepare(DialectOf(db) == TSqlDialect::PostgreSQL
                      ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                       "current_schema() AND table_name = ?")
                      : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? "
                                       "COLLATE NOCASE"));
    // The PostgreSQL catalogue holds unquoted names in lower case and compares them exactly, so
    // GN_VERSI has to be looked up as gn_versi. For SQLite the query itself ignores case.
    probe.addBindValue(DialectOf(db) == TSqlDialect::PostgreSQL ? tableName.toLower() : tableName);
    // COUNT returns one row even when nothing matches, so a missing row is an error and not the
    // answer "no".
    if (!probe.exec() || !probe.next())
        ThrowSqlError(probe.lastError(), QStringLiteral("leer la versión del esquema"));
    return probe.value(0).toInt() > 0;
}

// The action says in words what was being attempted and goes into the error report along with the
// database's own error.
void Run(QSqlDatabase &db, const QString &statement, const QString &action)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        ThrowSqlError(query.lastError(), action);
}

// One transaction over the schema: rolled back on every way out but Commit.
class TSchemaTransaction {
public:
    // Keeps a reference to the connection, which must outlive this object.
    explicit TSchemaTransaction(QSqlDatabase &db) : m_db(db)
    {
        // SQLite: the write lock from the start, so that two upgrades never interleave.
        const bool begun = DialectOf(db) == TSqlDialect::SQLite ? QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"))
                                                                : db.transaction();
        // A throw from the constructor means the destructor does not run, so no rollback is tried
        // for a transaction that never began.
        if (!begun)
            ThrowSqlError(db.lastError(), QStringLiteral("empezar a cambiar el esquema"));
    }
    // This is the way out when Run or ApplySteps throws. The result of the rollback is ignored,
    // since throwing during unwinding would end the program.
    ~TSchemaTransaction()
    {
        if (!m_done)
            Rollback();
    }
    // A copy would end the same transaction a second time.
    TSchemaTransaction(const TSchemaTransaction &) = delete;
    TSchemaTransaction &operator=(const TSchemaTransaction &) = delete;
    void Commit()
    {
        // SQLite was begun with an SQL statement and is ended with one; PostgreSQL goes through
        // the driver both times.
        if (DialectOf(m_db) == TSqlDialect::SQLite ? !QSqlQuery(m_db).exec(QStringLiteral("COMMIT")) : !m_db.commit()) {
            const QSqlError error = m_db.lastError();
            Rollback();
            ThrowSqlError(error, QStringLiteral("guardar el esquema"));
        }
        m_done = true;
    }

private:
    void Rollback()
    {
        if (DialectOf(m_db) == TSqlDialect::SQLite)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        else
            m_db.rollback();
        // Set whether or not the rollback worked, so that after a failed Commit the destructor
        // does not roll back again.
        m_done = true;
    }
    QSqlDatabase &m_db;
    bool m_done = false;
};

// Applies the steps after `from` and records the last version; inside a transaction.
QStringList ApplySteps(QSqlDatabase &db, int from, const QList<TSchemaStep> &steps)
{
    const TSqlDialect dialect = DialectOf(db);
    QStringList applied;
    int version = from;
    for (const TSchemaStep &step : steps) {
        if (step.version <= from)
            continue;
        // Compared with the last version reached, not with `from`: starting at 1 with steps 2 and
        // 4, step 2 runs, then 4 is not 3 and the exception undoes step 2 as well.
        if (step.version != version + 1)
            throw EDatabaseError(QStringLiteral("Los pasos del esquema no siguen en orden: después de la versión %1 "
                                                "viene la %2")
                                     .arg(version)
                                     .arg(step.version));
        const QString action =
            QStringLiteral("aplicar el paso %1 del esquema (%2)").arg(step.version).arg(step.summary);
        for (const QString &statement : step.statements(dialect))
            Run(db, statement, action);
        applied << QStringLiteral("%1: %2").arg(step.version).arg(step.summary);
        version = step.version;
    }
    QSqlQuery record(db);
    // There is no WHERE because the table holds one row. On an empty table the UPDATE would
    // succeed without recording anything, so callers insert the row first.
    record.prepare(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = ?"));
    record.addBindValue(version);
    if (!record.exec())
        ThrowSqlError(record.lastError(), QStringLiteral("anotar la versión del esquema"));
    return applied;
}

// Without steps the newest version is 1, the one BaseSchemaStatements creates.
int LastVersion(const QList<TSchemaStep> &steps) { return steps.isEmpty() ? 1 : steps.last().version; }

} // namespace

const QList<TSchemaStep> &SchemaSteps()
{
    static const QList<TSchemaStep> steps = BuildSteps();
    return steps;
}

int CurrentSchemaVersion() { return LastVersion(SchemaSteps()); }

QStringList BaseSchemaStatements(TSqlDialect dialect)
{
    QStringList statements;
    for (const TTableSpec &table : SchemaTables()) {
        // Tables of later versions are left to their steps. If GN_USEMP were created here, the
        // CREATE TABLE of step 2 would fail on a new database.
        if (table.version == 1)
            statements << TableStatements(dialect, table);
    }
    statements << QStringLiteral("INSERT INTO GN_VERSI (NUM_VERS) VALUES (1)");
    return statements;
}

// Gives 0 when there is no schema at all. Without GN_VERSI the version is inferred from the tables
// present and can be 1 or 2 at most.
int DatabaseSchemaVersion(QSqlDatabase &db)
{
    if (TableExists(db, kVersionTable)) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT MAX(NUM_VERS) FROM GN_VERSI")) || !query.next())
            ThrowSqlError(query.lastError(), QStringLiteral("leer la versión del esquema"));
        // MAX over an empty table is NULL, which toInt turns into 0, so a GN_VERSI without a row
        // is caught by the test below and not mistaken for a missing schema.
        const int version = query.value(0).toInt();
        if (version < 1)
            throw EDatabaseError(
                QStringLiteral("La tabla GN_VERSI de la base de datos no dice su versión del esquema"));
        return version;
    }
    if (!TableExists(db, NmDlictTable().name))
        return 0;
    // GN_USEMP is the table that step 2 adds, so its presence tells version 2 from version 1.
    return TableExists(db, QStringLiteral("GN_USEMP")) ? 2 : 1;
}

void CheckSchemaVersion(QSqlDatabase &db, int current)
{
    const int version = DatabaseSchemaVersion(db);
    if (version == current)
        return;
    // Must come before the other comparisons: 0 is also lower than `current` and would otherwise
    // get the advice to upgrade.
    if (version == 0)
        throw EDatabaseError(QStringLiteral("La base de datos no tiene el esquema de BrovaN: créela con brovan "
                                            "--create-database ARCHIVO o brovan-admin ... create-schema"));
    if (version > current)
        throw EDatabaseError(QStringLiteral("La base de datos tiene la versión %1 del esquema, más nueva que la %2 de "
                                            "este programa: ábrala con una versión de BrovaN que la conozca")
                                 .arg(version)
                                 .arg(current));
    throw EDatabaseError(
        QStringLiteral("La base de datos tiene la versión %1 del esquema y este programa necesita la %2: haga una "
                       "copia y actualícela antes de usarla (brovan --upgrade-database ARCHIVO, brovan-server --config "
                       "ARCHIVO --upgrade-database o brovan-admin ... upgrade-schema)")
            .arg(version)
            .arg(current));
}

// The CREATE TABLE statements have no IF NOT EXISTS, so a database that already has one of the
// tables makes this fail and roll back. Both database systems can undo table creation within a
// transaction.
void CreateSchema(QSqlDatabase &db)
{
    const TSqlDialect dialect = DialectOf(db);
    TSchemaTransaction transaction(db);
    for (const QString &statement : BaseSchemaStatements(dialect))
        Run(db, statement, QStringLiteral("crear el esquema"));
    // The base statements come from TableStatements, which adds no row security, so GN_VERSI gets
    // here what CreateServerTable gives it during an upgrade.
    if (dialect == TSqlDialect::PostgreSQL)
        Run(db, QStringLiteral("ALTER TABLE GN_VERSI ENABLE ROW LEVEL SECURITY"), QStringLiteral("crear el esquema"));
    ApplySteps(db, 1, SchemaSteps());
    transaction.Commit();
}

// Version 0 and versions above the last step differ from `last`, so CheckSchemaVersion throws for
// them and the code after it sees a version from 1 to `last`.
TSchemaUpgrade UpgradeDatabase(QSqlDatabase &db, const QList<TSchemaStep> &steps)
{
    const TSqlDialect dialect = DialectOf(db);
    const int last = LastVersion(steps);
    TSchemaTransaction transaction(db);
    // Read inside the transaction: another upgrade may have run in the meantime.
    TSchemaUpgrade upgrade;
    upgrade.from = DatabaseSchemaVersion(db);
    // Nothing to upgrade from, or a version later than the steps know: refused with the reason.
    if (upgrade.from == 0 || upgrade.from > last)
        CheckSchemaVersion(db, last);
    // A database with GN_USEMP but no GN_VERSI gets the table with a row saying 2; then step 3
    // runs and the row is updated to 3.
    if (!TableExists(db, kVersionTable)) {
        // Made before versions were recorded: the table first, with the version found.
        for (const QString &statement : CreateServerTable(dialect, kVersionTable))
            Run(db, statement, QStringLiteral("anotar la versión del esquema"));
        QSqlQuery record(db);
        record.prepare(QStringLiteral("INSERT INTO GN_VERSI (NUM_VERS) VALUES (?)"));
        record.addBindValue(upgrade.from);
        if (!record.exec())
            ThrowSqlError(record.lastError(), QStringLiteral("anotar la versión del esquema"));
    }
    upgrade.applied = ApplySteps(db, upgrade.from, steps);
    // Matches what ApplySteps recorded, because it either ran every step up to the last or started
    // there.
    upgrade.to = last;
    transaction.Commit();
    return upgrade;
}
