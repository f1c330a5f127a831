/*
 * Keeps fetched rows in memory with a cursor, a buffer for the record being edited, calculated
 * values and a list of listening data sources. InternalFetch delivers a packet, BindFields matches
 * its columns to fields and fills m_rows, an optional arranger picks and orders the rows shown,
 * and navigation moves m_current over them. Edits go to m_editBuffer and reach m_rows in Post once
 * InternalApply has succeeded; until then the stored row serves as the old values. Reads pass
 * through FieldValue, which chooses between a value under validation, the edit buffer, calculated
 * values and the stored row. Code that changes rows or values must raise m_generation and drop
 * stale calculated values before DataEvent tells the sources, which turn the event into signals
 * and handler calls.
 */
#include "TDataSet.h"

#include "FormatSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Dataset

struct TDataSet::ValidatingScope {
    TDataSet *dataSet;
    ValidatingScope(TDataSet *owner, const TField *field, const QVariant &value) : dataSet(owner)
    {
        // The list works as a stack: FieldValue searches it from the end, so with nested
        // validations of one field the innermost value is read.
        dataSet->m_validations.append({field, value});
    }
    // Runs also when the OnValidate handler throws, so a refused value does not stay visible to
    // later reads.
    ~ValidatingScope() { dataSet->m_validations.removeLast(); }
};

// Makes value reads refer to another row for the lifetime of the scope, without moving the cursor
// or raising scroll events. The former override is put back at the end, so scopes may nest.
struct TDataSet::RowOverrideScope {
    const TDataSet *dataSet;
    int saved;
    RowOverrideScope(const TDataSet *owner, int row) : dataSet(owner), saved(owner->m_rowOverride)
    {
        // The cast lets const readers such as RowMatches use the scope; the destructor undoes the
        // change.
        const_cast<TDataSet *>(dataSet)->m_rowOverride = row;
    }
    ~RowOverrideScope() { const_cast<TDataSet *>(dataSet)->m_rowOverride = saved; }
};

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet()
{
    for (const auto &source : std::as_const(m_sources))
        if (source)
            source->SetDataSet(nullptr);
}

// Serves two callers: a field added from outside turns the dataset to persistent fields, while one
// added during BindFields, told apart by m_bindingDynamicFields, belongs to the current result
// only.
void TDataSet::AddField(TField *field)
{
    if (Active() && !m_bindingDynamicFields)
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "Cannot add field '%1' to an open dataset")
                                 .arg(field->FieldName()));
    if (!m_bindingDynamicFields) {
        // From here on BindFields looks up columns by field name instead of making fields, and
        // ReleaseDynamicFields leaves the fields alone, so the spares have no further use.
        m_persistentFields = true;
        TrimSpareFields(0);
    }
    AppendField(field);
}

int TDataSet::IndexOf(const TField *field) const
{
    // Values are read and written through the fields all the time: each knows its place.
    const int place = field->m_place;
    // The remembered place is only a hint and is checked against the list; a stale one falls
    // through to the linear search, which gives -1 for a field that is not in this dataset.
    if (place >= 0 && place < m_fields.size() && m_fields[place] == field)
        return place;
    return int(m_fields.indexOf(const_cast<TField *>(field)));
}

// Stored and calculated fields are numbered separately, because their values live in different
// buffers. A stored, a calculated and another stored field get the slots 0, 0 and 1, so a slot
// means nothing without IsCalculated. m_slot runs parallel to m_fields.
void TDataSet::AppendField(TField *field)
{
    field->m_place = int(m_fields.size());
    m_fields.append(field);
    if (field->IsCalculated())
        m_slot.append(m_calcCount++);
    else
        m_slot.append(m_dataCount++);
}

namespace {

// Whether two names are equal without regard to case, as QString::compare finds them. Case is
// folded character by character, so equal names have as many; field names are mostly ASCII and
// differ early, which this sees without folding each character through the Unicode tables.
bool SameNameIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Reached only where the two characters differ. The full comparison then decides for the
        // whole names, including the part already walked through.
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        const char16_t lowerX = x >= u'A' && x <= u'Z' ? char16_t(x + 0x20) : x;
        // In ASCII a capital letter and its small one lie 0x20 apart: 'A' is 0x41 and 'a' is 0x61.
        // Other characters stay as they are, so '[' does not become equal to '{'.
        const char16_t lowerY = y >= u'A' && y <= u'Z' ? char16_t(y + 0x20) : y;
        if (lowerX != lowerY)
            return false;
    }
    return true;
}

} // namespace

// Gives the first match in field order, or null; FieldByName is the variant that throws instead.
TField *TDataSet::FindField(const QString &fieldName) const
{
    for (TField *field : m_fields)
        if (SameNameIgnoringCase(field->FieldName(), fieldName))
            return field;
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &fieldName) const
{
    if (TField *field = FindField(fieldName))
        return field;
    throw EDatabaseError(QCoreApplication::translate("TDataSet", "Field '%1' not found").arg(fieldName));
}

// Announces a change of state once, and nothing when the state stays the same. Open, Close and
// BeginInsert set m_state directly because they send a wider event of their own afterwards.
void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(
            QCoreApplication::translate("TDataSet", "Cannot perform this operation on a closed dataset"));
}

// Derives the storage kind of each stored slot from its field's type; calculated fields take no
// room in the rows. It has to run after the field list is complete, since both the slot count and
// the kinds come from it.
void TDataSet::LayOutRows()
{
    std::vector<TRowStore::Kind> kinds(size_t(m_dataCount), TRowStore::Kind::Variant);
    for (int i = 0; i < m_fields.size(); ++i) {
        const TField *field = m_fields[i];
        if (!field->IsCalculated())
            kinds[size_t(m_slot[i])] = TRowStore::KindOf(field->DataType());
    }
    m_rows.Reset(kinds);
}

// ----- opening and closing -------------------------------------------------------------------

