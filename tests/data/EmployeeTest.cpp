#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "DemoData.h"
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
        TakeGeneralStatements();
        dm->QryNmDlictCOD_EMPL->SetAsInteger(c.code);
        SCOPED_TRACE(c.code);
        // The contract query opens first; the names may be looked up after it.
        const QList<QStringList> statements = TakeGeneralStatements();
        ASSERT_FALSE(statements.isEmpty());
        const QStringList lines = statements.first();
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines[5], u"  AND BE.COD_EMPL = %1"_s.arg(c.code));
        EXPECT_EQ(lines[6], u"  AND BE.COD_EMPR = 1"_s);
        EXPECT_EQ(dm->QryNmDlictNRO_CONT->IsNull(), !c.found);
        EXPECT_EQ(dm->QryNmDlictCOD_INTE->IsNull(), !c.found);
        EXPECT_EQ(dm->QryNmDlictnom_empl->IsNull(), !c.found);
        EXPECT_EQ(dm->QryNmDlictape_empl->IsNull(), !c.found);
        if (c.found) {
            const QString state = Scalar(u"SELECT IND_ACTI FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = %1 "
                                         "AND NRO_CONT = '%2'"_s.arg(c.code)
                                             .arg(dm->QryNmDlictNRO_CONT->AsString()))
                                      .toString();
            EXPECT_EQ(state, QLatin1String(c.state));
        }
    }
    records->Cancel();
}

TEST_P(DataModuleBackendTest, AnEmployeeOfAnotherCompanyIsNeverFound)
{
    // The employee exists in companies 1 and 2; in company 12 nobody has that code.
    ChangeCompany(12);
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(DemoCodes::kEmployeeInTwoCompanies);
    EXPECT_TRUE(dm->QryNmDlictNRO_CONT->IsNull());
    EXPECT_TRUE(dm->QryNmDlictnom_empl->IsNull());
    records->Cancel();

    ChangeCompany(2);
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(DemoCodes::kEmployeeInTwoCompanies);
    EXPECT_FALSE(dm->QryNmDlictNRO_CONT->IsNull());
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
    TakeGeneralOpens();
    dm->QryNmDlictCOD_EMPL->Clear();
    EXPECT_TRUE(dm->QryNmDlictNRO_CONT->IsNull());
    EXPECT_TRUE(dm->QryNmDlictCOD_INTE->IsNull());
    EXPECT_TRUE(dm->QryNmDlictnom_empl->IsNull());
    EXPECT_EQ(TakeGeneralOpens(), 0);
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
        withEmployee += dm->QryNmDlictCOD_EMPL->IsNull() ? 0 : 1;
    }
    EXPECT_EQ(TakeGeneralOpens(), withEmployee);
    EXPECT_EQ(dm->QryGeneral->Params().ParamByName(u"pCOD_EMPR"_s).Value, QVariant(1));
}

} // namespace
