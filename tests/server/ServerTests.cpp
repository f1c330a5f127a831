/*
 * Runs the application server's contract against each test backend: schema and look-ups, posting
 * with its conflict checks, refusal of unsuitable statements and values, sign-in, credentials and
 * notes. The TEST_P cases reach the server through the fixture's Provider() and server, and often
 * check the outcome over a separate connection from db->Connect(), so a server that misreports its
 * own work is noticed. Many post the record of NewRecordValues and read it back with
 * FetchTestRecord before changing it, since a modify or delete delta must carry the values as last
 * read. The plain TEST cases at the end look at SQLite's storage of values and at the text of
 * doubles. Errors are compared by their message, which ErrorOf leaves empty when nothing was
 * thrown.
 */
#include "ServerTests.h"
#include "TestSupport.h"

#include "DemoData.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "Schema.h"
#include "TSqlConnection.h"
#include "TValueCodec.h"
#include "UserAdmin.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Covers the place where the record of NewRecordValues lands: company 1, employee 10010005, type
// C, dated from 2025 on. Tests that expect a refusal want 0 here, so the demo data must not hold a
// record there.
const QString kTestRecordCount = QStringLiteral(
    "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1 AND COD_EMPL = 10010005 AND TIP_REGI = 'C' AND "
    "FEC_RECO >= '2025-01-01'");

} // namespace

TEST_P(ServerTest, NmDlictColumnsComeWithTheirSchemaTypesInTableOrder)
{
    // An empty statement makes the provider run its own, here the full record list.
    const TDataPacket packet = Provider("DtsPNmDlict").Fetch(QString(), {});
    const auto &columns = NmDlictTable().columns;
    // Sizes are asserted first because the loop indexes both lists with the same i. It also rules
    // out extra columns at the end.
    ASSERT_EQ(packet.columns.size(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].name.toStdString());
        EXPECT_EQ(packet.columns[i].name, columns[i].name);
        EXPECT_EQ(packet.columns[i].type, columns[i].type);
        EXPECT_EQ(packet.columns[i].fixed, columns[i].fixed);
        // The size is compared for texts alone; for the other types the loop leaves it open.
        if (columns[i].type == TFieldType::String) {
            EXPECT_EQ(packet.columns[i].size, columns[i].size);
        }
    }
    // The loop above compares the packet with NmDlictTable(), so a mistaken change to the schema
    // would move both sides at once. This second list is written out by hand to catch that.
    struct Expected {
        const char *name;
        TFieldType type;
        int size;
        bool fixed;
    };
    // The kinds the record model relies on, spelled out.
    const Expected expected[] = {
        {"ACT_USUA", TFieldType::String, 8, false},   {"ACT_HORA", TFieldType::DateTime, 0, false},
        {"CAS_CONT", TFieldType::Integer, 0, false},  {"COD_EMPR", TFieldType::Smallint, 0, false},
        {"COD_EMPL", TFieldType::Float, 0, false},    {"NRO_CONT", TFieldType::String, 12, true},
        {"TIP_REGI", TFieldType::String, 1, true},    {"COD_INTE", TFieldType::String, 20, false},
        {"CMS_CTOT", TFieldType::Smallint, 0, false}, {"TIQ_TOTA", TFieldType::Float, 0, false},
        {"COM_OBSE", TFieldType::String, 150, false}, {"FEC_NOVE", TFieldType::DateTime, 0, false},
    };
    for (const Expected &e : expected) {
        // A missing column would give -1 and then a read out of range, hence the ASSERT before the
        // lookups below.
        const int i = ColumnIndex(packet, QString::fromLatin1(e.name));
        ASSERT_GE(i, 0) << e.name;
        EXPECT_EQ(packet.columns[i].type, e.type) << e.name;
        EXPECT_EQ(packet.columns[i].size, e.size) << e.name;
        EXPECT_EQ(packet.columns[i].fixed, e.fixed) << e.name;
    }
    // The employee's name is not a stored column of this table, so the packet must not bring it.
    EXPECT_EQ(ColumnIndex(packet, QStringLiteral("nom_empl")), -1);

    // Every record of the session's company.
    auto connection = db->Connect();
    // The direct connection has to filter by company itself, while the fetch was given no
    // condition: the server limits it to the session's company.
    ASSERT_EQ(packet.rows.size(),
              CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1")));
    ASSERT_FALSE(packet.rows.isEmpty());
    const QVariantList &row = packet.rows.front();
    // Beyond the declared type, the variants must have the right kind: a Smallint arrives as int
    // and a Float as double, even for a code without decimals.
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("FEC_RECO"))].typeId(), QMetaType::QDateTime);
    EXPECT_TRUE(row[ColumnIndex(packet, QStringLiteral("FEC_RECO"))].toDateTime().isValid());
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("COD_EMPR"))].typeId(), QMetaType::Int);
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("COD_EMPL"))].typeId(), QMetaType::Double);
}

TEST_P(ServerTest, CompanyRowCarriesItsLogoAsPngBytes)
{
    // The statement is in lower case with line breaks and the parameter is called CODEMPR. The
    // column must come back with the spelling the statement used.
    const TDataPacket packet =
        Provider("DtsPEmpresa")
            .Fetch(QStringLiteral("select nom_empr,nit_empr,bmp_repo from gn_empre\nwhere\ncod_empr = :CODEMPR\n"),
                   {{QStringLiteral("CODEMPR"), TFieldType::Smallint, 1}});
    ASSERT_EQ(packet.rows.size(), 1);
    ASSERT_EQ(packet.columns.size(), 3);
    EXPECT_EQ(packet.columns[0].name, QStringLiteral("nom_empr"));
    EXPECT_EQ(packet.columns[2].type, TFieldType::Blob);
    EXPECT_EQ(packet.rows[0][0].toString(), QStringLiteral("Alimentos del Valle S.A."));
    // These are the first four bytes of the PNG signature. The hex escape ends by itself after 89,
    // because P is not a hexadecimal digit.
    EXPECT_TRUE(packet.rows[0][2].toByteArray().startsWith("\x89PNG"));

    // With an empty statement the provider's own one runs, and its parameter is found under the
    // lower-case name. Company 99 does not exist, which gives an empty packet and no error.
    const TDataPacket none =
        Provider("DtsPEmpresa").Fetch(QString(), {{QStringLiteral("codempr"), TFieldType::Smallint, 99}});
    EXPECT_TRUE(none.rows.isEmpty());
}

TEST_P(ServerTest, EmployeeLookupsOfTheRecordRulesFindTheActiveContract)
{
    // The contract look-up writes the codes into the text and ranks the contract states.
    const QString contract = QStringLiteral(
        "SELECT CASE CN.IND_ACTI WHEN 'A' THEN 1 WHEN 'R' THEN 2 ELSE 3 END ESTADO,\n"
        "BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT\nFROM BI_EMPLE BE, NM_CONTR CN\n"
        "WHERE BE.COD_EMPR = CN.COD_EMPR\n  AND BE.COD_EMPL = CN.COD_EMPL\n  AND BE.COD_EMPL = %1\n"
        "  AND BE.COD_EMPR = 1\n  AND CN.IND_ACTI IN ('R','A','I')\nORDER BY 1\n");
    // ORDER BY 1 sorts by ESTADO, so the active contract (1) comes before the retired one (2). The
    // rules depend on the first row being the contract that counts.
    const TDataPacket both = Provider("DtsPGeneral").Fetch(contract.arg(DemoCodes::kEmployeeActiveAndRetired), {});
    ASSERT_EQ(both.rows.size(), 2);
    EXPECT_EQ(both.rows[0][ColumnIndex(both, QStringLiteral("ESTADO"))].toInt(), 1);
    // NRO_CONT is a fixed text of 12 and C01-0000-1 has 10 characters, so two blanks may follow
    // it; trimmed() takes them off.
    EXPECT_EQ(both.rows[0][ColumnIndex(both, QStringLiteral("NRO_CONT"))].toString().trimmed(),
              QStringLiteral("C01-0000-1"));
    // The column keeps its schema type when read through a join.
    EXPECT_EQ(both.columns[ColumnIndex(both, QStringLiteral("COD_EMPL"))].type, TFieldType::Float);
    // This employee exists, but has no contract in the states R, A or I, so the filter leaves
    // nothing.
    EXPECT_TRUE(Provider("DtsPGeneral").Fetch(contract.arg(DemoCodes::kEmployeeOtherState), {}).rows.isEmpty());

    // The name look-up binds both codes.
    const QString names = QStringLiteral(
        " SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN WHERE "
        "BE.COD_EMPR = CN.COD_EMPR  AND BE.COD_EMPL = CN.COD_EMPL  AND BE.COD_EMPR = :pCOD_EMPR  AND BE.COD_EMPL= "
        ":pCOD_EMPL  AND CN.IND_ACTI IN ('R','A','I')");
    // The code is bound as Integer although COD_EMPL is a Float column; the comparison must still
    // find the employee.
    const TDataPacket found = Provider("DtsPGeneral")
                                  .Fetch(names, {{QStringLiteral("pCOD_EMPR"), TFieldType::Smallint, 1},
                                                 {QStringLiteral("pCOD_EMPL"), TFieldType::Integer,
                                                  DemoCodes::kEmployeeRetiredOnly}});
    ASSERT_EQ(found.rows.size(), 1);
    EXPECT_EQ(found.rows[0][ColumnIndex(found, QStringLiteral("NOM_EMPL"))].toString(),
              QStringLiteral("María Fernanda"));
    EXPECT_EQ(found.columns[ColumnIndex(found, QStringLiteral("NOM_EMPL"))].size, 60);
    // The same employee is asked for under company 12. The binding of the company must keep the
    // row out, here through another provider.
    const TDataPacket otherCompany = Provider("DtsPTemporal")
                                         .Fetch(names, {{QStringLiteral("pCOD_EMPR"), TFieldType::Smallint, 12},
                                                        {QStringLiteral("pCOD_EMPL"), TFieldType::Integer,
                                                         DemoCodes::kEmployeeRetiredOnly}});
    EXPECT_TRUE(otherCompany.rows.isEmpty());
}

