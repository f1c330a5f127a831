#pragma once

#include "BrovanHostGlobal.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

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

    // Strict date entry in ShortDateFormat: the whole text must match, with a four-digit year.
    // Throws EConvertError ("'x' is not a valid date") otherwise.
    static QDateTime StrToDateTime(const QString &text);
    static QString DateToStr(const QDateTime &value);
    static QString DateTimeToStr(const QDateTime &value);
    // Money as "$ #,##0.00" with the process separators; a negative value gets its sign in
    // front: "-$ 1,234.50".
    static QString FormatMoney(double value);
};

// Automation dates: days since 1899-12-30, the fraction being the time of day.
BROVANHOST_EXPORT QDateTime OleDateToDateTime(double oleDate);
BROVANHOST_EXPORT double DateTimeToOleDate(const QDateTime &value);
