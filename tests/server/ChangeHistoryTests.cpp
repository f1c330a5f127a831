/*
 * Posts records through the server's provider and checks the row each post leaves in GN_CAMBI. The
 * tests read that table in two ways: as a client does, through LeerHistoria and the helpers at the
 * top, and by plain SQL on the test database, which shows the stored text itself. Expected JSON is
 * built here from the posted values with TChangeHistory::ValueText and Qt's own writer, then
 * compared as text. Tests that modify or delete first fetch the record again, since those deltas
 * are made from a fetched packet and row.
 */
#include "ServerTests.h"

#include "SchemaVersions.h"
#include "TChangeHistory.h"
#include "TSqlConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A change as LeerHistoria gives it.
struct TChange {
    // When the server says the change was made; compared with the test's own clock.
    QDateTime when;
    QString user;
    QString action;
    // One list of three texts for each field. The mark for none keeps a null apart from an empty
    // text, which toString() alone would not.
    QList<QStringList> fields; // {field, old, new}, "∅" for none
};

// Asks the server for the changes of one record and unpacks its nested lists, keeping the order of
// the answer so that tests can check it. Only the seven key columns of the record are used, so a
// full set of values can be passed.
QList<TChange> History(IAppServer &server, const QVariantHash &record)
{
    QVariantList key;
    // The key is a list of bare values without names, so their order here is what tells them
    // apart.
    for (const char *name : {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_RECO", "TIP_REGI", "FEC_PAGO", "EST_REGI"})
        key << record.value(QString::fromLatin1(name));
    // Two arguments: the table's name and the whole key, as one nested list.
    QVariantList args{QStringLiteral("NM_DLICT"), QVariant(key)};
    QList<TChange> changes;
    for (const QVariant &entry : server.Invoke(QStringLiteral("LeerHistoria"), args).toList()) {
        const QVariantList parts = entry.toList();
        // value() gives an invalid variant beyond the end, so an entry with missing parts shows up
        // as empty members and a failed comparison, not as a crash.
        TChange change{parts.value(0).toDateTime(), parts.value(1).toString(), parts.value(2).toString(), {}};
        for (const QVariant &field : parts.value(3).toList()) {
            QStringList texts;
            for (const QVariant &text : field.toList())
                texts << (text.isNull() ? QStringLiteral("∅") : text.toString());
            change.fields << texts;
        }
        changes << change;
    }
    return changes;
}

// Just the first text of each field, for tests that ask whether a column is named at all.
QStringList FieldNames(const TChange &change)
{
    QStringList names;
    for (const QStringList &field : change.fields)
        names << field.value(0);
    return names;
}

// Asks the server who the session belongs to, so that the expected user is not written into the
// tests.
QString SessionUser(IAppServer &server)
{
    QVariantList none;
    return server.Invoke(QStringLiteral("ValidarUsuario"), none).toMap().value(QStringLiteral("usuario")).toString();
}

// Run on a connection of the test's own: the providers refuse statements that name this table.
const QString kHistoryCount = QStringLiteral("SELECT COUNT(*) FROM GN_CAMBI");

// The compact form has no spaces or line breaks, so the result can be compared letter by letter
// with a stored column.
QString CompactJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

TEST_P(ServerTest, EveryPostLeavesItsChangeNewestFirstAndTheHistoryOutlivesTheRecord)
{
    // A second of slack on each side: were the time kept in whole seconds, a change at 10:00:00.7
    // would read 10:00:00, before the true start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    IProvider &records = Provider("DtsPNmDlict");
    const QVariantHash inserted = NewRecordValues();
    records.ApplyUpdates({InsertDelta(inserted)});
    TDataPacket packet;
    // The packet and the row go together into the next delta, so both are fetched anew after every
    // post.
    QVariantList row = FetchTestRecord(*server, &packet);
    ASSERT_FALSE(row.isEmpty());
    records.ApplyUpdates({ModifyDelta(packet, row,
                                      {{QStringLiteral("CMS_EMPL"), 4},
                                       {QStringLiteral("COM_OBSE"), QStringLiteral("Ración doble")},
                                       {QStringLiteral("FEC_NOVE"), QDateTime(QDate(2025, 5, 30), QTime(0, 0))}})});
    row = FetchTestRecord(*server, &packet);
    // A change of the state, a key column, keeps the record's history under its new key.
    records.ApplyUpdates({ModifyDelta(packet, row, {{QStringLiteral("EST_REGI"), QStringLiteral("E")}})});
    row = FetchTestRecord(*server, &packet);
    records.ApplyUpdates({DeleteDelta(packet, row)});
    const QDateTime end = QDateTime::currentDateTime().addSecs(1);

    // The record is gone by now; this is the key it had last, with state E in place of L.
    QVariantHash settled = inserted;
    settled.insert(QStringLiteral("EST_REGI"), QStringLiteral("E"));
    const QList<TChange> history = History(*server, settled);
    ASSERT_EQ(history.size(), 4);
    // The posts in reverse: the delete, the change of state, the edit of three fields and the
    // insert.
    EXPECT_EQ(history[0].action, "B");
    EXPECT_EQ(history[1].action, "M");
    EXPECT_EQ(history[2].action, "M");
    EXPECT_EQ(history[3].action, "I");
    const QString user = SessionUser(*server);
    for (const TChange &change : history) {
        EXPECT_EQ(change.user, user);
        EXPECT_GE(change.when, start);
        EXPECT_LE(change.when, end);
    }
    // A modification names only what changed: one field here, though the record has many.
    EXPECT_EQ(history[1].fields, (QList<QStringList>{{"EST_REGI", "L", "E"}}));
    // Values are compared as texts: the number 2 became 4, nulls show as none, and a date without
    // a time is written with midnight.
    EXPECT_EQ(history[2].fields, (QList<QStringList>{{"CMS_EMPL", "2", "4"},
                                                     {"COM_OBSE", "∅", "Ración doble"},
                                                     {"FEC_NOVE", "∅", "2025-05-30 00:00:00"}}));
    // The insert names every value it wrote, the delete every value it took away.
    EXPECT_TRUE(FieldNames(history[3]).contains("CMS_VALR"));
    EXPECT_FALSE(FieldNames(history[3]).contains("FEC_NOVE")) << "a null written is no change";
    // A delete puts the last value on the old side and none on the new one, the reverse of an
    // insert.
    EXPECT_TRUE(history[0].fields.contains(QStringList{"COM_OBSE", "Ración doble", "∅"}));

    // Asked by the key the record had first, the same history.
    EXPECT_EQ(History(*server, inserted).size(), 4);
}

TEST_P(ServerTest, TheHistoryWritesEveryTextAsQtsJsonDocumentsWriteIt)
{
    // Quotes, backslashes, control characters, accents, a character beyond the basic plane and a
    // lone half of a surrogate pair, in the key and in the notes.
    const QString quoted = QStringLiteral("Doble \"ración\" \\ media");
    // The QChar parts add control characters that have no short escape in JSON, and 0x7f, which
    // JSON lets stand as it is.
    const QString controls = QStringLiteral("tab\there\nline\r\b\f") + QChar(0x01) + QChar(0x1f) + QChar(0x7f);
    const QString wide = QStringLiteral("Ñandú 😀 € ü");
    QVariantHash values = NewRecordValues();
    values.insert(QStringLiteral("NRO_CONT"), QStringLiteral("C\"01\\5/é"));
    values.insert(QStringLiteral("DES_OBSE"), quoted);
    values.insert(QStringLiteral("ALM_OBSE"), controls);
    // The x between the two halves keeps them from joining into one valid character.
    values.insert(QStringLiteral("COM_OBSE"), wide + QChar(0xd800) + QStringLiteral("x") + QChar(0xdc00));
    Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(values)});

    // The expected text follows the table's column order, because the order of an array's elements
    // is part of the comparison.
    QJsonArray changes;
    for (const TColumnSpec &column : NmDlictTable().columns) {
        // The same conversion the history uses gives the texts, so this test is about the JSON
        // around them; the next test checks the texts against fixed ones.
        const QVariant text = TChangeHistory::ValueText(values.value(column.name), column);
        if (!text.isNull())
            changes.append(QJsonArray{column.name, QJsonValue(), text.toString()});
    }
    // The key holds bare texts in the order of the primary key, without column names.
    QJsonArray key;
    for (const QString &name : NmDlictTable().primaryKey)
        key.append(TChangeHistory::ValueText(values.value(name), *NmDlictTable().FindColumn(name)).toString());
    // No WHERE is needed: the single insert above left the only row.
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT DET_CAMB FROM GN_CAMBI")).toString(), CompactJson(changes));
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT VAL_LLAV FROM GN_CAMBI")).toString(), CompactJson(key));
    // An insert does not change the key, so the old and the new one are the same text.
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT LLA_NUEV FROM GN_CAMBI")).toString(), CompactJson(key));

    // Found again by its key, with its texts as they were posted.
    const QList<TChange> history = History(*server, values);
    ASSERT_EQ(history.size(), 1);
    // Column name to new value; the old side of an insert is none throughout.
    QHash<QString, QString> written;
    for (const QStringList &field : history[0].fields)
        written.insert(field.value(0), field.value(2));
    EXPECT_EQ(written.value(QStringLiteral("DES_OBSE")), quoted);
    EXPECT_EQ(written.value(QStringLiteral("ALM_OBSE")), controls);
    // Only the start is compared: UTF-8 has no form for a lone surrogate, so the rest need not
    // come back as it was sent.
    EXPECT_TRUE(written.value(QStringLiteral("COM_OBSE")).startsWith(wide));
    EXPECT_EQ(written.value(QStringLiteral("NRO_CONT")), QStringLiteral("C\"01\\5/é"));
}