namespace {

// Spare dynamic fields kept at most: a few statements' columns.
constexpr qsizetype kSpareFieldsKept = 64;

// Whether a field kept as it was made is the one CreateFieldForColumn would make for `column`.
bool IsFieldFor(const TField *field, const TColumnDef &column)
{
    // Compared with regard to case, unlike FindField: a reused field must carry exactly the name
    // that a new one would get.
    if (field->FieldName() != column.name)
        return false;
    if (column.type != TFieldType::String && column.type != TFieldType::Unknown)
        return field->DataType() == column.type;
    // Text columns must agree in size and fixed width too, and a column of Unknown type is matched
    // by a String field.
    return field->DataType() == TFieldType::String && field->Size == column.size && field->FixedChar == column.fixed;
}

} // namespace

// A control or a list's arranger may hold the fields between opens, and expects new ones after
// an open: only a dataset that none follows keeps them.
bool TDataSet::KeepsSpareFields() const { return m_sources.isEmpty() && !m_arranger; }

// Takes the dynamic fields out of the dataset and either sets them aside as spares or deletes
// them. Persistent fields survive closing and reopening.
void TDataSet::ReleaseDynamicFields()
{
    if (m_persistentFields)
        return;
    // The members are emptied before a field is deleted, so the dataset's lists do not hold a dead
    // pointer meanwhile.
    const QList<TField *> fields = m_fields;
    m_fields.clear();
    m_slot.clear();
    m_dataCount = 0;
    m_calcCount = 0;
    const bool keep = KeepsSpareFields();
    QList<TField *> released;
    for (TField *field : fields) {
        // A field that was altered after its creation is not kept, as the next open would
        // otherwise inherit the alteration.
        if (keep && field->IsAsCreated())
            m_spareFields.append(field);
        else
            released.append(field);
    }
    qDeleteAll(released);
    // When no spares may be kept, this also deletes those left from earlier results.
    TrimSpareFields(keep ? kSpareFieldsKept : 0);
}

// Removes the fitting spare from the list and returns it, or null when none fits. Because taking
// one shifts the rest down, the same likelyPlace serves column after column: with spares A, B, C
// and place 0, taking A moves B to 0. A negative place, from fewer spares than columns, leaves
// just the search.
TField *TDataSet::TakeSpareField(const TColumnDef &column, qsizetype likelyPlace)
{
    auto fits = [&](qsizetype i) { return IsFieldFor(m_spareFields[i], column); };
    qsizetype found = -1;
    if (likelyPlace >= 0 && likelyPlace < m_spareFields.size() && fits(likelyPlace))
        found = likelyPlace;
    for (qsizetype i = 0; found < 0 && i < m_spareFields.size(); ++i)
        if (fits(i))
            found = i;
    return found < 0 ? nullptr : m_spareFields.takeAt(found);
}

// Deletes spares from the front until `kept` remain: with 70 spares and 64 to keep, the first 6
// go.
void TDataSet::TrimSpareFields(qsizetype kept)
{
    if (m_spareFields.size() <= kept)
        return;
    // The oldest go first.
    const QList<TField *> released = m_spareFields.first(m_spareFields.size() - kept);
    m_spareFields.remove(0, released.size());
    qDeleteAll(released);
}

// Fills m_rows from the packet. Without persistent fields the fields are made or reused to suit
// the columns; with them the columns are looked up by name and the values brought to the fields'
// types. In both cases the rows are moved as a whole if the layouts agree and copied one by one
// otherwise.
void TDataSet::BindFields(TDataPacket &packet)
{
    ++m_contentGeneration; // before the arranger sees the new rows
    if (!m_persistentFields) {
        // On a refresh the fields of the former result are still in place; releasing them first
        // makes them available as spares for the new one.
        ReleaseDynamicFields();
        m_bindingDynamicFields = true;
        // Clears the flag on every way out, including an exception, so that a later AddField from
        // outside is not mistaken for a dynamic one.
        auto done = qScopeGuard([this] { m_bindingDynamicFields = false; });
        const bool reuse = KeepsSpareFields();
        if (!reuse)
            TrimSpareFields(0);
        // The spares were released in column order: the same statement finds each in its place.
        const qsizetype spareStart = m_spareFields.size() - packet.columns.size();
        for (qsizetype c = 0; c < packet.columns.size(); ++c) {
            const TColumnDef &column = packet.columns[c];
            if (TField *spare = reuse ? TakeSpareField(column, spareStart) : nullptr)
                AppendField(spare);
            else
                CreateFieldForColumn(this, column);
        }
        // The kinds come from the fields, so this waits until the last column has its field.
        LayOutRows();
        if (packet.rows.Kinds() == m_rows.Kinds()) {
            // Laid out as the fields keep them: the rows are taken as they came.
            m_rows = std::move(packet.rows);
            return;
        }
        // The kinds differ, so each row is unpacked and appended to let the store take the values
        // in its own layout.
        m_rows.reserve(packet.rows.size());
        for (qsizetype row = 0; row < packet.rows.size(); ++row)
            m_rows.Append(packet.rows.Row(row));
        packet.rows.clear();
        return;
    }

    // Persistent fields: each data field takes the column of its name.
    QList<int> columnOf(m_dataCount, -1);
    // Stays true only if the columns are as many as the stored fields and each field's column
    // number equals its slot. Fields Id, Name over columns Name, Id give columnOf = {1, 0}, so the
    // rows have to be remapped.
    bool identity = packet.columns.size() == m_dataCount;
    for (int i = 0; i < m_fields.size(); ++i) {
        const TField *field = m_fields[i];
        if (field->IsCalculated())
            continue;
        int column = -1;
        for (int c = 0; c < packet.columns.size(); ++c) {
            if (packet.columns[c].name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                column = c;
                break;
            }
        }
        // Raised before m_rows is laid out anew. The reverse case is no error: a column that no
        // field names is simply left out of the mapped rows.
        if (column < 0)
            throw EDatabaseError(
                QCoreApplication::translate("TDataSet", "Field '%1' not found").arg(field->FieldName()));
        columnOf[m_slot[i]] = column;
        identity = identity && column == m_slot[i];
    }

    // Values are brought to the field's kind only where the server sent another one (blank
    // padded CHAR values, dates as text), so a large read stays a move of the rows.
    QList<const TField *> fieldOfSlot(m_dataCount, nullptr);
    QList<int> fixedTextSlots;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i]->IsCalculated())
            continue;
        fieldOfSlot[m_slot[i]] = m_fields[i];
        if (m_fields[i]->DataType() == TFieldType::String && static_cast<const TStringField *>(m_fields[i])->FixedChar)
            fixedTextSlots.append(m_slot[i]);
    }
    // Takes a row in slot order with one value per stored field. Nulls stay null, values of the
    // expected type are left untouched, and the rest go through the field's CoerceValue.
    auto normalise = [&](QVariantList &row) {
        for (int slot = 0; slot < m_dataCount; ++slot) {
            QVariant &value = row[slot];
            if (value.isNull())
                continue;
            const TField *field = fieldOfSlot[slot];
            const int type = value.metaType().id();
            bool fits = false;
            switch (field->DataType()) {
            case TFieldType::String:
                // A text ending in a blank does not fit a fixed-width field, so "AB  " is coerced
                // although its type is already right.
                fits = type == QMetaType::QString && !(static_cast<const TStringField *>(field)->FixedChar &&
                                                       value.toString().endsWith(QLatin1Char(' ')));
                break;
            case TFieldType::Smallint:
            case TFieldType::Integer:
                fits = type == QMetaType::Int;
                break;
            case TFieldType::LargeInt:
                fits = type == QMetaType::LongLong;
                break;
            case TFieldType::Float:
                fits = type == QMetaType::Double;
                break;
            case TFieldType::DateTime:
                fits = type == QMetaType::QDateTime;
                break;
            case TFieldType::Blob:
                fits = type == QMetaType::QByteArray;
                break;
            case TFieldType::Boolean:
                fits = type == QMetaType::Bool;
                break;
            case TFieldType::Unknown:
                fits = true;
                break;
            }
            if (!fits)
                value = field->CoerceValue(value);
        }
    };

    LayOutRows();
    if (identity && packet.rows.Kinds() == m_rows.Kinds()) {
        // Laid out as the fields keep them: the rows are taken as they came, and only those that
        // hold a value of another kind or a padded fixed text are written again.
        m_rows = std::move(packet.rows);
        // Each row is tested in place first, since unpacking it into a list of variants is the
        // costly part.
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            bool rewrite = m_rows.HasOtherKinds(row);
            TRowStore::TextView text;
            // The size is tested before back(), which must not be called on an empty text. The
            // loop ends at the first padded text, as one is enough to rewrite the row.
            for (int i = 0; i < fixedTextSlots.size() && !rewrite; ++i)
                rewrite = m_rows.Text(row, fixedTextSlots[i], text) && text.size() > 0 &&
                          text.back() == QLatin1Char(' ');
            if (rewrite) {
                QVariantList values = m_rows.Row(row);
                normalise(values);
                m_rows.Set(row, values);
            }
        }
        return;
    }
    m_rows.reserve(packet.rows.size());
    for (qsizetype source = 0; source < packet.rows.size(); ++source) {
        QVariantList row = packet.rows.Row(source);
        if (!identity) {
            // Puts the values into slot order, which normalise and the store expect; columns that
            // belong to no field drop out here.
            QVariantList mapped(m_dataCount);
            for (int slot = 0; slot < m_dataCount; ++slot)
                mapped[slot] = row.value(columnOf[slot]);
            row = std::move(mapped);
        }
        normalise(row);
        m_rows.Append(row);
    }
    packet.rows.clear();
}

