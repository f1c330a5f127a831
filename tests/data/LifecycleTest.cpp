/*
 * Follows a record of NM_DLICT from insertion to edit: the values it starts with, the checks that
 * refuse a post, the amounts a post keeps or zeroes, the wording of a duplicate and what an edit
 * leaves alone. Tests post through PostError, which turns a refusal into text, and read the stored
 * result from the table with CountRows. Two tests call the module's handlers directly, for error
 * messages and report variables. User and program names are globals, which tests set before
 * relying on them. The last test holds the demo records to the same arithmetic as posted ones.
 */
#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TField.h"
#include "TestSupport.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QDateTime>

namespace {

using namespace Qt::StringLiterals;

constexpr int kEmployee = 10010000; // company 1, contracts A and R

// Returns an empty text when the post succeeds, so comparing with QString() is the check for
// success. After a refusal the record stays in insert state, and a test can correct it and call
// this again.
QString PostError(SClientDataSet *set)
{
    try {
        set->Post();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QString();
}

TEST_F(DataModuleTest, ANewRecordGetsItsAuditFieldsCompanyAndZeroedAmounts)
{
    gStCodiUsua = u"DEMO"_s;
    // Company 2, because the fixture starts in company 1 and a COD_EMPR left at that value would
    // otherwise go unnoticed.
    ChangeCompany(2);
    // The stamp may lie two minutes either side of this process's clock, which leaves room for
    // dropped milliseconds and for a clock that differs a little.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-120);
    records->Insert();
    EXPECT_EQ(dm->QryNmDlictACT_USUA->AsString(), u"DEMO"_s);
    EXPECT_EQ(dm->QryNmDlictACT_ESTA->AsString(), u"A"_s);
    EXPECT_EQ(dm->QryNmDlictCOD_EMPR->AsInteger(), 2);
    const QDateTime stamp = dm->QryNmDlictACT_HORA->AsDateTime();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentDateTime().addSecs(120));
    for (TField *field : records->Fields()) {
        const QString name = field->FieldName();
        // Sorts the columns by name. Those with CMS_ or JOR_ are all amounts; those of the three
        // meals are too, unless they end in OBSE, so DES_CTOT must be zero and DES_OBSE null.
        // TIQ_TOTA has a prefix of its own. A new column with one of these prefixes comes under
        // the zero rule at once.
        const bool amount = name.startsWith(u"CMS_"_s) || name.startsWith(u"JOR_"_s) ||
                            (name.size() == 8 && !name.endsWith(u"OBSE"_s) &&
                             (name.startsWith(u"DES_"_s) || name.startsWith(u"ALM_"_s) ||
                              name.startsWith(u"COM_"_s))) ||
                            name == u"TIQ_TOTA"_s;
        if (amount) {
            // Checked apart from the value, because the zero has to be stored and not merely be
            // what an empty field reads as.
            EXPECT_FALSE(field->IsNull()) << name.toStdString();
            EXPECT_EQ(field->AsFloat(), 0.0) << name.toStdString();
        } else if (!name.startsWith(u"ACT_"_s) && name != u"COD_EMPR"_s) {
            // Everything else starts empty, the dates, type and state included, so the user has to
            // choose them before a post is accepted.
            EXPECT_TRUE(field->IsNull()) << name.toStdString();
        }
    }
    records->Cancel();
}

// Each step fills only what the last message asked for and posts again, so the next message shows
// both that the former check is satisfied and which one follows it.
TEST_P(DataModuleBackendTest, TheSixRefusalsComeInOrder)
{
    records->Insert();
    EXPECT_EQ(PostError(records), u"Debe seleccionar un empleado"_s);
    dm->QryNmDlictCOD_EMPL->SetAsInteger(10010003); // only a contract in state X
    // COD_EMPL has a value now, but no contract was found for it, and that gets a message
    // different from the one for an empty code.
    EXPECT_EQ(PostError(records), u"Debe seleccionar un empleado válido"_s);
    dm->QryNmDlictCOD_EMPL->SetAsInteger(kEmployee);
    EXPECT_EQ(PostError(records), u"Debe seleccionar un tipo de beneficio"_s);
    // SetText takes the label the user sees; the row counted at the end holds the codes B and L.
    dm->QryNmDlictTIP_REGI->SetText(u"Bono"_s);
    EXPECT_EQ(PostError(records), u"Debe seleccionar un estado para el registro"_s);
    dm->QryNmDlictEST_REGI->SetText(u"Liquidado"_s);
    EXPECT_EQ(PostError(records), u"Debe seleccionar una fecha para el registro"_s);
    dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    EXPECT_EQ(PostError(records), u"Debe seleccionar una fecha de pago"_s);
    // None of the refusals ended the insertion, so one record goes through all of them and is
    // posted in the end.
    EXPECT_EQ(records->State(), TDataSetState::dsInsert);
    EXPECT_EQ(dm->QryNmDlictEST_REGI->AsString(), u"L"_s) << "the user's values stay";
    dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0)));
    EXPECT_EQ(PostError(records), QString());
    EXPECT_EQ(CountRows(u"COD_EMPL = 10010000 AND TIP_REGI = 'B' AND EST_REGI = 'L'"_s), 1);
}