// An insert's row keeps each value as the text of what the database stores, whichever kind the
// client sent: the numbers whose text takes a form of its own, dates, fixed-width texts with
// their padding, texts the JSON escapes; a value the database cannot take is refused as ever.
TEST_P(ServerTest, AnInsertsHistoryKeepsEveryKindOfValueAsItsText)
{
    // PostgreSQL's text types cannot hold a null character, so the last case expects a refusal
    // there and a stored text elsewhere.
    const bool postgres = GetParam() == TTestBackend::PostgreSQL || GetParam() == TTestBackend::RemotePostgreSQL;
    const QString escaped = QStringLiteral("Ñandú € 😀 \u00ad\u2028") + QChar(0x7f) + QChar(0x1b) + QChar(0xdbff);
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString refused = QStringLiteral("Valor no válido para el campo ");
    const struct {
        const char *column;
        QVariant value;
        // The numbers below take the shorter of the plain and the exponent form: 100000.0 gives
        // 1e+05, but 123456789012345678.0 gives 123456789012345680. Fractions of a second are
        // dropped, and trailing spaces go from NRO_CONT but stay in COM_OBSE.
        QString text;    // as the history keeps it
        // Empty means that the post must succeed; this member alone decides which half of the loop
        // a case runs.
        QString refusal; // the start of the error instead, where the value is refused
    } cases[] = {
        {"CMS_VALR", 0.1, QStringLiteral("0.1"), {}},
        {"CMS_VALR", 1e21, QStringLiteral("1e+21"), {}},
        {"CMS_VALR", 1e-7, QStringLiteral("1e-07"), {}},
        {"CMS_VALR", -0.0, QStringLiteral("0"), {}},
        {"CMS_VALR", 123456789012345678.0, QStringLiteral("123456789012345680"), {}},
        {"CMS_VALR", 100000.0, QStringLiteral("1e+05"), {}},
        {"CMS_VALR", 0.0001, QStringLiteral("1e-04"), {}},
        {"CMS_VALR", 999999999999999.9, QStringLiteral("999999999999999.9"), {}},
        {"CMS_VALR", 1e15, QStringLiteral("1e+15"), {}},
        {"CMS_VALR", -12345.675, QStringLiteral("-12345.675"), {}},
        {"CMS_VALR", QStringLiteral("2.50"), QStringLiteral("2.5"), {}},
        {"CMS_VALR", qInf(), {}, refused + QStringLiteral("CMS_VALR")},
        {"CMS_VALR", qQNaN(), {}, refused + QStringLiteral("CMS_VALR")},
        {"CMS_EMPL", -32768, QStringLiteral("-32768"), {}},
        {"CMS_EMPL", 7.0, QStringLiteral("7"), {}},
        {"CMS_EMPL", QStringLiteral("12"), QStringLiteral("12"), {}},
        {"CMS_EMPL", 32768, {}, refused + QStringLiteral("CMS_EMPL")},
        {"CAS_CONT", 2147483647, QStringLiteral("2147483647"), {}},
        {"FEC_NOVE", QDateTime(QDate(2025, 5, 30), QTime(13, 45, 59, 999)), QStringLiteral("2025-05-30 13:45:59"), {}},
        {"FEC_NOVE", QDate(2025, 12, 31), QStringLiteral("2025-12-31 00:00:00"), {}},
        {"FEC_NOVE", QStringLiteral(" 2025-01-02T03:04:05 "), QStringLiteral("2025-01-02 03:04:05"), {}},
        {"FEC_NOVE", QStringLiteral("2025-02-30"), {}, refused + QStringLiteral("FEC_NOVE")},
        {"NRO_CONT", QStringLiteral("C01   "), QStringLiteral("C01"), {}},
        {"NRO_CONT", QStringLiteral(" C02"), QStringLiteral(" C02"), {}},
        {"COM_OBSE", QStringLiteral("fin   "), QStringLiteral("fin   "), {}},
        {"COM_OBSE", escaped, escaped, {}},
        {"COM_OBSE", withNul, withNul,
         postgres ? QStringLiteral("El texto del campo COM_OBSE contiene un carácter nulo") : QString()},
    };
    IProvider &records = Provider("DtsPNmDlict");
    auto connection = db->Connect();
    int day = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.value.toString().toStdString());
        QVariantHash values = NewRecordValues();
        // The payment date is part of the key and no record is deleted between cases, so each
        // needs a day of its own: the first gets 2 July, the second 3 July. With one date for all,
        // the second insert would be refused as a duplicate.
        values.insert(QStringLiteral("FEC_PAGO"), QDateTime(QDate(2025, 7, 1).addDays(++day), QTime(0, 0)));
        values.insert(QString::fromLatin1(c.column), c.value);
        // Counted before the post, as the rows of earlier cases are still there.
        const int rows = CountRows(*connection, kHistoryCount);
        const QString error = ErrorOf([&] { records.ApplyUpdates({InsertDelta(values)}); });
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(error.startsWith(c.refusal)) << error.toStdString();
            EXPECT_EQ(CountRows(*connection, kHistoryCount), rows);
            // A refused value left no row, so there is nothing to compare.
            continue;
        }
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The case's column as the case says, every other one as the history's reading of a
        // value gives it (which must agree with the case too).
        QHash<QString, QString> texts;
        QJsonArray changes;
        for (const TColumnSpec &column : NmDlictTable().columns) {
            const QVariant text = TChangeHistory::ValueText(values.value(column.name), column);
            if (column.name == QLatin1String(c.column)) {
                EXPECT_EQ(text.toString(), c.text);
            }
            if (text.isNull())
                continue;
            texts.insert(column.name, text.toString());
            // The case's own column takes the text written in the table above, so the stored JSON
            // is checked against that and not only against ValueText.
            changes.append(QJsonArray{column.name, QJsonValue(),
                                      column.name == QLatin1String(c.column) ? c.text : text.toString()});
        }
        QJsonArray key;
        for (const QString &name : NmDlictTable().primaryKey)
            key.append(name == QLatin1String(c.column) ? c.text : texts.value(name));
        // The highest NUM_CAMB picks the row of this case among those left by the earlier ones.
        const QString last = QStringLiteral(" FROM GN_CAMBI WHERE NUM_CAMB = (SELECT MAX(NUM_CAMB) FROM GN_CAMBI)");
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT DET_CAMB") + last).toString(), CompactJson(changes));
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT VAL_LLAV") + last).toString(), CompactJson(key));
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT LLA_NUEV") + last).toString(), CompactJson(key));
    }
}

