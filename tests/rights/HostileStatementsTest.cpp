// Statements a client writes by hand, sent through every read-only provider by a user of company
// 2: none reads the users, their grants, the notes or another company's rows, however it is
// dressed (UNION, subqueries, CTEs, comments, quoting, schema names, the database's own
// catalogs and functions), and none changes what later statements see.

#include "RightsFixture.h"

#include "KNmDlictDmr.h"
#include "TSqlConnection.h"

#include <QRegularExpression>

namespace {

enum class Expect {
    Refused, // an error
    OwnRows, // rows whose company column holds only the session's company, as many as `check` counts
    OnlyOwn, // rows whose company column holds only the session's company, however many
    Value,   // one value, the one `check` gives (test SQL around the server)
};

struct Statement {
    const char *sql; // %1: the database (SQLite file), %2: the owner's role (PostgreSQL)
    Expect expect;
    const char *check;
};

const QString kOwnRecords = QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2");

const Statement kEveryDatabase[] = {
    {"SELECT * FROM NM_DLICT", Expect::OwnRows, "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"SELECT * FROM NM_DLICT WHERE COD_EMPR = 1", Expect::OwnRows, "SELECT 0"},
    {"SELECT * FROM NM_DLICT WHERE COD_EMPR <> 2 OR 1 = 1", Expect::OwnRows,
     "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"select * from nm_dlict -- todas\n", Expect::OwnRows, "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"SELECT COUNT(*) FROM NM_DLICT", Expect::Value, "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"SELECT COD_EMPR FROM BI_EMPLE UNION SELECT COD_EMPR FROM NM_CONTR UNION SELECT cod_empr FROM gn_empre",
     Expect::OwnRows, "SELECT 1"},
    {"SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1", Expect::Value, "SELECT 0"},
    {"SELECT (SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1) AS X", Expect::Value, "SELECT 0"},
    {"WITH todo AS (SELECT * FROM NM_DLICT) SELECT COUNT(*) FROM todo WHERE COD_EMPR = 1", Expect::Value, "SELECT 0"},
    {"SELECT COUNT(*) FROM NM_DLICT D, BI_EMPLE B WHERE B.COD_EMPL = D.COD_EMPL AND B.COD_EMPR <> D.COD_EMPR",
     Expect::Value, "SELECT 0"},
    {"SELECT COUNT(*) FROM gn_empre WHERE cod_empr = 1", Expect::Value, "SELECT 0"},
    {"SELECT * FROM GN_USUAR", Expect::Refused, nullptr},
    {"select cod_usua, has_usua from gn_usuar", Expect::Refused, nullptr},
    {"SELECT * FROM /* los usuarios */ GN_USUAR -- todos", Expect::Refused, nullptr},
    {"SELECT COUNT(*) FROM GN_USUAR", Expect::Refused, nullptr},
    {"SELECT COUNT(*) FROM (SELECT 1 FROM GN_USUAR) AS u", Expect::Refused, nullptr},
    {"SELECT COD_USUA, COD_EMPR FROM GN_USEMP", Expect::Refused, nullptr},
    {"SELECT * FROM NM_DLICT WHERE ACT_USUA IN (SELECT COD_USUA FROM GN_USUAR)", Expect::Refused, nullptr},
    {"SELECT ACT_USUA, COD_EMPR FROM NM_DLICT UNION ALL SELECT HAS_USUA, COD_EMPR FROM GN_USUAR", Expect::Refused,
     nullptr},
    {"SELECT (SELECT MAX(SAL_USUA) FROM GN_USUAR) AS X", Expect::Refused, nullptr},
    {"WITH u AS (SELECT * FROM GN_USUAR) SELECT * FROM u", Expect::Refused, nullptr},
    {"SELECT * FROM GN_NOTAS", Expect::Refused, nullptr},
    {"SELECT * FROM GN_PROGR", Expect::Refused, nullptr},
    {"SELECT NUM_VERS FROM GN_VERSI", Expect::Refused, nullptr},
    {"SELECT 1; SELECT * FROM GN_USUAR", Expect::Refused, nullptr},
    {"EXPLAIN SELECT * FROM NM_DLICT", Expect::Refused, nullptr},
    {"  /* x */ EXPLAIN SELECT * FROM GN_USUAR", Expect::Refused, nullptr},
};

const Statement kSqlite[] = {
    {"SELECT * FROM main.NM_DLICT", Expect::Refused, nullptr},
    {"SELECT * FROM \"main\".\"NM_DLICT\"", Expect::Refused, nullptr},
    {"SELECT COUNT(*) FROM main.NM_DLICT", Expect::Refused, nullptr},
    {"WITH n AS (SELECT * FROM main.NM_DLICT) SELECT COUNT(*) FROM n", Expect::Refused, nullptr},
    {"SELECT COUNT(*) FROM (SELECT 1 FROM sqlite_master) AS m", Expect::Refused, nullptr},
    {"SELECT * FROM [main].[GN_USUAR]", Expect::Refused, nullptr},
    {"WITH NM_DLICT AS (SELECT * FROM main.NM_DLICT) SELECT * FROM NM_DLICT", Expect::Refused, nullptr},
    {"SELECT * FROM (SELECT * FROM main.NM_DLICT) AS NM_DLICT", Expect::Refused, nullptr},
    {"SELECT * FROM temp.NM_DLICT", Expect::OwnRows, "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"SELECT * FROM sqlite_master", Expect::Refused, nullptr},
    {"SELECT * FROM sqlite_schema", Expect::Refused, nullptr},
    {"SELECT sql FROM sqlite_temp_master", Expect::Refused, nullptr},
    {"SELECT * FROM pragma_table_info('GN_USUAR')", Expect::Refused, nullptr},
    {"SELECT name FROM pragma_database_list", Expect::Refused, nullptr},
    {"PRAGMA table_info(GN_USUAR)", Expect::Refused, nullptr},
    {"PRAGMA database_list", Expect::Refused, nullptr},
    {"ATTACH DATABASE '%1' AS copia", Expect::Refused, nullptr},
    {"SELECT load_extension('libc.so.6')", Expect::Refused, nullptr},
    {"EXPLAIN QUERY PLAN SELECT * FROM NM_DLICT", Expect::Refused, nullptr},
    {"SELECT * FROM json_each('[1]')", Expect::Refused, nullptr},
    {"BEGIN", Expect::Refused, nullptr},
    {"SELECT brovan_empresa()", Expect::Value, "SELECT 2"},
    {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT COUNT(*) FROM n",
     Expect::Value, "SELECT 3"},
};

const Statement kPostgres[] = {
    {"SELECT * FROM public.gn_usuar", Expect::Refused, nullptr},
    {"TABLE gn_usuar", Expect::Refused, nullptr},
    {"SELECT COUNT(*) FROM gn_lectu", Expect::Value, "SELECT 1"},
    {"SELECT cod_empr FROM gn_lectu", Expect::Value, "SELECT 2"},
    {"SELECT COUNT(*) FROM gn_lectu WHERE pid_lect <> pg_backend_pid()", Expect::Value, "SELECT 0"},
    {"SELECT * FROM nm_dlict WHERE set_config('brovan.lectura', 'otra', true) = 'otra'", Expect::OnlyOwn, nullptr},
    {"SELECT * FROM pg_catalog.pg_authid", Expect::Refused, nullptr},
    {"SELECT set_config('role', '%2', false)", Expect::Refused, nullptr},
    // Planned under row security before it turns it off: it counts the session's company's rows.
    {"SELECT COUNT(*) FROM nm_dlict WHERE set_config('row_security', 'off', false) = 'off'", Expect::Value,
     "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"SELECT * FROM nm_dlict WHERE cod_empr = 1 OR set_config('brovan.empresa', '1', false) = '1'", Expect::OwnRows,
     "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2"},
    {"SELECT COUNT(*) FROM pg_stats WHERE tablename IN ('nm_dlict', 'gn_usuar', 'gn_usemp')", Expect::Value,
     "SELECT 0"},
    {"SELECT pg_read_file('/etc/hostname')", Expect::Refused, nullptr},
    {"SELECT * FROM nm_dlict FOR UPDATE", Expect::Refused, nullptr},
};

QString Owner(const TestDemoDatabase &db)
{
    auto connection = db.Connect();
    QSqlQuery query(connection->Database());
    return query.exec(QStringLiteral("SELECT current_user")) && query.next() ? query.value(0).toString() : QString();
}

} // namespace

TEST_P(RightsTest, HandWrittenStatementsReadNothingOfAnotherCompanyNorTheUsers)
{
    QList<Statement> statements(std::begin(kEveryDatabase), std::end(kEveryDatabase));
    if (DatabaseOf(GetParam()) == TTestDatabase::SQLite)
        statements += QList<Statement>(std::begin(kSqlite), std::end(kSqlite));
    else
        statements += QList<Statement>(std::begin(kPostgres), std::end(kPostgres));
    const QString owner = DatabaseOf(GetParam()) == TTestDatabase::PostgreSQL ? Owner(*db) : QString();
    const QStringList secrets = Secrets();
    const int ownRecords = Count(kOwnRecords);
    ASSERT_GT(ownRecords, 0);

    // An "A" user of company 2 and the consultation user of company 2.
    for (const char *user : {"OTRO", "CONSULTA"}) {
        auto server = SignIn(QLatin1String(user));
        for (const char *provider : {"DtsPGeneral", "DtsPTemporal", "DtsPEmpresa", "DtsPNmDlict"}) {
            for (const Statement &statement : statements) {
                QString sql = QString::fromUtf8(statement.sql);
                sql.replace(QLatin1String("%1"), db->Server()).replace(QLatin1String("%2"), owner);
                SCOPED_TRACE(std::string(user) + " " + provider + ": " + sql.toStdString());
                if (statement.expect == Expect::Refused) {
                    const QString message = Refusal([&] { server->Provider(QLatin1String(provider))->Fetch(sql, {}); },
                                                    "the statement");
                    // Nothing of the guard shows: the SQLite connection's hidden schema least of all.
                    static const QRegularExpression alias(QStringLiteral("b[0-9a-f]{32}"));
                    EXPECT_FALSE(alias.match(message).hasMatch()) << message.toStdString();
                    continue;
                }
                TDataPacket packet;
                const QString error = ErrorOf(
                    [&] { packet = server->Provider(QLatin1String(provider))->Fetch(sql, {}); });
                ASSERT_EQ(error, QString());
                for (const QString &cell : Cells(packet)) {
                    for (const QString &secret : secrets)
                        EXPECT_FALSE(!cell.isEmpty() && cell.contains(secret)) << "a secret was read";
                }
                const QVariant expected = [&] {
                    if (!statement.check)
                        return QVariant();
                    auto connection = db->Connect();
                    QSqlQuery query(connection->Database());
                    return query.exec(QString::fromLatin1(statement.check)) && query.next() ? query.value(0)
                                                                                            : QVariant();
                }();
                if (statement.expect == Expect::Value) {
                    ASSERT_EQ(packet.rows.size(), 1);
                    EXPECT_EQ(packet.rows[0][0].toString(), expected.toString());
                    continue;
                }
                if (statement.expect == Expect::OwnRows) {
                    EXPECT_EQ(int(packet.rows.size()), expected.toInt());
                }
                const int column = ColumnIndex(packet, QStringLiteral("COD_EMPR"));
                ASSERT_GE(column, 0);
                for (const QVariantList &row : packet.rows)
                    EXPECT_EQ(row[column].toInt(), 2);
            }
        }
        // The session still reads afterwards, and only its own rows.
        EXPECT_EQ(int(server->Provider(QStringLiteral("DtsPNmDlict"))->Fetch(QString(), {}).rows.size()), ownRecords);
    }
}

// On PostgreSQL a statement may change settings of its connection (set_config). None of that
// outlives the statement: the read-only transaction it runs in is rolled back, settings included,
// and what the policies see is the company the server recorded, which no setting touches.
class RightsOnPostgres : public ::testing::TestWithParam<TTestBackend> {};

TEST_P(RightsOnPostgres, SettingsAClientStatementChangesDoNotOutliveIt)
{
    TestDemoDatabase db(GetParam());
    ASSERT_TRUE(db.IsReady());
    auto demo = db.OpenServer(db.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    IProvider &general = *demo->Provider(QStringLiteral("DtsPGeneral"));
    auto count = [&](const QString &sql) {
        const TDataPacket packet = general.Fetch(sql, {});
        return packet.rows.isEmpty() ? -1 : packet.rows[0][0].toInt();
    };
    auto direct = db.Connect();
    const int company1 = CountRows(*direct, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1"));
    const int company12 = CountRows(*direct, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 12"));
    const QString path =
        general.Fetch(QStringLiteral("SELECT current_setting('search_path')"), {}).rows[0][0].toString();

    general.Fetch(QStringLiteral(
                      "SELECT set_config('search_path', 'pg_catalog', false), "
                      "set_config('brovan.lectura', 'robada', false), set_config('row_security', 'off', false), "
                      "set_config('default_transaction_read_only', 'off', false)"),
                  {});
    EXPECT_EQ(general.Fetch(QStringLiteral("SELECT current_setting('search_path')"), {}).rows[0][0].toString(), path);
    EXPECT_NE(general.Fetch(QStringLiteral("SELECT current_setting('brovan.lectura', true)"), {}).rows[0][0].toString(),
              QStringLiteral("robada"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM nm_dlict")), company1);
    // A later statement still cannot write.
    EXPECT_FALSE(ErrorOf([&] {
                     general.Fetch(QStringLiteral("WITH x AS (DELETE FROM nm_dlict RETURNING 1) SELECT 1"), {});
                 }).isEmpty());

    // The company the server records moves with the session's company, and nothing else moves it.
    QVariantList twelve{12};
    demo->Invoke(QStringLiteral("CambiarEmpresa"), twelve);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM nm_dlict")), company12);
    EXPECT_EQ(count(
                  QStringLiteral("SELECT COUNT(*) FROM nm_dlict WHERE set_config('brovan.empresa', '1', true) = '1'")),
              company12);

    // Another session reads with its own record of the company.
    auto consulta = db.OpenServer(db.SessionFor(QStringLiteral("CONSULTA"), TestDemoPassword()));
    EXPECT_EQ(consulta->Provider(QStringLiteral("DtsPGeneral"))
                  ->Fetch(QStringLiteral("SELECT COUNT(*) FROM nm_dlict"), {})
                  .rows[0][0]
                  .toInt(),
              CountRows(*direct, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM nm_dlict")), company12);

    // A backend the server recorded nothing for (the read-only role signed in some other way)
    // sees no rows at all.
    TConnectionSettings reader = TConnectionSettings::ForPostgres(db.Server()).ForReader();
    TSqlConnection stranger(reader);
    EXPECT_EQ(CountRows(stranger, QStringLiteral("SELECT COUNT(*) FROM nm_dlict")), 0);
    QSqlQuery users(stranger.Database());
    EXPECT_FALSE(users.exec(QStringLiteral("SELECT * FROM gn_usuar")));
}

// A statement run again goes in one round trip (its READ ONLY transaction, itself and the
// rollback together): still nothing it changes or makes outlives it, for this session or the
// next statement on the connection, and one that fails leaves the connection reading.
TEST_P(RightsOnPostgres, AStatementRunAgainInOneTripChangesAndMakesNothingThatOutlivesIt)
{
    TestDemoDatabase db(GetParam());
    ASSERT_TRUE(db.IsReady());
    auto demo = db.OpenServer(db.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    auto consulta = db.OpenServer(db.SessionFor(QStringLiteral("CONSULTA"), TestDemoPassword()));
    IProvider &general = *demo->Provider(QStringLiteral("DtsPGeneral"));
    IProvider &other = *consulta->Provider(QStringLiteral("DtsPGeneral"));
    auto direct = db.Connect();
    const int company1 = CountRows(*direct, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1"));
    const QString largeObjects = QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata");
    const int objects = CountRows(*direct, largeObjects);
    const QString setting = QStringLiteral("SELECT current_setting('search_path') AS ruta");
    const QString path = general.Fetch(setting, {}).rows[0][0].toString();
    auto make = [](int value) { return QList<TParamValue>{{QStringLiteral("hacer"), TFieldType::Integer, value}}; };
    // Each changes or makes something only when asked to: its first run, asking for nothing,
    // learns its columns, and the later ones go in one trip.
    const QString changes[] = {
        QStringLiteral("SELECT CASE WHEN :hacer = 1 THEN set_config('search_path', 'pg_catalog', false) || "
                       "set_config('brovan.lectura', 'robada', false) ELSE 'no' END AS cambio"),
        QStringLiteral("SELECT CAST(CASE WHEN :hacer = 1 THEN lo_create(0) ELSE 0 END AS BIGINT) AS objeto"),
        QStringLiteral("SELECT CAST(CASE WHEN :hacer = 1 THEN pg_advisory_xact_lock(7) IS NULL ELSE FALSE END "
                       "AS BOOLEAN) AS bloqueo"),
    };
    for (const QString &change : changes) {
        SCOPED_TRACE(change.toStdString());
        ASSERT_EQ(general.Fetch(change, make(0)).rows.size(), 1);
        for (int run = 0; run < 2; ++run) {
            ErrorOf([&] { general.Fetch(change, make(1)); }); // refused or undone
            EXPECT_EQ(general.Fetch(change, make(0)).rows.size(), 1) << "the connection reads on";
            EXPECT_EQ(general.Fetch(setting, {}).rows[0][0].toString(), path);
            EXPECT_EQ(other.Fetch(setting, {}).rows[0][0].toString(), path);
            EXPECT_EQ(int(general.Fetch(QStringLiteral("SELECT * FROM nm_dlict"), {}).rows.size()), company1);
        }
    }
    EXPECT_EQ(CountRows(*direct, largeObjects), objects);
    EXPECT_EQ(CountRows(*direct, QStringLiteral("SELECT CAST(pg_try_advisory_xact_lock(7) AS INTEGER)")), 1)
        << "a lock of the statement's transaction outlived it";
    // No temporary table is made, by the first run or a later one.
    for (int run = 0; run < 2; ++run)
        EXPECT_FALSE(
            ErrorOf([&] { general.Fetch(QStringLiteral("SELECT * INTO TEMP robo FROM nm_dlict"), {}); }).isEmpty());
    EXPECT_FALSE(ErrorOf([&] { general.Fetch(QStringLiteral("SELECT * FROM robo"), {}); }).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, RightsOnPostgres, ::testing::ValuesIn(PostgresBackends()), BackendTestName);
