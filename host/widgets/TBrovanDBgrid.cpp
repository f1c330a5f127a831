/*
 * Shows a dataset's records as a table and keeps the table's row and the dataset's current record
 * on the same place. Rows and fields come in through TDataSetModel; its reset makes the grid size
 * its columns, then pass dataset and fields to the row view and take the sort arrow from it. A row
 * chosen by the user goes through RowActivated to SetRecNo, a move of the dataset comes back
 * through FollowDataSet, and m_following stops one from setting off the other. In the same way
 * m_sizing separates widths set by the grid from those the user drags, which are stored in the
 * settings.
 */
#include "TBrovanDBgrid.h"

#include "FormatSettings.h"
#include "TApplication.h"
#include "TDataSet.h"
#include "TDataSetModel.h"
#include "TField.h"
#include "TRowView.h"
#include "UserSettings.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Paints each cell on its row's colour (the focused row in ColorFoco) instead of the style's
// selection, then the text unless the grid's owner draws it.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TBrovanDBgrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool focused = index.row() == m_grid->DataModel()->CurrentRow();
        // Read from the state before the next line clears the selection flag. The current row is
        // left out because RowColor already gives it the full focus colour.
        const bool marked = m_grid->HasOption(dgMultiSelect) && (opt.state & QStyle::State_Selected) && !focused;
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = m_grid->RowColor(index.row());
        if (marked) // a selected row besides the current one: a lighter shade of the focus colour
            opt.backgroundBrush = m_grid->ColorFoco.lighter(160);
        // Text readable on any row colour.
        opt.palette = TextPalette(opt.palette, opt.backgroundBrush.color().lightness() < 128);
        const bool ownerDraws = !m_grid->DefaultDrawing && m_grid->OnDrawColumnCell;
        if (ownerDraws)
            opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        // Runs last, so the handler paints over the finished cell, inside the item's full
        // rectangle.
        if (m_grid->OnDrawColumnCell) {
            TField *field = m_grid->DataModel()->FieldAt(index.column());
            TApplication::Instance()->Guard(
                [&] { m_grid->OnDrawColumnCell(m_grid, painter, option.rect, index.row(), field, focused); });
        }
    }

private:
    // The view's palette with black or white text, made once per palette rather than once per
    // cell (a palette changed in place copies all its colours).
    const QPalette &TextPalette(const QPalette &base, bool darkBackground) const
    {
        // An equal cache key means an unchanged palette, so both variants are rebuilt just when
        // the view's palette differs from the one of the previous cell.
        if (base.cacheKey() != m_baseKey) {
            m_baseKey = base.cacheKey();
            m_onLight = base;
            m_onLight.setColor(QPalette::Text, QColor(Qt::black));
            m_onDark = base;
            m_onDark.setColor(QPalette::Text, QColor(Qt::white));
        }
        return darkBackground ? m_onDark : m_onLight;
    }

    TBrovanDBgrid *m_grid;
    // Mutable because paint() is const and fills this cache on its way.
    mutable qint64 m_baseKey = 0;
    mutable QPalette m_onLight;
    mutable QPalette m_onDark;
};

// The row indicator: a narrow column of fixed width. Qt's header works its size hint out from up
// to 200 sections, and forgets it whenever the header data of a section changes, as the mark of
// the current record does at every move: the fixed width is the answer.
class TIndicatorHeader : public QHeaderView {
public:
    explicit TIndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As the table view's own vertical header: a click on the indicator selects the row.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    // Answers with the width fixed by the grid's constructor, without looking at a section.
    QSize sizeHint() const override { return QSize(width(), defaultSectionSize()); }
};

// Day and month both have two digits, so a numeric date format gives its full length when
// measured.
const QDateTime kSampleDate(QDate(2000, 12, 28), QTime(0, 0));

// Width of a column in characters. A positive DisplayWidth wins over the type; otherwise a string
// field is kept between 4 and 30, so size 2 gives 4 and size 100 gives 30. The result 0 is a
// signal to SizeColumns to measure a date instead.
int DefaultChars(const TField *field)
{
    if (field->DisplayWidth > 0)
        return field->DisplayWidth;
    switch (field->DataType()) {
    case TFieldType::String:
        return qBound(4, field->Size, 30);
    case TFieldType::DateTime:
        return 0; // measured on a sample date in the process format
    case TFieldType::Float:
        return 12;
    case TFieldType::Boolean:
        return 5;
    default:
        return 8;
    }
}

} // namespace