// Covers two refusals: a duplicate key late in a call of several deltas, and a modification made
// from a stale row.
TEST_P(ServerTest, ARefusedPostLeavesNoHistory)
{
    IProvider &records = Provider("DtsPNmDlict");
    QVariantHash second = NewRecordValues();
    // TIP_REGI belongs to the key, so this record does not collide with the first; the third
    // delta, which repeats the first's key, does.
    second.insert(QStringLiteral("TIP_REGI"), QStringLiteral("H"));
    // The third delta is refused: the whole call is rolled back, its history with it.
    EXPECT_FALSE(
        ErrorOf([&] {
            records.ApplyUpdates({InsertDelta(NewRecordValues()), InsertDelta(second), InsertDelta(NewRecordValues())});
        }).isEmpty());
    auto connection = db->Connect();
    EXPECT_EQ(CountRows(*connection, kHistoryCount), 0);
    EXPECT_TRUE(History(*server, NewRecordValues()).isEmpty());

    // A change refused by the optimistic check writes nothing either.
    records.ApplyUpdates({InsertDelta(NewRecordValues())});
    // Both clerks fetch before either posts, so the second one's delta still carries the old
    // CMS_FAMI once the first has set it to 7.
    auto otherClerk = db->OpenServer();
    TDataPacket mine, theirs;
    const QVariantList myRow = FetchTestRecord(*server, &mine);
    const QVariantList theirRow = FetchTestRecord(*otherClerk, &theirs);
    records.ApplyUpdates({ModifyDelta(mine, myRow, {{QStringLiteral("CMS_FAMI"), 7}})});
    EXPECT_FALSE(ErrorOf([&] {
                     otherClerk->Provider(QStringLiteral("DtsPNmDlict"))
                         ->ApplyUpdates({ModifyDelta(theirs, theirRow, {{QStringLiteral("CMS_FAMI"), 1}})});
                 }).isEmpty());
    // Two rows: the accepted insert and the first clerk's modification.
    EXPECT_EQ(CountRows(*connection, kHistoryCount), 2);
    EXPECT_EQ(History(*otherClerk, NewRecordValues()).size(), 2) << "another clerk of the company reads it too";
}

