#include "ServerTestHelpers.h"

#include "DemoData.h"
#include "Exceptions.h"
#include "TSqlConnection.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

// Ends every other session on the test database, as a restarted server would.
static void DropConnections(TestDemoDatabase &db)
{
    auto admin = db.Connect();
    admin->Exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                QStringLiteral("cortar las conexiones"));
}

TEST(ServerPgConnectionTest, LostConnectionIsReportedAndTheNextRequestReconnects)
{
    TestDemoDatabase db(TTestBackend::PostgreSQL);
    ASSERT_TRUE(db.IsReady());
    auto server = db.OpenServer();
    IProvider *records = server->Provider(QStringLiteral("DtsPNmDlict"));
    const int rows = int(records->Fetch(QString(), {}).rows.size());

    DropConnections(db);
    const QString message = ErrorOf([&] { records->Fetch(QString(), {}); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Se perdió la conexión con el servidor de base de datos: ")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(TestDemoPassword()));
    EXPECT_EQ(records->Fetch(QString(), {}).rows.size(), rows);

    // The same during a post: the post fails clearly, nothing is half-written, the next one works.
    DropConnections(db);
    EXPECT_TRUE(ErrorOf([&] {
                    records->ApplyUpdates({InsertDelta(NewRecordValues())});
                }).startsWith(QStringLiteral("Se perdió la conexión")));
    records->ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());
}

TEST(ServerPgConnectionTest, UnreachableServerGivesAnErrorWithoutThePassword)
{
    TSessionInfo session;
    session.protocol = QStringLiteral("PostgreSQL");
    session.server = QStringLiteral("host=127.0.0.1 port=1 dbname=nada connect_timeout=2");
    session.user = QStringLiteral("DEMO");
    session.password = QStringLiteral("Secreta-123");
    EnsureKNmDlictServerRegistered();
    const QString message = ErrorOf([&] { OpenServer(session); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("No se pudo conectar con el servidor de base de datos")))
        << message.toStdString();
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
    const QString text = QStringLiteral("Ñandú 'x'");
    const QList<TParamValue> params = {{QStringLiteral("n"), TFieldType::Unknown, -12345},
                                       {QStringLiteral("x"), TFieldType::Unknown, 1.25},
                                       {QStringLiteral("b"), TFieldType::Unknown, true},
                                       {QStringLiteral("t"), TFieldType::Unknown, text}};
    using T = TFieldType;
    const QDate leap(2024, 2, 29);
    const struct {
        const char *expression;
        TColumnDef column;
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
    QStringList expressions;
    for (const auto &kind : kinds)
        expressions << QStringLiteral("%1 AS %2").arg(QLatin1String(kind.expression), kind.column.name.toLower());
    const QString sql = QStringLiteral("SELECT %1 FROM BI_EMPLE WHERE cod_empl = %2")
                            .arg(expressions.join(QStringLiteral(", ")))
                            .arg(DemoCodes::kEmployeeActiveAndRetired);
    for (int run = 0; run < 3; ++run) {
        const TDataPacket packet = general->Fetch(sql, params);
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
        const TDataPacket packet = general->Fetch(others, params);
        ASSERT_EQ(packet.rows.size(), 1);
        EXPECT_EQ(packet.rows[0][0].toString(), QStringLiteral("10:11:12.000"));
        EXPECT_EQ(packet.rows[0][1].toString(), text);
        EXPECT_EQ(packet.rows[0][2].toInt(), 1);
    }

    const QString divide = QStringLiteral("SELECT CAST(10 / :n AS INTEGER) AS cociente");
    EXPECT_EQ(general->Fetch(divide, {{QStringLiteral("n"), TFieldType::Integer, 2}}).rows[0][0].toInt(), 5);
    const QString message = ErrorOf([&] { general->Fetch(divide, {{QStringLiteral("n"), TFieldType::Integer, 0}}); });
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
        QSqlQuery query(connection.Database());
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT current_setting('application_name')")) && query.next());
        EXPECT_EQ(query.value(0).toString(), c.expected);
    }
    // A no-break space hides no second keyword: the database name is the whole text, which the
    // server does not know.
    const QString message = ErrorOf([&] {
        TSqlConnection connection(
            TConnectionSettings::ForPostgres(db.Session().server + QStringLiteral(" dbname=a\u00A0host=evil")));
    });
    EXPECT_TRUE(message.contains(QStringLiteral("a\u00A0host=evil"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("\"evil\""))) << message.toStdString();
}