// A bulk entry runs a contract look-up of its own text for every employee, far more texts than the
// server keeps prepared: those run again and again keep answering right among them, and a text
// run once and pushed out runs again when it comes back.
TEST_P(ServerTest, LookupsRunOnceAmongManyKeepTheOnesRunOftenRight)
{
    const QString contract = QStringLiteral(
        "SELECT CASE CN.IND_ACTI WHEN 'A' THEN 1 WHEN 'R' THEN 2 ELSE 3 END ESTADO,\n"
        "BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT\nFROM BI_EMPLE BE, NM_CONTR CN\n"
        "WHERE BE.COD_EMPR = CN.COD_EMPR\n  AND BE.COD_EMPL = CN.COD_EMPL\n  AND BE.COD_EMPL = %1\n"
        "  AND BE.COD_EMPR = 1\n  AND CN.IND_ACTI IN ('R','A','I')\nORDER BY 1\n");
    const QString names = QStringLiteral(
        " SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN WHERE "
        "BE.COD_EMPR = CN.COD_EMPR  AND BE.COD_EMPL = CN.COD_EMPL  AND BE.COD_EMPR = :pCOD_EMPR  AND BE.COD_EMPL= "
        ":pCOD_EMPL  AND CN.IND_ACTI IN ('R','A','I')");
    IProvider &general = Provider("DtsPGeneral");
    // This look-up keeps one text and binds its codes, so it can stay prepared, while the contract
    // look-up becomes a new text for each code.
    const QList<TParamValue> retired{{QStringLiteral("pCOD_EMPR"), TFieldType::Smallint, 1},
                                     {QStringLiteral("pCOD_EMPL"), TFieldType::Integer,
                                      DemoCodes::kEmployeeRetiredOnly}};
    // The 600 passes go twice over 300 texts: passes 5 and 305, for instance, both ask for code
    // 900005. By its second turn a text has had 299 others run after it.
    for (int i = 0; i < 600; ++i) {
        // Codes no employee has: each text once, then all of them once more.
        EXPECT_TRUE(general.Fetch(contract.arg(900000 + i % 300), {}).rows.isEmpty()) << i;
        // On every 25th pass, 24 times in all, the two frequent look-ups run among the others.
        // They have known answers, so a statement mixed up with another one would show.
        if (i % 25 != 0)
            continue;
        const TDataPacket found = general.Fetch(names, retired);
        ASSERT_EQ(found.rows.size(), 1) << i;
        EXPECT_EQ(found.rows[0][ColumnIndex(found, QStringLiteral("NOM_EMPL"))].toString(),
                  QStringLiteral("María Fernanda"));
        const TDataPacket both = general.Fetch(contract.arg(DemoCodes::kEmployeeActiveAndRetired), {});
        ASSERT_EQ(both.rows.size(), 2) << i;
        EXPECT_EQ(both.rows[0][ColumnIndex(both, QStringLiteral("NRO_CONT"))].toString().trimmed(),
                  QStringLiteral("C01-0000-1"));
    }
}

TEST_P(ServerTest, PostedRecordIsInsertedModifiedAndDeleted)
{
    IProvider &records = Provider("DtsPNmDlict");
    // The record goes through its whole life in one test: posted, read, modified twice and
    // deleted. Each step starts from the row that the previous read returned.
    records.ApplyUpdates({InsertDelta(NewRecordValues())});
    TDataPacket packet;
    // The packet is kept next to the row because it holds the column order, which ColumnIndex and
    // ModifyDelta both need.
    QVariantList row = FetchTestRecord(*server, &packet);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("ACT_HORA"))].toDateTime(),
              QDateTime(QDate(2025, 6, 1), QTime(8, 30, 15)));
    // Compared exactly on purpose: 0.1 + 0.2 is 0.30000000000000004, and a store that rounded it
    // to 0.3 would later make the where check fail.
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("CMS_VALR"))].toDouble(), 0.1 + 0.2);
    EXPECT_TRUE(row[ColumnIndex(packet, QStringLiteral("FEC_NOVE"))].isNull());
    EXPECT_TRUE(row[ColumnIndex(packet, QStringLiteral("CAS_CONT"))].isNull());

    // The where check compares the inexact double, the nulls and the dates as they were read.
    records.ApplyUpdates({ModifyDelta(packet, row,
                                      {{QStringLiteral("CMS_EMPL"), 4},
                                       {QStringLiteral("COM_OBSE"), QStringLiteral("Nota con 'comillas' y ;")},
                                       {QStringLiteral("FEC_NOVE"), QDateTime(QDate(2025, 5, 30), QTime(0, 0))}})});
    // Read again before the next change, since the old values in a delta must be those now stored.
    // The row from before would be refused as changed by another user.
    row = FetchTestRecord(*server, &packet);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("CMS_EMPL"))].toInt(), 4);
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("COM_OBSE"))].toString(),
              QStringLiteral("Nota con 'comillas' y ;"));
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("FEC_NOVE"))].toDateTime(),
              QDateTime(QDate(2025, 5, 30), QTime(0, 0)));

    // A change of a key column moves the row.
    records.ApplyUpdates({ModifyDelta(packet, row, {{QStringLiteral("EST_REGI"), QStringLiteral("E")}})});
    // The search uses company, employee and FEC_RECO but not EST_REGI, so it finds the row under
    // its new key. A copy left under the old key would make two matches and thus an empty result.
    row = FetchTestRecord(*server, &packet);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("EST_REGI"))].toString(), QStringLiteral("E"));

    records.ApplyUpdates({DeleteDelta(packet, row)});
    EXPECT_TRUE(FetchTestRecord(*server).isEmpty());
}

TEST_P(ServerTest, DuplicateKeyIsAKeyViolationOnEveryBackend)
{
    IProvider &records = Provider("DtsPNmDlict");
    // The first post must succeed so that the second one has a key to collide with.
    records.ApplyUpdates({InsertDelta(NewRecordValues())});
    QVariantHash again = NewRecordValues();
    again.insert(QStringLiteral("CMS_EMPL"), 9); // same key, other values
    const QString message = ErrorOf([&] { records.ApplyUpdates({InsertDelta(again)}); });
    // The full text is compared, so each backend's own error must be turned into the same message.
    EXPECT_EQ(message, QStringLiteral("Key violation. Ya existe un registro con la misma llave."));
    auto connection = db->Connect();
    EXPECT_EQ(CountRows(*connection, kTestRecordCount), 1);
    // In any language the message keeps its marker, which the clients' rules look for. A remote
    // server speaks its own language, which this process does not set.
    if (!IsRemote(GetParam())) {
        // The language change lasts as long as this object, that is to the end of the block.
        // Within it the words after the marker must change while the marker stays.
        ScopedPseudoLanguage pseudo;
        const QString translated = ErrorOf([&] { records.ApplyUpdates({InsertDelta(again)}); });
        EXPECT_TRUE(translated.startsWith(QStringLiteral("Key violation. "))) << translated.toStdString();
        EXPECT_FALSE(translated.contains(QStringLiteral("Ya existe"))) << translated.toStdString();
    }
}