TEST_P(DataModuleBackendTest, ThePostKeepsOnlyTheGroupOfTheRecordsOwnType)
{
    struct Case {
        const char *type;
        // Selects the checks below and is not used in the SQL. For VOU the columns are those of
        // the meals and TIQ_TOTA, none of which begins with it.
        const char *kept; // prefix of the group that keeps its values
        // The day in November 2026. It goes into both dates of the record and into the where
        // clause that finds it again.
        int day;
    } cases[] = {{"H", "CMS", 3}, {"B", "VOU", 4}, {"J", "JOR", 5}, {"C", "CMS", 6}};
    for (const Case &c : cases) {
        InsertRecord(kEmployee, QString::fromLatin1(c.type), u"E"_s, c.day);
        // All three groups are filled whatever the type, so a zero found later was put there by
        // the post. The group kept gets its totals: (2 + 1) * 1000 = 3000 for CMS, 3 * 7.5 = 22.5
        // for JOR. For the meals, DES_PAGA is 5 with nothing discounted, and TIQ_TOTA is 10, the
        // plain value, not 5 * 10.
        dm->QryNmDlictCMS_EMPL->SetAsInteger(2);
        dm->QryNmDlictCMS_FAMI->SetAsInteger(1);
        dm->QryNmDlictCMS_VALR->SetAsFloat(1000);
        dm->QryNmDlictDES_CTOT->SetAsInteger(5);
        dm->QryNmDlictDES_VALR->SetAsFloat(10);
        dm->QryNmDlictJOR_CANT->SetAsInteger(3);
        dm->QryNmDlictJOR_VALR->SetAsFloat(7.5);
        ASSERT_EQ(PostError(records), QString()) << c.type;
        // FEC_RECO is compared as text with its time, so the day is padded to two digits: 3
        // becomes 2026-11-03 00:00:00.
        const QString where = u"TIP_REGI = '%1' AND FEC_RECO = '2026-11-%2 00:00:00' AND COD_EMPL = %3"_s
                                  .arg(QLatin1String(c.type))
                                  .arg(c.day, 2, 10, QLatin1Char('0'))
                                  .arg(kEmployee);
        const QString kept = QLatin1String(c.kept);
        // H and C share the CMS group, so both must keep it. For the other two types its counts
        // and total must be 0, not null, since = 0 does not match a null in SQL.
        EXPECT_EQ(CountRows(where + (kept == u"CMS"_s ? u" AND CMS_CTOT = 3 AND CMS_TOTA = 3000"_s
                                                      : u" AND CMS_CTOT = 0 AND CMS_TOTA = 0 AND CMS_EMPL = 0"_s)),
                  1)
            << c.type;
        EXPECT_EQ(CountRows(where + (kept == u"VOU"_s ? u" AND DES_PAGA = 5 AND TIQ_TOTA = 10"_s
                                                      : u" AND DES_CTOT = 0 AND TIQ_TOTA = 0 AND DES_PAGA = 0"_s)),
                  1)
            << c.type;
        EXPECT_EQ(CountRows(where + (kept == u"JOR"_s ? u" AND JOR_TOTA = 22.5"_s
                                                      : u" AND JOR_CANT = 0 AND JOR_VALR = 0 AND JOR_TOTA = 0"_s)),
                  1)
            << c.type;
    }
}