// Fetches and binds first, then sets the cursor, and tells listeners last, so handlers find a
// complete dataset. If the fetch or the binding throws, the state is still inactive.
void TDataSet::Open()
{
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    TDataPacket packet = InternalFetch();
    BindFields(packet);
    m_state = TDataSetState::dsBrowse; // the arranger reads the rows of an open dataset
    try {
        ApplyArranger();
    } catch (...) {
        // Nobody has been told of the opening yet, so going back to inactive and dropping the rows
        // needs no event.
        m_state = TDataSetState::dsInactive;
        m_rows.clear();
        throw;
    }
    // The cursor starts on the first row. An empty result has no current row, -1, and is at its
    // beginning and its end at once.
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_modified = false;
    ++m_generation;
    ++m_contentGeneration;
    InvalidateCalc();
    m_state = TDataSetState::dsBrowse;
    emit stateChanged();
    DataEvent(TDataEvent::deLayoutChange);
    if (AfterOpen)
        AfterOpen(this);
    if (!m_rows.empty() && AfterScroll)
        AfterScroll(this);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    // An edit in progress is dropped with the rows: it is neither posted nor passed through Cancel
    // and its handlers.
    m_state = TDataSetState::dsInactive;
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_editBuffer.clear();
    m_current = -1;
    m_bof = m_eof = true;
    m_modified = false;
    ++m_generation;
    ++m_contentGeneration;
    InvalidateCalc();
    emit stateChanged();
    DataEvent(TDataEvent::deLayoutChange);
    // Released after the layout event, so that listeners handling it do not meet fields that are
    // already deleted.
    ReleaseDynamicFields();
    if (AfterClose)
        AfterClose(this);
}

void TDataSet::Refresh()
{
    CheckActive();
    // Settles a pending edit first, because the fetched rows replace the ones it refers to.
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(this);
    // Keep the current record by its key where the dataset has one, else by position.
    QList<TField *> keyFields;
    for (TField *field : std::as_const(m_fields))
        if (!field->IsCalculated() && (field->ProviderFlags & pfInKey))
            keyFields.append(field);
    QVariantList keyValues;
    for (TField *field : std::as_const(keyFields))
        keyValues.append(field->Value());
    const int oldRow = m_current;

    TDataPacket packet = InternalFetch();
    BindFields(packet);
    ApplyArranger();
    int row = -1;
    if (!keyFields.isEmpty() && oldRow >= 0) {
        const QList<int> places = SlotsOf(keyFields);
        for (int r = 0; r < int(m_rows.size()) && row < 0; ++r)
            if (RowMatches(r, keyFields, places, keyValues, 0))
                row = r;
    }
    // Without a key, or when the keyed record is gone, the old position is kept within the new
    // range: old row 7 with 5 rows left gives row 4, and -1 gives row 0.
    if (row < 0)
        row = m_rows.empty() ? -1 : qBound(0, oldRow, int(m_rows.size()) - 1);
    m_current = row;
    m_bof = row <= 0;
    m_eof = m_rows.empty();
    ++m_generation;
    ++m_contentGeneration;
    InvalidateCalc();
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterRefresh)
        AfterRefresh(this);
    if (!m_rows.empty() && AfterScroll)
        AfterScroll(this);
}

