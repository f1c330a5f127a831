/*
 * Trims and tests text by one definition of blank and converts whole numbers strictly, throwing
 * instead of returning a partial result.
 */
#include "RuntimeText.h"

#include "Exceptions.h"

#include <QCoreApplication>

#include <limits>

QString Trim(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankChar(text.at(first)))
        ++first;
    while (last > first && IsBlankChar(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

bool IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!IsBlankChar(c))
            return false;
    }
    return true;
}

int StrToInt(const QString &text)
{
    // Only U+0020 is skipped here, so a leading tab or a trailing space is refused.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype digitsFrom = i;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        // Stops one past the largest int, so that 2147483648 can still become the minimum after a
        // minus sign. For 2147483649 the break leaves i short of the end, which the check below
        // rejects; value itself cannot overflow.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    if (i == digitsFrom || i != text.size() || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        throw EConvertError(QCoreApplication::translate("RuntimeText", "'%1' is not a valid integer value").arg(text));
    return int(value);
}