TEST_P(DataModuleBackendTest, AnUnknownStoredTypeClearsNoGroup)
{
    // SetAsString stores Z as it is. Through SetText it would be an unknown label and clear the
    // field, and the post would be refused for lack of a type.
    InsertRecord(kEmployee, u"Z"_s, u"E"_s, 7);
    dm->QryNmDlictCMS_EMPL->SetAsInteger(1);
    dm->QryNmDlictJOR_CANT->SetAsInteger(2);
    ASSERT_EQ(PostError(records), QString());
    // Amounts of two groups survive side by side, and the totals are still worked out: CMS_CTOT is
    // 1 + 0 = 1.
    EXPECT_EQ(CountRows(u"TIP_REGI = 'Z' AND CMS_EMPL = 1 AND CMS_CTOT = 1 AND JOR_CANT = 2"_s), 1);
}

TEST_P(DataModuleBackendTest, ADuplicateIsReportedInTheProgramsWords)
{
    InsertRecord(kEmployee, u"B"_s, u"L"_s, 9);
    ASSERT_EQ(PostError(records), QString());
    // The same arguments repeat every key column: company, employee, contract, both dates, type
    // and state. Changing any one of them would make this a different record.
    InsertRecord(kEmployee, u"B"_s, u"L"_s, 9);
    EXPECT_EQ(PostError(records),
              u"Ya existe un registro para el empleado en la fecha de reconocimiento y pago seleccionada"_s);
    EXPECT_EQ(records->State(), TDataSetState::dsInsert);
    EXPECT_EQ(dm->QryNmDlictTIP_REGI->AsString(), u"B"_s);
    // In another language the server's own words differ; the rule still recognises the duplicate.
    {
        ScopedPseudoLanguage pseudo;
        // Posts the same pending record once more, since the first refusal left it in insert
        // state.
        EXPECT_EQ(PostError(records),
                  u"Ya existe un registro para el empleado en la fecha de reconocimiento y pago seleccionada"_s);
    }
    records->Cancel();
}

TEST_F(DataModuleTest, PostErrorRuleTable)
{
    // Either phrase marks a duplicate, in upper or lower case and with more text after it. The
    // other two messages are ordinary refusals that must reach the user unchanged.
    const struct {
        const char *message;
        bool duplicate;
    } cases[] = {
        {"Key violation.", true},
        {"kEy ViOlAtIoN in table", true},
        {"ORA-00001: unique constraint", true},
        {"ora-00001", true},
        {"Otro usuario cambió el registro", false},
        {"El campo 'Fecha' debe tener un valor", false},
    };
    for (const auto &c : cases) {
        EDatabaseError error(QString::fromLatin1(c.message));
        // For other errors the handler must return with daFail untouched, so that the original
        // error stands. For a duplicate it throws a new EDatabaseError with the program's own
        // wording instead.
        TDataAction action = TDataAction::daFail;
        if (c.duplicate) {
            try {
                dm->QryNmDlictPostError(records, error, action);
                ADD_FAILURE() << c.message;
            } catch (const EDatabaseError &replaced) {
                EXPECT_EQ(
                    replaced.Message(),
                    u"Ya existe un registro para el empleado en la fecha de reconocimiento y pago seleccionada"_s);
            }
        } else {
            EXPECT_NO_THROW(dm->QryNmDlictPostError(records, error, action)) << c.message;
            EXPECT_EQ(action, TDataAction::daFail);
        }
    }
}

TEST_P(DataModuleBackendTest, AuditFieldsAreNotTouchedWhenARecordIsEdited)
{
    ASSERT_TRUE(records->Locate(u"TIP_REGI"_s, u"C"_s, 0));
    const QVariant user = dm->QryNmDlictACT_USUA->Value();
    const QVariant stamp = dm->QryNmDlictACT_HORA->Value();
    // A different user from the one set elsewhere, so that an edit which stamped the record again
    // would show in ACT_USUA.
    gStCodiUsua = u"OTRO"_s;
    records->Edit();
    // A description is free text and enters no total, so the edit gives no other column a reason
    // to change.
    dm->QryNmDlictDES_OBSE->SetAsString(u"editado"_s);
    ASSERT_EQ(PostError(records), QString());
    EXPECT_EQ(dm->QryNmDlictACT_USUA->Value(), user);
    EXPECT_EQ(dm->QryNmDlictACT_HORA->Value(), stamp);
    EXPECT_EQ(dm->QryNmDlictACT_ESTA->AsString(), u"A"_s);
    // The global outlives the test, so the usual user is put back for those that follow.
    gStCodiUsua = u"DEMO"_s;
}

