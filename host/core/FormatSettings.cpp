#include "FormatSettings.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {
// Short date formats of many locales carry a two-digit year; a clerk typing a date would then
// get one a century away. The process format always shows and takes the year in four digits.
QString widenYear(QString format)
{
    if (format.contains(QLatin1String("yyyy")))
        return format;
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

// The format dates are typed and shown in: a blank setting falls back to the usual day, month and
// four-digit year, so that the text of a date always enters again as the same date.
QString dateFormatOf(const FormatSettings &settings)
{
    return widenYear(settings.ShortDateFormat.trimmed().isEmpty() ? QStringLiteral("dd/MM/yyyy")
                                                                  : settings.ShortDateFormat);
}

const QDateTime &oleEpoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

void fillFromSystemLocale(FormatSettings &settings)
{
    const QLocale locale = QLocale::system();
    // The C locale's short format spells the month ("1 Jan 2024"), which nobody types in a date
    // box: a machine without a locale gets day, month and year in digits.
    settings.ShortDateFormat = locale.language() == QLocale::C ? QStringLiteral("dd/MM/yyyy")
                                                               : widenYear(locale.dateFormat(QLocale::ShortFormat));
    settings.LongTimeFormat = QStringLiteral("HH:mm:ss");
    settings.DecimalSeparator = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint().at(0);
    settings.ThousandSeparator = locale.groupSeparator().isEmpty() ? QChar(',') : locale.groupSeparator().at(0);
    if (settings.ThousandSeparator == settings.DecimalSeparator)
        settings.ThousandSeparator = settings.DecimalSeparator == QChar('.') ? QChar(',') : QChar('.');
}

} // namespace

FormatSettings &FormatSettings::Instance()
{
    static FormatSettings *settings = [] {
        auto *created = new FormatSettings;
        fillFromSystemLocale(*created);
        return created;
    }();
    return *settings;
}

void FormatSettings::LoadFromSystemLocale() { fillFromSystemLocale(Instance()); }

QDateTime FormatSettings::StrToDateTime(const QString &text)
{
    const FormatSettings &settings = Instance();
    return StrToDateTimeIn(text, dateFormatOf(settings), {settings.LongTimeFormat, QStringLiteral("HH:mm")});
}

QDateTime FormatSettings::StrToDateTimeIn(const QString &text, const QString &dateFormat,
                                          const QStringList &timeFormats)
{
    const QString trimmed = text.trimmed();
    // Day and month may be typed with one digit or two ("1/4/2025" as "01/04/2025").
    static const QRegularExpression twoDigitDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression twoDigitMonth(QStringLiteral("(?<!M)MM(?!M)"));
    QString lenient = widenYear(dateFormat);
    lenient.replace(twoDigitDay, QStringLiteral("d")).replace(twoDigitMonth, QStringLiteral("M"));
    QDateTime result;
    const QDate date = QDate::fromString(trimmed, lenient);
    if (date.isValid()) {
        result = QDateTime(date, QTime(0, 0));
    } else {
        for (const QString &time : timeFormats) {
            result = QDateTime::fromString(trimmed, lenient + QLatin1Char(' ') + time);
            if (result.isValid())
                break;
        }
    }
    // A year typed with fewer than four digits is refused rather than read as year 26.
    static const QRegularExpression fourDigits(QStringLiteral("\\d{4}"));
    if (!result.isValid() || result.date().year() < 1000 || !trimmed.contains(fourDigits))
        throw EConvertError(QCoreApplication::translate("FormatSettings", "'%1' is not a valid date: type it as %2")
                                .arg(text, ExpectedDateForm(dateFormat)));
    return result;
}

QString FormatSettings::ExpectedDateForm(const QString &dateFormat)
{
    QString form = widenYear(dateFormat.trimmed().isEmpty() ? QStringLiteral("dd/MM/yyyy") : dateFormat);
    form.replace(QLatin1String("yyyy"), QCoreApplication::translate("FormatSettings", "yyyy"));
    form.replace(QLatin1String("MM"), QCoreApplication::translate("FormatSettings", "mm"));
    form.replace(QLatin1String("dd"), QCoreApplication::translate("FormatSettings", "dd"));
    return form;
}

QString FormatSettings::DateToStr(const QDateTime &value)
{
    return value.isValid() ? value.date().toString(dateFormatOf(Instance())) : QString();
}

QString FormatSettings::DateTimeToStr(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    if (value.time() == QTime(0, 0))
        return DateToStr(value);
    return DateToStr(value) + QLatin1Char(' ') + value.time().toString(Instance().LongTimeFormat);
}

QString FormatSettings::FormatMoney(double value)
{
    // Not a number and the infinities have no digits to group; they read as the class library's
    // float texts do.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const FormatSettings &settings = Instance();
    QString digits = QString::number(std::fabs(value), 'f', 2); // "1234.50"
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString whole = digits.left(point);
    const QString cents = digits.mid(point + 1);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, settings.ThousandSeparator);
    const bool negative = value < 0 && digits != QLatin1String("0.00");
    return (negative ? QStringLiteral("-$ ") : QStringLiteral("$ ")) + whole + settings.DecimalSeparator + cents;
}

QDateTime OleDateToDateTime(double oleDate)
{
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 2958465.0) // beyond 31/12/9999
        throw EConvertError(
            QCoreApplication::translate("FormatSettings", "'%1' is not a valid date and time").arg(oleDate));
    const double whole = std::trunc(oleDate);
    // The fraction is the time of day also for dates before the epoch.
    qint64 milliseconds = qRound64(std::fabs(oleDate - whole) * 86400000.0);
    qint64 days = qint64(whole);
    // A time that rounds up to midnight is the start of the next day, before the epoch as well:
    // -1.9999999999 is 29/12/1899 23:59:59.99999, which rounds to 30/12/1899 00:00.
    if (milliseconds >= 86400000) {
        milliseconds -= 86400000;
        ++days;
    }
    return QDateTime(oleEpoch().date().addDays(days), QTime(0, 0).addMSecs(int(milliseconds)));
}

double DateTimeToOleDate(const QDateTime &value)
{
    const qint64 days = oleEpoch().date().daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}
