#pragma once

#include "BrovanHostGlobal.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class TDataSet;
class TField;

// The sort and the quick filter of a list of records, applied as its dataset's row arranger.
//
// Sort: by one field's value (numbers as numbers, dates as dates), or by its display text for
// texts and for codes shown through OnGetText (a code sorts by its label), without regard to case
// or accents; stable (equal keys keep the order read), ascending or descending.
// Quick filter: a row is shown when every word of the filter text appears in the display text of
// one of the columns, ignoring case and accents ("alvarez" finds "Álvarez").
// Sort keys and the folded texts are computed once per content of the dataset, so that each
// keystroke only scans them.
class BROVANHOST_EXPORT TRowView : public QObject {
    Q_OBJECT
public:
    explicit TRowView(QObject *parent = nullptr);
    ~TRowView() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet); // takes over the dataset's arranger

    // The fields whose display texts the filter searches (the visible columns).
    void SetColumns(const QList<TField *> &fields);

    // Sorts by this field (nullptr: the order read), applying the view at once.
    void SortBy(TField *field, bool descending);
    TField *SortField() const { return m_sortField; }
    bool Descending() const { return m_descending; }

    void SetFilterText(const QString &text); // applies the view at once
    const QString &FilterText() const { return m_filterText; }

    // A text without case or accents (Unicode decomposition, the marks dropped, case folded).
    static QString Folded(const QString &text);
    // Whether a folded row text holds every word of a folded filter.
    static bool Matches(const QString &foldedText, const QStringList &foldedWords);

private:
    std::vector<int> Arrange(TDataSet *dataSet);
    void Apply();
    void BuildOrder(TDataSet *dataSet);
    void BuildTexts(TDataSet *dataSet);

    QPointer<TDataSet> m_dataSet;
    QList<QPointer<TField>> m_columns;
    QPointer<TField> m_sortField;
    bool m_descending = false;
    QString m_filterText;

    std::vector<int> m_order; // rows read, in sort order
    quint64 m_orderGeneration = 0;
    QString m_orderKey;           // field and direction the order was built for
    std::vector<QString> m_texts; // per row read: its columns' folded texts, one per line
    quint64 m_textsGeneration = 0;
};