// Setting an arranger does not rearrange anything by itself; it takes effect at the next Open,
// Refresh or ArrangeRows.
void TDataSet::SetRowArranger(TRowArranger arranger) { m_arranger = std::move(arranger); }

// Translates a row as shown into its index among the held rows, or -1 when the dataset is closed
// or the row out of range.
int TDataSet::ReadIndexOf(int row) const
{
    return Active() && row >= 0 && row < int(m_rows.size()) ? int(m_rows.HeldIndexOf(row)) : -1;
}

// Counts the held rows, including those the arranger leaves out, whereas RecordCount counts the
// rows shown.
int TDataSet::ReadRecordCount() const { return Active() ? int(m_rows.HeldCount()) : 0; }

// Lets the arranger see all rows and then shows those it returns, in its order. From rows 0 to 3,
// an answer of {2, 0, 9} shows row 2 and then row 0; 9 is out of range and skipped. The caller
// must set the cursor afterwards, since row numbers have changed their meaning.
void TDataSet::ApplyArranger()
{
    // The numbers the arranger returns are taken as held indexes, which is right only while all
    // rows are shown.
    m_rows.ShowAll();
    ++m_generation;
    // m_arranging keeps an arranger that itself causes an arrangement from being called again
    // without end.
    if (!m_arranger || m_arranging)
        return;
    m_arranging = true;
    std::vector<int> shown;
    try {
        shown = m_arranger(this);
    } catch (...) {
        // Without this reset a single failure would leave the arranger switched off for good.
        m_arranging = false;
        throw;
    }
    m_arranging = false;
    std::vector<qsizetype> held;
    held.reserve(shown.size());
    const int count = int(m_rows.size());
    for (int row : shown)
        if (row >= 0 && row < count)
            held.push_back(row);
    m_rows.ShowHeld(held);
    ++m_generation;
}

void TDataSet::ArrangeRows()
{
    CheckActive();
    CheckBrowseMode();
    // The record is remembered by its identity, as its row number may differ after the
    // arrangement.
    const void *current = m_current >= 0 ? m_rows.Identity(m_current) : nullptr;
    ApplyArranger();
    int row = current ? int(m_rows.IndexOf(current)) : -1;
    // The current record is no longer shown, so the cursor goes to the first row and AfterScroll
    // is told; a record that merely changed its place counts as not scrolled.
    const bool moved = row < 0;
    if (row < 0)
        row = m_rows.empty() ? -1 : 0;
    m_current = row;
    m_bof = row <= 0;
    m_eof = m_rows.empty();
    InvalidateCalc();
    DataEvent(TDataEvent::deDataSetChange);
    if (moved && !m_rows.empty() && AfterScroll)
        AfterScroll(this);
}

// ----- navigation ----------------------------------------------------------------------------

int TDataSet::RecordCount() const { return Active() ? int(m_rows.size()) : 0; }

// Counts from 1; 0 stands for no current record.
int TDataSet::RecNo() const { return Active() && m_current >= 0 ? m_current + 1 : 0; }

// Callers set m_bof and m_eof beforehand, because the events and handlers run from here may read
// them. A move to the row already current runs no handlers.
void TDataSet::MoveTo(int row)
{
    if (row == m_current)
        return;
    if (BeforeScroll)
        BeforeScroll(this);
    m_current = row;
    InvalidateCalc();
    DataEvent(TDataEvent::deDataSetScroll);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::First()
{
    CheckActive();
    // May post a pending edit and so throw, in which case the cursor has not moved. The same holds
    // for the other navigation methods.
    CheckBrowseMode();
    if (m_rows.empty()) {
        m_bof = m_eof = true;
        return;
    }
    m_bof = true;
    m_eof = false;
    MoveTo(0);
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    if (m_rows.empty()) {
        m_bof = m_eof = true;
        return;
    }
    m_eof = true;
    m_bof = false;
    MoveTo(int(m_rows.size()) - 1);
}

// Moves by up to `distance` rows and returns how many it really moved, negative when going back. A
// distance of 0 still settles a pending edit but leaves the cursor alone.
int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    if (m_rows.empty() || distance == 0) {
        if (m_rows.empty())
            m_bof = m_eof = true;
        return 0;
    }
    const int last = int(m_rows.size()) - 1;
    // Added in 64 bits, so a very large distance is clamped rather than overflowing.
    const qint64 wanted = qint64(m_current) + distance;
    const int target = int(qBound<qint64>(qint64(0), wanted, qint64(last)));
    const int moved = target - m_current;
    m_bof = wanted < 0 || (distance < 0 && moved == 0);
    // The end is flagged by an attempt to pass it, not by reaching the last row. With 5 rows, Next
    // from row 3 wants 4 and leaves m_eof false; the following one wants 5, stays on row 4 and
    // sets it. A loop that runs until the end thus still handles the last record.
    m_eof = wanted > last || (distance > 0 && moved == 0);
    if (moved != 0) {
        if (distance > 0)
            m_bof = false;
        else
            m_eof = false;
        MoveTo(target);
    }
    return moved;
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

// Takes a number counted from 1 and clamps it: 99 among 5 rows goes to row 4, and 0 to row 0. Both
// end flags are cleared even there.
void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (m_rows.empty())
        return;
    const int row = qBound(0, recNo - 1, int(m_rows.size()) - 1);
    m_bof = m_eof = false;
    MoveTo(row);
}

// Looks the slots up once for a whole search. The fields must belong to this dataset, as the index
// is used unchecked.
QList<int> TDataSet::SlotsOf(const QList<TField *> &fields) const
{
    QList<int> places;
    for (const TField *field : fields)
        places.append(m_slot[IndexOf(field)]);
    return places;
}

