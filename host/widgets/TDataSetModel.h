#pragma once

#include "BrovanHostGlobal.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

class TDataSet;
class TDataSource;
class TField;

// The rows of a data source's dataset as a table for a view: one column per visible field,
// headed by its display name. A cell is asked of the dataset only when the view shows it, and a
// row's texts are computed together (one calculation of its calculated fields) and kept until
// the dataset reports a change.
class BROVANHOST_EXPORT TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject *parent = nullptr);
    ~TDataSetModel() override;

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;

    // Cells may be edited (the grid's editing option); they never are for calculated or
    // read-only fields.
    bool Editable() const { return m_editable; }
    void SetEditable(bool editable);

    TField *FieldAt(int column) const;       // nullptr outside the columns
    int ColumnOf(const TField *field) const; // -1 when not shown
    int CurrentRow() const;                  // the dataset's current row, -1 when none

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The dataset's current row may have moved (after a scroll, a reset or a change of rows).
    void currentRowChanged(int row);

private:
    void Connect();
    void Rebuild();
    void FieldChanged(TField *field);
    const QStringList &RowTexts(int row) const;

    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<QPointer<TField>> m_fields; // the visible fields, in column order
    int m_rows = 0;
    int m_lastCurrent = -1;
    bool m_editable = false;
    mutable QHash<int, QStringList> m_rowTexts; // texts of the rows shown lately
};
