// Schema versions on SQLite and PostgreSQL: a database of the first version, made here from that
// version's own statements and filled with records, upgraded by the numbered steps with every
// record kept; a database of another version never served; a failing step that leaves the
// database exactly as it was.

#include "DatabaseMaintenance.h"
#include "SchemaVersions.h"
#include "ServerTestHelpers.h"
#include "TConnectionSettings.h"
#include "TDataAccess.h"
#include "TSqlConnection.h"
#include "TestBackends.h"
#include "TestSupport.h"
#include "UserAdmin.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One empty database of the parameter's engine, dropped at the end: a file in a temporary folder,
// or a new database on the PostgreSQL test cluster.
class SchemaUpgradeTest : public ::testing::TestWithParam<TTestBackend> {
protected:
    void SetUp() override
    {
        if (GetParam() == TTestBackend::SQLite) {
            ASSERT_TRUE(m_dir.isValid());
            m_server = m_dir.filePath(QStringLiteral("v1.sqlite"));
            m_settings = TConnectionSettings::ForSqlite(m_server);
            // SQLite makes the file at its first statement; the server's connections never do.
            QSqlDatabase maker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
            maker.setDatabaseName(m_settings.sqliteFile);
            ASSERT_TRUE(maker.open());
            ASSERT_TRUE(QSqlQuery(maker).exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            maker.close();
            maker = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("maker"));
        } else {
            m_cluster = PostgresConnInfo();
            ASSERT_FALSE(m_cluster.isEmpty());
            m_name = QStringLiteral("u_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            TSqlConnection(TConnectionSettings::ForPostgres(m_cluster))
                .Exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_name),
                      QStringLiteral("crear la base de datos de prueba"));
            m_server = m_cluster + QStringLiteral(" dbname=") + m_name;
            m_settings = TConnectionSettings::ForPostgres(m_server);
        }
        m_connection = std::make_unique<TSqlConnection>(m_settings);
    }
    void TearDown() override
    {
        m_connection.reset();
        if (!m_name.isEmpty())
            TSqlConnection(TConnectionSettings::ForPostgres(m_cluster))
                .Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name),
                      QStringLiteral("borrar la base de datos de prueba"));
    }

    QSqlDatabase &Db() { return m_connection->Database(); }
    TSqlDialect Dialect() const { return m_settings.dialect; }

    void Exec(const QString &sql, const QVariantList &values = {})
    {
        // PostgreSQL prepares no DDL: statements without values run as they are.
        QSqlQuery query(Db());
        if (values.isEmpty()) {
            ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
            return;
        }
        ASSERT_TRUE(query.prepare(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        for (const QVariant &value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QVariant Scalar(const QString &sql)
    {
        QSqlQuery query(Db());
        EXPECT_TRUE(query.exec(sql) && query.next())
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
        return query.value(0);
    }

    // A database of the first version as its statements made it, with records in every table:
    // two companies (one with a logo), employees and contracts, benefit records with empty and
    // full values, program entries, notes, and users of both companies and of one that no longer
    // exists.
    void MakeFirstVersion()
    {
        for (const QString &statement : BaseSchemaStatements(Dialect()))
            Exec(statement);
        const QByteArray logo("\x89PNG\r\n\x1a\n\0\x01\x02", 11);
        Exec(QStringLiteral("INSERT INTO gn_empre (cod_empr, nom_empr, nit_empr, bmp_repo) VALUES (?, ?, ?, ?)"),
             {1, QStringLiteral("Compañía Uno"), QStringLiteral("800.1"), logo});
        Exec(QStringLiteral("INSERT INTO gn_empre (cod_empr, nom_empr, nit_empr, bmp_repo) VALUES (?, ?, ?, ?)"),
             {2, QStringLiteral("Dos S.A."), QVariant(), QVariant(QMetaType(QMetaType::QByteArray))});
        for (int company : {1, 2}) {
            Exec(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, COD_INTE) VALUES "
                                "(?, ?, ?, ?, ?)"),
                 {company, 10010005.0, QStringLiteral("Ana María"), QStringLiteral("Núñez"), QStringLiteral("E5")});
            Exec(QStringLiteral("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (?, ?, ?, ?)"),
                 {company, 10010005.0, QStringLiteral("C01-0005-1"), QStringLiteral("A")});
        }
        QVariantHash full = NewRecordValues();
        full.insert(QStringLiteral("DES_OBSE"), QStringLiteral("día de fiesta; 'comillas' y \"dobles\""));
        full.insert(QStringLiteral("CAS_CONT"), 7);
        full.insert(QStringLiteral("FEC_NOVE"), QDateTime(QDate(2025, 6, 20), QTime(13, 45, 5)));
        QVariantHash sparse = NewRecordValues();
        sparse.insert(QStringLiteral("EST_REGI"), QStringLiteral("P"));
        for (const QString &column :
             {QStringLiteral("CMS_VALR"), QStringLiteral("COD_INTE"), QStringLiteral("JOR_TOTA")})
            sparse.insert(column, QVariant());
        QVariantHash other = NewRecordValues();
        other.insert(QStringLiteral("COD_EMPR"), 2);
        for (const QVariantHash &record : {full, sparse, other}) {
            QStringList columns, marks;
            QVariantList values;
            for (const TColumnSpec &column : NmDlictTable().columns) {
                columns << column.name;
                marks << QStringLiteral("?");
                values << record.value(column.name);
            }
            Exec(QStringLiteral("INSERT INTO NM_DLICT (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u',')),
                 values);
        }
        Exec(QStringLiteral("INSERT INTO GN_PROGR (NOM_PROG, NRO_ENTR, TXT_ENTR) VALUES (?, ?, ?)"),
             {QStringLiteral("RArEzadu"), 1, QStringLiteral("BiEmple/KBiEmple.vqmx")});
        Exec(QStringLiteral("INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, TXT_NOTA) VALUES (?, ?, ?, ?)"),
             {QStringLiteral("frmNmDlict"), QStringLiteral("CMS_EMPL"), QStringLiteral("1;10010005"),
              QStringLiteral("Nota con salto\nde línea")});
        const struct {
            const char *code;
            const char *type;
            int company;
        } users[] = {{"ANA", "A", 1}, {"BETO", "C", 2}, {"CARLA", "A", 1}, {"VIEJO", "A", 99}};
        for (const auto &user : users)
            Exec(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, SAL_USUA, HAS_USUA, ITE_USUA, TIP_USUA, "
                                "COD_EMPR) VALUES (?, ?, 'sal', 'clave', 1, ?, ?)"),
                 {QString::fromLatin1(user.code), QString::fromLatin1(user.code).toLower(),
                  QString::fromLatin1(user.type), user.company});
    }

    // Every row of every table that the database has of the given ones, each as one text, in order.
    QStringList Rows(const QStringList &tables)
    {
        QStringList rows;
        for (const QString &table : tables) {
            QSqlQuery query(Db());
            EXPECT_TRUE(query.exec(QStringLiteral("SELECT * FROM %1").arg(table))) << table.toStdString();
            QStringList tableRows;
            while (query.next()) {
                QStringList cells;
                for (int i = 0; i < query.record().count(); ++i) {
                    const QVariant value = query.value(i);
                    cells << (value.isNull() ? QStringLiteral("<null>")
                              : value.metaType().id() == QMetaType::QByteArray
                                  ? QString::fromLatin1(value.toByteArray().toHex())
                                  : value.toString());
                }
                tableRows << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
            }
            tableRows.sort();
            rows << tableRows;
        }
        return rows;
    }
    // The tables of the first version that hold records (all but the version's own).
    static QStringList RecordTables()
    {
        QStringList tables;
        for (const TTableSpec &table : SchemaTables())
            if (table.version == 1 && table.name != u"GN_VERSI")
                tables << table.name;
        return tables;
    }
    // The tables, columns and indexes of the database, as the engine describes them.
    QStringList Structure()
    {
        QStringList described;
        QSqlQuery query(Db());
        const QString sql =
            Dialect() == TSqlDialect::SQLite
                ? QStringLiteral("SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master")
                : QStringLiteral("SELECT table_name || '.' || column_name || ' ' || data_type FROM "
                                 "information_schema.columns WHERE table_schema = current_schema() UNION ALL "
                                 "SELECT indexname || ' ' || indexdef FROM pg_indexes WHERE schemaname = "
                                 "current_schema() UNION ALL SELECT relname || ' rls ' || relrowsecurity FROM pg_class "
                                 "WHERE relnamespace = current_schema()::regnamespace AND relkind = 'r'");
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next())
            described << query.value(0).toString();
        described.sort();
        return described;
    }
    QList<QPair<QString, int>> Grants()
    {
        QList<QPair<QString, int>> grants;
        QSqlQuery query(Db());
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT COD_USUA, COD_EMPR FROM GN_USEMP ORDER BY COD_USUA, COD_EMPR")));
        while (query.next())
            grants.append({query.value(0).toString(), query.value(1).toInt()});
        return grants;
    }

    QTemporaryDir m_dir;
    QString m_cluster;
    QString m_name;
    QString m_server; // the SQLite file or the PostgreSQL connection string
    TConnectionSettings m_settings;
    std::unique_ptr<TSqlConnection> m_connection;
};