TEST_P(ServerTest, AllDeltasOfOneCallOrNone)
{
    QVariantHash second = NewRecordValues();
    // Another TIP_REGI gives the second record a key of its own. The third repeats the first, so
    // the collision happens inside the call, after two inserts that were accepted.
    second.insert(QStringLiteral("TIP_REGI"), QStringLiteral("H"));
    QVariantHash duplicate = NewRecordValues();
    const QString message = ErrorOf([&] {
        Provider("DtsPNmDlict")
            .ApplyUpdates({InsertDelta(NewRecordValues()), InsertDelta(second), InsertDelta(duplicate)});
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Key violation."))) << message.toStdString();
    auto connection = db->Connect();
    // kTestRecordCount would not do here: it looks only at type C and would miss the second
    // record, which is of type H. Zero shows that the two good inserts were undone as well.
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPL = 10010005 AND "
                                                    "FEC_RECO >= '2025-01-01'")),
              0);
}

TEST_P(ServerTest, SecondClerkCannotOverwriteTheFirstClerksChange)
{
    Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(NewRecordValues())});
    // A second server on the same database plays the other clerk, with a session and a connection
    // of its own.
    auto otherClerk = db->OpenServer();
    // Both clerks read before either posts, so both hold CMS_FAMI as 3. The test depends on this
    // order.
    TDataPacket mine, theirs;
    const QVariantList myRow = FetchTestRecord(*server, &mine);
    const QVariantList theirRow = FetchTestRecord(*otherClerk, &theirs);
    ASSERT_FALSE(myRow.isEmpty());
    ASSERT_FALSE(theirRow.isEmpty());

    Provider("DtsPNmDlict").ApplyUpdates({ModifyDelta(mine, myRow, {{QStringLiteral("CMS_FAMI"), 7}})});
    // The second delta still carries 3 as the old value while the row now holds 7. The where check
    // finds no row, and that is reported as another user's change.
    const QString message = ErrorOf([&] {
        otherClerk->Provider(QStringLiteral("DtsPNmDlict"))
            ->ApplyUpdates({ModifyDelta(theirs, theirRow, {{QStringLiteral("CMS_FAMI"), 1}})});
    });
    EXPECT_EQ(message, QStringLiteral("Otro usuario cambió el registro"));
    // Read through the second clerk's server, so it also shows that the refused post left that
    // server able to go on.
    const QVariantList now = FetchTestRecord(*otherClerk, &theirs);
    ASSERT_FALSE(now.isEmpty());
    EXPECT_EQ(now[ColumnIndex(theirs, QStringLiteral("CMS_FAMI"))].toInt(), 7);

    // Deleting what someone else changed is refused too, and the row stays.
    const QString deleteMessage = ErrorOf(
        [&] { otherClerk->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({DeleteDelta(theirs, theirRow)}); });
    // theirRow is still the first read, with CMS_FAMI at 3. A delete checks its old values just as
    // a modification does.
    EXPECT_EQ(deleteMessage, QStringLiteral("Otro usuario cambió el registro"));
    EXPECT_FALSE(FetchTestRecord(*server).isEmpty());

    // A row deleted by someone else cannot be modified either.
    Provider("DtsPNmDlict").ApplyUpdates({DeleteDelta(theirs, now)});
    // The row in now had the current values and was deleted with them through the first clerk's
    // server. Afterwards the same values match nothing, and the message is the one given for a
    // changed row.
    EXPECT_EQ(ErrorOf([&] {
                  otherClerk->Provider(QStringLiteral("DtsPNmDlict"))
                      ->ApplyUpdates({ModifyDelta(theirs, now, {{QStringLiteral("CMS_FAMI"), 2}})});
              }),
              QStringLiteral("Otro usuario cambió el registro"));
}

TEST_P(ServerTest, WritingStatementsThroughReadingProvidersAreRefused)
{
    auto connection = db->Connect();
    const int before = CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT"));
    // With an empty table an unchanged count would prove nothing, so there must be rows that a
    // DELETE could have removed.
    ASSERT_GT(before, 0);
    // The writes come alone, after a harmless SELECT, behind comments that contain a ';', and
    // inside a WITH whose outer statement is a SELECT. Looking at the first word or counting
    // semicolons would let some of them through.
    const char *statements[] = {
        "DELETE FROM NM_DLICT",
        "SELECT 1; DELETE FROM NM_DLICT",
        "SELECT 1 /* ; */; DELETE FROM NM_DLICT -- ;",
        "UPDATE NM_DLICT SET CMS_EMPL = 99",
        "INSERT INTO GN_NOTAS (NOM_FORM, NOM_CAMP, VAL_LLAV, TXT_NOTA) VALUES ('a', 'b', 'c', 'd')",
        "DROP TABLE NM_DLICT",
        "WITH gone AS (DELETE FROM NM_DLICT RETURNING *) SELECT COUNT(*) FROM gone",
    };
    for (const char *provider : {"DtsPTemporal", "DtsPGeneral", "DtsPNmDlict", "DtsPEmpresa"}) {
        for (const char *statement : statements) {
            SCOPED_TRACE(std::string(provider) + ": " + statement);
            // Only the presence of an error is checked, since its wording may differ between
            // statements and databases.
            const QString message = ErrorOf([&] { Provider(provider).Fetch(QString::fromLatin1(statement), {}); });
            EXPECT_FALSE(message.isEmpty());
        }
    }
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT")), before);
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS")), 0);
    // CountRows returns the first value of the first row, so it can read a MAX too. A maximum
    // below 99 shows that the UPDATE did not run.
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT MAX(CMS_EMPL) FROM NM_DLICT")) < 99, true);
    // A trailing ';' and a ';' inside a literal are still one statement (the session's company
    // is the one row of gn_empre it sees).
    EXPECT_EQ(Provider("DtsPTemporal").Fetch(QStringLiteral("SELECT ';' AS X FROM gn_empre;  "), {}).rows.size(), 1);
}

// SQLite's abs() fails with an overflow on the lowest 64-bit integer, which has no positive
// counterpart. On PostgreSQL the divisor is the code minus the highest code, which is 0 for the
// last employee alone. ORDER BY places that row at the end, after rows that read well.
TEST_P(ServerTest, AReadFailingPartWayGivesItsErrorAndTheStatementRunsAgain)
{
    // The last employee's row fails only when it is read, after the others.
    const QString statement =
        DatabaseOf(GetParam()) == TTestDatabase::SQLite
            ? QStringLiteral("SELECT CASE WHEN COD_EMPL = (SELECT MAX(COD_EMPL) FROM BI_EMPLE) "
                             "THEN abs(-9223372036854775808) ELSE COD_EMPL END AS X FROM BI_EMPLE ORDER BY COD_EMPL")
            : QStringLiteral(
                  "SELECT 1 / (COD_EMPL - (SELECT MAX(COD_EMPL) FROM BI_EMPLE)) AS X FROM BI_EMPLE ORDER BY COD_EMPL");
    auto connection = db->Connect();
    // The session sees the employees of its own company, so the direct count is limited to company
    // 1 to match the fetch below.
    const int employees = CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1"));
    // The failure has to come part way, so there must be rows ahead of the last one.
    ASSERT_GT(employees, 2);
    // The second pass runs the same text after it has failed, which must give its error again and
    // not a leftover of the first run.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QString message = ErrorOf([&] { Provider("DtsPTemporal").Fetch(statement, {}); });
        EXPECT_TRUE(message.contains(QStringLiteral("overflow")) ||
                    message.contains(QStringLiteral("division by zero")))
            << message.toStdString();
        // A complete read right after the failure shows that the broken one was closed properly
        // and that no half-read rows are passed off as a result.
        EXPECT_EQ(Provider("DtsPTemporal").Fetch(QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE"), {}).rows.size(),
                  employees);
    }
}

TEST_P(ServerTest, ReadOnlyProvidersRefuseUpdates)
{
    // These three providers exist for reading. DtsPNmDlict is not in the list because it is the
    // one that takes posts.
    for (const char *provider : {"DtsPGeneral", "DtsPTemporal", "DtsPEmpresa"}) {
        // The delta itself is valid, so the provider is the only reason to refuse it, and the
        // message must name it.
        EXPECT_EQ(ErrorOf([&] { Provider(provider).ApplyUpdates({InsertDelta(NewRecordValues())}); }),
                  QStringLiteral("El proveedor %1 es de solo lectura").arg(QString::fromLatin1(provider)));
    }
    auto connection = db->Connect();
    EXPECT_EQ(CountRows(*connection, kTestRecordCount), 0);
}