// The footer: sums computed when first painted after the rows or a posted value changed.
class TBrovanDBgrid::TTotalsRow : public QWidget {
public:
    explicit TTotalsRow(TBrovanDBgrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("dbgTotales"));
        setAutoFillBackground(true);
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }

    // Marks the sums stale and asks for a repaint without computing, so a run of changes costs one
    // calculation at the next paint or Text call.
    void Invalidate()
    {
        m_valid = false;
        update();
    }

    // Computes on demand, so the answer doesn't depend on the footer having been painted. A column
    // out of range gives an empty text.
    QString Text(int column)
    {
        Compute();
        return m_texts.value(column);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        Compute();
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(0, 0, width(), 0);
        painter.setPen(palette().color(QPalette::ButtonText));
        const QHeaderView *header = m_grid->horizontalHeader();
        // Section positions count from the viewport's edge, but the footer begins further left,
        // under the indicator. With the viewport at x = 15 and the footer at x = 1, the cells are
        // shifted by 14 to stand under their columns.
        const int left = m_grid->viewport()->geometry().left() - geometry().left();
        for (int column = 0; column < m_texts.size(); ++column) {
            if (m_texts[column].isEmpty() || header->isSectionHidden(column))
                continue;
            const QRect cell(left + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
            const bool amount = m_amounts.value(column);
            painter.drawText(cell.adjusted(4, 0, -4, 0),
                             int((amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter), m_texts[column]);
        }
    }

private:
    void Compute()
    {
        if (m_valid)
            return;
        // Set before the work is done: if reading the rows fails inside Guard, the sums are not
        // tried again at every paint but wait for the next Invalidate.
        m_valid = true;
        const TDataSetModel *model = m_grid->DataModel();
        TDataSet *dataSet = model->DataSet();
        const int columns = model->columnCount();
        // Both lists get an entry per column before the early return, so a missing or closed
        // dataset leaves empty texts, and the sums of an earlier dataset disappear.
        m_texts = QStringList(columns, QString());
        m_amounts = QList<bool>(columns, false);
        if (!dataSet || !dataSet->Active())
            return;
        int firstAmount = -1;
        TApplication::Instance()->Guard([&] {
            const int rows = dataSet->RecordCount();
            for (int column = 0; column < columns; ++column) {
                TField *field = model->FieldAt(column);
                if (!field || !field->Currency)
                    continue;
                double sum = 0;
                for (int row = 0; row < rows; ++row)
                    sum += dataSet->ValueAt(row, field).toDouble();
                m_texts[column] = field->FormatValue(sum, true);
                m_amounts[column] = true;
                // Stays -1 without an amount column and becomes 0 when the first column is one;
                // either way the word below is left out. With amounts in columns 2 and 3 it is 2,
                // and the word goes in column 0.
                if (firstAmount < 0)
                    firstAmount = column;
            }
        });
        // The word goes in the first column when that column is not itself an amount.
        if (firstAmount > 0)
            m_texts[0] = TBrovanDBgrid::tr("Totals");
    }

    TBrovanDBgrid *m_grid;
    QStringList m_texts;
    QList<bool> m_amounts;
    bool m_valid = false;
};

TBrovanDBgrid::TBrovanDBgrid(QWidget *parent)
    : QTableView(parent), ColorFoco(QApplication::palette().color(QPalette::Highlight)),
      m_model(new TDataSetModel(this)), m_view(new TRowView(this))
{
    // Installed before the settings below, which go to whichever header is in place when they run.
    setVerticalHeader(new TIndicatorHeader(this));
    // Setting the model creates the selection model, so this must come before the connection to
    // currentChanged. It also connects the view and its headers to the model first, so the
    // sections exist when SizeColumns answers the same reset.
    setModel(m_model);
    setItemDelegate(new TGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    // Row heights are fixed so that the view never measures rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TBrovanDBgrid::RowActivated);
    connect(m_model, &TDataSetModel::currentRowChanged, this, &TBrovanDBgrid::FollowDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TBrovanDBgrid::SizeColumns);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TBrovanDBgrid::ColumnResized);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TBrovanDBgrid::FollowFields);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TBrovanDBgrid::SortByColumn);
    // Comes last because it works on the headers and the model set up above.
    SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
               dgCancelOnExit);
}