// True when the row agrees with the key in every field; `places` and `keys` run parallel to
// `fields`. A key for a String field that is not null must already hold a QString, since it is
// read through constData without conversion.
bool TDataSet::RowMatches(int row, const QList<TField *> &fields, const QList<int> &places, const QVariantList &keys,
                          TLocateOptions options) const
{
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < fields.size(); ++i) {
        const TField *field = fields[i];
        const QVariant &key = keys[i];
        if (!field->IsCalculated() && field->DataType() == TFieldType::String && !key.isNull()) {
            // Compared in place: no copy of the row's text per row searched.
            TRowStore::TextView text;
            // When the store gives no text view for this value, the general comparison below
            // decides.
            if (m_rows.Text(row, places[i], text)) {
                const QString &wanted = *static_cast<const QString *>(key.constData());
                // With both options set, the key "and" matches a stored "Anderson"; without
                // loPartialKey the whole text has to agree.
                if ((options & loPartialKey) ? !text.startsWith(wanted, cs) : text.compare(wanted, cs) != 0)
                    return false;
                continue;
            }
        }
        QVariant stored;
        if (field->IsCalculated()) {
            // A calculated value is not stored, so it is computed for this row by way of the
            // override, which may run OnCalcFields.
            RowOverrideScope scope(this, row);
            stored = FieldValue(field);
        } else {
            stored = m_rows.Value(row, places[i]);
        }
        const QVariant *value = &stored;
        // Null matches null and nothing else, also with loPartialKey.
        if (key.isNull() || value->isNull()) {
            if (key.isNull() != value->isNull())
                return false;
            continue;
        }
        if (field->DataType() == TFieldType::String && value->metaType().id() == QMetaType::QString) {
            const QString &text = *static_cast<const QString *>(value->constData());
            const QString &wanted = *static_cast<const QString *>(key.constData());
            if ((options & loPartialKey) ? !text.startsWith(wanted, cs) : text.compare(wanted, cs) != 0)
                return false;
            continue;
        }
        if (*value != key)
            return false;
    }
    return true;
}

// Searches from the first row, wherever the cursor stands, and goes to the first match. Without a
// match the cursor and the end flags stay as they were. Several field names are separated by
// semicolons, as in "Id;Name" with the value list {7, "Ann"}.
bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    QList<TField *> fields;
    for (const QString &name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.append(FieldByName(name.trimmed()));
    if (fields.isEmpty())
        return false;
    QVariantList keys;
    // A single field takes the value as it is; only several fields expect a list.
    if (fields.size() == 1)
        keys.append(keyValues);
    else
        keys = keyValues.toList();
    if (keys.size() != fields.size())
        throw EDatabaseError(
            QCoreApplication::translate("TDataSet", "Locate needs one value for each of the fields %1").arg(keyFields));
    // Bring each key to its field's kind once, not once per row.
    for (int i = 0; i < keys.size(); ++i) {
        // A null key is left alone, since converting it to text would give an empty string that no
        // longer matches null values.
        if (keys[i].isNull())
            continue;
        // RowMatches reads text keys directly as QString, so they must be turned into one here.
        if (fields[i]->DataType() == TFieldType::String)
            keys[i] = keys[i].toString();
        else
            keys[i] = fields[i]->CoerceValue(keys[i]);
    }
    const QList<int> places = SlotsOf(fields);
    const int count = int(m_rows.size());
    // The incremental search's case, one stored text field: its texts are compared in place.
    const bool oneText = fields.size() == 1 && !fields[0]->IsCalculated() &&
                         fields[0]->DataType() == TFieldType::String && !keys[0].isNull();
    const QString wanted = oneText ? keys[0].toString() : QString();
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < count; ++row) {
        TRowStore::TextView text;
        // If the store gives no text view for a row, RowMatches settles that row.
        const bool matches = oneText && m_rows.Text(row, places[0], text)
                                 ? ((options & loPartialKey) ? text.startsWith(wanted, cs)
                                                             : text.compare(wanted, cs) == 0)
                                 : RowMatches(row, fields, places, keys, options);
        if (matches) {
            m_bof = m_eof = false;
            MoveTo(row);
            return true;
        }
    }
    return false;
}

// ----- editing -------------------------------------------------------------------------------

void TDataSet::UpdateRecord()
{
    // Asks the attached controls to hand over what they hold before the edit buffer is read; they
    // answer through the handlers registered with AddUpdateRecordHandler.
    if (IsEditing())
        DataEvent(TDataEvent::deUpdateRecord);
}

// Ends a pending edit before an operation that needs a settled record. An exception from the post
// passes to the caller, whose operation then does not take place.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (!IsEditing())
        return;
    // Comes before m_modified is read, because a control handing over its text may be what
    // modifies the record.
    UpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

// Puts a row of nulls into m_rows as a placeholder and opens an empty edit buffer for it. Post
// overwrites the placeholder and Cancel erases it.
void TDataSet::BeginInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "Cannot modify a read-only dataset"));
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    const int previous = m_current;
    // With 5 rows and row 2 current, Insert uses row 2 and pushes the old one to 3, while Append
    // uses row 5. An empty dataset gives row 0 either way.
    const int row = (append || m_current < 0) ? int(m_rows.size()) : m_current;
    m_rows.Insert(row, NullRecord(m_dataCount));
    m_editBuffer = NullRecord(m_dataCount);
    m_current = row;
    m_bof = m_eof = false;
    m_modified = false;
    ++m_generation;
    ++m_contentGeneration;
    InvalidateCalc();
    // Set before OnNewRecord runs, since SetFieldValue refuses assignments outside edit and insert
    // mode.
    m_state = TDataSetState::dsInsert;
    emit stateChanged();
    try {
        if (OnNewRecord)
            OnNewRecord(this);
    } catch (...) {
        // An error while the new record is set up abandons the insertion.
        m_rows.Erase(row);
        m_editBuffer.clear();
        // Goes back to the former record, which has its old number again now that the placeholder
        // is gone.
        m_current = m_rows.empty() ? -1 : qBound(0, previous, int(m_rows.size()) - 1);
        m_state = TDataSetState::dsBrowse;
        ++m_generation;
        ++m_contentGeneration;
        InvalidateCalc();
        emit stateChanged();
        DataEvent(TDataEvent::deDataSetChange);
        throw;
    }
    // Defaults assigned by OnNewRecord do not count as changes, so CheckBrowseMode cancels an
    // insertion that nobody touched further.
    m_modified = false;
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Insert() { BeginInsert(false); }