TEST_P(ServerTest, DeltasNamingOtherTablesOrColumnsAreRefused)
{
    struct Case {
        const char *what;
        // Takes a valid insert delta and damages it in one place, so a refusal can be traced to
        // that change.
        std::function<void(TDelta &)> spoil;
    };
    // Items follow the schema's column order, so items[3] and items[4] are two neighbouring
    // columns. The repeated case gives both the same name, which also means that one real column
    // is missing.
    const Case cases[] = {
        {"other table", [](TDelta &d) { d.table = QStringLiteral("GN_USUAR"); }},
        {"empty table", [](TDelta &d) { d.table.clear(); }},
        {"unknown column", [](TDelta &d) { d.items[3].name = QStringLiteral("NO_EXISTE"); }},
        {"calculated column", [](TDelta &d) { d.items[3].name = QStringLiteral("nom_empl"); }},
        {"column with SQL", [](TDelta &d) { d.items[3].name = QStringLiteral("CAS_CONT\" = 1; --"); }},
        {"repeated column", [](TDelta &d) { d.items[3].name = d.items[4].name; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDelta delta = InsertDelta(NewRecordValues());
        c.spoil(delta);
        // The delta is built anew in each pass, so the damage of one case does not reach the next.
        EXPECT_FALSE(ErrorOf([&] { Provider("DtsPNmDlict").ApplyUpdates({delta}); }).isEmpty());
    }
    // A modification without any where item would reach every row.
    Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(NewRecordValues())});
    TDataPacket packet;
    const QVariantList row = FetchTestRecord(*server, &packet);
    // The change itself is valid; what makes this delta unbounded is the loop below, which leaves
    // pfInUpdate as the only flag and so removes the key and where marks.
    TDelta unbounded = ModifyDelta(packet, row, {{QStringLiteral("CMS_EMPL"), 8}});
    for (TDeltaItem &item : unbounded.items)
        item.flags = pfInUpdate;
    EXPECT_FALSE(ErrorOf([&] { Provider("DtsPNmDlict").ApplyUpdates({unbounded}); }).isEmpty());
    auto connection = db->Connect();
    // The value 8 is used because no stored record has it. A statement without a condition would
    // have written it into each row.
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE CMS_EMPL = 8")), 0);
}

TEST_P(ServerTest, ValuesThatDoNotFitTheirColumnAreRefusedWithTheFieldName)
{
    QVariantHash values = NewRecordValues();
    // A Smallint ends at 32767, so 40000 cannot be stored. The message must name the field so that
    // the clerk knows which one to correct.
    values.insert(QStringLiteral("CMS_EMPL"), 40000);
    const QString message = ErrorOf([&] { Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(values)}); });
    EXPECT_TRUE(message.contains(QStringLiteral("CMS_EMPL"))) << message.toStdString();
    values = NewRecordValues();
    // A word where a date belongs. The values are taken afresh first, so FEC_PAGO is the only
    // field that can be refused.
    values.insert(QStringLiteral("FEC_PAGO"), QStringLiteral("mañana"));
    EXPECT_TRUE(ErrorOf([&] {
                    Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(values)});
                }).contains(QStringLiteral("FEC_PAGO")));
    auto connection = db->Connect();
    EXPECT_EQ(CountRows(*connection, kTestRecordCount), 0);
}

TEST_P(ServerTest, TextsLongerThanTheirColumnAreRefusedOnEveryDatabase)
{
    struct TCase {
        const char *name;
        QString text;
        // Tells which of the two branches below applies: stored and read back unchanged, or
        // refused with the lengths in the message.
        bool accepted;
    };
    // U+1D11E is one character in two UTF-16 units.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The column admits 150 characters. The last case has 140 letters and 10 clefs, which is 150
    // characters but 160 UTF-16 units; it must pass, so the limit is counted in characters.
    for (const TCase &c : {TCase{"at the size", QString(150, QLatin1Char('o')), true},
                           TCase{"one over", QString(151, QLatin1Char('o')), false},
                           TCase{"a megabyte", QString(1 << 20, QLatin1Char('o')), false},
                           TCase{"pairs counted once", QString(140, QLatin1Char('o')) + clef.repeated(10), true}}) {
        SCOPED_TRACE(c.name);
        QVariantHash values = NewRecordValues();
        values.insert(QStringLiteral("ALM_OBSE"), c.text);
        const QString message = ErrorOf([&] { Provider("DtsPNmDlict").ApplyUpdates({InsertDelta(values)}); });
        auto connection = db->Connect();
        if (c.accepted) {
            // An empty message means that the post went through; comparing it with QString()
            // prints the error if there was one.
            EXPECT_EQ(message, QString());
            TDataPacket packet;
            const QVariantList row = FetchTestRecord(*server, &packet);
            ASSERT_FALSE(row.isEmpty());
            EXPECT_EQ(row[ColumnIndex(packet, QStringLiteral("ALM_OBSE"))].toString(), c.text);
            // Deleted again because the following cases post the same key and expect to find no
            // record there.
            Provider("DtsPNmDlict").ApplyUpdates({DeleteDelta(packet, row)});
        } else {
            // size() counts UTF-16 units, which equals the number of characters here because the
            // refused texts hold nothing but the letter o. For the megabyte it is 1048576.
            EXPECT_EQ(message, QStringLiteral("El texto del campo ALM_OBSE tiene %1 caracteres y el campo admite 150")
                                   .arg(c.text.size()));
            EXPECT_EQ(CountRows(*connection, kTestRecordCount), 0);
        }
    }
    // The same for the key of a note.
    QVariantList note{QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), QString(251, QLatin1Char('k')),
                      QStringLiteral("x")};
    // The note's key is 251 characters long for a column of 250. The arguments are the form, the
    // field, the key and the text, in that order.
    EXPECT_EQ(ErrorOf([&] { server->Invoke(QStringLiteral("GuardarNotas"), note); }),
              QStringLiteral("El texto del campo VAL_LLAV tiene 251 caracteres y el campo admite 250"));
}

TEST_P(ServerTest, ServerDateIsNow)
{
    QVariantList none;
    const QVariant answer = server->Invoke(QStringLiteral("BuscarFechaServidor"), none);
    ASSERT_EQ(answer.typeId(), QMetaType::Double);
    // The answer is an OLE date: days since 30 December 1899, with the time of day as the
    // fraction.
    const QDateTime serverNow = OleDateToDateTime(answer.toDouble());
    // Five minutes either way leave room for a slow run and for clocks that differ a little. The
    // absolute value accepts a server that is ahead as well as one behind.
    EXPECT_LT(std::abs(serverNow.secsTo(QDateTime::currentDateTime())), 300) << serverNow.toString().toStdString();
}

TEST_P(ServerTest, ProgramEntriesNeedTheRightCredential)
{
    const QString password = TestDemoPassword();
    // The arguments go both ways. The first two are the program names, each in double quotes, and
    // the credential: user, password, then company and type joined as in 1A. The last three are
    // filled in by the call with the type, the user and the list of entries.
    QVariantList args{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}),
                      QStringLiteral("DEMO %1 1A").arg(password), QString(), QString(), QVariant()};
    server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args);
    EXPECT_EQ(args[2].toString(), QStringLiteral("A"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("DEMO"));
    const QVariantList answer = args[4].toList();
    // One entry comes back for the one program asked for, as a single text with the name, the
    // quoted title and the path separated by commas.
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer[0].toString(), QStringLiteral("KBiEmple,\"Hoja de vida del empleado\",BiEmple/KBiEmple.vqmx"));

    // Another user's credential is checked against that user.
    QVariantList other{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}),
                       QStringLiteral("CONSULTA %1 2C").arg(password), QString(), QString(), QVariant()};
    server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), other);
    // The type returned is C, from 2C, although the server was opened by a user of type A: the
    // credential counts here and not the session.
    EXPECT_EQ(other[2].toString(), QStringLiteral("C"));

    QVariantList unknownProgram{QVariant(QVariantList{QStringLiteral("\"KNoExiste\"")}),
                                QStringLiteral("DEMO %1 1A").arg(password), QString(), QString(), QVariant()};
    server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), unknownProgram);
    // A program that is not known is no error. value(0) gives an empty variant even for an empty
    // list, so the check accepts an empty entry or none.
    EXPECT_EQ(unknownProgram[4].toList().value(0).toString(), QString());

    const QString wrongPassword = QStringLiteral("Equivocada-") + password;
    // In turn: a wrong password, a user without password or company, nothing at all, an unknown
    // user, and a second blank after the user, which makes the password begin with a blank.
    for (const QString &credential :
         {QStringLiteral("DEMO %1 1A").arg(wrongPassword), QStringLiteral("DEMO"), QString(),
          QStringLiteral("NADIE %1 1A").arg(password), QStringLiteral("DEMO  %1 1A").arg(password)}) {
        SCOPED_TRACE(credential.toStdString());
        // The output places for type and user already hold plausible values before the call. The
        // error has to come from the credential whatever stands there, and the entry list must
        // stay null.
        QVariantList wrong{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}), credential, QStringLiteral("A"),
                           QStringLiteral("DEMO"), QVariant()};
        const QString message = ErrorOf([&] { server->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), wrong); });
        // The message is the same in each case, so it does not tell whether the user or the
        // password was wrong.
        EXPECT_EQ(message, QStringLiteral("Credencial no válida"));
        EXPECT_TRUE(wrong[4].isNull());
    }
}

