#pragma once

#include "BrovanHostGlobal.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The process-wide format settings shared by the host and every module: short date format and
// the decimal and thousands separators. They start from the system locale, with the year of the
// short date format widened to four digits so that a typed date never lands a century away.
struct BROVANHOST_EXPORT FormatSettings {
    QString ShortDateFormat;
    QString LongTimeFormat;
    QChar DecimalSeparator;
    QChar ThousandSeparator;

    static FormatSettings &Instance();
    // Resets to the system locale (tests use it to start from a known state).
    static void LoadFromSystemLocale();

    // Date entry in ShortDateFormat: the whole text must match, day and month with one digit or
    // two, the year with four, optionally followed by a time. Throws EConvertError naming the
    // form expected ("dd/mm/aaaa") otherwise.
    static QDateTime StrToDateTime(const QString &text);
    // The same in another date format, with the time formats that may follow the date.
    static QDateTime StrToDateTimeIn(const QString &text, const QString &dateFormat,
                                     const QStringList &timeFormats = {});
    // The form a date of `dateFormat` is typed in, as a clerk reads it: "dd/mm/aaaa".
    static QString ExpectedDateForm(const QString &dateFormat);
    static QString DateToStr(const QDateTime &value);
    static QString DateTimeToStr(const QDateTime &value);
    // Money as "$ #,##0.00" with the process separators; a negative value gets its sign in
    // front: "-$ 1,234.50".
    static QString FormatMoney(double value);
};

// Automation dates: days since 1899-12-30, the fraction being the time of day.
BROVANHOST_EXPORT QDateTime OleDateToDateTime(double oleDate);
BROVANHOST_EXPORT double DateTimeToOleDate(const QDateTime &value);
