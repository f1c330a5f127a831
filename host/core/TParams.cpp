/*
 * Holds a dataset's statement parameters and keeps them in step with the statement's text.
 * ParseStatement gets the ":NAME" names through NamesOf, which scans a text with ParameterNames
 * unless it is among the few remembered, and then rebuilds m_items in that order, carrying over
 * parameters that already exist. Callers find a parameter by name without regard to case and set
 * its type and value together; Values then copies the whole list out.
 */
#include "TParams.h"

#include "Exceptions.h"

#include <QCoreApplication>

void TParam::SetAsSmallInt(int value)
{
    // Tested before anything is assigned, so a throw leaves the old type and value in place.
    if (value < -32768 || value > 32767)
        throw ERangeError(QCoreApplication::translate("TDataSet", "%1 is not a valid value for parameter '%2'. "
                                                                  "The allowed range is -32768 to 32767")
                              .arg(value)
                              .arg(Name));
    DataType = TFieldType::Smallint;
    Value = value;
}

void TParam::SetAsInteger(int value)
{
    DataType = TFieldType::Integer;
    Value = value;
}

void TParam::SetAsFloat(double value)
{
    DataType = TFieldType::Float;
    Value = value;
}

void TParam::SetAsString(const QString &value)
{
    DataType = TFieldType::String;
    Value = value;
}

// An invalid date-time becomes an empty QVariant, so IsNull is true while DataType still says
// DateTime.
void TParam::SetAsDateTime(const QDateTime &value)
{
    DataType = TFieldType::DateTime;
    Value = value.isValid() ? QVariant(value) : QVariant();
}

TParam *TParams::FindParam(const QString &name)
{
    for (TParam &param : m_items)
        if (param.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    return nullptr;
}

TParam &TParams::ParamByName(const QString &name)
{
    if (TParam *param = FindParam(name))
        return *param;
    throw EDatabaseError(QCoreApplication::translate("TDataSet", "Parameter '%1' not found").arg(name));
}

// Adds without looking for the same name; FindParam returns the first match. The reference points
// into m_items, so a later CreateParam, Clear or rebuilding ParseStatement can leave it dangling.
TParam &TParams::CreateParam(const QString &name, TFieldType type)
{
    m_items.emplace_back(name, type);
    return m_items.back();
}

namespace {

// Statements remembered per parameter list: the lookups of a data module alternate a few.
constexpr qsizetype kParsedStatementsKept = 4;

} // namespace

// One pass with a single state, the open quote. A doubled quote closes and reopens the text, so
// 'it''s :x' yields no name; an unclosed quote hides the rest of the statement.
QStringList TParams::ParameterNames(const QString &statement)
{
    QStringList names;
    if (!statement.contains(QLatin1Char(':')))
        return names;
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    QChar quote;
    const qsizetype size = statement.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = statement.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < size && statement.at(i + 1) == QLatin1Char('-')) {
            while (i < size && statement.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c != QLatin1Char(':'))
            continue;
        if (i + 1 < size && statement.at(i + 1) == QLatin1Char(':')) { // a PostgreSQL cast
            // Stepping over the second colon keeps "a::date" from yielding a parameter "date".
            ++i;
            continue;
        }
        if (i + 1 >= size || !isNameStart(statement.at(i + 1)))
            continue;
        qsizetype end = i + 1;
        while (end < size && isNameChar(statement.at(end)))
            ++end;
        const QString name = statement.mid(i + 1, end - i - 1);
        // The loop's own ++i then lands on the first character after the name.
        i = end - 1;
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

// Matches the exact text and moves a hit to the front, so the entry dropped when the list is full
// is the least recently used. The reference holds only until the next call.
const QStringList &TParams::NamesOf(const QString &statement)
{
    for (qsizetype i = 0; i < m_parsed.size(); ++i) {
        if (m_parsed[i].text == statement) {
            if (i > 0)
                m_parsed.move(i, 0);
            return m_parsed.constFirst().names;
        }
    }
    if (m_parsed.size() >= kParsedStatementsKept)
        m_parsed.removeLast();
    m_parsed.prepend(ParsedStatement{statement, ParameterNames(statement)});
    return m_parsed.constFirst().names;
}

// Parameters the statement no longer names are dropped. When nothing changes m_items is left
// alone, and pointers to its elements stay good; otherwise they dangle.
void TParams::ParseStatement(const QString &statement)
{
    const QStringList &names = NamesOf(statement);
    // Already these parameters, in this order: each would keep itself.
    bool same = qsizetype(m_items.size()) == names.size();
    for (qsizetype i = 0; same && i < names.size(); ++i)
        same = m_items[size_t(i)].Name.compare(names[i], Qt::CaseInsensitive) == 0;
    if (same)
        return;
    std::vector<TParam> parsed;
    parsed.reserve(size_t(names.size()));
    for (const QString &name : names) {
        // The copy keeps its type, its value and the old spelling of its name.
        if (TParam *existing = FindParam(name))
            parsed.push_back(*existing);
        else
            parsed.emplace_back(name);
    }
    m_items = std::move(parsed);
}

QList<TParamValue> TParams::Values() const
{
    QList<TParamValue> values;
    values.reserve(qsizetype(m_items.size()));
    for (const TParam &param : m_items)
        values.append(TParamValue{param.Name, param.DataType, param.Value});
    return values;
}