// The credential text of the company change puts blanks between user, password and company with
// type, as the form builds it: a password may hold blanks of its own, anywhere.
TEST_P(ServerTest, PasswordsWithBlanksSignInAndChangeCompany)
{
    struct TCase {
        const char *user;
        QString password;
    };
    // The blanks stand inside, doubled, in front, behind, and in all these places together, since
    // trimming or joining blanks would each spoil a different case.
    const QList<TCase> cases = {{"UNO", QStringLiteral("con blanco")},
                                {"DOS", QStringLiteral("dos  blancos")},
                                {"DELANTE", QStringLiteral(" delante")},
                                {"DETRAS", QStringLiteral("detrás ")},
                                {"VARIOS", QStringLiteral(" a b  c ")}};
    {
        // The users are added over a direct connection that ends with this block, before the
        // servers below are opened.
        auto connection = db->Connect();
        for (const TCase &c : cases)
            AddUser(connection->Database(), QLatin1String(c.user), QStringLiteral("Prueba"), c.password,
                    QStringLiteral("A"), 1);
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.user);
        std::unique_ptr<IAppServer> own;
        // Asserted because own is used below; had OpenServer thrown, the pointer would still be
        // empty.
        ASSERT_EQ(ErrorOf([&] { own = OpenServer(db->SessionFor(QLatin1String(c.user), c.password)); }), QString());
        // Signed in as this user, and as another user whose password has blanks.
        for (const TCase &who : {c, cases.front()}) {
            // For VARIOS the text is the user, a blank, the password with its own blanks at both
            // ends, another blank and 1A. Only the first and the last blank can be separators;
            // what lies between is the password as it stands.
            QVariantList args{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}),
                              QLatin1String(who.user) + u' ' + who.password + u' ' + QStringLiteral("1A"), QString(),
                              QString(), QVariant()};
            EXPECT_EQ(ErrorOf([&] { own->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args); }), QString());
            // The user returned is the one named in the credential, which in the second turn is
            // UNO while the session belongs to another user. For the first case both turns are the
            // same user.
            EXPECT_EQ(args[3].toString(), QLatin1String(who.user));
        }
        // The password without its blanks is another password.
        QVariantList wrong{QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}),
                           QLatin1String(c.user) + u' ' + c.password.simplified().remove(u' ') + QStringLiteral(" 1A"),
                           QString(), QString(), QVariant()};
        // For VARIOS the password sent here is abc instead of the one with blanks. It must be
        // refused, or blanks would not count as part of a password.
        EXPECT_EQ(ErrorOf([&] { own->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), wrong); }),
                  QStringLiteral("Credencial no válida"));
    }
}

TEST_P(ServerTest, PasswordsWithControlCharactersAreRefusedEverywhere)
{
    const QString kRefusal = QStringLiteral("La clave no puede tener caracteres de control");
    // The characters are a null in the middle, a tab, a line feed at the end, DEL, U+0085 from the
    // second control range, and the zero-width space U+200B, which cannot be seen when typed. The
    // check has to cover more than the codes below 32.
    for (const QString &password :
         {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("tab\there"), QStringLiteral("fin\n"),
          QStringLiteral("del\x7f"), QStringLiteral("c1\u0085"), QStringLiteral("ancho\u200Bcero")}) {
        // Traced as hexadecimal bytes, since the characters themselves would be invisible or would
        // disturb the test's output.
        SCOPED_TRACE(password.toUtf8().toHex().toStdString());
        {
            auto connection = db->Connect();
            // The refusal must come when the user is created, as such a password could not be used
            // to sign in afterwards.
            EXPECT_EQ(ErrorOf([&] {
                          AddUser(connection->Database(), QStringLiteral("CONTROL"), QString(), password,
                                  QStringLiteral("A"), 1);
                      }),
                      kRefusal);
        }
        // At sign-in the same clear refusal, before any user is looked up.
        EXPECT_EQ(ErrorOf([&] { OpenServer(db->SessionFor(QStringLiteral("DEMO"), TestDemoPassword() + password)); }),
                  kRefusal);
        // There is no user NADIE. Getting this refusal and not the usual message for a wrong user
        // shows that the password is looked at first.
        EXPECT_EQ(ErrorOf([&] { OpenServer(db->SessionFor(QStringLiteral("NADIE"), password)); }), kRefusal);
    }
    auto connection = db->Connect();
    // Counts over all the passes of the loop: none of the refused calls left a user behind.
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = 'CONTROL'")), 0);
}

TEST_P(ServerTest, StoredIterationCountsOutsideTheRangeAreRefusedClearly)
{
    // 9999 and 2000001 lie just outside the range of 10000 to 2000000, so both limits are checked
    // at their edge. Zero, a negative number and the largest 32-bit value are the extreme cases.
    for (const qint64 count : {qint64(2147483647), qint64(0), qint64(-5), qint64(9999), qint64(2000001)}) {
        SCOPED_TRACE(count);
        {
            auto connection = db->Connect();
            // Only the row of CONSULTA is changed, which is why DEMO can still sign in at the end.
            connection->Exec(QStringLiteral("UPDATE GN_USUAR SET ITE_USUA = %1 WHERE COD_USUA = 'CONSULTA'").arg(count),
                             QStringLiteral("dañar la clave"));
        }
        QElapsedTimer clock;
        clock.start();
        const QString message = ErrorOf(
            [&] { OpenServer(db->SessionFor(QStringLiteral("CONSULTA"), TestDemoPassword())); });
        // The password given is the right one. The message must blame the stored count, with its
        // number, and not tell the user that the password is wrong.
        EXPECT_EQ(message, QStringLiteral("La clave guardada del usuario CONSULTA no se puede comprobar: su número de "
                                          "iteraciones (%1) está fuera de 10000 a 2000000. El administrador debe "
                                          "asignarle una clave nueva.")
                               .arg(count));
        // Working through 2147483647 iterations would take far longer than a minute, so the time
        // shows that the count was checked before it was used.
        EXPECT_LT(clock.elapsed(), 60000) << "the count was used";
    }
    // The other users sign in as before.
    EXPECT_EQ(ErrorOf([&] { OpenServer(db->Session()); }), QString());
}

TEST_P(ServerTest, OpeningChecksUserAndPasswordWithoutRevealingIt)
{
    const QString password = TestDemoPassword();
    const QString wrong = password + QStringLiteral("x");
    // A wrong password, an unknown user and an empty sign-in must all give the same words, so the
    // answer does not reveal whether a user exists.
    for (const TSessionInfo &session :
         {db->SessionFor(QStringLiteral("DEMO"), wrong), db->SessionFor(QStringLiteral("NADIE"), password),
          db->SessionFor(QString(), QString())}) {
        const QString message = ErrorOf([&] { db->OpenServer(session); });
        EXPECT_EQ(message, QStringLiteral("Usuario o clave no válidos"));
    }
    // The user code does not depend on letter case; the password does.
    EXPECT_NO_THROW(db->OpenServer(db->SessionFor(QStringLiteral("demo"), password)));
    // Relies on the demo password having a lower-case letter; otherwise toUpper() would return the
    // same password.
    EXPECT_FALSE(
        ErrorOf([&] { db->OpenServer(db->SessionFor(QStringLiteral("DEMO"), password.toUpper())); }).isEmpty());

    QVariantList none;
    // This asks the fixture's own server, so the answer describes the session opened before the
    // test and not one of the attempts above.
    const QVariantMap user = server->Invoke(QStringLiteral("ValidarUsuario"), none).toMap();
    EXPECT_EQ(user.value(QStringLiteral("usuario")).toString(), QStringLiteral("DEMO"));
    EXPECT_EQ(user.value(QStringLiteral("tipo")).toString(), QStringLiteral("A"));
    EXPECT_EQ(user.value(QStringLiteral("empresa")).toInt(), 1);
}