// Tries the statement providers, a delta and LeerHistoria in turn, then counts rows to see that
// none of them had an effect.
TEST_P(ServerTest, NoClientStatementReadsOrWritesTheHistory)
{
    Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(NewRecordValues())});
    // The table is named in lower case, inside a subquery and in a DDL statement too, so a check
    // of the main table or of exact spelling would not be enough.
    for (const char *statement :
         {"SELECT * FROM GN_CAMBI", "SELECT COUNT(*) FROM gn_cambi", "DELETE FROM GN_CAMBI",
          "UPDATE GN_CAMBI SET COD_USUA = 'OTRO'", "INSERT INTO GN_CAMBI (COD_EMPR) VALUES (1)",
          "SELECT * FROM NM_DLICT WHERE EXISTS (SELECT 1 FROM GN_CAMBI)", "DROP TABLE GN_CAMBI"})
        for (const char *provider : {"DtsPGeneral", "DtsPTemporal"})
            EXPECT_FALSE(ErrorOf([&] { Provider(provider).Fetch(QString::fromLatin1(statement), {}); }).isEmpty())
                << provider << ": " << statement;
    // A well-formed insert with only its table changed, so the table's name is what must get it
    // refused.
    TDelta forged = InsertDelta(NewRecordValues());
    forged.table = QStringLiteral("GN_CAMBI");
    EXPECT_FALSE(ErrorOf([&] { Provider("DtsPNmDlict").ApplyUpdates({forged}); }).isEmpty());
    // LeerHistoria must also refuse a table other than the record's, here the one of the users.
    QVariantList args{QStringLiteral("GN_USUAR"), QVariantList{QStringLiteral("DEMO")}};
    EXPECT_FALSE(ErrorOf([&] { server->Invoke(QStringLiteral("LeerHistoria"), args); }).isEmpty());
    auto connection = db->Connect();
    // Still the one row of the opening insert: nothing was deleted and nothing added.
    EXPECT_EQ(CountRows(*connection, kHistoryCount), 1);
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM GN_CAMBI WHERE COD_USUA = 'OTRO'")), 0);
}

