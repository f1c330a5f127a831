/*
 * Checks what follows when COD_EMPL of a new record changes: the module opens QryGeneral to find a
 * contract, fills NRO_CONT and COD_INTE, and looks up nom_empl and ape_empl through the same
 * query. The tests compare the fields with the statements and open counts the fixture collects,
 * which they reset just before the step under test. Records inserted here are cancelled and not
 * posted, so the demo data stays as it was.
 */
#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "DemoData.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"

namespace {

using namespace Qt::StringLiterals;

TEST_P(DataModuleBackendTest, TheContractLookupPrefersStateAOverROverI)
{
    struct Case {
        int code;
        bool found;
        const char *state; // of the contract stored
    } cases[] = {
        {DemoCodes::kEmployeeActiveAndRetired, true, "A"},
        {DemoCodes::kEmployeeRetiredOnly, true, "R"},
        {DemoCodes::kEmployeeInactiveOnly, true, "I"},
        {DemoCodes::kEmployeeOtherState, false, ""},
    };
    records->Insert();
    for (const Case &c : cases) {
        // Empties the collected statements, so that first() below is the contract query of this
        // code and not that of the previous case.
        TakeGeneralStatements();
        dm->QryNmDlictCOD_EMPL->SetAsInteger(c.code);
        SCOPED_TRACE(c.code);
        // The contract query opens first; the names may be looked up after it.
        const QList<QStringList> statements = TakeGeneralStatements();
        ASSERT_FALSE(statements.isEmpty());
        const QStringList lines = statements.first();
        // The lines are checked by position: the sixth holds the code and the seventh the
        // session's company. Adding or moving a line of the contract query breaks this test even
        // if the query still finds the same contract.
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines[5], u"  AND BE.COD_EMPL = %1"_s.arg(c.code));
        EXPECT_EQ(lines[6], u"  AND BE.COD_EMPR = 1"_s);
        // One record goes through all four cases, so the last one also shows that a code without a
        // usable contract clears what the third had filled in.
        EXPECT_EQ(dm->QryNmDlictNRO_CONT->IsNull(), !c.found);
        EXPECT_EQ(dm->QryNmDlictCOD_INTE->IsNull(), !c.found);
        EXPECT_EQ(dm->QryNmDlictnom_empl->IsNull(), !c.found);
        EXPECT_EQ(dm->QryNmDlictape_empl->IsNull(), !c.found);
        if (c.found) {
            // The record keeps the contract's number but not its state, so IND_ACTI is read back
            // from the database to see which contract was preferred.
            const QString state = Scalar(u"SELECT IND_ACTI FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = %1 "
                                         "AND NRO_CONT = '%2'"_s.arg(c.code)
                                             .arg(dm->QryNmDlictNRO_CONT->AsString()))
                                      .toString();
            EXPECT_EQ(state, QLatin1String(c.state));
        }
    }
    records->Cancel();
}

// Codes are whole numbers: a fractional code typed with the process's decimal separator is
// refused at entry with a clear message, the record keeping its code and contract, and no
// statement runs. A whole code typed with a decimal part of zero is that code, and goes into the
// contract lookup's text in the statement's own form under a decimal comma as under a point.
TEST_P(DataModuleBackendTest, FractionalCodesAreRefusedAndCodesEnterStatementsInTheirOwnForm)
{
    // There is one FormatSettings for the whole process, so separators changed here would reach
    // later tests; this copy is put back at the end.
    const FormatSettings saved = FormatSettings::Instance();
    for (const QChar decimal : {QLatin1Char(','), QLatin1Char('.')}) {
        SCOPED_TRACE(std::string(1, char(decimal.unicode())));
        FormatSettings::Instance().DecimalSeparator = decimal;
        // The thousand separator takes the other character, so that the two never coincide.
        FormatSettings::Instance().ThousandSeparator = decimal == u',' ? QLatin1Char('.') : QLatin1Char(',');
        records->Insert();
        dm->QryNmDlictCOD_EMPL->SetAsInteger(DemoCodes::kEmployeeActiveAndRetired);
        const QString contract = dm->QryNmDlictNRO_CONT->AsString();
        ASSERT_FALSE(contract.isEmpty());
        TakeGeneralStatements();
        // With a decimal comma the texts are "1,5" and the current code followed by ",5". The
        // second matters because merely dropping its fraction would give the code already there,
        // and only the exception shows that it was refused.
        for (const QString &typed :
             {u"1"_s + decimal + u'5', QString::number(DemoCodes::kEmployeeActiveAndRetired) + decimal + u'5'}) {
            SCOPED_TRACE(typed.toStdString());
            try {
                dm->QryNmDlictCOD_EMPL->SetText(typed);
                ADD_FAILURE() << "a fractional code was taken";
            } catch (const EConvertError &error) {
                // The message quotes the text as typed, with the separator in use.
                EXPECT_EQ(error.Message(), u"El código del empleado es un número entero, y %1 no lo es"_s.arg(typed));
            }
            EXPECT_EQ(dm->QryNmDlictCOD_EMPL->AsInteger(), DemoCodes::kEmployeeActiveAndRetired);
            EXPECT_EQ(dm->QryNmDlictNRO_CONT->AsString(), contract);
            EXPECT_TRUE(TakeGeneralStatements().isEmpty());
        }
        dm->QryNmDlictCOD_EMPL->SetText(QString::number(DemoCodes::kEmployeeRetiredOnly) + decimal + u'0');
        const QList<QStringList> statements = TakeGeneralStatements();
        ASSERT_FALSE(statements.isEmpty());
        // value(5) gives an empty string when the statement is shorter, so a changed query fails
        // the comparison instead of reading past the end of the list.
        EXPECT_EQ(statements.first().value(5), u"  AND BE.COD_EMPL = %1"_s.arg(DemoCodes::kEmployeeRetiredOnly));
        EXPECT_FALSE(dm->QryNmDlictNRO_CONT->IsNull());
        EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
        records->Cancel();
    }
    FormatSettings::Instance() = saved;
}

