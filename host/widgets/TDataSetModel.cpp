/*
 * Presents the rows of a dataset to Qt views and writes cell edits back to it. Signals of the
 * source end in Rebuild, which resets the model, or in FieldChanged, which repaints cells and
 * falls back to Rebuild when the row count no longer matches. Reads go through a cache of display
 * texts per row, dropped by those same two methods. Edits go to the dataset alone, and the repaint
 * follows when the source reports the change. Calls into the dataset that may throw are run
 * through the application's Guard, because Qt is the caller.
 */
#include "TDataSetModel.h"

#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"

namespace {

// Rows kept; a view shows a few dozen, so this only bounds memory after long scrolling.
constexpr int kMaxCachedRows = 1024;

} // namespace

TDataSetModel::TDataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() = default;

TDataSet *TDataSetModel::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void TDataSetModel::SetDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    // The old connections go first; otherwise the previous source would still reset this model.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    Connect();
    Rebuild();
}

void TDataSetModel::SetEditable(bool editable) { m_editable = editable; }

void TDataSetModel::Connect()
{
    if (!m_source)
        return;
    // Wraps a callable without arguments so that its exceptions end in Guard. The dataChanged
    // signal carries a field, so its slot is written out below.
    auto guarded = [](auto &&fn) { return [fn] { TApplication::Instance()->Guard(fn); }; };
    const auto rebuild = guarded([this] { Rebuild(); });
    m_connections << connect(m_source, &TDataSource::layoutChanged, this, rebuild)
                  << connect(m_source, &TDataSource::rowsChanged, this, rebuild)
                  << connect(m_source, &TDataSource::dataSetChanged, this, rebuild)
                  << connect(m_source, &TDataSource::stateChanged, this, guarded([this] { FieldChanged(nullptr); }))
                  << connect(m_source, &TDataSource::dataChanged, this,
                             [this](TField *field) { TApplication::Instance()->Guard([&] { FieldChanged(field); }); });
}

void TDataSetModel::Rebuild()
{
    // Fields, texts and row count change together between begin and end, so a view never sees new
    // columns with old rows. A closed dataset leaves the model with no rows and no columns.
    beginResetModel();
    m_fields.clear();
    m_rowTexts.clear();
    m_rows = 0;
    TDataSet *dataSet = DataSet();
    if (dataSet && dataSet->Active()) {
        for (TField *field : dataSet->Fields())
            if (field->Visible)
                m_fields << field;
        m_rows = dataSet->RecordCount();
    }
    endResetModel();
    // Set after the reset, because headerData draws the row mark from m_lastCurrent. The signal
    // goes out even if the row number is the same, since it may now stand for another record.
    m_lastCurrent = CurrentRow();
    emit currentRowChanged(m_lastCurrent);
}

void TDataSetModel::FieldChanged(TField *field)
{
    TDataSet *dataSet = DataSet();
    const bool active = dataSet && dataSet->Active();
    // Rows appear and disappear with an insert, its cancel, a delete: those need a reset.
    if (!active || dataSet->RecordCount() != m_rows) {
        Rebuild();
        return;
    }
    const int current = CurrentRow();
    if (field) {
        // A value of the current record changed; its calculated fields may follow it.
        m_rowTexts.remove(current);
        if (current >= 0 && !m_fields.isEmpty())
            emit dataChanged(index(current, 0), index(current, columnCount() - 1));
    } else {
        // The record or the row set as a whole: the view repaints only what it shows.
        m_rowTexts.clear();
        if (m_rows > 0 && !m_fields.isEmpty())
            emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    }
    // The mark moves between two headers, so both are repainted: going from row 3 to row 5
    // announces 3 and 5. m_lastCurrent is updated before the signals because headerData reads it
    // when the view asks again.
    if (current != m_lastCurrent) {
        const int previous = m_lastCurrent;
        m_lastCurrent = current;
        if (previous >= 0 && previous < m_rows)
            emit headerDataChanged(Qt::Vertical, previous, previous);
        if (current >= 0)
            emit headerDataChanged(Qt::Vertical, current, current);
    }
    emit currentRowChanged(current);
}

TField *TDataSetModel::FieldAt(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields[column].data() : nullptr;
}

int TDataSetModel::ColumnOf(const TField *field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return i;
    return -1;
}

int TDataSetModel::CurrentRow() const
{
    TDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active() ? dataSet->CurrentRow() : -1;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int TDataSetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

// Returns a reference into the cache, good only until the cache is next changed; callers take
// their text from it at once.
const QStringList &TDataSetModel::RowTexts(int row) const
{
    auto found = m_rowTexts.constFind(row);
    if (found != m_rowTexts.constEnd())
        return *found;
    // A full cache is emptied as a whole rather than row by row; rows still on screen are computed
    // again when next asked for.
    if (m_rowTexts.size() >= kMaxCachedRows)
        m_rowTexts.clear();
    QStringList texts;
    TDataSet *dataSet = DataSet();
    texts.reserve(m_fields.size());
    // A field destroyed since the last Rebuild gives an empty text instead of being skipped, so
    // list positions keep matching column numbers.
    for (const auto &field : m_fields)
        texts << (field && dataSet ? dataSet->DisplayTextAt(row, field) : QString());
    return *m_rowTexts.insert(row, texts);
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_fields.size())
        return QVariant();
    TField *field = m_fields[index.column()];
    if (!field)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        // If the calculation throws, result stays invalid and the cell shows nothing.
        QVariant result;
        // A view asks from its paint event: a failing calculation must not escape into Qt.
        TApplication::Instance()->Guard([&] { result = RowTexts(index.row()).value(index.column()); });
        return result;
    }
    case Qt::EditRole: {
        QVariant result;
        TApplication::Instance()->Guard([&] {
            // A field object holds the value of the current record only, so its edit text can be
            // used just for that row. Other rows give the cached display text.
            if (index.row() == CurrentRow())
                result = field->Text();
            else
                result = RowTexts(index.row()).value(index.column());
        });
        return result;
    }
    case Qt::TextAlignmentRole:
        return int((field->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        TField *field = FieldAt(section);
        if (!field)
            return QVariant();
        if (role == Qt::DisplayRole)
            return field->DisplayName();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    }
    // The row indicator: a mark on the current record, nothing else (no numbers to compute).
    if (role == Qt::DisplayRole)
        return section == m_lastCurrent ? QStringLiteral("▸") : QString();
    return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    TField *field = FieldAt(index.column());
    TDataSet *dataSet = DataSet();
    // The same conditions as TDataLink::CanModify, plus the model's own switch.
    if (m_editable && field && dataSet && dataSet->CanModify() && !field->ReadOnly && !field->IsCalculated())
        result |= Qt::ItemIsEditable;
    return result;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Testing flags also proves that the dataset and the field exist, so neither is checked again
    // below.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TDataSet *dataSet = DataSet();
    TField *field = FieldAt(index.column());
    // The order matters: the field writes to the current record, so the dataset first moves to the
    // edited row and then enters edit state. Record numbers start at 1, so model row 4 becomes
    // SetRecNo(5).
    return TApplication::Instance()->Guard([&] {
        if (dataSet->CurrentRow() != index.row())
            dataSet->SetRecNo(index.row() + 1);
        if (!dataSet->IsEditing())
            dataSet->Edit();
        field->SetText(value.toString());
    });
}
