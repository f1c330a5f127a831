/*
 * Describes the database layout as data and turns it into SQL text; no statement is executed here.
 * BuildTables fills one list of table specs, which SchemaTables builds once and shares, and the
 * look-ups hand out pointers or references into that list. TableStatements walks one spec, asks
 * SqlType for the type of each column and returns statements that must run in the order given. The
 * dialect, taken from the connection's driver by DialectOf, changes the result in two places: the
 * blob type and the letter case of quoted identifiers.
 */
#include "Schema.h"

#include "Exceptions.h"

namespace {

// The parameters put notNull before size and fixed, while TColumnSpec has it last, so the
// initializer below reorders them. A size left at 0 makes a string column unbounded text.
TColumnSpec Col(const char *name, TFieldType type, bool notNull = false, int size = 0, bool fixed = false)
{
    return TColumnSpec{QString::fromLatin1(name), type, size, fixed, notNull};
}
TColumnSpec Small(const char *name, bool notNull = false) { return Col(name, TFieldType::Smallint, notNull); }
// Amounts become DOUBLE PRECISION, which is binary floating point: sums can differ in the last
// digits, so they should not be compared for exact equality. There is no notNull parameter, so
// these columns accept NULL.
TColumnSpec Money(const char *name) { return Col(name, TFieldType::Float); }
TColumnSpec Stamp(const char *name, bool notNull = false) { return Col(name, TFieldType::DateTime, notNull); }
// The fixed flag makes SqlType write CHAR instead of VARCHAR: Chars("NRO_CONT", 12, true) ends up
// as "NRO_CONT CHAR(12) NOT NULL". PostgreSQL pads such values with blanks to the full length,
// SQLite stores them as given.
TColumnSpec Chars(const char *name, int size, bool notNull = false)
{
    return Col(name, TFieldType::String, notNull, size, true);
}
TColumnSpec VarChars(const char *name, int size, bool notNull = false)
{
    return Col(name, TFieldType::String, notNull, size, false);
}

// These specs describe the tables as a new database gets them, and BaseSchemaStatements creates
// the version 1 tables straight from here. A column added to one of those tables therefore reaches
// new databases only. A schema step that adds it to older databases also runs on new ones, where
// the column already exists, so the two have to be planned together.
QList<TTableSpec> BuildTables()
{
    // The specs are filled by position: name, columns, primary key, foreign keys, clientReadable,
    // companyColumn, auditUserColumn and, where it is not 1, the version. This is the one table
    // with an audit user column. Its key takes in dates, TIP_REGI and EST_REGI besides the
    // contract, so two rows of the same contract may differ in EST_REGI alone.
    const TTableSpec nmDlict{QStringLiteral("NM_DLICT"),
                             {VarChars("ACT_USUA", 8, true),
                              Stamp("ACT_HORA", true),
                              Chars("ACT_ESTA", 1, true),
                              Col("CAS_CONT", TFieldType::Integer),
                              Small("COD_EMPR", true),
                              Col("COD_EMPL", TFieldType::Float, true),
                              Chars("NRO_CONT", 12, true),
                              Stamp("FEC_RECO", true),
                              Chars("TIP_REGI", 1, true),
                              Stamp("FEC_PAGO", true),
                              Chars("EST_REGI", 1, true),
                              VarChars("COD_INTE", 20),
                              Small("CMS_EMPL"),
                              Small("CMS_FAMI"),
                              Small("CMS_CTOT"),
                              Money("CMS_VALR"),
                              Money("CMS_TOTA"),
                              Small("DES_PAGA"),
                              Small("ALM_PAGA"),
                              Small("COM_PAGA"),
                              Small("DES_DESC"),
                              Small("ALM_DESC"),
                              Small("COM_DESC"),
                              Small("DES_CTOT"),
                              Small("ALM_CTOT"),
                              Small("COM_CTOT"),
                              Money("DES_VALR"),
                              Money("ALM_VALR"),
                              Money("COM_VALR"),
                              Money("TIQ_TOTA"),
                              VarChars("DES_OBSE", 150),
                              VarChars("ALM_OBSE", 150),
                              VarChars("COM_OBSE", 150),
                              Stamp("FEC_NOVE"),
                              Small("JOR_CANT"),
                              Money("JOR_VALR"),
                              Money("JOR_TOTA")},
                             {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                              QStringLiteral("FEC_RECO"), QStringLiteral("TIP_REGI"), QStringLiteral("FEC_PAGO"),
                              QStringLiteral("EST_REGI")},
                             {},
                             true,
                             QStringLiteral("COD_EMPR"),
                             QStringLiteral("ACT_USUA")};
    // The key pairs company and employee, so the same COD_EMPL may occur in several companies.
    // NM_CONTR refers to exactly this pair, and a foreign key needs a primary key or unique
    // constraint on the columns it names.
    const TTableSpec biEmple{QStringLiteral("BI_EMPLE"),
                             {Small("COD_EMPR", true), Col("COD_EMPL", TFieldType::Float, true),
                              VarChars("NOM_EMPL", 60), VarChars("APE_EMPL", 60), VarChars("COD_INTE", 20)},
                             {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL")},
                             {},
                             true,
                             QStringLiteral("COD_EMPR"),
                             {}};
    // The foreign key covers both columns, so a contract can only belong to an employee of its own
    // company.
    const TTableSpec nmContr{QStringLiteral("NM_CONTR"),
                             {Small("COD_EMPR", true), Col("COD_EMPL", TFieldType::Float, true),
                              Chars("NRO_CONT", 12, true), Chars("IND_ACTI", 1, true)},
                             {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")},
                             {QStringLiteral(
                                 "FOREIGN KEY (COD_EMPR, COD_EMPL) REFERENCES BI_EMPLE (COD_EMPR, COD_EMPL)")},
                             true,
                             QStringLiteral("COD_EMPR"),
                             {}};
    // The company column is also the whole primary key, so a read limited to the session's company
    // yields at most one row.
    const TTableSpec gnEmpre{QStringLiteral("gn_empre"),
                             {Small("cod_empr", true), VarChars("nom_empr", 80), VarChars("nit_empr", 20),
                              Col("bmp_repo", TFieldType::Blob)},
                             {QStringLiteral("cod_empr")},
                             {},
                             true,
                             QStringLiteral("cod_empr"),
                             {}};
    // Users of the application server: the password is kept only as a salted PBKDF2 digest.
    const TTableSpec gnUsuar{QStringLiteral("GN_USUAR"),
                             {VarChars("COD_USUA", 20, true), VarChars("NOM_USUA", 60), VarChars("SAL_USUA", 64, true),
                              VarChars("HAS_USUA", 128, true), Col("ITE_USUA", TFieldType::Integer, true),
                              Chars("TIP_USUA", 1, true), Small("COD_EMPR", true)},
                             {QStringLiteral("COD_USUA")},
                             {},
                             false,
                             {},
                             {}};
    // The companies each user may sign in to and change to.
    const TTableSpec gnUsemp{QStringLiteral("GN_USEMP"),
                             {VarChars("COD_USUA", 20, true), Small("COD_EMPR", true)},
                             {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR")},
                             {QStringLiteral("FOREIGN KEY (COD_USUA) REFERENCES GN_USUAR (COD_USUA) ON DELETE CASCADE"),
                              QStringLiteral("FOREIGN KEY (COD_EMPR) REFERENCES gn_empre (cod_empr)")},
                             false,
                             {},
                             {},
                             2};
    // Program entries: what the information links of a program offer, in order.
    const TTableSpec gnProgr{QStringLiteral("GN_PROGR"),
                             {VarChars("NOM_PROG", 40, true), Small("NRO_ENTR", true), VarChars("TXT_ENTR", 250, true)},
                             {QStringLiteral("NOM_PROG"), QStringLiteral("NRO_ENTR")},
                             {},
                             false,
                             {},
                             {}};
    // Notes of the notes component, one per form, field and record key.
    const TTableSpec gnNotas{QStringLiteral("GN_NOTAS"),
                             {VarChars("NOM_FORM", 60, true), VarChars("NOM_CAMP", 60, true),
                              VarChars("VAL_LLAV", 250, true), Col("TXT_NOTA", TFieldType::String)},
                             {QStringLiteral("NOM_FORM"), QStringLiteral("NOM_CAMP"), QStringLiteral("VAL_LLAV")},
                             {},
                             false,
                             {},
                             {}};
    // The version of the schema the database is at (one row).
    const TTableSpec gnVersi{QStringLiteral("GN_VERSI"),
                             {Col("NUM_VERS", TFieldType::Integer, true)},
                             {QStringLiteral("NUM_VERS")},
                             {},
                             false,
                             {},
                             {}};
    // The order is the creation order, and two things rest on it. A table must come after those
    // its foreign keys name: BI_EMPLE before NM_CONTR, GN_USUAR and gn_empre before GN_USEMP.
    // NM_DLICT must stay first, because NmDlictTable returns the front of the list.
    return {nmDlict, biEmple, nmContr, gnEmpre, gnUsuar, gnUsemp, gnProgr, gnNotas, gnVersi};
}

// Non-string types return from inside the switch. String and Unknown leave it and get their type
// from size and fixed below, so an Unknown column is created as text.
QString SqlType(TSqlDialect dialect, const TColumnSpec &column)
{
    switch (column.type) {
    case TFieldType::Smallint:
        return QStringLiteral("SMALLINT");
    case TFieldType::Integer:
        return QStringLiteral("INTEGER");
    case TFieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case TFieldType::Float:
        return QStringLiteral("DOUBLE PRECISION");
    case TFieldType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case TFieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case TFieldType::Blob:
        // PostgreSQL has no BLOB type; BYTEA is its binary column type.
        return dialect == TSqlDialect::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case TFieldType::String:
    case TFieldType::Unknown:
        break;
    }
    // Tested before the length is written, so that no CHAR(0) or VARCHAR(0) can come out: TXT_NOTA
    // has no size and becomes TEXT, NOM_EMPL with size 60 becomes VARCHAR(60).
    if (column.size <= 0)
        return QStringLiteral("TEXT");
    return QStringLiteral("%1(%2)")
        .arg(column.fixed ? QStringLiteral("CHAR") : QStringLiteral("VARCHAR"))
        .arg(column.size);
}

} // namespace

TSqlDialect DialectOf(const QSqlDatabase &db)
{
    // Any driver other than QPSQL counts as SQLite, so a further database system needs its own
    // case here before its connections are used.
    return db.driverName() == QLatin1String("QPSQL") ? TSqlDialect::PostgreSQL : TSqlDialect::SQLite;
}

// The pointer leads into this spec's own column list and is valid as long as the spec lives and
// the list is not changed. An unknown name gives nullptr, which callers must test for.
const TColumnSpec *TTableSpec::FindColumn(const QString &columnName) const
{
    for (const TColumnSpec &column : columns) {
        if (column.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

const QList<TTableSpec> &SchemaTables()
{
    // Built on the first call and kept until the program ends, so pointers from FindTable can be
    // held on to. C++ guarantees that the initialization runs once even if several threads make
    // the first call together.
    static const QList<TTableSpec> tables = BuildTables();
    return tables;
}

// Tables that are not built by BuildTables are not found: GN_CAMBI, created through
// TChangeHistory, gives nullptr here.
const TTableSpec *FindTable(const QString &tableName)
{
    for (const TTableSpec &table : SchemaTables()) {
        if (table.name.compare(tableName, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

// Relies on BuildTables listing NM_DLICT first; nothing checks the name.
const TTableSpec &NmDlictTable() { return SchemaTables().front(); }

// The notNull flag is not carried over into the definition.
TColumnDef ColumnDefOf(const TColumnSpec &column)
{
    TColumnDef def;
    def.name = column.name;
    def.type = column.type;
    // Other types get 0 whatever the spec says. For strings 0 keeps its meaning of unbounded text.
    def.size = column.type == TFieldType::String ? column.size : 0;
    def.fixed = column.fixed;
    return def;
}

// Names are written unquoted, so PostgreSQL folds them to lower case, which is the form
// QuoteIdentifier and the look-ups in its catalogue count on. For GN_VERSI the result is a single
// statement with the parts "NUM_VERS INTEGER NOT NULL" and "PRIMARY KEY (NUM_VERS)".
QStringList TableStatements(TSqlDialect dialect, const TTableSpec &table)
{
    QStringList parts;
    for (const TColumnSpec &column : table.columns)
        parts << QStringLiteral("%1 %2%3").arg(column.name, SqlType(dialect, column),
                                               column.notNull ? QStringLiteral(" NOT NULL") : QString());
    // The key and the foreign keys are table constraints, which SQL expects after the column
    // definitions. A separate clause also allows keys of several columns, which a PRIMARY KEY
    // written on a column does not.
    parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QStringLiteral(", ")));
    parts << table.foreignKeys;
    // The CREATE TABLE has to be the first statement, since an index can only be created on an
    // existing table.
    QStringList statements{
        QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(table.name, parts.join(QStringLiteral(",\n  ")))};
    // The contract look-ups go from employee to contracts.
    if (table.name == u"NM_CONTR")
        statements << QStringLiteral("CREATE INDEX NM_CONTR_EMPL ON NM_CONTR (COD_EMPR, COD_EMPL, IND_ACTI)");
    return statements;
}

QString QuoteIdentifier(TSqlDialect dialect, const QString &name)
{
    // The lower-casing matters because quoting switches off PostgreSQL's own folding: NM_DLICT
    // becomes "nm_dlict" there and stays "NM_DLICT" for SQLite, which compares names without
    // regard to case.
    QString id = dialect == TSqlDialect::PostgreSQL ? name.toLower() : name;
    // A quote inside a name is doubled, the SQL way of writing it, so that it cannot end the
    // identifier early: a"b becomes "a""b".
    id.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + id + QLatin1Char('"');
}