TEST_P(DataModuleBackendTest, AnEmployeeOfAnotherCompanyIsNeverFound)
{
    // The employee exists in companies 1 and 2; in company 12 nobody has that code.
    ChangeCompany(12);
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(DemoCodes::kEmployeeInTwoCompanies);
    EXPECT_TRUE(dm->QryNmDlictNRO_CONT->IsNull());
    // The name is null as well as the contract, so neither lookup may reach an employee of another
    // company.
    EXPECT_TRUE(dm->QryNmDlictnom_empl->IsNull());
    records->Cancel();

    ChangeCompany(2);
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(DemoCodes::kEmployeeInTwoCompanies);
    EXPECT_FALSE(dm->QryNmDlictNRO_CONT->IsNull());
    // The same code exists in company 1 too. Comparing COD_INTE with the row of company 2 shows
    // that the lookup followed the session's company, which a mere check for a value would not.
    EXPECT_EQ(dm->QryNmDlictCOD_INTE->AsString(),
              Scalar(u"SELECT COD_INTE FROM BI_EMPLE WHERE COD_EMPR = 2 AND COD_EMPL = %1"_s.arg(
                         DemoCodes::kEmployeeInTwoCompanies))
                  .toString());
    records->Cancel();
}

TEST_P(DataModuleBackendTest, ANullCodeClearsTheContractAndRunsNoQuery)
{
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(DemoCodes::kEmployeeActiveAndRetired);
    ASSERT_FALSE(dm->QryNmDlictNRO_CONT->IsNull());
    (void)dm->QryNmDlictnom_empl->AsString();
    // The name was read just above, so a lookup still due has run by now, and opens counted from
    // here on belong to Clear and the checks after it.
    TakeGeneralOpens();
    dm->QryNmDlictCOD_EMPL->Clear();
    EXPECT_TRUE(dm->QryNmDlictNRO_CONT->IsNull());
    EXPECT_TRUE(dm->QryNmDlictCOD_INTE->IsNull());
    EXPECT_TRUE(dm->QryNmDlictnom_empl->IsNull());
    // Taken after nom_empl is read, so a lookup started by reading the calculated name of a record
    // without a code would be counted too.
    EXPECT_EQ(TakeGeneralOpens(), 0);
    // Clearing the code must also leave the query closed, not open on the contract of the former
    // employee.
    EXPECT_FALSE(dm->QryGeneral->Active());
    records->Cancel();
}

TEST_P(DataModuleBackendTest, EveryRecordShownRunsItsOwnNameLookup)
{
    records->Last();
    (void)dm->QryNmDlictape_empl->AsString();
    TakeGeneralOpens();
    int withEmployee = 0;
    for (; !records->Eof(); records->Next()) {
        (void)dm->QryNmDlictape_empl->AsString();
        // Records without a code are left out of the expected count, since a null code runs no
        // query.
        withEmployee += dm->QryNmDlictCOD_EMPL->IsNull() ? 0 : 1;
    }
    EXPECT_EQ(TakeGeneralOpens(), withEmployee);
    // The name lookup gets its company through a parameter, unlike the contract query, which has
    // it written into its text.
    EXPECT_EQ(dm->QryGeneral->Params().ParamByName(u"pCOD_EMPR"_s).Value, QVariant(1));
}

} // namespace
