/*
 * Checks how typed dates are parsed, how dates and money become text, and how automation date
 * numbers convert to and from QDateTime. FormatSettings::Instance() is one shared object, so a
 * test first sets the formats or separators it depends on, then calls the static functions that
 * use them. The fixture puts the previous settings back afterwards. Parsing and printing meet in
 * the round trip, where the output of DateToStr is fed back to StrToDateTime.
 */
#include "FormatSettings.h"
#include "Exceptions.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Tests that write to the shared settings need this fixture: without it a format set by one test
// would still apply in the next, and results would depend on the order they run in. AutomationDate
// below is a plain TEST because it changes no settings.
class FormatSettingsTest : public ::testing::Test {
protected:
    // The whole object is copied by value, so a test may change several fields and TearDown still
    // restores them together, even after a failed expectation.
    void SetUp() override { saved = FormatSettings::Instance(); }
    void TearDown() override { FormatSettings::Instance() = saved; }
    FormatSettings saved;
};

TEST_F(FormatSettingsTest, DateEntryIsStrictAndNeedsAFourDigitYear)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    // The day comes first, so 05/03 is 5 March, and a date typed without a time means midnight.
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("05/03/2026")), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral(" 05/03/2026 14:30:15 ")),
              QDateTime(QDate(2026, 3, 5), QTime(14, 30, 15)));
    // "31/02/2026" has the right shape but is no calendar day, and "05/03/2026x" begins with a
    // good date, so neither the pattern nor a valid prefix is enough. Empty text throws as well
    // instead of giving an invalid date.
    for (const char *bad : {"05/03/26", "31/02/2026", "5 de marzo", "", "05/03/2026x", "99/99/9999"})
        EXPECT_THROW(FormatSettings::StrToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}

// Day and month take one digit or two; a two-digit year stays refused (it could be two
// centuries), and every refusal tells the clerk the form a date is typed in.
TEST_F(FormatSettingsTest, DayAndMonthTakeOneOrTwoDigitsAndRefusalsNameTheForm)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    const struct {
        const char *text;
        QDate date; // invalid: refused
    } cases[] = {
        {"1/4/2025", QDate(2025, 4, 1)},
        {"01/4/2025", QDate(2025, 4, 1)},
        {"1/04/2025", QDate(2025, 4, 1)},
        {"01/04/2025", QDate(2025, 4, 1)},
        {"31/12/2025", QDate(2025, 12, 31)},
        {"01/04/25", QDate()},
        {"1/4/25", QDate()},
        {"001/04/2025", QDate()},
        {"32/1/2025", QDate()},
        {"1/13/2025", QDate()},
        {"1-4-2025", QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.date.isValid()) {
            EXPECT_EQ(FormatSettings::StrToDateTime(QString::fromLatin1(c.text)).date(), c.date);
            continue;
        }
        // The exception is caught by hand because its message is examined; ADD_FAILURE covers the
        // case where nothing is thrown.
        try {
            FormatSettings::StrToDateTime(QString::fromLatin1(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError &error) {
            // The form is spelled for Spanish readers: dd/MM/yyyy becomes dd/mm/aaaa, with the
            // month in small letters and the year as "aaaa".
            EXPECT_TRUE(error.Message().contains(QStringLiteral("dd/mm/aaaa"))) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("'%1' no es una fecha válida").arg(c.text)))
                << error.Message().toStdString();
        }
    }
    // The leeway for single digits stops at the date: "8:5" is refused, while "08:05" after the
    // same date is accepted.
    EXPECT_THROW(FormatSettings::StrToDateTime(QStringLiteral("1/4/2025 8:5")), EConvertError);
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("1/4/2025 08:05")),
              QDateTime(QDate(2025, 4, 1), QTime(8, 5)));
    // The form follows the configured format, so a single d stays single, but yy is shown as four
    // letters because entry demands four digits.
    EXPECT_EQ(FormatSettings::ExpectedDateForm(QStringLiteral("d/MM/yy")), QStringLiteral("d/mm/aaaa"));
}