TEST_P(SchemaUpgradeTest, AFirstVersionDatabaseIsRefusedThenUpgradedWithEveryRecordKept)
{
    MakeFirstVersion();
    const QStringList before = Rows(RecordTables());
    ASSERT_EQ(before.size(), 2 + 2 + 2 + 3 + 4 + 1 + 1);
    EXPECT_EQ(DatabaseSchemaVersion(Db()), 1);

    // Not served before the upgrade, and the refusal says how to upgrade.
    const QString refusal = ErrorOf([&] { TDataAccess access(m_settings); });
    EXPECT_TRUE(refusal.contains(
        QStringLiteral("versión 1 del esquema y este programa necesita la %1").arg(CurrentSchemaVersion())))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"brovan --upgrade-database")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"brovan-server --config ARCHIVO --upgrade-database")) << refusal.toStdString();

    m_connection.reset();
    const TSchemaUpgrade upgrade = DatabaseMaintenance::Upgrade(m_settings);
    m_connection = std::make_unique<TSqlConnection>(m_settings);
    EXPECT_EQ(upgrade.from, 1);
    EXPECT_EQ(upgrade.to, CurrentSchemaVersion());
    ASSERT_EQ(upgrade.applied.size(), SchemaSteps().size());
    EXPECT_TRUE(upgrade.applied.first().startsWith(u"2: empresas por usuario"));

    // Every record as it was; each user granted its own company (the one it could use before),
    // none for a company that no longer exists; the version recorded once.
    EXPECT_EQ(Rows(RecordTables()), before);
    const QList<QPair<QString, int>> expected{{QStringLiteral("ANA"), 1},
                                              {QStringLiteral("BETO"), 2},
                                              {QStringLiteral("CARLA"), 1}};
    EXPECT_EQ(Grants(), expected);
    EXPECT_EQ(Rows({QStringLiteral("GN_VERSI")}),
              QStringList{QStringLiteral("GN_VERSI|%1").arg(CurrentSchemaVersion())});
    EXPECT_EQ(DatabaseSchemaVersion(Db()), CurrentSchemaVersion());
    if (Dialect() == TSqlDialect::SQLite) {
        EXPECT_EQ(Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_FALSE(QSqlQuery(Db()).exec(QStringLiteral("PRAGMA foreign_key_check")) && QSqlQuery(Db()).next());
    } else {
        EXPECT_EQ(Scalar(QStringLiteral("SELECT relrowsecurity FROM pg_class WHERE relname = 'gn_usemp'")).toBool(),
                  true);
    }
    // Served now: a user of the old database signs in to its own company.
    SetUserPassword(Db(), QStringLiteral("ANA"), TestDemoPassword());
    m_connection.reset();
    TSessionInfo session{Dialect() == TSqlDialect::SQLite ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRESQL"),
                         m_server, QStringLiteral("ANA"), TestDemoPassword(), 1};
    EXPECT_EQ(ErrorOf([&] { OpenServer(session); }), QString());

    // A second upgrade has nothing to do.
    const TSchemaUpgrade again = DatabaseMaintenance::Upgrade(m_settings);
    EXPECT_EQ(again.from, CurrentSchemaVersion());
    EXPECT_TRUE(again.applied.isEmpty());
}

