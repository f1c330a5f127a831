/*
 * Checks PostgreSQL behaviour end to end: losing or never getting a connection, and whether reads
 * and writes sent straight through libpq match the Qt driver. Apart from the unreachable-server
 * test, each test builds its own TestDemoDatabase and asserts IsReady() before using it. Most then
 * open a server on it and work through its providers, while the write comparison sends the same
 * values down two connections into one table and compares the rows. Errors are collected as text
 * by ErrorOf, so an empty message means that nothing was thrown. The order inside a test matters:
 * a failure is provoked first, then the same objects are used again to show that they recovered.
 */
#include "ServerTestHelpers.h"

#include "DemoData.h"
#include "Exceptions.h"
#include "TSqlConnection.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <limits>

// Ends every other session on the test database, as a restarted server would.
static void DropConnections(TestDemoDatabase &db)
{
    // The admin session spares itself through pg_backend_pid(), otherwise the statement would end
    // the session that is running it. The test on current_database() leaves sessions on other
    // databases of the same PostgreSQL server alone.
    auto admin = db.Connect();
    admin->Exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                QStringLiteral("cortar las conexiones"));
}

// The first fetch gives the row count to compare with and shows that the connection worked before
// it was cut. The request that meets the cut must fail visibly; only the one after it opens a
// connection again.
TEST(ServerPgConnectionTest, LostConnectionIsReportedAndTheNextRequestReconnects)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    auto server = db.OpenServer();
    IProvider *records = server->Provider(QStringLiteral("DtsPNmDlict"));
    const int rows = int(records->Fetch(QString(), {}).rows.size());

    DropConnections(db);
    // Only the start of the message is compared, since the text after the colon carries details
    // that are not fixed here. The whole message is printed when the comparison fails.
    const QString message = ErrorOf([&] { records->Fetch(QString(), {}); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Se perdió la conexión con el servidor de base de datos: ")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(TestDemoPassword()));
    // The provider pointer obtained before the cut is used again on purpose: a lost connection
    // must not oblige a client to open the server or look up its provider again.
    EXPECT_EQ(records->Fetch(QString(), {}).rows.size(), rows);

    // The same during a post: the post fails clearly, nothing is half-written, the next one works.
    DropConnections(db);
    EXPECT_TRUE(ErrorOf([&] {
                    records->ApplyUpdates({InsertDelta(NewRecordValues())});
                }).startsWith(QStringLiteral("Se perdió la conexión")));
    // This posts the same key as the failed post. A row left behind by that post would turn this
    // one into a key violation, so its success also shows that nothing was kept.
    records->ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());
}