TEST_F(DataModuleTest, ServerDateFailureAbandonsTheInsertion)
{
    const int before = records->RecordCount();
    frmNmDlict->DCOMCnction->ServerName = u"No.Existe"_s;
    // An open connection would go on serving calls under the old name; once closed, the next call
    // has to connect to the new one, which does not exist.
    frmNmDlict->DCOMCnction->Close();
    EXPECT_THROW(records->Insert(), EDatabaseError);
    // The half-made record is given up altogether: the dataset is back in browse state with as
    // many rows as before, so nothing without its initial values is left to be posted.
    EXPECT_EQ(records->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(records->RecordCount(), before);
}

TEST_F(DataModuleTest, ReportVariablesAnswerOnlyTheirExactNames)
{
    gStCodiUsua = u"DEMO"_s;
    gStNombProg = u"KNmDlict"_s;
    // A marker that shows whether the handler wrote anything. For usuario in lower case it must
    // survive, because names are matched exactly, unlike the labels and codes of the tables.
    QVariant value = u"sin tocar"_s;
    dm->frxNmDlictGetValue(u"usuario"_s, value);
    EXPECT_EQ(value, QVariant(u"sin tocar"_s));
    dm->frxNmDlictGetValue(u"Usuario"_s, value);
    EXPECT_EQ(value, QVariant(u"DEMO"_s));
    dm->frxNmDlictGetValue(u"Programa"_s, value);
    EXPECT_EQ(value, QVariant(u"KNmDlict"_s));
    dm->frxNmDlictGetValue(u"FormatoFecha"_s, value);
    // Compared with the current setting and not with a fixed text, so the test holds under any
    // regional format.
    EXPECT_EQ(value, QVariant(FormatSettings::Instance().ShortDateFormat));
}

} // namespace

namespace {

TEST_P(DataModuleBackendTest, EveryDemoRecordKeepsTheInvariantsOfAPostedRecord)
{
    // Looks the field up by name at each call, and the field then reads the record the loop stands
    // on.
    auto f = [&](const char *column) { return records->FieldByName(QLatin1String(column)); };
    for (records->First(); !records->Eof(); records->Next()) {
        SCOPED_TRACE(records->RecNo());
        EXPECT_EQ(f("ACT_ESTA")->AsString(), QStringLiteral("A"));
        EXPECT_EQ(f("CMS_CTOT")->AsInteger(), f("CMS_EMPL")->AsInteger() + f("CMS_FAMI")->AsInteger());
        // Products and sums of floating-point values may differ in their last bits, which
        // EXPECT_DOUBLE_EQ tolerates and EXPECT_EQ would not.
        EXPECT_DOUBLE_EQ(f("CMS_TOTA")->AsFloat(), f("CMS_CTOT")->AsInteger() * f("CMS_VALR")->AsFloat());
        for (const char *meal : {"DES", "ALM", "COM"}) {
            const QString m = QLatin1String(meal);
            // What is paid is the entitlement less the discount: 5 rations with 2 discounted leave
            // 3. This must hold for each meal by itself.
            EXPECT_EQ(records->FieldByName(m + QStringLiteral("_PAGA"))->AsInteger(),
                      records->FieldByName(m + QStringLiteral("_CTOT"))->AsInteger() -
                          records->FieldByName(m + QStringLiteral("_DESC"))->AsInteger());
        }
        // The three ration values are added as they are, without multiplying by the number of
        // rations, unlike the CMS and JOR totals.
        EXPECT_DOUBLE_EQ(f("TIQ_TOTA")->AsFloat(),
                         f("DES_VALR")->AsFloat() + f("ALM_VALR")->AsFloat() + f("COM_VALR")->AsFloat());
        EXPECT_DOUBLE_EQ(f("JOR_TOTA")->AsFloat(), f("JOR_CANT")->AsInteger() * f("JOR_VALR")->AsFloat());
    }
}

} // namespace
