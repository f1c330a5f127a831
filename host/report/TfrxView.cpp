/*
 * Holds the text side of a report object: it splits template text into literal and placeholder
 * parts. SetTemplateText runs ParseText, which cuts at square brackets, asks isPlaceholderBody
 * whether the content names something and lets parsePlaceholder classify it. SetText bypasses
 * this. Both setters replace text and parts together, so the two always match.
 */
#include "TfrxView.h"

#include <QRegularExpression>

void TfrxView::SetTemplateText(const QString &text)
{
    m_text = text;
    m_parts = ParseText(text);
}

void TfrxView::SetText(const QString &text)
{
    m_text = text;
    // The old parts must go, or the former template would remain beside the new text. Empty text
    // leaves no parts.
    m_parts.clear();
    if (!text.isEmpty())
        m_parts.append(TfrxTextPart{TfrxTextPart::Kind::Literal, text, {}, {}, false});
}

namespace {
// Peels from the outside in: Trim(<Q."F">) sets Trim, loses the angle brackets and ends as dataset
// Q, field F. Another order would miss the inner form.
TfrxTextPart parsePlaceholder(QString body)
{
    TfrxTextPart part;
    body = body.trimmed();
    static const QRegularExpression trimCall(QStringLiteral("^Trim\\((.*)\\)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const auto match = trimCall.match(body); match.hasMatch()) {
        part.Trim = true;
        body = match.captured(1).trimmed();
    }
    // <Dataset."Field"> is the script's way of naming a field; the brackets are optional.
    if (body.startsWith(QLatin1Char('<')) && body.endsWith(QLatin1Char('>')))
        body = body.mid(1, body.size() - 2).trimmed();
    static const QRegularExpression field(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\.\"([^\"]+)\"$"));
    if (const auto match = field.match(body); match.hasMatch()) {
        part.PartKind = TfrxTextPart::Kind::Field;
        part.DataSetName = match.captured(1);
        part.FieldName = match.captured(2);
    } else if (body.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0) {
        part.PartKind = TfrxTextPart::Kind::PageNumber;
    } else if (body.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0) {
        part.PartKind = TfrxTextPart::Kind::Date;
    } else if (body.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0) {
        part.PartKind = TfrxTextPart::Kind::Time;
    } else {
        // Any other name becomes a variable, kept without its wrappers.
        part.PartKind = TfrxTextPart::Kind::Variable;
        part.Text = body;
    }
    return part;
}

// The # is allowed so that Page# passes.
bool isPlaceholderBody(const QString &body)
{
    // A placeholder names something: static text such as "[ ]" or "[1,2]" stays as it is.
    static const QRegularExpression name(
        QStringLiteral("^\\s*(Trim\\()?\\s*<?[A-Za-z_][A-Za-z0-9_#]*(\\.\"[^\"]+\")?>?\\s*\\)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return name.match(body).hasMatch();
}
} // namespace

// "No [Page#] [1]" gives three parts: literal "No ", the page number and literal " [1]".
QList<TfrxTextPart> TfrxView::ParseText(const QString &text)
{
    QList<TfrxTextPart> parts;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty())
            parts.append(TfrxTextPart{TfrxTextPart::Kind::Literal, literal, {}, {}, false});
        literal.clear();
    };
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), at);
        if (open < 0) {
            literal += text.mid(at);
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            // Takes everything from the last cut, including the text before the open bracket.
            literal += text.mid(at);
            break;
        }
        const QString body = text.mid(open + 1, close - open - 1);
        literal += text.mid(at, open - at);
        if (isPlaceholderBody(body)) {
            flush();
            parts.append(parsePlaceholder(body));
        } else {
            // Rejected brackets join the running literal, so neighbouring static text stays one
            // part.
            literal += text.mid(open, close - open + 1);
        }
        at = close + 1;
    }
    flush();
    return parts;
}