void TDataSet::Append() { BeginInsert(true); }

void TDataSet::Edit()
{
    if (IsEditing())
        return;
    CheckActive();
    // There is no record to edit, so a new one is begun instead.
    if (m_rows.empty()) {
        Insert();
        return;
    }
    if (!CanModify())
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "Cannot modify a read-only dataset"));
    if (BeforeEdit)
        BeforeEdit(this);
    // Only this copy is changed. The stored row stays as it was, for FieldOldValue and the old
    // values in BuildDelta.
    m_editBuffer = m_rows.Row(m_current);
    m_modified = false;
    SetState(TDataSetState::dsEdit);
    if (AfterEdit)
        AfterEdit(this);
}

void TDataSet::CheckRequiredFields() const
{
    for (const TField *field : m_fields)
        if (!field->IsCalculated() && field->Required && FieldValue(field).isNull())
            throw EDatabaseError(
                QCoreApplication::translate("TDataSet", "Field '%1' must have a value").arg(field->DisplayName()));
}

// Describes the current record's change with one item per stored field, unchanged ones included.
// An insertion has nulls as its old values and a deletion has nulls as its new ones; a
// modification takes the stored row and the edit buffer.
TDelta TDataSet::BuildDelta(TDelta::Kind kind) const
{
    TDelta delta;
    delta.kind = kind;
    delta.table = UpdateTableName();
    const QVariantList empty(m_dataCount);
    const QVariantList stored = kind == TDelta::Kind::Insert ? QVariantList() : m_rows.Row(m_current);
    const QVariantList &oldRow = kind == TDelta::Kind::Insert ? empty : stored;
    const QVariantList &newRow = kind == TDelta::Kind::Delete ? empty : m_editBuffer;
    delta.items.reserve(m_dataCount);
    for (int i = 0; i < m_fields.size(); ++i) {
        const TField *field = m_fields[i];
        if (field->IsCalculated())
            continue;
        TDeltaItem item;
        item.name = field->FieldName();
        item.type = field->DataType();
        item.flags = field->ProviderFlags;
        item.oldValue = oldRow[m_slot[i]];
        item.newValue = newRow[m_slot[i]];
        // Nullness is compared by itself, so a change between null and a value counts even where
        // the two variants would compare equal.
        item.changed = kind != TDelta::Kind::Delete &&
                       (item.oldValue.isNull() != item.newValue.isNull() || item.oldValue != item.newValue);
        delta.items.append(std::move(item));
    }
    return delta;
}

// Runs the operation until it succeeds or the error handler gives up. The action starts as daFail,
// which rethrows the error and also applies without a handler; daAbort raises EAbort instead, and
// anything else tries again. Exceptions other than EDatabaseError pass straight through.
void TDataSet::CheckOperation(const std::function<void()> &operation, const TDataSetErrorEvent &errorEvent)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError &error) {
            TDataAction action = TDataAction::daFail;
            if (errorEvent)
                errorEvent(this, error, action); // may raise an error of its own in place of this one
            if (action == TDataAction::daFail)
                throw;
            if (action == TDataAction::daAbort)
                throw EAbort();
        }
    }
}

void TDataSet::Post()
{
    UpdateRecord();
    if (!IsEditing())
        return;
    // Calculated values left empty by a failed lookup (a lost connection) are computed again, so
    // that the checks before the post see the record's real values once the server is back.
    if (m_calcFailed)
        InvalidateCalc();
    if (BeforePost)
        BeforePost(this);
    const TDelta::Kind kind = m_state == TDataSetState::dsInsert ? TDelta::Kind::Insert : TDelta::Kind::Modify;
    // Checks and delta are inside the repeated part, so a field corrected by OnPostError is taken
    // into the next attempt. If the operation fails for good, the lines below are not reached and
    // the record stays in edit mode with its buffer.
    CheckOperation(
        [&] {
            CheckRequiredFields();
            InternalApply(BuildDelta(kind));
        },
        OnPostError);
    // For an insertion this replaces the placeholder row of nulls.
    m_rows.Set(m_current, m_editBuffer);
    m_editBuffer.clear();
    m_modified = false;
    ++m_generation;
    ++m_contentGeneration;
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterPost)
        AfterPost(this);
    // Listeners that are no event handler of the owner: the frame's feedback that it was saved;
    // with the controls disabled, once they are enabled again, as the controls hear of changes.
    if (m_disableCount > 0)
        m_pendingPosted = true;
    else
        TellRecordPosted();
}

void TDataSet::TellRecordPosted()
{
    // Goes through a copy, as a receiver may attach or detach sources; the guarded pointers skip
    // those destroyed meanwhile.
    for (const QPointer<TDataSource> &source : QList<QPointer<TDataSource>>(m_sources)) {
        if (source)
            emit source->recordPosted();
    }
}

// Runs the same handlers and checks as Post up to the delta, but returns it instead of applying
// it. The edit is then cancelled, so the rows keep their stored values and an inserted row
// disappears.
TDelta TDataSet::PostToDelta()
{
    UpdateRecord();
    if (!IsEditing())
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "No record is being edited"));
    if (m_calcFailed)
        InvalidateCalc();
    if (BeforePost)
        BeforePost(this);
    const TDelta::Kind kind = m_state == TDataSetState::dsInsert ? TDelta::Kind::Insert : TDelta::Kind::Modify;
    TDelta delta;
    CheckOperation(
        [&] {
            CheckRequiredFields();
            delta = BuildDelta(kind);
        },
        OnPostError);
    // Has to follow the building of the delta, because it clears the edit buffer.
    Cancel();
    return delta;
}