TBrovanDBgrid::~TBrovanDBgrid() = default;

TDataSource *TBrovanDBgrid::DataSource() const { return m_model->DataSource(); }

void TBrovanDBgrid::SetDataSource(TDataSource *source) { m_model->SetDataSource(source); }

// The footer is created the first time it is asked for; after that it is shown or hidden and keeps
// its connections.
void TBrovanDBgrid::SetTotalsShown(bool shown)
{
    if (shown && !m_totals) {
        m_totals = new TTotalsRow(this);
        const auto invalidate = [this] {
            if (m_totals)
                m_totals->Invalidate();
        };
        connect(m_model, &QAbstractItemModel::modelReset, m_totals, invalidate);
        connect(m_model, &QAbstractItemModel::dataChanged, m_totals, invalidate);
        // Resizing and scrolling move the texts but don't change the sums, so a repaint is enough
        // here.
        connect(horizontalHeader(), &QHeaderView::sectionResized, m_totals, [this] { m_totals->update(); });
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_totals, [this] { m_totals->update(); });
    }
    if (m_totals)
        m_totals->setVisible(shown);
    // Takes or gives back the strip under the rows at once, since that margin is worked out in
    // updateGeometries.
    updateGeometries();
}

// Asks isHidden rather than isVisible: a footer switched on counts as shown even while the grid
// itself is not yet on screen.
bool TBrovanDBgrid::TotalsShown() const { return m_totals && !m_totals->isHidden(); }

QString TBrovanDBgrid::TotalText(int column) const { return m_totals ? m_totals->Text(column) : QString(); }

// Keeps a strip free under the viewport for the footer and places the footer on it. Without a
// currency column there is nothing to sum, and the strip has no height even with the totals
// switched on.
void TBrovanDBgrid::updateGeometries()
{
    // Must run first: the base class sets the viewport margins for its headers, which would wipe
    // out a bottom margin set before it.
    QTableView::updateGeometries();
    bool amounts = false;
    for (int column = 0; column < m_model->columnCount() && !amounts; ++column)
        amounts = m_model->FieldAt(column) && m_model->FieldAt(column)->Currency;
    // With rows 20 pixels high the strip takes 22.
    const int height = TotalsShown() && amounts ? verticalHeader()->defaultSectionSize() + 2 : 0;
    QMargins margins = viewportMargins();
    if (margins.bottom() != height) {
        margins.setBottom(height);
        setViewportMargins(margins);
    }
    // An empty rectangle takes the footer out of sight without hiding it, so TotalsShown stays
    // true and the footer returns when a later layout finds an amount column.
    if (m_totals && height == 0)
        m_totals->setGeometry(QRect());
    if (m_totals && height > 0) {
        const QRect area = viewport()->geometry();
        // Adding the left margin stretches the footer under the indicator as well; paintEvent
        // allows for that offset when it places the texts.
        m_totals->setGeometry(area.left() - margins.left(), area.bottom() + 1, area.width() + margins.left(), height);
        m_totals->raise();
    }
}

