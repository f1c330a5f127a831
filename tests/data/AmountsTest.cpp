/*
 * Checks how the data module derives totals from the amounts of a record and how it resets them by
 * type. The fixture starts an insertion before each test and cancels it afterwards; the tests fill
 * fields through F, call CalcularValores or LimpiarValores and read the results from the same
 * record. One test leaves the insertion to work on an existing record, and starts a new one before
 * it ends.
 */
#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include "TField.h"

namespace {

class AmountsTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, as records is used right after it; TearDown goes the
        // other way round.
        DataModuleTest::SetUp();
        records->Insert(); // every amount starts at zero
    }
    void TearDown() override
    {
        records->Cancel();
        DataModuleTest::TearDown();
    }
    TField *F(const char *column) { return records->FieldByName(QLatin1String(column)); }
    void SetNull(std::initializer_list<const char *> columns)
    {
        for (const char *column : columns)
            F(column)->Clear();
    }
};

TEST_F(AmountsTest, DerivedAmountsReadNullsAsZero)
{
    // With the two nulls counted as zero, CMS_CTOT is 2 + 0 = 2, CMS_TOTA is 2 * 12.5 = 25,
    // DES_PAGA is 3 - 5 = -2 and TIQ_TOTA is 100 + 200 + 0 = 300.
    SetNull({"CMS_FAMI", "COM_VALR"});
    F("CMS_EMPL")->SetAsInteger(2);
    F("CMS_VALR")->SetAsFloat(12.5);
    F("DES_CTOT")->SetAsInteger(3);
    F("DES_DESC")->SetAsInteger(5); // more discounted than entitled: a negative payment is kept
    F("DES_VALR")->SetAsFloat(100);
    F("ALM_VALR")->SetAsFloat(200);
    F("JOR_CANT")->SetAsInteger(4);
    F("JOR_VALR")->SetAsFloat(0.1);
    dm->CalcularValores();
    EXPECT_EQ(F("CMS_CTOT")->AsInteger(), 2);
    EXPECT_DOUBLE_EQ(F("CMS_TOTA")->AsFloat(), 25.0);
    EXPECT_EQ(F("DES_PAGA")->AsInteger(), -2);
    EXPECT_DOUBLE_EQ(F("TIQ_TOTA")->AsFloat(), 300.0);
    EXPECT_DOUBLE_EQ(F("JOR_TOTA")->AsFloat(), 4 * 0.1) << "no rounding to cents";
}

// Each meal's paid rations are its own entitlement less its own discount: distinct figures per
// meal, so that a payment computed from another meal's discount shows.
TEST_F(AmountsTest, EachMealsPaidRationsUseItsOwnDiscount)
{
    struct TMeal {
        const char *entitled;
        const char *discounted;
        const char *paid;
        int entitlement;
        int discount;
    };
    // The right results are 19, 18 and 17. No swapped discount gives one of them in its own place:
    // the first row with ALM_DESC would be 20 - 4 = 16.
    const TMeal meals[] = {{"DES_CTOT", "DES_DESC", "DES_PAGA", 20, 1},
                           {"ALM_CTOT", "ALM_DESC", "ALM_PAGA", 22, 4},
                           {"COM_CTOT", "COM_DESC", "COM_PAGA", 26, 9}};
    for (const TMeal &meal : meals) {
        F(meal.entitled)->SetAsInteger(meal.entitlement);
        F(meal.discounted)->SetAsInteger(meal.discount);
    }
    dm->CalcularValores();
    for (const TMeal &meal : meals)
        EXPECT_EQ(F(meal.paid)->AsInteger(), meal.entitlement - meal.discount) << meal.paid;
}