void TDataSet::Cancel()
{
    if (!IsEditing())
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    const bool wasInsert = m_state == TDataSetState::dsInsert;
    if (wasInsert) {
        m_rows.Erase(m_current);
        // The row that moved up becomes current, or the last one: an insertion appended as row 5
        // behind 5 rows leaves row 4 current.
        m_current = m_rows.empty() ? -1 : qMin(m_current, int(m_rows.size()) - 1);
    }
    m_editBuffer.clear();
    m_modified = false;
    ++m_generation;
    ++m_contentGeneration;
    InvalidateCalc();
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterCancel)
        AfterCancel(this);
    // Cancelling an insertion makes another record current.
    if (wasInsert && !m_rows.empty() && AfterScroll)
        AfterScroll(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // The new record has not been applied yet, so dropping it is enough and no delta is sent.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_rows.empty())
        throw EDatabaseError(
            QCoreApplication::translate("TDataSet", "Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "Cannot modify a read-only dataset"));
    // The changes are given up without the cancel handlers, and the record is deleted by its
    // stored values.
    if (m_state == TDataSetState::dsEdit) {
        m_editBuffer.clear();
        m_modified = false;
        SetState(TDataSetState::dsBrowse);
    }
    if (BeforeDelete)
        BeforeDelete(this);
    if (BeforeScroll)
        BeforeScroll(this);
    // Applied before the row is erased, so a failed deletion leaves the row and the cursor in
    // place.
    CheckOperation([&] { InternalApply(BuildDelta(TDelta::Kind::Delete)); }, OnDeleteError);
    m_rows.Erase(m_current);
    // The following record becomes current, or the last one: deleting row 2 of 3 leaves row 1.
    m_current = m_rows.empty() ? -1 : qMin(m_current, int(m_rows.size()) - 1);
    m_bof = m_current <= 0;
    m_eof = m_rows.empty();
    ++m_generation;
    ++m_contentGeneration;
    InvalidateCalc();
    DataEvent(TDataEvent::deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

// ----- values --------------------------------------------------------------------------------

void TDataSet::InvalidateCalc() const
{
    // Nothing is computed here; the next read of a calculated value does that.
    m_calcValid = false;
    m_otherCalcRow = -1;
}

// Runs OnCalcFields with the dataset in the dsCalcFields state and m_calcTarget pointing to
// `buffer`, which is where SetFieldValue then writes. Fields the handler does not assign stay
// null, and so do all of them without a handler or with AutoCalcFields off.
void TDataSet::CalculateFieldsInto(QVariantList &buffer) const
{
    buffer = NullRecord(m_calcCount);
    if (m_calcCount == 0 || !OnCalcFields || !AutoCalcFields)
        return;
    auto *self = const_cast<TDataSet *>(this);
    const TDataSetState saved = m_state;
    QVariantList *savedTarget = nullptr;
    std::swap(savedTarget, self->m_calcTarget);
    self->m_calcTarget = &buffer;
    self->m_state = TDataSetState::dsCalcFields;
    // State and target are put back even when the handler throws. The former target matters where
    // one calculation sets off another.
    auto restore = qScopeGuard([&] {
        self->m_state = saved;
        self->m_calcTarget = savedTarget;
    });
    OnCalcFields(self);
}

const QVariantList &TDataSet::CurrentCalcValues() const
{
    if (!m_calcValid) {
        // Marked valid first: a failing lookup is reported once, not at every repaint.
        m_calcValid = true;
        QVariantList values;
        try {
            CalculateFieldsInto(values);
        } catch (...) {
            // The failing read throws; later ones get nulls until InvalidateCalc. m_calcFailed
            // makes Post and PostToDelta drop these nulls and compute again.
            m_calcBuffer = NullRecord(m_calcCount);
            m_calcFailed = true;
            throw;
        }
        m_calcFailed = false;
        m_calcBuffer = std::move(values);
    }
    return m_calcBuffer;
}

// The order of the checks matters: a value under validation comes before everything else, then
// calculated values, then the edit buffer for the current record, and the stored row last. A
// closed dataset or a foreign field gives an invalid variant.
QVariant TDataSet::FieldValue(const TField *field) const
{
    for (qsizetype i = m_validations.size() - 1; i >= 0; --i)
        if (m_validations[i].field == field)
            return m_validations[i].value;
    if (!Active())
        return QVariant();
    const int index = IndexOf(field);
    if (index < 0)
        return QVariant();
    const int slot = m_slot[index];
    if (field->IsCalculated()) {
        // During a calculation, calculated fields read the buffer being filled, which keeps the
        // handler from starting itself again. A field it has not assigned yet reads as null.
        if (m_calcTarget)
            return (*m_calcTarget)[slot];
        if (m_rowOverride >= 0 && m_rowOverride != m_current) {
            // One other row is remembered, so reading several calculated fields of the same row
            // runs the handler once. The generation is part of the test because the same row
            // number may hold other data after a change.
            if (m_otherCalcRow != m_rowOverride || m_otherCalcGeneration != m_generation) {
                m_otherCalcRow = m_rowOverride;
                m_otherCalcGeneration = m_generation;
                CalculateFieldsInto(m_otherCalc);
            }
            return m_otherCalc[slot];
        }
        if (m_current < 0)
            return QVariant();
        return CurrentCalcValues()[slot];
    }
    const int row = RowForRead();
    if (row < 0 || row >= int(m_rows.size()))
        return QVariant();
    if (row == m_current && IsEditing())
        return m_editBuffer[slot];
    // While calculating, m_state no longer tells whether the record is being edited. A filled
    // buffer does, since it is cleared when an edit ends, so the handler sees the values being
    // typed.
    if (row == m_current && m_state == TDataSetState::dsCalcFields && !m_editBuffer.isEmpty())
        return m_editBuffer[slot];
    return m_rows.Value(row, slot);
}

QVariant TDataSet::FieldOldValue(const TField *field) const
{
    if (!Active() || m_current < 0 || field->IsCalculated())
        return QVariant();
    const int index = IndexOf(field);
    // The stored row of an insertion is just the placeholder, so there is no old value to give.
    if (index < 0 || (m_state == TDataSetState::dsInsert))
        return QVariant();
    return m_rows.Value(m_current, m_slot[index]);
}

void TDataSet::SetFieldValue(TField *field, const QVariant &value)
{
    const int index = IndexOf(field);
    if (index < 0)
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "Field '%1' does not belong to this dataset")
                                 .arg(field->FieldName()));
    const int slot = m_slot[index];
    // Inside OnCalcFields only calculated fields may be assigned; outside it they are refused like
    // read-only ones.
    if (m_state == TDataSetState::dsCalcFields) {
        if (!field->IsCalculated() || !m_calcTarget)
            throw EDatabaseError(
                QCoreApplication::translate("TDataSet", "Field '%1' cannot be modified").arg(field->DisplayName()));
        (*m_calcTarget)[slot] = value;
        return;
    }
    if (field->IsCalculated() || field->ReadOnly)
        throw EDatabaseError(
            QCoreApplication::translate("TDataSet", "Field '%1' cannot be modified").arg(field->DisplayName()));
    if (!IsEditing())
        throw EDatabaseError(QCoreApplication::translate("TDataSet", "Dataset not in edit or insert mode"));
    if (field->OnValidate) {
        // While the handler runs, the field reads the value being assigned; when it raises, the
        // assignment is refused and the field keeps its former value.
        ValidatingScope scope(this, field, value);
        // Calculated values computed while the handler ran may rest on the value under test, so
        // they are dropped whether it was accepted or refused.
        auto invalidate = qScopeGuard([this] {
            ++m_generation;
            InvalidateCalc();
        });
        field->OnValidate(field);
    }
    m_editBuffer[slot] = value;
    m_modified = true;
    ++m_generation;
    InvalidateCalc();
    // The value is in the buffer by now, so the handler reads the new one and may assign other
    // fields.
    if (field->OnChange)
        field->OnChange(field);
    DataEvent(TDataEvent::deFieldChange, field);
    ScheduleCalcRefresh();
}

void TDataSet::ScheduleCalcRefresh()
{
    // Calculated fields may follow any stored field: controls that show them are told once, when
    // the event loop comes back, not after every one of a burst of assignments (each would cost
    // the calculated fields' lookups again).
    if (m_calcCount == 0 || m_calcRefreshPending)
        return;
    m_calcRefreshPending = true;
    // Being queued with this object as its context, the call is dropped if the dataset is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the event goes out, so an assignment made by a listener can schedule
            // another refresh.
            m_calcRefreshPending = false;
            // The dataset may have been closed between the assignment and this call.
            if (Active())
                DataEvent(TDataEvent::deRecordChange);
        },
        Qt::QueuedConnection);
}