TEST_P(ServerTest, BadSessionsGiveClearErrors)
{
    if (IsRemote(GetParam()))
        GTEST_SKIP() << "the database settings are the remote server's own; its bad addresses: RemoteServerTest";
    TSessionInfo unknown = db->Session();
    // The protocol is the only thing changed, and the message must repeat it so that a mistyped
    // setting can be recognised.
    unknown.protocol = QStringLiteral("ORACLE");
    EXPECT_TRUE(ErrorOf([&] { db->OpenServer(unknown); }).contains(QStringLiteral("ORACLE")));
    TSessionInfo lowerCase = db->Session();
    // The protocol's name is accepted in lower case as well, with the rest of the session left as
    // it was.
    lowerCase.protocol = lowerCase.protocol.toLower();
    EXPECT_NO_THROW(db->OpenServer(lowerCase));

    TSessionInfo missing = db->Session();
    // On SQLite the server setting is a file, so a suffix points it to one that does not exist. On
    // PostgreSQL a second dbname is appended, with the current time in it so that no database can
    // have that name.
    if (DatabaseOf(GetParam()) == TTestDatabase::SQLite)
        missing.server += QStringLiteral(".nada");
    else
        missing.server += QStringLiteral(" dbname=no_existe_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString message = ErrorOf([&] { db->OpenServer(missing); });
    EXPECT_FALSE(message.isEmpty());
    // The message may describe the connection settings but must leave the password out of them.
    EXPECT_FALSE(message.contains(TestDemoPassword()));
}

TEST_P(ServerTest, UnknownProvidersAndMethodsAreNamedInTheError)
{
    // A remote server names an unknown provider at its first call.
    EXPECT_TRUE(ErrorOf([&] {
                    server->Provider(QStringLiteral("DtsPNada"))->Fetch(QString(), {});
                }).contains(QStringLiteral("DtsPNada")));
    QVariantList none;
    EXPECT_TRUE(ErrorOf([&] { server->Invoke(QStringLiteral("Borrar"), none); }).contains(QStringLiteral("Borrar")));
    // Provider names ignore letter case, and both spellings must lead to the very same object, not
    // to two that look alike.
    EXPECT_EQ(server->Provider(QStringLiteral("dtspnmdlict")), server->Provider(QStringLiteral("DtsPNmDlict")));
}

TEST_P(ServerTest, CompaniesAreListedInCodeOrder)
{
    QVariantList none;
    const QVariantList companies = server->Invoke(QStringLiteral("ListarEmpresas"), none).toList();
    ASSERT_EQ(companies.size(), 3);
    // The codes are sorted as numbers. Sorted as texts, 12 would come before 2, and this list
    // would show it.
    const int codes[] = {1, 2, 12};
    for (int i = 0; i < 3; ++i) {
        const QVariantList company = companies[i].toList();
        // Each company is a pair of its code, as an int, and its name.
        ASSERT_EQ(company.size(), 2);
        EXPECT_EQ(company[0].typeId(), QMetaType::Int);
        EXPECT_EQ(company[0].toInt(), codes[i]);
    }
    EXPECT_EQ(companies[0].toList()[1].toString(), QStringLiteral("Alimentos del Valle S.A."));
}

TEST_P(ServerTest, NotesAreStoredReplacedAndRemoved)
{
    // The arguments are the form, the field and the record's key. They are kept in a variable
    // because Invoke may write its answers into the list it is given.
    auto read = [&](const QString &key) {
        QVariantList args{QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), key};
        return server->Invoke(QStringLiteral("LeerNotas"), args).toString();
    };
    auto write = [&](const QString &key, const QString &text) {
        QVariantList args{QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), key, text};
        server->Invoke(QStringLiteral("GuardarNotas"), args);
    };
    // A note that was never written reads as an empty text and not as an error.
    EXPECT_EQ(read(QStringLiteral("1|10010000")), QString());
    write(QStringLiteral("1|10010000"), QStringLiteral("Primera nota; con 'comillas'"));
    // The second key differs only in its last digit. It is read at the end to show that replacing
    // and removing the first note did not touch it.
    write(QStringLiteral("1|10010001"), QStringLiteral("Otra"));
    EXPECT_EQ(read(QStringLiteral("1|10010000")), QStringLiteral("Primera nota; con 'comillas'"));
    write(QStringLiteral("1|10010000"), QStringLiteral("Reemplazada"));
    EXPECT_EQ(read(QStringLiteral("1|10010000")), QStringLiteral("Reemplazada"));
    // Writing an empty text is how a note is removed; there is no separate call for it here.
    write(QStringLiteral("1|10010000"), QString());
    EXPECT_EQ(read(QStringLiteral("1|10010000")), QString());
    EXPECT_EQ(read(QStringLiteral("1|10010001")), QStringLiteral("Otra"));
    QVariantList tooFew{QStringLiteral("frmNmDlict")};
    // An argument list that is too short must end in an error and not in a read past its end.
    EXPECT_FALSE(ErrorOf([&] { server->Invoke(QStringLiteral("LeerNotas"), tooFew); }).isEmpty());
}

// The menu panel's notes name no key field: the empty field name is a key part like any other.
TEST_P(ServerTest, NotesWithoutAKeyFieldNameAreStoredAndReadBack)
{
    // A null and an empty QString are both tried. A database could store the first as NULL, which
    // compares equal to nothing, and the note would then not be found again.
    for (const QString &campo : {QString(), QStringLiteral("")}) {
        QVariantList write{QStringLiteral("frmNmDlict"), campo, QStringLiteral("1|10010000|C"), QStringLiteral("Nota")};
        EXPECT_TRUE(ErrorOf([&] { server->Invoke(QStringLiteral("GuardarNotas"), write); }).isEmpty());
        QVariantList read{QStringLiteral("frmNmDlict"), campo, QStringLiteral("1|10010000|C")};
        EXPECT_EQ(server->Invoke(QStringLiteral("LeerNotas"), read).toString(), QStringLiteral("Nota"));
    }
}

TEST_P(ServerTest, DemoDataCoversTheCasesOfTheRules)
{
    auto connection = db->Connect();
    for (const char *state : {"A", "R", "I", "X", "T"})
        EXPECT_GT(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE IND_ACTI = '%1'")
                                             .arg(QString::fromLatin1(state))),
                  0)
            << state;
    for (const char *type : {"C", "B", "J", "H"})
        EXPECT_GT(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE TIP_REGI = '%1'")
                                             .arg(QString::fromLatin1(type))),
                  0)
            << type;
    EXPECT_GE(CountRows(*connection, QStringLiteral("SELECT COUNT(DISTINCT EST_REGI) FROM NM_DLICT")), 6);
    EXPECT_GE(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE")), 30);
    // At least one employee code must occur in more than one row, so that a look-up which forgets
    // the company would find too many.
    EXPECT_GT(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM (SELECT COD_EMPL FROM BI_EMPLE GROUP BY "
                                                    "COD_EMPL HAVING COUNT(*) > 1) T")),
              0);
    // Here the company is part of the group, so this asks for an employee with several contracts
    // within one company, the case that the ranking of contract states is for.
    EXPECT_GT(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM (SELECT COD_EMPR, COD_EMPL FROM NM_CONTR "
                                                    "GROUP BY COD_EMPR, COD_EMPL HAVING COUNT(*) > 1) T")),
              0);
    // No password is kept in clear.
    QSqlQuery users(connection->Database());
    ASSERT_TRUE(users.exec(QStringLiteral("SELECT SAL_USUA, HAS_USUA, ITE_USUA FROM GN_USUAR")));
    int count = 0;
    while (users.next()) {
        ++count;
        // Checks the stored form only: a text of 32 characters, a second one that does not contain
        // the password, and an iteration count well inside the range that sign-in accepts.
        EXPECT_EQ(users.value(0).toString().size(), 32);
        EXPECT_FALSE(users.value(1).toString().contains(TestDemoPassword()));
        EXPECT_GE(users.value(2).toInt(), 100000);
    }
    // Without this the loop over the users would also pass on an empty table.
    EXPECT_GE(count, 1);
}