TEST(ServerPgConnectionTest, UnreachableServerGivesAnErrorWithoutThePassword)
{
    // The session is filled in by hand because no database stands behind this test. For the same
    // reason the server is registered here before OpenServer is called directly.
    TSessionInfo session;
    session.protocol = QStringLiteral("PostgreSQL");
    // Nothing is expected to listen on port 1 of the local machine, so the connection is refused.
    // Should it hang instead, connect_timeout limits the wait to about two seconds.
    session.server = QStringLiteral("host=127.0.0.1 port=1 dbname=nada connect_timeout=2");
    session.user = QStringLiteral("DEMO");
    session.password = QStringLiteral("Secreta-123");
    EnsureKNmDlictServerRegistered();
    const QString message = ErrorOf([&] { OpenServer(session); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo conectar con el servidor de base de datos")))
        << message.toStdString();
    // The password is a literal found nowhere else in the session, so finding it in the message
    // could only mean that the password itself was copied there.
    EXPECT_FALSE(message.contains(QStringLiteral("Secreta-123")));
}

// Client statements are read straight through libpq, in one round trip, as the driver would read
// them: each kind of column with its type, size and values (the kinds the driver alone reads stay
// with it), every run alike; a statement that fails on a later run fails as on its first, and the
// connection reads on.
TEST(ServerPgReadTest, EachKindOfColumnReadsAsTheDriverReadsIt)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    auto server = db.OpenServer();
    IProvider *general = server->Provider(QStringLiteral("DtsPGeneral"));
    // Nine characters but eleven bytes in UTF-8, as Ñ and ú take two each. CHAR(12) must therefore
    // come back with three blanks added; counting bytes would give only one.
    const QString text = QStringLiteral("Ñandú 'x'");
    // One value serves several casts. -12345 fits a SMALLINT, whose lowest value is -32768, and
    // 1.25 is exact in binary, so REAL, DOUBLE PRECISION and NUMERIC(12,4) all give the same
    // double. The types are left Unknown, so the casts in the statement decide.
    const QList<TParamValue> params = {{QStringLiteral("n"), TFieldType::Unknown, -12345},
                                       {QStringLiteral("x"), TFieldType::Unknown, 1.25},
                                       {QStringLiteral("b"), TFieldType::Unknown, true},
                                       {QStringLiteral("t"), TFieldType::Unknown, text}};
    using T = TFieldType;
    const QDate leap(2024, 2, 29);
    const struct {
        const char *expression;
        // The definition the packet must report. Where an entry leaves out the size or the fixed
        // flag, the default of TColumnDef is what gets compared, as for TEXT against VARCHAR(20).
        TColumnDef column;
        // The variant's type counts as much as its value: SMALLINT and INTEGER must arrive as int,
        // BIGINT as qlonglong. An empty QVariant stands for SQL NULL.
        QVariant value;
    } kinds[] = {
        {"CAST(:n AS BIGINT)", {"grande", T::LargeInt}, qlonglong(-12345)},
        {"CAST(:n AS SMALLINT)", {"corto", T::Smallint}, -12345},
        {"CAST(:n AS INTEGER)", {"entero", T::Integer}, -12345},
        {"CAST(:x AS DOUBLE PRECISION)", {"doble", T::Float}, 1.25},
        {"CAST(:x AS REAL)", {"real4", T::Float}, 1.25},
        {"CAST(:x AS NUMERIC(12,4))", {"numero", T::Float}, 1.25},
        {"CAST('NaN' AS DOUBLE PRECISION)", {"nada", T::Float}, qQNaN()},
        {"CAST('-Infinity' AS DOUBLE PRECISION)", {"menos", T::Float}, -qInf()},
        {"CAST(:b AS BOOLEAN)", {"cierto", T::Boolean}, true},
        {"CAST(:t AS TEXT)", {"texto", T::String}, text},
        {"CAST(:t AS VARCHAR(20))", {"variable", T::String, 20}, text},
        {"CAST(:t AS CHAR(12))", {"fijo", T::String, 12, true}, text + QStringLiteral("   ")},
        {"CAST('' AS TEXT)", {"vacio", T::String}, QString(QLatin1String(""))},
        {"DATE '2024-02-29'", {"dia", T::DateTime}, QDateTime(leap, QTime(0, 0))},
        {"TIMESTAMP '2024-02-29 13:14:15.678'", {"momento", T::DateTime}, QDateTime(leap, QTime(13, 14, 15, 678))},
        {"TIMESTAMP '2024-02-29 13:14:15.678912'",
         {"micro", T::DateTime},
         QDateTime::fromString(QStringLiteral("2024-02-29T13:14:15.678912"), Qt::ISODate)},
        {"CAST(NULL AS INTEGER)", {"nulo", T::Integer}, QVariant()},
        {"CAST(:t AS BYTEA)", {"bytes", T::Blob}, text.toUtf8()},
        {"CAST(NULL AS TEXT)", {"sin_texto", T::String}, QVariant()},
        {"cod_empl", {"COD_EMPL", T::Float}, double(DemoCodes::kEmployeeActiveAndRetired)}, // the schema's name
    };
    // Each alias is the expected name in lower case. That matters for the last entry alone: it is
    // asked for as cod_empl and must come back as COD_EMPL, the schema's own spelling.
    QStringList expressions;
    for (const auto &kind : kinds)
        expressions << QStringLiteral("%1 AS %2").arg(QLatin1String(kind.expression), kind.column.name.toLower());
    // The second arg() also scans the text put in by the first. This works because none of the
    // expressions contains a percent sign; a LIKE pattern added to the table could break it.
    const QString sql = QStringLiteral("SELECT %1 FROM BI_EMPLE WHERE cod_empl = %2")
                            .arg(expressions.join(QStringLiteral(", ")))
                            .arg(DemoCodes::kEmployeeActiveAndRetired);
    // The same text runs three times, so a reading that changes once the statement is already
    // known to the connection would show up in the second or third pass.
    for (int run = 0; run < 3; ++run) {
        const TDataPacket packet = general->Fetch(sql, params);
        // These sizes are asserted, not just expected, because the code below indexes the columns
        // and the first row without further checks.
        ASSERT_EQ(packet.columns.size(), std::size(kinds));
        ASSERT_EQ(packet.rows.size(), 1);
        const QVariantList row = packet.rows[0];
        for (int i = 0; i < int(std::size(kinds)); ++i) {
            const auto &kind = kinds[i];
            SCOPED_TRACE(kind.expression);
            EXPECT_EQ(packet.columns[i].name, kind.column.name);
            EXPECT_EQ(packet.columns[i].type, kind.column.type);
            EXPECT_EQ(packet.columns[i].size, kind.column.size);
            EXPECT_EQ(packet.columns[i].fixed, kind.column.fixed);
            EXPECT_EQ(row[i].isNull(), kind.value.isNull());
            // For a null only its being null is compared; the type that the null variant carries
            // is left open.
            if (kind.value.isNull())
                continue;
            EXPECT_EQ(row[i].typeId(), kind.value.typeId());
            // NaN is not equal to itself: compared by its text alone.
            EXPECT_EQ(row[i].toString(), kind.value.toString());
            if (kind.value.typeId() != QMetaType::Double || !qIsNaN(kind.value.toDouble())) {
                EXPECT_EQ(row[i], kind.value);
            }
        }
    }
    // Kinds the driver alone reads keep their driver's reading, every run alike.
    const QString others = QStringLiteral("SELECT TIME '10:11:12' AS hora, :t AS libre, 1 AS uno");
    for (int run = 0; run < 2; ++run) {
        // Only :t of the four parameters occurs in this text; the fetch has to accept the other
        // three unused. The parameter has no cast here, unlike in the statement above.
        const TDataPacket packet = general->Fetch(others, params);
        ASSERT_EQ(packet.rows.size(), 1);
        // The milliseconds come from Qt's text of a QTime, which writes 10:11:12 as 10:11:12.000.
        EXPECT_EQ(packet.rows[0][0].toString(), QStringLiteral("10:11:12.000"));
        EXPECT_EQ(packet.rows[0][1].toString(), text);
        EXPECT_EQ(packet.rows[0][2].toInt(), 1);
    }

    // One text is used with three divisors: 2 gives 5, 0 makes the server fail, and 5 gives 2. The
    // last result shows that the failure spoilt neither the statement nor the connection.
    const QString divide = QStringLiteral("SELECT CAST(10 / :n AS INTEGER) AS cociente");
    EXPECT_EQ(general->Fetch(divide, {{QStringLiteral("n"), TFieldType::Integer, 2}}).rows[0][0].toInt(), 5);
    const QString message = ErrorOf([&] { general->Fetch(divide, {{QStringLiteral("n"), TFieldType::Integer, 0}}); });
    // The server words this error in its own configured language, so English and Spanish are both
    // accepted.
    EXPECT_TRUE(message.contains(QStringLiteral("division by zero")) || message.contains(QStringLiteral("división")))
        << message.toStdString();
    EXPECT_EQ(general->Fetch(divide, {{QStringLiteral("n"), TFieldType::Integer, 5}}).rows[0][0].toInt(), 2);
}

// Values with quotes, backslashes and blanks reach the server exactly as libpq reads the string.
TEST(ServerPgConnectionTest, ConnectionStringValuesReachTheServerAsLibpqReadsThem)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    struct TCase {
        QString given;    // application_name as written in the string
        QString expected; // as the server has it
    };
    for (const TCase &c : {TCase{QStringLiteral("'a b\\'c\\\\d'"), QStringLiteral("a b'c\\d")},
                           TCase{QStringLiteral("sin\\ blanco"), QStringLiteral("sin blanco")},
                           TCase{QStringLiteral("fin\\"), QStringLiteral("fin")}}) {
        SCOPED_TRACE(c.given.toStdString());
        TSqlConnection connection(
            TConnectionSettings::ForPostgres(db.Session().server + QStringLiteral(" application_name=") + c.given));
        // The value is asked back from the server, so the check covers the whole way there and not
        // just how the string was taken apart on the client.
        QSqlQuery query(connection.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT current_setting('application_name')")) && query.next());
        EXPECT_EQ(query.value(0).toString(), c.expected);
    }
    // A no-break space hides no second keyword: the database name is the whole text, which the
    // server does not know.
    const QString message = ErrorOf([&] {
        // When a keyword is given twice libpq takes the last one, so this dbname is the one tried,
        // whatever the session's string said before it.
        TSqlConnection connection(
            TConnectionSettings::ForPostgres(db.Session().server + QStringLiteral(" dbname=a\u00A0host=evil")));
    });
    EXPECT_TRUE(message.contains(QStringLiteral("a\u00A0host=evil"))) << message.toStdString();
    // Had the text been split at the no-break space, evil would have become a host name, which
    // libpq would quote alone in its message.
    EXPECT_FALSE(message.contains(QStringLiteral("\"evil\""))) << message.toStdString();
}

// The server's own writes go straight through libpq: what they store is what the driver's prepared
// query stores for the same values (every kind a writer binds, its nulls, the numbers whose text
// matters), and what they fail with is the driver's own message.
TEST(ServerPgWriteTest, WritesStoreAndFailAsTheDriversPreparedQuery)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    // There is a column for each kind of value bound below. The limits of variable and the primary
    // key are also what the failing inserts further down run into.
    db.Execute(QStringLiteral("CREATE TABLE escritura (id INTEGER PRIMARY KEY, corto SMALLINT, entero INTEGER, "
                              "grande BIGINT, doble DOUBLE PRECISION, numero NUMERIC(12,2), fijo CHAR(10), "
                              "variable VARCHAR(12), texto TEXT, momento TIMESTAMP, cierto BOOLEAN, bytes BYTEA)"));
    const QString insert = QStringLiteral("INSERT INTO escritura VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // A null QString is still a variant of type text, so it binds as a null text where a plain
    // QVariant() would have no type at all.
    const QString nullText = QString();
    // The numbers are picked for what their text decides. 1.005 goes into NUMERIC(12,2): from that
    // text it rounds to 1.01, while the double's exact value lies just under 1.005 and would round
    // to 1.00. -9007199254740993 is one past what a double can hold exactly, so a BIGINT sent by
    // way of a double would be stored as another number.
    const struct {
        const char *what;
        QVariantList values; // every column but id
    } rows[] = {
        {"nulls of each kind",
         {QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<int>()),
          QVariant(QMetaType::fromType<qlonglong>()), QVariant(QMetaType::fromType<double>()),
          QVariant(QMetaType::fromType<double>()), nullText, nullText, nullText, nullText,
          QVariant(QMetaType::fromType<bool>()), QVariant(QMetaType::fromType<QByteArray>())}},
        {"limits and texts",
         {-32768, std::numeric_limits<int>::min(), std::numeric_limits<qlonglong>::max(), 0.1 + 0.2, 1.005,
          QStringLiteral("a'b\\c  "), QStringLiteral("Ñandú 😀"), QStringLiteral("\"x\" \t\n'y'"),
          QStringLiteral("2026-02-28 23:59:58"), true, QByteArray("\0\xff'\\", 4)}},
        {"numbers whose text matters",
         {0, -1, qlonglong(-9007199254740993), 1e-300, 12345.675, QString(QLatin1String("")), QStringLiteral(" "),
          QStringLiteral("0"), QStringLiteral("2000-01-01 00:00:00"), false, QByteArray("")}},
        {"special doubles",
         {1, 2, qlonglong(3), qInf(), -0.0, QStringLiteral("x"), nullText, nullText, nullText, false,
          QByteArray("abc")}},
        {"doubles at the edges of their texts' forms",
         {3, 4, qlonglong(5), 1e21, 0.1, QStringLiteral("z"), nullText, nullText, nullText, true,
          QVariant(QMetaType::fromType<QByteArray>())}},
        {"doubles past the plain form's exact digits",
         {5, 6, std::numeric_limits<qlonglong>::min(), 123456789012345678.0, 1e-7, nullText, nullText, nullText,
          nullText, false, QByteArray("x")}},
        {"doubles the shorter form writes with an exponent",
         {7, 8, qlonglong(0), 1e-4, 1e5, nullText, nullText, nullText, nullText, false, QByteArray("x")}},
        {"texts holding half a surrogate pair alone",
         {9, 10, qlonglong(11), 0.5, 0.25, QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"),
          QChar(0xdc00) + QStringLiteral("é"), QStringLiteral("x") + QChar(0xdbff), nullText, true, QByteArray()}},
        {"not a number",
         {1, 2, qlonglong(3), qQNaN(), 1e9, nullText, nullText, nullText, nullText, true,
          QVariant(QMetaType::fromType<QByteArray>())}},
    };
    // Each path has its own connection, so neither can profit from, or be upset by, a statement
    // the other one prepared.
    auto viaDriver = db.Connect();
    auto viaLibpq = db.Connect();
    const QString action = QStringLiteral("guardar el registro");
    int id = 0;
    // Each case uses two ids, the odd one for the driver and the even one after it for libpq. With
    // nine cases id ends at 18, which the later counts are built on.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QSqlQuery &query = viaDriver->Prepared(insert);
        query.bindValue(0, ++id);
        // Position 0 is the id, so the values of the case start at position 1.
        for (int i = 0; i < row.values.size(); ++i)
            query.bindValue(i + 1, row.values[i]);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        EXPECT_EQ(viaLibpq->ExecuteDirect(insert, QVariantList{++id} + row.values, action), 1);
        // The whole row is turned into one text to compare. concat_ws leaves nulls out, so the IS
        // NULL flags are added to tell a missing value from a present one in those columns.
        const QString texts = QStringLiteral(
            "SELECT concat_ws('|', corto, entero, grande, doble, numero, '<' || fijo "
            "|| '>', variable, texto, momento, cierto, bytes, corto IS NULL, "
            "doble IS NULL, fijo IS NULL, bytes IS NULL) FROM escritura WHERE id = %1");
        const QString stored = db.Scalar(texts.arg(id - 1)).toString();
        // If both look-ups failed, two empty texts would be equal and the comparison below would
        // pass without having compared anything.
        EXPECT_FALSE(stored.isEmpty());
        EXPECT_EQ(db.Scalar(texts.arg(id)).toString(), stored);
    }

    // Updates report the rows they changed; failures give the driver's messages, a duplicate key
    // its key violation, and the connection writes on.
    EXPECT_EQ(viaLibpq->ExecuteDirect(QStringLiteral("UPDATE escritura SET entero = ? WHERE id > ?"), {7, 2}, action),
              id - 2);
    // Id 1 was taken by the first case above. The other values are valid, so the key is the only
    // reason for a refusal.
    const QVariantList duplicate{1,        1,        1,        qlonglong(1), 1.0,  1.0,
                                 nullText, nullText, nullText, nullText,     true, QByteArray()};
    QVariantList tooLong = duplicate;
    tooLong[0] = 100;
    // Index 7 is the column variable, a VARCHAR(12), and this text has 13 characters. The fresh id
    // 100 keeps the key from being the reason for the failure.
    tooLong[7] = QStringLiteral("trece letras.");
    QVariantList badDate = duplicate;
    badDate[0] = 101;
    // Index 9 is momento. February has no 30th, and as the value is bound as text it is the server
    // that has to turn it down.
    badDate[9] = QStringLiteral("2026-02-30 00:00:00");
    // A value the server cannot read is told, after the server's own line, as the driver's EXECUTE
    // could not: the driver's text quotes the statement with the values in it, libpq's names the
    // parameter without its value.
    const struct {
        QVariantList values;
        // True when both paths must give the same message to the letter; false when only its first
        // and last lines have to agree.
        bool wholeText;
    } failures[] = {{duplicate, true}, {tooLong, true}, {badDate, false}};
    for (const auto &failure : failures) {
        const QString byDriver = ErrorOf([&] {
            QSqlQuery &query = viaDriver->Prepared(insert);
            for (int i = 0; i < failure.values.size(); ++i)
                query.bindValue(i, failure.values[i]);
            // Fail is expected to throw the error, which ErrorOf then catches. If the insert went
            // through by mistake, nothing would be thrown and the ASSERT below would stop on the
            // empty text.
            if (!query.exec())
                viaDriver->Fail(query.lastError(), action);
        });
        const QString byLibpq = ErrorOf([&] { viaLibpq->ExecuteDirect(insert, failure.values, action); });
        ASSERT_FALSE(byDriver.isEmpty());
        if (failure.wholeText) {
            EXPECT_EQ(byLibpq.toStdString(), byDriver.toStdString());
        } else {
            // The first line holds the server's own words and the last closes the message; the
            // lines between them are where the two paths may differ.
            EXPECT_EQ(byLibpq.section(QLatin1Char('\n'), 0, 0), byDriver.section(QLatin1Char('\n'), 0, 0));
            EXPECT_EQ(byLibpq.section(QLatin1Char('\n'), -1), byDriver.section(QLatin1Char('\n'), -1));
            EXPECT_FALSE(byLibpq.contains(QStringLiteral("'2026-02-30"))) << byLibpq.toStdString();
        }
    }
    EXPECT_TRUE(ErrorOf([&] {
                    viaLibpq->ExecuteDirect(insert, duplicate, action);
                }).startsWith(QStringLiteral("Key violation")));
    // Ids 100 and 101 were refused, so 102 is the single row added after the loop. The total is
    // therefore 18 + 1, or id + 1.
    QVariantList next = duplicate;
    next[0] = 102;
    EXPECT_EQ(viaLibpq->ExecuteDirect(insert, next, action), 1);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM escritura")).toInt(), id + 1);
}