// Gives the row view the dataset and the fields in column order, then reads the sort back from it.
// The arrow therefore shows the row view's order, and disappears when nothing is sorted or the
// sort field has no column here.
void TBrovanDBgrid::FollowFields()
{
    m_view->SetDataSet(m_model->DataSet());
    QList<TField *> fields;
    for (int column = 0; column < m_model->columnCount(); ++column)
        fields << m_model->FieldAt(column);
    m_view->SetColumns(fields);
    const int sorted = m_view->SortField() ? m_model->ColumnOf(m_view->SortField()) : -1;
    horizontalHeader()->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        horizontalHeader()->setSortIndicator(sorted, m_view->Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TBrovanDBgrid::SortByColumn(int column)
{
    TField *field = m_model->FieldAt(column);
    if (!field)
        return;
    // A click on the field already sorted upwards turns the order downwards, and the next click
    // turns it up again. A different field starts upwards.
    const bool descending = field == m_view->SortField() && !m_view->Descending();
    TApplication::Instance()->Guard([&] {
        m_view->SortBy(field, descending);
        // Brings the arrow in line with the order the row view now holds, whatever the header did
        // with it on the click.
        FollowFields();
    });
}

QList<int> TBrovanDBgrid::SelectedRows() const
{
    QList<int> rows;
    if (HasOption(dgMultiSelect))
        for (const QModelIndex &index : selectionModel()->selectedRows())
            rows << index.row();
    // The selection lists its rows by ranges, not by position: rows 7, 2 and 5 picked with Ctrl
    // come out as 2, 5, 7.
    std::sort(rows.begin(), rows.end());
    // Without dgMultiSelect the list is still empty here, so the current row is the answer. With
    // no current record either, the result is empty.
    if (rows.isEmpty() && m_model->CurrentRow() >= 0)
        rows << m_model->CurrentRow();
    return rows;
}

// Replaces the whole set: an option missing from the argument is switched off. It is stored first
// because HasOption reads m_options in the lines that follow.
void TBrovanDBgrid::SetOptions(TDBGridOptions options)
{
    m_options = options;
    setSelectionMode(HasOption(dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::SingleSelection);
    horizontalHeader()->setVisible(HasOption(dgTitles));
    verticalHeader()->setVisible(HasOption(dgIndicator));
    horizontalHeader()->setSectionResizeMode(HasOption(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    // Qt draws the lines of both directions or none, so either of the two options brings both.
    setShowGrid(HasOption(dgColLines) || HasOption(dgRowLines));
    setTabKeyNavigation(HasOption(dgTabs));
    // The model permits editing and the triggers start it; both hang on dgEditing so that they
    // agree.
    m_model->SetEditable(HasOption(dgEditing));
    setEditTriggers(HasOption(dgEditing) ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
}

void TBrovanDBgrid::SetRowColors(const QColor &filaA, const QColor &filaB, const QColor &foco)
{
    ColorFilaA = filaA;
    ColorFilaB = filaB;
    ColorFoco = foco;
    viewport()->update();
}

QColor TBrovanDBgrid::RowColor(int row) const
{
    // Tested before the alternation, so the current row has the focus colour on even and odd rows
    // alike.
    if (row == m_model->CurrentRow())
        return ColorFoco;
    return row % 2 == 0 ? ColorFilaA : ColorFilaB;
}

void TBrovanDBgrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        TApplication::Instance()->Guard([this] { OnDblClick(this); });
    // Emitted after the handler and outside its Guard, so listeners are told whether or not a
    // handler is set.
    emit dblClick();
}

void TBrovanDBgrid::mousePressEvent(QMouseEvent *event)
{
    // A box that refused its text took the focus back: the click must not move the record.
    if ((focusPolicy() & Qt::ClickFocus) && !hasFocus()) {
        // Qt moves the focus on a click before it delivers the press. If the grid still lacks it,
        // a box such as TDBEdit took it back after its text was refused, and passing the press on
        // would change the current row.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TBrovanDBgrid::keyPressEvent(QKeyEvent *event)
{
    TDataSet *dataSet = m_model->DataSet();
    // An open cell editor keeps its own keys; the dataset gets Escape and Ctrl+Delete just while
    // no cell is being edited.
    if (dataSet && dataSet->Active() && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Escape && dataSet->IsEditing()) {
            TApplication::Instance()->Guard([&] { dataSet->Cancel(); });
            return;
        }
        if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && HasOption(dgEditing)) {
            TApplication::Instance()->Guard([&] {
                // Without dgConfirmDelete the first test already holds and no question appears.
                // With it, an answer other than mrOk leaves the record alone.
                if (!HasOption(dgConfirmDelete) ||
                    TApplication::Instance()->ShowMessageBox(QStringLiteral("¿Borrar el registro?"),
                                                             QStringLiteral("Confirmar"),
                                                             TApplication::mbOKCancel) == TApplication::mrOk)
                    dataSet->Delete();
            });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TBrovanDBgrid::FollowDataSet(int row)
{
    const QModelIndex current = currentIndex();
    // A negative row means there is no current record, so the view gives up its current cell too.
    if (row < 0) {
        if (current.isValid()) {
            m_following = true;
            selectionModel()->clearCurrentIndex();
            m_following = false;
        }
        return;
    }
    // Reached when the dataset answers a move that began in the grid. Stopping here also spares a
    // selection of several rows, which ClearAndSelect below would reduce to one.
    if (current.isValid() && current.row() == row)
        return;
    // setCurrentIndex emits currentChanged before it returns, so RowActivated runs within that
    // call; the flag makes it leave at once instead of moving the dataset again.
    m_following = true;
    // Keeps the column the user was in, or takes the first when there was no current cell.
    const QModelIndex target = m_model->index(row, current.isValid() ? current.column() : 0);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    m_following = false;
}

void TBrovanDBgrid::RowActivated(const QModelIndex &current, const QModelIndex &)
{
    if (m_following || !current.isValid())
        return;
    TDataSet *dataSet = m_model->DataSet();
    if (!dataSet || !dataSet->Active() || current.row() == dataSet->CurrentRow())
        return;
    // Rows count from 0 and record numbers from 1: row 4 is record 5.
    const bool moved = TApplication::Instance()->Guard([&] { dataSet->SetRecNo(current.row() + 1); });
    // The view already stands on the new row, so after a refused move it has to be taken back to
    // the dataset's.
    if (!moved)
        FollowDataSet(m_model->CurrentRow());
    viewport()->update();
}

// Runs at each model reset, first giving computed widths and then laying the saved ones over them.
// m_sizing stays set through both passes so that ColumnResized doesn't store these widths as the
// user's choice.
void TBrovanDBgrid::SizeColumns()
{
    // Widths come from the fields' sizes and titles, never from measuring the rows.
    m_sizing = true;
    const QFontMetrics metrics(font());
    const QFontMetrics titleMetrics(horizontalHeader()->font());
    const int charWidth = metrics.averageCharWidth();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        TField *field = m_model->FieldAt(column);
        if (!field)
            continue;
        const int chars = DefaultChars(field);
        const int byData = chars > 0 ? chars * charWidth + 10
                                     : metrics.horizontalAdvance(FormatSettings::DateToStr(kSampleDate)) + 14;
        const int byTitle = titleMetrics.horizontalAdvance(field->DisplayName()) + 16;
        // A string field of size 10 with characters 7 pixels wide needs 80; a title 90 pixels wide
        // needs 106 and wins. The result is held between 40 and 320.
        setColumnWidth(column, qBound(40, qMax(byData, byTitle), 320));
    }
    // The widths the clerk gave the columns last time, by field name.
    const QVariantMap saved = OpenUserSettings()->value(SettingsKey()).toMap();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        TField *field = m_model->FieldAt(column);
        const int width = field ? saved.value(field->FieldName().toUpper()).toInt() : 0;
        // A column without a saved width reads as 0 and keeps the computed one. The limits are
        // wider than those above, so a column the user narrowed to 25 stays at 25.
        if (width >= 16)
            setColumnWidth(column, qMin(width, 2000));
    }
    m_sizing = false;
}

QString TBrovanDBgrid::SettingsKey() const
{
    // Named after the form or dialog the grid belongs to: "frmNmDlict/dbgFrm/columnas".
    const QWidget *owner = parentWidget();
    // Climbs to the nearest enclosing form or window, so grids of the same name on two differently
    // named forms keep separate widths.
    while (owner && !owner->isWindow() && !owner->inherits("TfrmFormaMaestro"))
        owner = owner->parentWidget();
    const QString ownerName = owner ? owner->objectName() : QString();
    // An unnamed owner is replaced by a fixed word: a grid dbgFrm then uses
    // "grid/dbgFrm/columnas".
    return QStringLiteral("%1/%2/columnas").arg(ownerName.isEmpty() ? QStringLiteral("grid") : ownerName, objectName());
}

void TBrovanDBgrid::ColumnResized(int column, int, int width)
{
    // Leaves out the widths set by SizeColumns, and grids without a name, which would share one
    // key within their form.
    if (m_sizing || objectName().isEmpty())
        return;
    TField *field = m_model->FieldAt(column);
    if (!field)
        return;
    std::unique_ptr<QSettings> settings = OpenUserSettings();
    // The stored map is read, changed in one entry and written back whole, so widths of fields
    // that are not among the present columns survive. Names are in capitals here and in
    // SizeColumns, or the lookup would miss them.
    QVariantMap saved = settings->value(SettingsKey()).toMap();
    saved.insert(field->FieldName().toUpper(), width);
    settings->setValue(SettingsKey(), saved);
}