TEST_P(ServerTest, BenchmarkGeneratorAddsTheAskedRows)
{
    auto connection = db->Connect();
    // Counted before the generator runs, since the demo data already has records in this company
    // and only the difference is known.
    const int before = CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1"));
    // 500 must appear as new records of company 1 and 120 as contracts whose number starts with B.
    GenerateBenchmarkData(connection->Database(), TBenchmarkSize{500, 120, 1});
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1")), before + 500);
    EXPECT_EQ(CountRows(*connection, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE NRO_CONT LIKE 'B%'")), 120);
    // The provider has to show the added rows too, so they must be visible to an ordinary session
    // and not just to a direct count.
    const TDataPacket packet = Provider("DtsPNmDlict").Fetch(QString(), {});
    EXPECT_EQ(packet.rows.size(), before + 500);
}

// The TEST_P cases above run only through this line, once for each backend, with the backend given
// by GetParam().
BROVAN_INSTANTIATE_PER_BACKEND(ServerTest);

// SQLite keeps any value in any column (PostgreSQL types every column): what a read makes of them.
TEST(ServerSqliteTest, ValuesOfAnotherStorageClassReachTheClientInTheirColumnsKind)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    const auto server = db.OpenServer();
    // The values show what happens when stored data and column disagree. 70000 is kept although it
    // exceeds a Smallint, a text that is no valid date stays a text, the number 12 becomes the
    // text 12 in a String column, and abc becomes 0.0 in a Float one. SUMA matches no schema
    // column, so it takes the type of its value, a 64-bit integer.
    const struct {
        const char *column;
        TFieldType type;
        QVariant value;
    } expected[] = {
        {"CMS_EMPL", TFieldType::Smallint, QVariant(70000)},
        {"FEC_RECO", TFieldType::DateTime, QVariant(QStringLiteral("no es fecha"))},
        {"FEC_PAGO", TFieldType::DateTime, QVariant(QStringLiteral("2024-02-30"))},
        {"ACT_HORA", TFieldType::DateTime, QVariant(QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30, 500)))},
        {"COD_INTE", TFieldType::String, QVariant(QStringLiteral("Peña"))},
        {"NRO_CONT", TFieldType::String, QVariant(QStringLiteral("Ωmega"))},
        {"ACT_USUA", TFieldType::String, QVariant(QStringLiteral("12"))},
        {"FEC_NOVE", TFieldType::DateTime, QVariant()},
        {"DES_OBSE", TFieldType::String, QVariant(QStringLiteral(""))},
        {"CMS_VALR", TFieldType::Float, QVariant(0.0)},
        {"CMS_TOTA", TFieldType::Float, QVariant(7.0)},
        {"SUMA", TFieldType::LargeInt, QVariant(qlonglong(2))},
    };
    // The first run learns the columns through the driver, the next ones read straight from SQLite.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Columns named as the schema's take its types; an expression of no name takes its values'.
        const TDataPacket packet =
            server->Provider(QStringLiteral("DtsPTemporal"))
                ->Fetch(QStringLiteral("SELECT 70000 AS CMS_EMPL, 'no es fecha' AS FEC_RECO, "
                                       "'2024-02-30' AS FEC_PAGO, '2024-01-31 10:20:30.5' AS ACT_HORA, "
                                       "'Peña' AS COD_INTE, 'Ωmega' AS NRO_CONT, 12 AS ACT_USUA, "
                                       "NULL AS FEC_NOVE, '' AS DES_OBSE, 'abc' AS CMS_VALR, "
                                       "7 AS CMS_TOTA, 1 + 1 AS SUMA FROM gn_empre WHERE cod_empr = :empresa"),
                        {{QStringLiteral("empresa"), TFieldType::Integer, 1}});
        ASSERT_EQ(packet.rows.size(), 1);
        const QVariantList row = packet.rows.front();
        for (const auto &e : expected) {
            SCOPED_TRACE(e.column);
            // Found by name, so the order of this table need not follow the order of the
            // statement.
            const int i = ColumnIndex(packet, QString::fromLatin1(e.column));
            ASSERT_GE(i, 0);
            EXPECT_EQ(packet.columns[i].type, e.type);
            // The exact type is compared first, because 7 and 7.0, or an int and a qlonglong,
            // could otherwise pass as equal.
            EXPECT_EQ(row[i].metaType(), e.value.metaType());
            EXPECT_EQ(row[i], e.value);
            EXPECT_EQ(row[i].isNull(), e.value.isNull());
        }
        // An empty and a null QString compare as equal, and a variant holding a null string does
        // not itself count as null. This is the check that '' arrives as an empty text.
        EXPECT_FALSE(row[ColumnIndex(packet, QStringLiteral("DES_OBSE"))].toString().isNull());
    }
}

// A client statement's fields as the dataset gets them, for the shapes a statement can take: the
// columns of the schema with their types and sizes (through the company's views, under aliases of
// table and column, quoted), expressions typed by their first value that is not null, and a result
// with no rows. They are what the SQLite driver describes (SQLite's own column names without their
// double quotes, the table behind each column): the same at the first run of a text, read
// straight from SQLite since it is learnt there, as at every later run.
TEST(ServerSqliteTest, NewStatementsGiveTheFieldsTheDriverDescribes)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    const auto server = db.OpenServer();
    IProvider &general = *server->Provider(QStringLiteral("DtsPGeneral"));
    struct TExpectedField {
        const char *name;
        TFieldType type;
        int size;
        bool fixed;
    };
    // The place marked %1 takes an extra condition, so both shapes share one list of columns. The
    // aliases are chosen with care: fec_novE matches a schema column apart from its letter case
    // and takes that name and type, while APELLIDOS matches none and becomes a text without a
    // size.
    const QString columns = QStringLiteral(
        "SELECT DL.COD_EMPR, DL.\"COD_EMPL\", DL.CAS_CONT, DL.CMS_VALR, BE.NOM_EMPL, DL.NRO_CONT, DL.FEC_RECO, "
        "BE.APE_EMPL AS APELLIDOS, DL.FEC_PAGO AS \"fec_novE\", "
        "CASE WHEN ROW_NUMBER() OVER (ORDER BY DL.FEC_RECO, DL.NRO_CONT) = 1 THEN NULL ELSE DL.CMS_VALR + 0.5 END "
        "AS MITAD, NULL AS NADA, 'x' || \"BE\".\"NOM_EMPL\", LENGTH(BE.NOM_EMPL), DATE(DL.FEC_RECO) AS DIA, "
        "BE.COD_INTE AS \"Código\" "
        "FROM NM_DLICT DL, BI_EMPLE BE WHERE BE.COD_EMPR = DL.COD_EMPR AND BE.COD_EMPL = DL.COD_EMPL "
        "AND DL.COD_EMPR = :empresa %1 ORDER BY DL.FEC_RECO, DL.NRO_CONT");
    const TExpectedField withRows[] = {
        {"COD_EMPR", TFieldType::Smallint, 0, false},
        {"COD_EMPL", TFieldType::Float, 0, false},
        {"CAS_CONT", TFieldType::Integer, 0, false},
        {"CMS_VALR", TFieldType::Float, 0, false},
        {"NOM_EMPL", TFieldType::String, 60, false},
        {"NRO_CONT", TFieldType::String, 12, true},
        {"FEC_RECO", TFieldType::DateTime, 0, false},
        {"APELLIDOS", TFieldType::String, 0, false},
        {"FEC_NOVE", TFieldType::DateTime, 0, false},
        {"MITAD", TFieldType::Float, 0, false},
        {"NADA", TFieldType::String, 0, false},
        {"'x' || BE.NOM_EMPL", TFieldType::String, 0, false},
        {"LENGTH(BE.NOM_EMPL)", TFieldType::LargeInt, 0, false},
        {"DIA", TFieldType::String, 0, false},
        {"Código", TFieldType::String, 0, false},
    };
    // With no rows an expression has no value to take its type from: it is a text.
    TExpectedField empty[std::size(withRows)];
    std::copy(std::begin(withRows), std::end(withRows), std::begin(empty));
    // Positions 9 and 12 are MITAD and LENGTH(BE.NOM_EMPL), the two expressions whose type came
    // from a value. Schema columns keep their types without rows, and the other expressions were
    // texts already.
    for (const int expression : {9, 12})
        empty[expression].type = TFieldType::String;
    const struct {
        const char *shape;
        QString sql;
        const TExpectedField *fields;
        bool rows;
    } shapes[] = {
        {"rows", columns.arg(QString()), withRows, true},
        {"no rows", columns.arg(QStringLiteral("AND 1 = 0")), empty, false},
    };
    const QList<TParamValue> company{{QStringLiteral("empresa"), TFieldType::Integer, 1}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.shape);
        TDataPacket runs[2];
        // Both runs are done before anything is checked, so nothing comes between learning a text
        // and using it again.
        for (int run = 0; run < 2; ++run)
            runs[run] = general.Fetch(shape.sql, company);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "run again");
            const TDataPacket &packet = runs[run];
            ASSERT_EQ(packet.columns.size(), qsizetype(std::size(withRows)));
            // Guards the case itself: the first shape must really return rows and the second none,
            // or the types would be checked under the wrong conditions.
            ASSERT_EQ(packet.rows.isEmpty(), !shape.rows);
            for (int i = 0; i < packet.columns.size(); ++i) {
                const TExpectedField &expected = shape.fields[i];
                SCOPED_TRACE(expected.name);
                EXPECT_EQ(packet.columns[i].name.toStdString(), expected.name);
                EXPECT_EQ(packet.columns[i].type, expected.type);
                EXPECT_EQ(packet.columns[i].size, expected.size);
                EXPECT_EQ(packet.columns[i].fixed, expected.fixed);
            }
            // Each run is compared with the first. For the first run that is trivially true; for
            // the second it shows that the other way of reading gives the same rows.
            EXPECT_EQ(packet.rows.Rows(), runs[0].rows.Rows());
        }
        if (shape.rows) {
            // A null in the first row, the values' type after it.
            EXPECT_TRUE(runs[0].rows.Value(0, 9).isNull());
            // The window function sorts by the same two columns as the statement, so its row
            // number 1 is row 0 of the result and MITAD is null there. Its type must come from row
            // 1, not from the null.
            EXPECT_EQ(runs[0].rows.Value(1, 9).typeId(), QMetaType::Double);
            EXPECT_EQ(runs[0].rows.Value(0, 6).typeId(), QMetaType::QDateTime);
        }
    }
}