TEST_P(ServerTest, ADatabaseOfTheVersionBeforeGetsTheHistoryAsItsNextStep)
{
    // The steps below are written for going from 2 to 3. A later schema version stops the test
    // here, to be adapted, before it fails in less obvious ways.
    ASSERT_EQ(CurrentSchemaVersion(), 3);
    // The server is closed before its schema is taken back, and opened again only after the
    // upgrade.
    server.reset();
    auto connection = db->Connect();
    // Both halves are needed to look like version 2: the table gone and the recorded number
    // lowered.
    connection->Exec(QStringLiteral("DROP TABLE GN_CAMBI"), QStringLiteral("drop the history"));
    connection->Exec(QStringLiteral("UPDATE GN_VERSI SET NUM_VERS = 2"), QStringLiteral("go back a version"));
    const TSchemaUpgrade upgrade = UpgradeDatabase(connection->Database());
    EXPECT_EQ(upgrade.from, 2);
    EXPECT_EQ(upgrade.to, 3);
    // The whole list is compared, so step 2, already in the database, must not run again.
    EXPECT_EQ(upgrade.applied, QStringList{"3: historia de cambios de los registros (GN_CAMBI)"});
    EXPECT_EQ(CountRows(*connection, kHistoryCount), 0);
    server = db->OpenServer();
    // Shows that the table made by the upgrade step takes the history of a real post, beyond
    // merely existing.
    Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(NewRecordValues())});
    EXPECT_EQ(CountRows(*connection, kHistoryCount), 1);
}
