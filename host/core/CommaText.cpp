#include "CommaText.h"

#include "RuntimeText.h"

namespace {

// A quoted item starting at `pos` (on the opening quote): two quotes inside stand for one; the
// item ends after its closing quote, or at the end of the text when the quote has no partner.
QString ExtractQuoted(const QString &text, qsizetype &pos)
{
    const qsizetype n = text.size();
    QString item;
    ++pos;
    while (pos < n) {
        const QChar c = text.at(pos);
        if (c == u'"') {
            if (pos + 1 < n && text.at(pos + 1) == u'"') {
                item += u'"';
                pos += 2;
                continue;
            }
            ++pos;
            return item;
        }
        item += c;
        ++pos;
    }
    return item;
}

} // namespace

QStringList ParseCommaText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n && IsBlankChar(text.at(pos)))
        ++pos;
    while (pos < n) {
        if (text.at(pos) == u'"') {
            items.append(ExtractQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < n && !IsBlankChar(text.at(pos)) && text.at(pos) != u',')
                ++pos;
            items.append(text.mid(start, pos - start));
        }
        while (pos < n && IsBlankChar(text.at(pos)))
            ++pos;
        if (pos < n && text.at(pos) == u',') {
            // A comma that ends the text stands for one more, empty, item.
            if (pos + 1 == n)
                items.append(QString());
            do {
                ++pos;
            } while (pos < n && IsBlankChar(text.at(pos)));
        }
    }
    return items;
}

QString ToCommaText(const QStringList &items)
{
    // A single empty item would otherwise come out as an empty text, which reads as no items.
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("\"\"");
    QString result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        bool quote = false;
        for (QChar c : item) {
            if (IsBlankChar(c) || c == u'"' || c == u',') {
                quote = true;
                break;
            }
        }
        if (i > 0)
            result += u',';
        if (quote) {
            QString escaped = item;
            escaped.replace(u'"', QStringLiteral("\"\""));
            result += u'"' + escaped + u'"';
        } else {
            result += item;
        }
    }
    return result;
}