// Reads a value of any shown row without moving the cursor. For the current row it includes
// unposted edits.
QVariant TDataSet::ValueAt(int row, const TField *field)
{
    if (!Active() || row < 0 || row >= int(m_rows.size()))
        return QVariant();
    RowOverrideScope scope(this, row);
    return FieldValue(field);
}

QString TDataSet::DisplayTextAt(int row, const TField *field)
{
    if (!Active() || row < 0 || row >= int(m_rows.size()))
        return QString();
    RowOverrideScope scope(this, row);
    return field->DisplayText();
}

// ----- data sources --------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource *source)
{
    if (source && !m_sources.contains(source))
        m_sources.append(source);
}

void TDataSet::RemoveDataSource(TDataSource *source) { m_sources.removeAll(source); }

void TDataSet::DataEvent(TDataEvent event, TField *field)
{
    if (m_disableCount > 0) {
        // A suppressed change is remembered and made up for in EnableControls. A request to hand
        // over input is not, as it is of use only at the moment it is made.
        if (event != TDataEvent::deUpdateRecord)
            m_pendingChange = true;
        return;
    }
    // A copy, so listeners may attach or detach sources while the event goes round.
    const auto sources = m_sources;
    for (const auto &source : sources)
        if (source)
            source->Notify(event, field);
}

// Calls are counted and may be nested; events flow again once EnableControls has been called as
// many times.
void TDataSet::DisableControls() { ++m_disableCount; }

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // However many events were held back, listeners get one deDataSetChange. The flag is cleared
    // before sending, so a listener that disables and enables the controls itself does not cause a
    // repeat.
    if (std::exchange(m_pendingChange, false))
        DataEvent(TDataEvent::deDataSetChange);
    // Told after the data change, so receivers have heard of the new contents before the feedback
    // that they were saved.
    if (std::exchange(m_pendingPosted, false))
        TellRecordPosted();
}

// ---------------------------------------------------------------------------------------------
// Data source

TDataSource::TDataSource(QObject *owner) : QObject(owner) {}

TDataSource::~TDataSource()
{
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
}

// Leaves the old dataset's list before joining the new one, so events of the old one stop
// arriving. All four signals follow, also for null, as everything a listener shows may have
// changed.
void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->AddDataSource(this);
    emit dataSetChanged();
    emit layoutChanged();
    emit dataChanged(nullptr);
    emit stateChanged();
}

// Returns a number to be passed to RemoveUpdateRecordHandler; counting upwards keeps it from being
// given to two handlers.
int TDataSource::AddUpdateRecordHandler(std::function<void()> handler)
{
    const int id = m_nextHandlerId++;
    m_updateRecordHandlers.append({id, std::move(handler)});
    return id;
}

void TDataSource::RemoveUpdateRecordHandler(int id)
{
    m_updateRecordHandlers.removeIf([id](const auto &entry) { return entry.first == id; });
}

// Turns a dataset event into signals, followed by the matching handler property. A null field in
// dataChanged and OnDataChange means the whole record rather than one field.
void TDataSource::Notify(TDataEvent event, TField *field)
{
    switch (event) {
    case TDataEvent::deFieldChange:
        emit dataChanged(field);
        if (OnDataChange)
            OnDataChange(this, field);
        break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetScroll:
        emit dataChanged(nullptr);
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case TDataEvent::deDataSetChange:
        // Sent before dataChanged, so listeners can adjust to the new set of rows before they read
        // the current record.
        emit rowsChanged();
        emit dataChanged(nullptr);
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case TDataEvent::deLayoutChange:
        emit layoutChanged();
        emit dataChanged(nullptr);
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case TDataEvent::deUpdateState:
        emit stateChanged();
        if (OnStateChange)
            OnStateChange(this);
        break;
    case TDataEvent::deUpdateRecord: {
        // Called from a copy, so a handler may remove itself. One that throws stops the rest, and
        // the exception travels through UpdateRecord to Post, which then does not post.
        const auto handlers = m_updateRecordHandlers;
        for (const auto &handler : handlers)
            handler.second();
        break;
    }
    }
}