// A connection lost while the record or its history row is written is a lost connection, never a
// refusal of the record, in a post of one record and of several; nothing of the post is kept, and
// the next post works on a connection opened again.
TEST(ServerPgWriteTest, AConnectionLostWhileWritingIsALostConnection)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    auto server = db.OpenServer();
    IProvider *provider = server->Provider(QStringLiteral("DtsPNmDlict"));
    // The trigger function ends its own session in the middle of the insert. The sleep keeps it
    // from reaching RETURN before the termination takes effect, so the insert cannot finish.
    db.Execute(
        QStringLiteral("CREATE FUNCTION cortar_sesion() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NEW; END $$"));
    QVariantHash second = NewRecordValues();
    // The second record differs from the first in FEC_PAGO alone, 17 June instead of 16 June.
    second.insert(QStringLiteral("FEC_PAGO"), QDateTime(QDate(2025, 6, 17), QTime(0, 0)));
    const QString countRecords = QStringLiteral("SELECT COUNT(*) FROM NM_DLICT");
    const QString countHistory = QStringLiteral("SELECT COUNT(*) FROM GN_CAMBI");
    const int records = db.Scalar(countRecords).toInt();
    const int history = db.Scalar(countHistory).toInt();
    // The trigger on NM_DLICT cuts the connection at the record itself, the one on GN_CAMBI at the
    // history row, when the record has already been inserted. With one and with several records
    // this makes four passes.
    for (const char *table : {"NM_DLICT", "GN_CAMBI"}) {
        for (const bool several : {false, true}) {
            SCOPED_TRACE(std::string(table) + (several ? ", several records" : ", one record"));
            db.Execute(QStringLiteral("CREATE TRIGGER cortar BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION "
                                      "cortar_sesion()")
                           .arg(QLatin1String(table)));
            QList<TDelta> deltas{InsertDelta(NewRecordValues())};
            if (several)
                deltas << InsertDelta(second);
            const QString message = ErrorOf([&] { provider->ApplyUpdates(deltas); });
            EXPECT_TRUE(message.startsWith(QStringLiteral("Se perdió la conexión con el servidor de base de datos: ")))
                << message.toStdString();
            // This wording would name one record of the post as the one refused, but a lost
            // connection is not the fault of a record.
            EXPECT_FALSE(message.contains(QStringLiteral("registro 1 de"))) << message.toStdString();
            // The trigger has to go before the next pass, which creates one of the same name, and
            // before the last post, which must succeed.
            db.Execute(QStringLiteral("DROP TRIGGER cortar ON %1").arg(QLatin1String(table)));
            EXPECT_EQ(db.Scalar(countRecords).toInt(), records);
            EXPECT_EQ(db.Scalar(countHistory).toInt(), history);
        }
    }
    provider->ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());
    // The final post adds exactly one history row, which also shows that the cut attempts left
    // none behind.
    EXPECT_EQ(db.Scalar(countHistory).toInt(), history + 1);
}