// A database of the last release without a version of its own (it has the grants table) is
// taken as version 2: the upgrade records that, and changes nothing else.
TEST_P(SchemaUpgradeTest, ADatabaseMadeBeforeVersionsWereRecordedIsRecognised)
{
    CreateSchema(Db());
    Exec(QStringLiteral("INSERT INTO gn_empre (cod_empr, nom_empr) VALUES (1, 'Uno')"));
    Exec(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, SAL_USUA, HAS_USUA, ITE_USUA, TIP_USUA, COD_EMPR) VALUES "
                        "('ANA', 's', 'h', 1, 'A', 1)"));
    Exec(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('ANA', 1)"));
    Exec(QStringLiteral("DROP TABLE GN_CAMBI")); // a later step's table: not there before versions
    Exec(QStringLiteral("DROP TABLE GN_VERSI"));
    EXPECT_EQ(DatabaseSchemaVersion(Db()), 2);
    const TSchemaUpgrade upgrade = UpgradeDatabase(Db());
    EXPECT_EQ(upgrade.from, 2);
    EXPECT_EQ(upgrade.applied.size(), SchemaSteps().size() - 1);
    EXPECT_EQ(Grants(), (QList<QPair<QString, int>>{{QStringLiteral("ANA"), 1}}));
    EXPECT_EQ(DatabaseSchemaVersion(Db()), CurrentSchemaVersion());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_VERSI")).toInt(), 1);
}

