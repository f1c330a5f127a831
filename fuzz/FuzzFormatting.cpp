// Money and automation-date formatting of any double (NaN, infinities, huge and tiny values):
// the money text has its defined shape, an automation date either converts to a valid
// date-time at the same moment to the millisecond or is refused with EConvertError.

#include "Exceptions.h"
#include "FormatSettings.h"
#include "FuzzInput.h"

#include <QRegularExpression>
#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KeepLocalTimeZone(); // the zone read once, as the programs do: a stat an execution otherwise
    FormatSettings &settings = FormatSettings::Instance();
    settings.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    settings.LongTimeFormat = QStringLiteral("HH:mm:ss");
    settings.DecimalSeparator = QLatin1Char('.');
    settings.ThousandSeparator = QLatin1Char(',');
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    double value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));

    static const QRegularExpression money(QStringLiteral("^-?\\$ \\d{1,3}(,\\d{3})*\\.\\d{2}$"));
    const QString text = FormatSettings::FormatMoney(value);
    if (std::isnan(value))
        fuzz::Check(text == QLatin1String("NAN"), "NaN reads NAN");
    else if (std::isinf(value))
        fuzz::Check(text == QLatin1String(value > 0 ? "INF" : "-INF"), "an infinity reads INF or -INF");
    else
        fuzz::Check(money.match(text).hasMatch(), "money text is [-]$ #,##0.00");

    try {
        const QDateTime dateTime = OleDateToDateTime(value);
        fuzz::Check(dateTime.isValid(), "a converted automation date is valid");
        fuzz::Check(!FormatSettings::DateTimeToStr(dateTime).isEmpty(), "a valid date-time has a text");
        // The moment the number stands for: whole days from the epoch, then the fraction as the
        // time of day forward from that midnight (before the epoch too).
        const double whole = std::trunc(value);
        const double moment = whole * 86400000.0 + std::fabs(value - whole) * 86400000.0;
        const double shown = double(QDate(1899, 12, 30).daysTo(dateTime.date())) * 86400000.0 +
                             dateTime.time().msecsSinceStartOfDay();
        fuzz::Check(std::fabs(shown - moment) <= 0.5 + 1e-6 + 1e-15 * std::fabs(moment),
                    "an automation date is its moment to the nearest millisecond");
        const double back = DateTimeToOleDate(dateTime);
        fuzz::Check(OleDateToDateTime(back) == dateTime, "the round trip is stable");
    } catch (const EConvertError &) {
        fuzz::Check(!std::isfinite(value) || std::fabs(value) > 2958465.0, "only dates beyond the range are refused");
    }
    return 0;
}
