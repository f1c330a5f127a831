/*
 * Turns a sort field and a filter text into the list of row numbers the dataset shows. A new sort
 * or filter text goes through Apply, which asks an active dataset to arrange its rows; the
 * arranger installed by SetDataSet leads back to Arrange, which sorts first and then filters. The
 * order and the folded texts are cached separately, each stamped with the dataset's content
 * generation, so a change of sort leaves the texts alone and a change of filter leaves the order
 * alone.
 */
#include "TRowView.h"

#include "TDataSet.h"
#include "TField.h"

#include <algorithm>
#include <numeric>

namespace {

// Values compared as numbers: counts, amounts, dates, flags, unless a text event names them.
bool SortsByValue(const TField *field)
{
    if (field->OnGetText)
        return false;
    switch (field->DataType()) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::DateTime:
    case TFieldType::Boolean:
        return true;
    default:
        return false;
    }
}

double NumberOf(const QVariant &value)
{
    // QVariant converts no date to a double (the result would be 0), so dates need branches of
    // their own.
    if (value.metaType().id() == QMetaType::QDateTime) {
        // The clock as shown, without the cost of a time zone: day and time of day.
        const QDateTime at = value.toDateTime();
        // Milliseconds on one line of time: 01:00 is the day's number times 86400000, plus
        // 3600000. Such sums stay far below 2^53, so a double holds them exactly.
        return double(at.date().toJulianDay()) * 86400000.0 + double(at.time().msecsSinceStartOfDay());
    }
    if (value.metaType().id() == QMetaType::QDate)
        return double(value.toDate().toJulianDay());
    return value.toDouble();
}

} // namespace

TRowView::TRowView(QObject *parent) : QObject(parent) {}

TRowView::~TRowView()
{
    // The arranger captures this view, so it must be taken off before the view goes. The pointer
    // is already null when the dataset was destroyed first.
    if (m_dataSet)
        m_dataSet->SetRowArranger(nullptr);
}

void TRowView::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->SetRowArranger(nullptr);
    m_dataSet = dataSet;
    // The stamps came from the former dataset; its generation numbers say nothing about the new
    // one's content.
    m_orderGeneration = m_textsGeneration = 0;
    if (m_dataSet)
        m_dataSet->SetRowArranger([this](TDataSet *arranged) { return Arrange(arranged); });
}

void TRowView::SetColumns(const QList<TField *> &fields)
{
    bool same = fields.size() == m_columns.size();
    // Compared place by place, so the same fields in another order count as a change.
    for (qsizetype i = 0; same && i < fields.size(); ++i)
        same = fields[i] == m_columns[i];
    if (same)
        return;
    m_columns.clear();
    for (TField *field : fields)
        m_columns << field;
    // Only the texts depend on the columns. Nothing is rearranged here: the new columns count from
    // the next arrangement on.
    m_textsGeneration = 0;
}

void TRowView::SortBy(TField *field, bool descending)
{
    m_sortField = field;
    m_descending = descending;
    Apply();
}

void TRowView::SetFilterText(const QString &text)
{
    if (text == m_filterText)
        return;
    m_filterText = text;
    Apply();
}

void TRowView::Apply()
{
    // With no active dataset the settings are just kept, and Arrange reads them when it next runs.
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->ArrangeRows();
}

namespace {

// Each character of Latin-1 folded as Folded folds it, computed once from its Unicode
// decomposition: most texts of the lists fold through this table alone.
struct TLatin1Folding {
    QChar folded[256];
    TLatin1Folding()
    {
        for (int c = 0; c < 256; ++c) {
            // É (0xC9) becomes E and a combining accent; the accent is dropped and E folds to e.
            QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
            QString kept;
            for (QChar part : decomposed)
                if (part.category() != QChar::Mark_NonSpacing)
                    kept.append(part);
            kept = kept.toCaseFolded();
            // 0xFFFF is no Unicode character, so it cannot be mistaken for a real fold.
            folded[c] = kept.size() == 1 ? kept[0] : QChar(0xFFFF); // several: the slow way
        }
    }
};

} // namespace