// A post on SQLite binds each value straight through SQLite: what it stores is what the driver
// stores for the same values, storage class and all.
TEST(ServerSqliteTest, PostsStoreEachValueAsTheDriverStoresIt)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    const auto server = db.OpenServer();
    QVariantHash values = NewRecordValues();
    // Awkward values for each kind: characters outside Latin-1 and beyond 16 bits, a text with a
    // null character inside, an empty and a null text, the largest 32-bit integer, the last
    // millisecond of a day and a very large negative double.
    values.insert(QStringLiteral("COD_INTE"), QStringLiteral("Ωmega \U0001F600 Peña"));
    values.insert(QStringLiteral("DES_OBSE"), QString::fromUtf16(u"con\0nulo", 8));
    values.insert(QStringLiteral("ALM_OBSE"), QStringLiteral(""));
    values.insert(QStringLiteral("COM_OBSE"), QString());
    values.insert(QStringLiteral("CAS_CONT"), 2147483647);
    values.insert(QStringLiteral("ACT_HORA"), QDateTime(QDate(2025, 6, 1), QTime(23, 59, 59, 999)));
    values.insert(QStringLiteral("JOR_VALR"), -1.5e300);
    server->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({InsertDelta(values)});

    // The same values through the driver, as a second record of another contract.
    values.insert(QStringLiteral("NRO_CONT"), QStringLiteral("C01-0005-9"));
    // A direct connection through the Qt driver gives the second record, with the contract number
    // as the only difference.
    auto connection = db.Connect();
    QStringList names;
    QStringList marks;
    // The names, the marks and the bindings below all follow the schema's column order, which is
    // what keeps each value with its column.
    for (const TColumnSpec &column : NmDlictTable().columns) {
        names << column.name;
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(connection->Database());
    ASSERT_TRUE(insert.prepare(
        QStringLiteral("INSERT INTO NM_DLICT (%1) VALUES (%2)").arg(names.join(u','), marks.join(u','))));
    for (int i = 0; i < NmDlictTable().columns.size(); ++i) {
        const TColumnSpec &column = NmDlictTable().columns[i];
        // The values pass through the codec first, so the driver gets the database form of each
        // one and only the way of binding differs.
        insert.bindValue(i, TValueCodec::ToDatabase(values.value(column.name), column.type, column.name));
    }
    ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();

    // typeof() shows the storage class and quote() the value as an SQL literal. Together they tell
    // a 5 stored as a number from one stored as a text, which a plain read could hide.
    QStringList stored;
    for (const QString &name : names)
        stored << QStringLiteral("typeof(%1) || ':' || quote(%1)").arg(name);
    QSqlQuery read(connection->Database());
    ASSERT_TRUE(read.exec(QStringLiteral("SELECT %1 FROM NM_DLICT WHERE COD_EMPL = 10010005 AND FEC_RECO = "
                                         "'2025-06-01 00:00:00' AND NRO_CONT IN ('C01-0005-1', 'C01-0005-9') "
                                         "ORDER BY NRO_CONT")
                              .arg(stored.join(u','))));
    ASSERT_TRUE(read.next());
    QStringList posted;
    // The first row is copied because next() moves the query on. By the ORDER BY it is contract
    // C01-0005-1, the posted record; the driver's C01-0005-9 follows.
    for (int i = 0; i < names.size(); ++i)
        posted << read.value(i).toString();
    ASSERT_TRUE(read.next());
    for (int i = 0; i < names.size(); ++i) {
        // The contract number was made different on purpose to have two keys, so it is left out of
        // the comparison.
        if (names[i] != QLatin1String("NRO_CONT")) {
            EXPECT_EQ(posted[i].toStdString(), read.value(i).toString().toStdString()) << names[i].toStdString();
        }
    }
}

// The server's own writes on SQLite hand SQLite their texts in UTF-8: the bytes stored are those
// the driver's UTF-16 binding stores, for every length of a character's UTF-8 form, the units
// that have none (a lone half of a pair) and those SQLite might read specially.
TEST(ServerSqliteTest, DirectWritesStoreTheBytesOfEachTextAsTheDriver)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    auto connection = db.Connect();
    // numero is an integer column that is given texts: SQLite turns 123 into a number there and
    // leaves the other texts as they are, and both paths must lead to the same choice.
    connection->Exec(QStringLiteral("CREATE TABLE textos (id INTEGER PRIMARY KEY, texto TEXT, corto VARCHAR(5), "
                                    "numero SMALLINT)"),
                     QStringLiteral("crear la tabla"));
    const QString insert = QStringLiteral("INSERT INTO textos VALUES (?, ?, ?, ?)");
    // The characters sit at the edges of UTF-8: U+07FF is the last with two bytes, U+0800 the
    // first and U+FFFF the last with three, and U+10FFFF the last with four. The byte-order marks
    // are those SQLite might take for a sign of the encoding, and the lone halves have no proper
    // UTF-8 form.
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("plain ASCII \"'\\ \t\n"),
        QString::fromUtf16(u"nul\0inside", 10),
        QStringLiteral("ñ ß \u07ff"),
        QStringLiteral("\u0800 € \uffff \ufffd"),
        QStringLiteral("\ufeffwith a byte-order mark"),
        QStringLiteral("\ufffeswapped byte-order mark"),
        QStringLiteral("marks \ufeff\ufffe within"),
        QStringLiteral("😀 \U0010ffff"),
        QStringLiteral("lone high ") + QChar(0xd800) + QStringLiteral("x"),
        QStringLiteral("lone low ") + QChar(0xdc00),
        QStringLiteral("ends high ") + QChar(0xdbff),
        QString(1, QChar(0xdc00)) + QChar(0xd800),
        QStringLiteral("123"),
    };
    int id = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each text uses two ids, first the driver's and then the direct write's. left(5) keeps
        // the short column within its declared size, though SQLite itself would not enforce it.
        const QVariantList values{++id, text, text.left(5), text};
        QSqlQuery &query = connection->Prepared(insert);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        // Both paths share one connection here, so the driver's statement is released before the
        // direct write runs.
        query.finish();
        EXPECT_EQ(connection->ExecuteDirect(insert, QVariantList{++id} + values.mid(1), QStringLiteral("guardar")), 1);
        // hex() shows the stored bytes whatever they are. typeof() is needed beside it because the
        // number 123 and the text 123 both give 313233.
        const QString stored = QStringLiteral(
            "SELECT typeof(texto) || ':' || hex(texto) || '|' || typeof(corto) || ':' "
            "|| hex(corto) || '|' || typeof(numero) || ':' || hex(numero) FROM "
            "textos WHERE id = %1");
        const QString byDriver = db.Scalar(stored.arg(id - 1)).toString();
        // An empty answer from both look-ups would compare as equal, so the first one is checked
        // to have found its row.
        EXPECT_FALSE(byDriver.isEmpty());
        EXPECT_EQ(db.Scalar(stored.arg(id)).toString().toStdString(), byDriver.toStdString());
    }
}

// The text of a double is Qt's own shortest text (what a variant's text and the driver's literal
// are), for the numbers a clerk types, the edges of the plain and exponent forms, and any bits.
TEST(ValueCodecTest, ADoublesTextIsQtsShortestText)
{
    QList<double> numbers{0.0,
                          -0.0,
                          0.1,
                          0.1 + 0.2,
                          1e21,
                          1e-7,
                          123456789012345678.0,
                          1e15,
                          -1e15,
                          1e15 - 0.5,
                          999999999999999.9,
                          1e16,
                          1e-4,
                          1e-5,
                          1e5,
                          123456.0,
                          10000.0,
                          12.5,
                          -12345.675,
                          5e-324,
                          1.7976931348623157e308,
                          qInf(),
                          -qInf(),
                          qQNaN()};
    // The seed is fixed, so the numbers are the same in each run and a failure can be repeated.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        // Any 64 bits form some double, so this reaches NaNs, infinities and numbers too small for
        // the normal form. memcpy takes over the bits unchanged, where a conversion would change
        // them into the nearest double.
        const quint64 bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        // Three numbers per pass: the raw bits, an integer shifted by 0 to 63 places so that short
        // and long ones both occur, and an amount with two decimals up to 99999.99.
        numbers << number << double(qint64(random() >> (random() % 64))) << double(qint64(random() % 10000000)) / 100;
    }
    for (const double number : numbers) {
        char text[TValueCodec::kDoubleTextSize];
        const int size = TValueCodec::DoubleText(number, text);
        // The text is taken by the returned length, so the check does not count on a closing null.
        // On failure the number is printed with 17 digits, enough to identify the double exactly.
        ASSERT_EQ(QByteArray(text, size), QByteArray::number(number, 'g', QLocale::FloatingPointShortest))
            << QByteArray::number(number, 'g', 17).toStdString();
        // For finite numbers the text must also equal what QVariant makes of the double, since
        // code that goes through a variant has to end up with the same characters.
        if (std::isfinite(number)) {
            ASSERT_EQ(QString::fromLatin1(text, size), QVariant(number).toString());
        }
    }
}
