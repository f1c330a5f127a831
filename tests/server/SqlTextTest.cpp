// The server's texts that need no database: statements sent by clients and connection strings.

#include "Exceptions.h"
#include "SqlText.h"
#include "TConnectionSettings.h"

#include <gtest/gtest.h>

TEST(SqlTextTest, OneStatementWithTrailingSemicolonIsAccepted)
{
    struct Case {
        const char *sql;
        TSqlDialect dialect;
        bool single;
    };
    const Case cases[] = {
        {"SELECT 1", TSqlDialect::SQLite, true},
        {"SELECT 1;", TSqlDialect::SQLite, true},
        {"SELECT 1 ; -- end\n", TSqlDialect::SQLite, true},
        {"SELECT ';' FROM T", TSqlDialect::SQLite, true},
        {"SELECT \"a;b\" FROM T", TSqlDialect::PostgreSQL, true},
        {"SELECT 1 /* ; */ FROM T", TSqlDialect::SQLite, true},
        {"SELECT $x$;$x$", TSqlDialect::PostgreSQL, true},
        {"SELECT E'\\';' FROM T", TSqlDialect::PostgreSQL, true},
        {"SELECT 1; DELETE FROM T", TSqlDialect::SQLite, false},
        {"SELECT 1;DELETE FROM T", TSqlDialect::PostgreSQL, false},
        {"SELECT 'x'';'; DROP TABLE T", TSqlDialect::SQLite, false},
        {"SELECT /* /* */ ; */ 1", TSqlDialect::PostgreSQL, true},
        {"SELECT /* /* */ ; */ 1", TSqlDialect::SQLite, false},
        {"SELECT 1 -- ;\n; COMMIT", TSqlDialect::PostgreSQL, false},
        {"SELECT $x$;$x$; COMMIT", TSqlDialect::PostgreSQL, false},
        {"SELECT E'\\'; COMMIT; --'", TSqlDialect::PostgreSQL, true},
        {"SELECT $a;DELETE FROM T", TSqlDialect::SQLite, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        bool single = true;
        try {
            SqlText::SingleStatement(QString::fromLatin1(c.sql), c.dialect);
        } catch (const EDatabaseError &) {
            single = false;
        }
        EXPECT_EQ(single, c.single);
    }
    EXPECT_THROW(SqlText::SingleStatement(QStringLiteral("  ; -- nada"), TSqlDialect::SQLite), EDatabaseError);
    EXPECT_EQ(SqlText::SingleStatement(QStringLiteral("SELECT 1;  "), TSqlDialect::SQLite), QStringLiteral("SELECT 1"));
}

TEST(SqlTextTest, PlaceholdersOutsideQuotesAndCasts)
{
    EXPECT_EQ(SqlText::PlaceholderNames(QStringLiteral("SELECT ':no' , x::text FROM T WHERE a = :A AND b = :pB -- :c\n AND c = :A"),
                                        TSqlDialect::PostgreSQL),
              (QStringList{QStringLiteral("A"), QStringLiteral("pB")}));
}

TEST(ConnectionSettingsTest, PostgresConnectionStringsAreParsed)
{
    const TConnectionSettings own = TConnectionSettings::ForPostgres(
        QStringLiteral("host=127.0.0.1 port = 5433 dbname='mi base' user=srv password='a b\\'c' sslmode=disable dbname=otra"),
        QStringLiteral("DEMO"), QStringLiteral("clave"));
    EXPECT_EQ(own.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(own.port, 5433);
    EXPECT_EQ(own.databaseName, QStringLiteral("otra"));
    EXPECT_EQ(own.user, QStringLiteral("srv"));
    EXPECT_EQ(own.password, QStringLiteral("a b'c"));
    EXPECT_TRUE(own.options.contains(QStringLiteral("sslmode='disable'")));

    const TConnectionSettings session = TConnectionSettings::ForPostgres(QStringLiteral("postgresql://db.local:6000/nomina"),
                                                                         QStringLiteral("DEMO"), QStringLiteral("clave"));
    EXPECT_EQ(session.host, QStringLiteral("db.local"));
    EXPECT_EQ(session.port, 6000);
    EXPECT_EQ(session.databaseName, QStringLiteral("nomina"));
    EXPECT_EQ(session.user, QStringLiteral("DEMO"));
    EXPECT_EQ(session.password, QStringLiteral("clave"));

    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host=x dbname='sin fin")), EDatabaseError);
    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host")), EDatabaseError);
}
