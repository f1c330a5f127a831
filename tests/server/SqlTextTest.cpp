// The server's texts that need no database: statements sent by clients and connection strings.

#include "SqlText.h"
#include "Exceptions.h"
#include "TConnectionSettings.h"

#include <gtest/gtest.h>

// Runs the statement check over a table of texts in two dialects. The cases pair a semicolon that
// really separates statements with one hidden in a literal, a quoted name or a comment, so a plain
// search for ';' would fail here.
TEST(SqlTextTest, OneStatementWithTrailingSemicolonIsAccepted)
{
    // The dialect belongs to the case because the same text can be one statement in PostgreSQL and
    // two in SQLite.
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
        // Stays true unless EDatabaseError arrives; an exception of another type is not caught
        // here and fails the test.
        bool single = true;
        try {
            SqlText::SingleStatement(QString::fromLatin1(c.sql), c.dialect);
        } catch (const EDatabaseError &) {
            single = false;
        }
        EXPECT_EQ(single, c.single);
    }
    // Separators and a comment alone hold no statement, which is refused just like two statements.
    EXPECT_THROW(SqlText::SingleStatement(QStringLiteral("  ; -- nada"), TSqlDialect::SQLite), EDatabaseError);
    // The returned text has lost its closing semicolon and the blanks after it.
    EXPECT_EQ(SqlText::SingleStatement(QStringLiteral("SELECT 1;  "), TSqlDialect::SQLite), QStringLiteral("SELECT 1"));
}

TEST(SqlTextTest, PlaceholdersOutsideQuotesAndCasts)
{
    // Names come back without their colon, in order of first appearance and once each: :A occurs
    // twice but gives a single "A". The quoted ':no', the cast ::text and the commented :c are
    // skipped, and the line end closes that comment so that the last :A is code again.
    EXPECT_EQ(SqlText::PlaceholderNames(
                  QStringLiteral("SELECT ':no' , x::text FROM T WHERE a = :A AND b = :pB -- :c\n AND c = :A"),
                  TSqlDialect::PostgreSQL),
              (QStringList{QStringLiteral("A"), QStringLiteral("pB")}));
    // The server's own statements mark their values with "?", numbered in order as the driver does.
    EXPECT_EQ(SqlText::NumberedMarks(QStringLiteral(
                  "UPDATE \"T?\" SET a = ?, b = '?' WHERE c = ? /* ? */ AND d IS NULL AND e = ? -- ?\n")),
              QStringLiteral("UPDATE \"T?\" SET a = $1, b = '?' WHERE c = $2 /* ? */ AND d IS NULL AND e = $3 -- ?\n"));
    // A text without marks comes back unchanged.
    EXPECT_EQ(SqlText::NumberedMarks(QStringLiteral("COMMIT")), QStringLiteral("COMMIT"));
}

