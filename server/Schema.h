#pragma once

#include "DataPacket.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The SQL dialects the application server speaks.
enum class TSqlDialect { SQLite, PostgreSQL };

// The dialect of an open connection, from its driver (QSQLITE or QPSQL).
TSqlDialect DialectOf(const QSqlDatabase &db);

// One column of a table of our schema. The same column name has the same type in every table,
// so a result column can be typed by its name when the driver does not say its table.
struct TColumnSpec {
    QString name;
    TFieldType type = TFieldType::String;
    int size = 0;       // characters, for strings; 0: unbounded text
    bool fixed = false; // CHAR(n)
    bool notNull = false;
};

struct TTableSpec {
    QString name;
    QList<TColumnSpec> columns;
    QStringList primaryKey;
    QStringList foreignKeys; // table constraint texts
    // A table of the module that client statements may read (through the read-only providers);
    // the server's own tables (users, grants, notes, program entries) are never readable so.
    bool clientReadable = false;
    // The column of the company a row belongs to; a client reads only the session company's rows.
    QString companyColumn;
    // The column of the user who created a row; a post must carry the session's user there.
    QString auditUserColumn;
    // The schema version that brought the table (SchemaVersions.h).
    int version = 1;

    const TColumnSpec *FindColumn(const QString &columnName) const; // case-insensitive
};

// Every table of the schema, in creation order: NM_DLICT, BI_EMPLE, NM_CONTR, gn_empre and the
// server's own GN_USUAR (users), GN_USEMP (the companies each user may use), GN_PROGR (program
// entries), GN_NOTAS (notes) and GN_VERSI (the schema version).
const QList<TTableSpec> &SchemaTables();
const TTableSpec *FindTable(const QString &tableName); // case-insensitive
const TTableSpec &NmDlictTable();

// The column definition a client receives for a column of our schema.
TColumnDef ColumnDefOf(const TColumnSpec &column);

// The CREATE TABLE statement of a table in the dialect, and those of its indexes.
QStringList TableStatements(TSqlDialect dialect, const TTableSpec &table);

// Creates the schema at the current version (SchemaVersions.h) on an empty database, in one
// transaction. EDatabaseError on failure.
void CreateSchema(QSqlDatabase &db);

// An identifier as the dialect needs it quoted: PostgreSQL folds unquoted names to lower case,
// and the schema is created unquoted, so the quoted form is the lower-case name there.
QString QuoteIdentifier(TSqlDialect dialect, const QString &name);