// A date and time may be typed with hours and minutes only, as well as with the seconds.
TEST_F(FormatSettingsTest, DateTimeEntryTakesHoursAndMinutesAlone)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    FormatSettings::Instance().LongTimeFormat = QStringLiteral("HH:mm:ss");
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("05/03/2026 14:30")),
              QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("05/03/2026 00:05")),
              QDateTime(QDate(2026, 3, 5), QTime(0, 5)));
    // An hour alone, hour 24 and minute 61 are refused rather than completed or carried into the
    // next hour or day.
    for (const char *bad : {"05/03/2026 14", "05/03/2026 24:00", "05/03/2026 14:61"})
        EXPECT_THROW(FormatSettings::StrToDateTime(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST_F(FormatSettingsTest, TwoDigitYearFormatsAreWidened)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("d/MM/yy");
    EXPECT_EQ(FormatSettings::StrToDateTime(QStringLiteral("5/03/2026")).date(), QDate(2026, 3, 5));
    EXPECT_THROW(FormatSettings::StrToDateTime(QStringLiteral("5/03/26")), EConvertError);
}

// A date's own text must enter again: shown with a two-digit year (or not at all under a blank
// format) it would be refused the moment a clerk leaves the box unchanged.
TEST_F(FormatSettingsTest, DateTextEntersAgainAsTheSameDate)
{
    // Day and month differ, so swapping them would show: M/d/yy gives 1/2/2024 and dd/MM/yyyy
    // gives 02/01/2024. An empty format and one of spaces both fall back to the latter.
    const QDateTime date(QDate(2024, 1, 2), QTime(0, 0));
    const struct {
        const char *format;
        const char *text;
    } cases[] = {{"M/d/yy", "1/2/2024"}, {"dd/MM/yyyy", "02/01/2024"}, {"", "02/01/2024"}, {"  ", "02/01/2024"}};
    for (const auto &c : cases) {
        FormatSettings::Instance().ShortDateFormat = QString::fromLatin1(c.format);
        EXPECT_EQ(FormatSettings::DateToStr(date), QString::fromLatin1(c.text)) << c.format;
        EXPECT_EQ(FormatSettings::StrToDateTime(FormatSettings::DateToStr(date)), date) << c.format;
    }
}

TEST_F(FormatSettingsTest, DateTextShowsTheTimeOnlyWhenThereIsOne)
{
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    // Midnight counts as having no time, so it prints as the bare date.
    EXPECT_EQ(FormatSettings::DateTimeToStr(QDateTime(QDate(2026, 1, 2), QTime(0, 0))), QStringLiteral("02/01/2026"));
    EXPECT_EQ(FormatSettings::DateTimeToStr(QDateTime(QDate(2026, 1, 2), QTime(8, 5, 0))),
              QStringLiteral("02/01/2026 08:05:00"));
}

TEST_F(FormatSettingsTest, MoneyTextUsesTheProcessSeparators)
{
    // The edge cases are about rounding and size. -0.001 rounds to zero and must lose its minus
    // sign, 999.999 carries into a new thousands group, and 1e20 is beyond the range of a 64-bit
    // integer, so the digits cannot come from one.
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
        {1e20, '.', ',', "$ 100,000,000,000,000,000,000.00"},
        // No digits to show: the defined texts instead of "$ nan.nan".
        {std::numeric_limits<double>::quiet_NaN(), '.', ',', "NAN"},
        {std::numeric_limits<double>::infinity(), '.', ',', "INF"},
        {-std::numeric_limits<double>::infinity(), '.', ',', "-INF"},
    };
    for (const Case &c : cases) {
        FormatSettings::Instance().DecimalSeparator = c.decimal;
        FormatSettings::Instance().ThousandSeparator = c.thousands;
        EXPECT_EQ(FormatSettings::FormatMoney(c.value), QString::fromUtf8(c.text)) << c.value;
    }
}

TEST(AutomationDate, RoundTripsAndRefusesWhatIsNoDate)
{
    // The whole part counts days from 30 December 1899 and the fraction is the time of day, so
    // 46000.75 is day 46000 at 18:00.
    EXPECT_EQ(OleDateToDateTime(0.0), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(OleDateToDateTime(46000.75), QDateTime(QDate(2025, 12, 9), QTime(18, 0)));
    // For negative numbers the fraction still runs forward from midnight: -1.25 is one day back,
    // 29 December, plus a quarter of a day, 06:00.
    EXPECT_EQ(OleDateToDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // A time within half a millisecond of midnight rounds to the next day, before the epoch too.
    EXPECT_EQ(OleDateToDateTime(0.9999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // Day zero plus almost 24 hours rounds up to 31 December, the same result as for the positive
    // number. In the next case the day is 29 December, so it rounds to the 30th.
    EXPECT_EQ(OleDateToDateTime(-0.9999999999), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    EXPECT_EQ(OleDateToDateTime(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    const QDateTime now(QDate(2026, 12, 22), QTime(18, 4, 48, 123));
    // The fraction of a day is seldom exact in a double, so the 123 milliseconds survive only if
    // the conversion back rounds to the nearest one.
    EXPECT_EQ(OleDateToDateTime(DateTimeToOleDate(now)), now);
    EXPECT_THROW(OleDateToDateTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(OleDateToDateTime(1e12), EConvertError);
}

} // namespace
