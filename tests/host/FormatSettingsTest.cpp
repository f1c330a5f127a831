#include "Exceptions.h"
#include "FormatSettings.h"

#include <gtest/gtest.h>

namespace {

class FormatSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = FormatSettings::Instance(); }
    void TearDown() override { FormatSettings::Instance() = saved; }
    FormatSettings saved;
};

TEST_F(FormatSettingsTest, DateEntryIsStrictAndNeedsAFourDigitYear)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("05/03/2026")), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral(" 05/03/2026 14:30:15 ")),
              QDateTime(QDate(2026, 3, 5), QTime(14, 30, 15)));
    for (const char *bad : {"05/03/26", "31/02/2026", "5 de marzo", "", "05/03/2026x", "99/99/9999"})
        EXPECT_THROW(FormatSettings::StrToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST_F(FormatSettingsTest, TwoDigitYearFormatsAreWidened)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("d/MM/yy");
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("5/03/2026")).date(), QDate(2026, 3, 5));
    EXPECT_THROW(FormatSettings::StrToDateTime(QStringLiteral("5/03/26")), EConvertError);
}

TEST_F(FormatSettingsTest, DateTextShowsTheTimeOnlyWhenThereIsOne)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    EXPECT_EQ(FormatSettings::DateTimeToStr(QDateTime(QDate(2026, 1, 2), QTime(0, 0))), QStringLiteral("02/01/2026"));
    EXPECT_EQ(FormatSettings::DateTimeToStr(QDateTime(QDate(2026, 1, 2), QTime(8, 5, 0))),
              QStringLiteral("02/01/2026 08:05:00"));
}

TEST_F(FormatSettingsTest, MoneyTextUsesTheProcessSeparators)
{
    struct Case {
        double value;
        QChar decimal, thousands;
        const char *text;
    } cases[] = {
        {1234567.891, '.', ',', "$ 1,234,567.89"},
        {0.0, '.', ',', "$ 0.00"},
        {-1234.5, '.', ',', "-$ 1,234.50"},
        {-0.001, '.', ',', "$ 0.00"},
        {999.999, '.', ',', "$ 1,000.00"},
        {1234.5, ',', '.', "$ 1.234,50"},
    };
    for (const Case &c : cases) {
        FormatSettings::Instance().DecimalSeparator = c.decimal;
        FormatSettings::Instance().ThousandSeparator = c.thousands;
        EXPECT_EQ(FormatSettings::FormatMoney(c.value), QString::fromUtf8(c.text)) << c.value;
    }
}

TEST(AutomationDate, RoundTripsAndRefusesWhatIsNoDate)
{
    EXPECT_EQ(OleDateToDateTime(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(OleDateToDateTime(46000.75), QDateTime(QDate(2025, 12, 9), QTime(18, 0)));
    EXPECT_EQ(OleDateToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime now(QDate(2026, 12, 22), QTime(18, 4, 48, 123));
    EXPECT_EQ(OleDateToDateTime(DateTimeToOleDate(now)), now);
    EXPECT_THROW(OleDateToDateTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(OleDateToDateTime(1e12), EConvertError);
}

} // namespace
