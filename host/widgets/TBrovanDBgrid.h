#pragma once

#include "BrovanHostGlobal.h"

#include <QColor>
#include <QTableView>
#include <functional>

class QPainter;
class TDataSetModel;
class TDataSource;
class TField;
class TRowView;

enum TDBGridOption : unsigned {
    dgEditing = 0x0001,
    dgAlwaysShowEditor = 0x0002,
    dgTitles = 0x0004,
    dgIndicator = 0x0008,
    dgColumnResize = 0x0010,
    dgColLines = 0x0020,
    dgRowLines = 0x0040,
    dgTabs = 0x0080,
    dgRowSelect = 0x0100,
    dgAlwaysShowSelection = 0x0200,
    dgConfirmDelete = 0x0400,
    dgCancelOnExit = 0x0800,
    dgMultiSelect = 0x1000,
};
using TDBGridOptions = unsigned;

// The records grid: the rows of a data source, one column per visible field. The current row
// follows the dataset both ways: clicking or moving to a row makes it the dataset's current
// record, and a scroll of the dataset moves the grid's row. Rows alternate between ColorFilaA
// and ColorFilaB; the focused row is drawn in ColorFoco.
class BROVANHOST_EXPORT TBrovanDBgrid : public QTableView {
    Q_OBJECT
public:
    explicit TBrovanDBgrid(QWidget *parent = nullptr);
    ~TBrovanDBgrid() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TDataSetModel *DataModel() const { return m_model; }
    TRowView *RowView() const { return m_view; }
    // Sorts by the field of this column as a click on its title does.
    void SortByColumn(int column);

    // A footer row under the rows with the sums of the amount columns (currency fields) over the
    // rows shown, following the sort, the filter and every post.
    void SetTotalsShown(bool shown);
    bool TotalsShown() const;
    QString TotalText(int column) const; // the footer's text under a column, empty when none

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    bool HasOption(TDBGridOption option) const { return (m_options & option) != 0; }

    QColor ColorFilaA = QColor(Qt::white);
    QColor ColorFilaB = QColor(255, 255, 225); // the tooltip background
    QColor ColorFoco;                          // the highlight colour unless set
    // With default drawing off the grid paints only the row background and leaves the text to
    // OnDrawColumnCell (when it is not set, the text is drawn all the same).
    bool DefaultDrawing = true;
    void SetRowColors(const QColor &filaA, const QColor &filaB, const QColor &foco);

    // Runs after a cell's background (and, with default drawing, its text) was painted.
    std::function<void(TBrovanDBgrid *Sender, QPainter *painter, const QRect &rect, int row, TField *field,
                       bool focused)>
        OnDrawColumnCell;
    std::function<void(QObject *Sender)> OnDblClick;

    // The rows selected (with dgMultiSelect: Ctrl and Shift with the mouse or the arrows), in
    // order; the current row when none is.
    QList<int> SelectedRows() const;

    // The background of a row as the grid paints it.
    QColor RowColor(int row) const;

signals:
    void dblClick();

protected:
    void updateGeometries() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FollowDataSet(int row);
    void RowActivated(const QModelIndex &current, const QModelIndex &previous);
    void SizeColumns();
    void FollowFields();
    // Column widths set by the user are remembered per form and grid, by field name.
    QString SettingsKey() const;
    void ColumnResized(int column, int oldWidth, int width);
    bool m_sizing = false;

    TDataSetModel *m_model;
    TRowView *m_view;
    class TTotalsRow;
    TTotalsRow *m_totals = nullptr;
    TDBGridOptions m_options = 0;
    bool m_following = false;
};