// The user and password arguments are fallbacks: the first string brings its own and keeps them,
// the second has none and takes the arguments.
TEST(ConnectionSettingsTest, PostgresConnectionStringsAreParsed)
{
    // Covers blanks around the equals sign, a quoted value with a blank, an escaped quote and a
    // repeated keyword.
    const TConnectionSettings own = TConnectionSettings::ForPostgres(
        QStringLiteral(
            "host=127.0.0.1 port = 5433 dbname='mi base' user=srv password='a b\\'c' sslmode=disable dbname=otra"),
        QStringLiteral("DEMO"), QStringLiteral("clave"));
    EXPECT_EQ(own.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(own.port, 5433);
    // dbname is given twice and the last one wins, so 'mi base' is dropped.
    EXPECT_EQ(own.databaseName, QStringLiteral("otra"));
    EXPECT_EQ(own.user, QStringLiteral("srv"));
    EXPECT_EQ(own.password, QStringLiteral("a b'c"));
    // Options are passed on in quotes even when the string gave the value bare.
    EXPECT_TRUE(own.options.contains(QStringLiteral("sslmode='disable'")));

    // The URI form carries host, port and database but no credentials.
    const TConnectionSettings session = TConnectionSettings::ForPostgres(
        QStringLiteral("postgresql://db.local:6000/nomina"), QStringLiteral("DEMO"), QStringLiteral("clave"));
    EXPECT_EQ(session.host, QStringLiteral("db.local"));
    EXPECT_EQ(session.port, 6000);
    EXPECT_EQ(session.databaseName, QStringLiteral("nomina"));
    EXPECT_EQ(session.user, QStringLiteral("DEMO"));
    EXPECT_EQ(session.password, QStringLiteral("clave"));

    // A quote left open and a keyword without an equals sign are both refused rather than read in
    // part.
    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host=x dbname='sin fin")), EDatabaseError);
    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host")), EDatabaseError);
}

// Where a hand-made reading and libpq's disagreed, the string now reads as libpq reads it.
TEST(ConnectionSettingsTest, ConnectionStringsReadAsLibpqReadsThem)
{
    // An empty host or databaseName is an expectation too: the string names none, and none may be
    // made up.
    struct TCase {
        const char *name;
        QString conninfo;
        QString host;
        QString databaseName;
        QString option; // one of the options passed on, when not empty
    };
    // A list of ports does not fit the single port number, so it is expected among the options as
    // text. The lone trailing backslash is dropped, and one before a blank keeps that blank in the
    // value.
    const QList<TCase> cases = {
        // A no-break space is no separator for libpq: it stays inside the database name.
        {"no-break space",
         QStringLiteral("dbname=a\u00A0host=evil"),
         QString(),
         QStringLiteral("a\u00A0host=evil"),
         {}},
        {"trailing backslash",
         QStringLiteral("host=h dbname=nomina\\"),
         QStringLiteral("h"),
         QStringLiteral("nomina"),
         {}},
        {"escaped blank", QStringLiteral("dbname=mi\\ base"), QString(), QStringLiteral("mi base"), {}},
        {"uri with escapes", QStringLiteral("postgresql://db%2Elocal:6000/n%C3%B3mina?application_name=brovan"),
         QStringLiteral("db.local"), QStringLiteral("n\u00F3mina"), QStringLiteral("application_name='brovan'")},
        {"hostaddr stays hostaddr", QStringLiteral("hostaddr=127.0.0.1 dbname=x"), QString(), QStringLiteral("x"),
         QStringLiteral("hostaddr='127.0.0.1'")},
        {"port list", QStringLiteral("host=a,b port=5432,5433"), QStringLiteral("a,b"), QString(),
         QStringLiteral("port='5432,5433'")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TConnectionSettings settings = TConnectionSettings::ForPostgres(c.conninfo);
        EXPECT_EQ(settings.host, c.host);
        EXPECT_EQ(settings.databaseName, c.databaseName);
        // Cases without an expected option leave the options unchecked.
        if (!c.option.isEmpty()) {
            EXPECT_TRUE(settings.options.contains(c.option)) << settings.options.join(u' ').toStdString();
        }
    }
    // Qt's driver would turn a ';' of an option into a blank: refused rather than changed.
    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host=h application_name='a;b'")), EDatabaseError);
    // What libpq refuses is refused, with libpq's reason.
    for (const QString &bad : {QStringLiteral("nokeyword=1"), QStringLiteral("postgresql://[::1/db"),
                               QStringLiteral("dbname=a\u0000b"), QStringLiteral("host='h")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(TConnectionSettings::ForPostgres(bad), EDatabaseError);
    }
}

// The bound is in whole seconds and is read from the server options inside the connection string,
// in either spelling, -c name=value or --name=value.
TEST(ConnectionSettingsTest, TheWaitBoundComesFromTheStatementTimeout)
{
    struct TCase {
        QString conninfo;
        int waitSeconds;
    };
    // A bare number is in milliseconds and is rounded up, so 2500 gives 3 seconds; 1min gives 60.
    // Zero, which turns the timeout off in PostgreSQL, stays 0 and is not replaced by the default
    // of 15.
    for (const TCase &c :
         {TCase{QStringLiteral("host=h"), 15}, TCase{QStringLiteral("host=h options='-c statement_timeout=2s'"), 2},
          TCase{QStringLiteral("host=h options='-cstatement_timeout=2500'"), 3},
          TCase{QStringLiteral("host=h options='--statement-timeout=1min -c search_path=x'"), 60},
          TCase{QStringLiteral("host=h options='-c statement_timeout=0'"), 0},
          // The server takes the character after a backslash as it is, inside a name too.
          TCase{QStringLiteral("host=h options='-cstate\\\\ment_timeout=30s'"), 30}}) {
        SCOPED_TRACE(c.conninfo.toStdString());
        const TConnectionSettings settings = TConnectionSettings::ForPostgres(c.conninfo);
        EXPECT_EQ(settings.waitSeconds, c.waitSeconds);
    }
    // Without one, the server is asked for the default bound, after the string's own options.
    const TConnectionSettings plain = TConnectionSettings::ForPostgres(
        QStringLiteral("host=h options='-c search_path=x'"));
    // The default of 15 seconds is written as 15000 milliseconds and joined to the string's
    // options, so search_path is kept.
    EXPECT_TRUE(plain.options.contains(QStringLiteral("options='-c search_path=x -c statement_timeout=15000'")))
        << plain.options.join(u' ').toStdString();
    // libpq takes tcp_user_timeout in milliseconds but connect_timeout in seconds, hence 15000
    // here and 15 below for the same bound.
    EXPECT_TRUE(plain.options.contains(QStringLiteral("tcp_user_timeout='15000'")));
    EXPECT_TRUE(plain.options.contains(QStringLiteral("connect_timeout='15'")));
    // The string's own bounds stay as given.
    const TConnectionSettings own = TConnectionSettings::ForPostgres(
        QStringLiteral("host=h connect_timeout=4 keepalives=0"));
    EXPECT_TRUE(own.options.contains(QStringLiteral("connect_timeout='4'")));
    EXPECT_TRUE(own.options.contains(QStringLiteral("keepalives='0'")));
    // A default keepalives='1' beside the given 0 would contradict it, so its absence is checked
    // as well.
    EXPECT_FALSE(own.options.contains(QStringLiteral("keepalives='1'")));
    // A value that is no duration is refused, not replaced by the default.
    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host=h options='-c statement_timeout=pronto'")),
                 EDatabaseError);
    // The name is again spelled with a backslash inside. Were it not recognised, the default would
    // apply and nothing would be thrown.
    EXPECT_THROW(TConnectionSettings::ForPostgres(QStringLiteral("host=h options='-cstate\\\\ment_timeout=30h'")),
                 EDatabaseError);
}