TEST_F(AmountsTest, WithEveryInputNullEveryDerivedFieldGetsZero)
{
    // The derived fields are cleared too, so a zero found later was written by the calculation and
    // is not left from the insertion.
    for (const char *column : {"CMS_EMPL", "CMS_FAMI", "CMS_CTOT", "CMS_VALR", "CMS_TOTA", "DES_PAGA", "ALM_PAGA",
                               "COM_PAGA", "DES_DESC", "ALM_DESC", "COM_DESC", "DES_CTOT", "ALM_CTOT", "COM_CTOT",
                               "DES_VALR", "ALM_VALR", "COM_VALR", "TIQ_TOTA", "JOR_CANT", "JOR_VALR", "JOR_TOTA"})
        F(column)->Clear();
    dm->CalcularValores();
    for (const char *column : {"CMS_CTOT", "DES_PAGA", "ALM_PAGA", "COM_PAGA", "CMS_TOTA", "TIQ_TOTA", "JOR_TOTA"}) {
        EXPECT_FALSE(F(column)->IsNull()) << column;
        EXPECT_EQ(F(column)->AsFloat(), 0.0) << column;
    }
}

TEST_F(AmountsTest, ACountSumBeyondSixteenBitsIsARangeErrorThatReachesTheCaller)
{
    // 32000 + 800 is 32800, past 32767, the largest signed 16-bit value.
    F("CMS_EMPL")->SetAsInteger(32000);
    F("CMS_FAMI")->SetAsInteger(800);
    EXPECT_THROW(dm->CalcularValores(), ERangeError);
    EXPECT_EQ(F("CMS_CTOT")->AsInteger(), 0) << "the refused total keeps its value";
}

TEST_F(AmountsTest, CalculationWhileBrowsingChangesNothing)
{
    records->Cancel();
    ASSERT_FALSE(records->IsEmpty());
    records->First();
    records->Edit();
    F("CMS_EMPL")->SetAsInteger(7);
    F("CMS_FAMI")->SetAsInteger(0);
    records->Post();
    // Taken after the post, so the test holds whatever total the record was stored with.
    const QVariant total = F("CMS_CTOT")->Value();
    records->Edit();
    records->Cancel();
    F("CMS_EMPL"); // browsing again
    // Outside editing or insertion the call must neither raise an error nor start an edit, which
    // the state and Modified confirm.
    dm->CalcularValores();
    EXPECT_EQ(F("CMS_CTOT")->Value(), total);
    EXPECT_FALSE(records->Modified());
    EXPECT_EQ(records->State(), TDataSetState::dsBrowse);
    records->Insert(); // for TearDown
}

TEST_F(AmountsTest, ClearingSetsExactlyOneGroupToZero)
{
    const QList<const char *> commissary = {"CMS_EMPL", "CMS_FAMI", "CMS_CTOT", "CMS_VALR", "CMS_TOTA"};
    const QList<const char *> vouchers = {"DES_PAGA", "ALM_PAGA", "COM_PAGA", "DES_DESC", "ALM_DESC",
                                          "COM_DESC", "DES_CTOT", "ALM_CTOT", "COM_CTOT", "DES_VALR",
                                          "ALM_VALR", "COM_VALR", "TIQ_TOTA"};
    const QList<const char *> early = {"JOR_CANT", "JOR_VALR", "JOR_TOTA"};
    // C and H clear the same group. The match is exact: a lower-case c, an empty type and a C
    // after a blank clear nothing.
    struct Case {
        const char *type;
        QList<const char *> cleared;
    } cases[] = {{"C", commissary}, {"H", commissary}, {"B", vouchers}, {"J", early}, {"c", {}}, {"", {}}, {" C", {}}};
    for (const Case &c : cases) {
        // All the columns go back to 3 for each case, so a cleared field (0) and an untouched one
        // (3) can be told apart.
        for (const auto *group : {&commissary, &vouchers, &early})
            for (const char *column : *group)
                F(column)->SetAsInteger(3);
        F("DES_OBSE")->SetAsString(QStringLiteral("nota"));
        dm->LimpiarValores(QString::fromLatin1(c.type));
        for (const auto *group : {&commissary, &vouchers, &early})
            for (const char *column : *group) {
                // Compares addresses, not text. It works because cleared was copied from the very
                // lists being walked here; a list written out anew with equal names might not
                // match.
                const bool cleared = c.cleared.contains(column);
                EXPECT_EQ(F(column)->AsFloat(), cleared ? 0.0 : 3.0) << c.type << " " << column;
                EXPECT_FALSE(F(column)->IsNull());
            }
        EXPECT_EQ(F("DES_OBSE")->AsString(), QStringLiteral("nota")) << "notes are never cleared";
    }
}

} // namespace