// Every statement of every step runs inside the one transaction: a step that fails after the
// earlier ones succeeded (and after statements of its own did) leaves no trace of any of them.
TEST_P(SchemaUpgradeTest, AFailingStepLeavesTheDatabaseExactlyAsItWas)
{
    MakeFirstVersion();
    const QStringList tables = RecordTables() << QStringLiteral("GN_VERSI");
    const QStringList rows = Rows(tables);
    const QStringList structure = Structure();

    QList<TSchemaStep> steps = SchemaSteps();
    const int failing = CurrentSchemaVersion() + 1;
    steps.append({failing, QStringLiteral("paso que falla"), [](TSqlDialect) {
                      return QStringList{QStringLiteral("CREATE TABLE GN_PRUEB (COD_PRUE INTEGER)"),
                                         QStringLiteral("INSERT INTO GN_PRUEB (COD_PRUE) VALUES (1)"),
                                         QStringLiteral("UPDATE NM_DLICT SET CMS_EMPL = 99"),
                                         QStringLiteral("DELETE FROM GN_NOTAS"),
                                         QStringLiteral("INSERT INTO GN_NO_EXISTE VALUES (1)")};
                  }});
    const QString error = ErrorOf([&] { UpgradeDatabase(Db(), steps); });
    EXPECT_TRUE(error.contains(QStringLiteral("paso %1 del esquema (paso que falla)").arg(failing)))
        << error.toStdString();

    EXPECT_EQ(Structure(), structure);
    EXPECT_EQ(Rows(tables), rows);
    EXPECT_EQ(DatabaseSchemaVersion(Db()), 1);
    // And the real upgrade still works afterwards.
    EXPECT_EQ(UpgradeDatabase(Db()).to, CurrentSchemaVersion());
}

// A database of a later version than this program knows is neither served nor "upgraded".
TEST_P(SchemaUpgradeTest, ANewerDatabaseIsRefusedWithAClearMessage)
{
    CreateSchema(Db());
    Exec(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = ?"), {CurrentSchemaVersion() + 1});
    const QString expected = QStringLiteral("La base de datos tiene la versión %1 del esquema, más nueva que la %2 de "
                                            "este programa: ábrala con una versión de BrovaN que la conozca")
                                 .arg(CurrentSchemaVersion() + 1)
                                 .arg(CurrentSchemaVersion());
    EXPECT_EQ(ErrorOf([&] { TDataAccess access(m_settings); }), expected);
    EXPECT_EQ(ErrorOf([&] { UpgradeDatabase(Db()); }), expected);
    EXPECT_EQ(DatabaseSchemaVersion(Db()), CurrentSchemaVersion() + 1);
}

// The steps of SchemaSteps() are numbered one after another from 2, each with statements in
// both dialects; a list with a gap is refused before anything runs.
TEST_P(SchemaUpgradeTest, StepsAreNumberedInOrder)
{
    int expected = 2;
    for (const TSchemaStep &step : SchemaSteps()) {
        EXPECT_EQ(step.version, expected++);
        EXPECT_FALSE(step.statements(Dialect()).isEmpty());
    }
    MakeFirstVersion();
    QList<TSchemaStep> gap = SchemaSteps();
    gap.append({CurrentSchemaVersion() + 2, QStringLiteral("salto"), [](TSqlDialect) { return QStringList(); }});
    EXPECT_TRUE(ErrorOf([&] { UpgradeDatabase(Db(), gap); }).contains(u"no siguen en orden"));
    EXPECT_EQ(DatabaseSchemaVersion(Db()), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, SchemaUpgradeTest,
                         ::testing::Values(TTestBackend::SQLite, TTestBackend::PostgreSQL), BackendTestName);

} // namespace
