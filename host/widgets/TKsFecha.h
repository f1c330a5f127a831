#pragma once

#include "BrovanHostGlobal.h"
#include "TDataLink.h"

#include <QPointer>
#include <QToolButton>

class QCalendarWidget;
class TDataSource;
class TField;

// The date button beside a date box: a click opens a small calendar below it; the day chosen
// there is written into the field DatField (the dataset going into edit or insert state first).
// The calendar is a popup, not a modal dialog: it closes when a day is chosen or the user clicks
// elsewhere.
class BROVANHOST_EXPORT TKsFecha : public QToolButton, public TDataControl {
    Q_OBJECT
public:
    explicit TKsFecha(QWidget *parent = nullptr);
    ~TKsFecha() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DatField() const;
    void SetDatField(const QString &fieldName);
    TField *Field() const;

    // Opens the calendar on the field's date (today when it has none).
    void ShowCalendar();
    // The calendar while it is open, else nullptr.
    QCalendarWidget *Calendar() const;
    // Writes `date` into the field, as a clicked day does.
    void SelectDate(const QDate &date);

    TDataLink *DataLink() override { return m_link; }

private:
    void UpdateEnabled();

    TDataLink *m_link;
    QPointer<QCalendarWidget> m_calendar;
};