QString TRowView::Folded(const QString &text)
{
    static const TLatin1Folding latin1;
    // The table gives one character for one, so the result has exactly the length of the text.
    QString fast(text.size(), Qt::Uninitialized);
    QChar *out = fast.data();
    bool simple = true;
    for (QChar c : text) {
        const ushort code = c.unicode();
        // A single character outside the table abandons the partial result, and the whole text is
        // folded again below.
        if (code >= 256 || latin1.folded[code].unicode() == 0xFFFF) {
            simple = false;
            break;
        }
        *out++ = latin1.folded[code];
    }
    if (simple)
        return fast;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    return result.toCaseFolded();
}

bool TRowView::Matches(const QString &foldedText, const QStringList &foldedWords)
{
    // Words are found anywhere, also inside longer words, and an empty list matches every text.
    for (const QString &word : foldedWords)
        if (!foldedText.contains(word))
            return false;
    return true;
}

void TRowView::BuildOrder(TDataSet *dataSet)
{
    const int count = dataSet->RecordCount();
    // The direction is part of the key: a field CODE gives "CODE-" when descending and "CODE+"
    // when ascending.
    const QString key = m_sortField ? m_sortField->FieldName() + (m_descending ? u'-' : u'+') : QString();
    if (m_orderGeneration == dataSet->ContentGeneration() && m_orderKey == key && int(m_order.size()) == count)
        return;
    m_order.resize(size_t(count));
    std::iota(m_order.begin(), m_order.end(), 0);
    TField *field = m_sortField;
    // A sort field destroyed meanwhile, or one of another dataset, leaves the rows in the order
    // read.
    if (field && field->DataSet() == dataSet) {
        const bool descending = m_descending;
        if (SortsByValue(field)) {
            // Nulls first, as the smallest value.
            std::vector<std::pair<bool, double>> keys(static_cast<size_t>(count));
            for (int row = 0; row < count; ++row) {
                const QVariant value = dataSet->ValueAt(row, field);
                // The flag is compared before the number: a null {false, 0} comes before {true,
                // -5}. Descending order therefore puts nulls last.
                keys[size_t(row)] = {!value.isNull(), value.isNull() ? 0.0 : NumberOf(value)};
            }
            std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
                // Descending swaps the operands instead of reversing the result, so equal keys
                // still keep the order read. Keys are indexed by row number, not by position in
                // the order.
                return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
            });
        } else {
            // Texts compare without case or accents: their folded forms, letter by letter.
            std::vector<QString> keys;
            keys.reserve(size_t(count));
            // Folding once per row keeps this cost out of the comparisons, which are far more
            // numerous.
            for (int row = 0; row < count; ++row)
                keys.push_back(Folded(dataSet->DisplayTextAt(row, field).trimmed()));
            std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
                return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
            });
        }
    }
    m_orderGeneration = dataSet->ContentGeneration();
    m_orderKey = key;
}

void TRowView::BuildTexts(TDataSet *dataSet)
{
    const int count = dataSet->RecordCount();
    if (m_textsGeneration == dataSet->ContentGeneration() && int(m_texts.size()) == count)
        return;
    // Indexed by row number as read, so sorting again does not disturb them.
    m_texts.assign(size_t(count), QString());
    for (int row = 0; row < count; ++row) {
        QString text;
        for (const auto &field : std::as_const(m_columns))
            if (field && field->DataSet() == dataSet) {
                text += dataSet->DisplayTextAt(row, field);
                // Keeps a word from matching across two columns: "AB" and "CD" must not answer to
                // "BC".
                text += u'\n';
            }
        m_texts[size_t(row)] = Folded(text);
    }
    m_textsGeneration = dataSet->ContentGeneration();
}

std::vector<int> TRowView::Arrange(TDataSet *dataSet)
{
    BuildOrder(dataSet);
    // Folded as the row texts are, or accents and capitals would never match. A blank filter
    // yields no words, and then the texts are not even built.
    const QStringList words = Folded(m_filterText).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return m_order;
    BuildTexts(dataSet);
    std::vector<int> shown;
    shown.reserve(m_order.size());
    // Walking the sorted order makes the filtered rows come out sorted too.
    for (int row : m_order)
        if (Matches(m_texts[size_t(row)], words))
            shown.push_back(row);
    return shown;
}
