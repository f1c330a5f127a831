#pragma once

#include "BrovanHostGlobal.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class TDataSet;
class TDataSource;
class TField;

// The link of one data-aware control to a field: a data source and a field name. The field is
// looked up by name whenever it is needed, because a dataset without persistent fields creates
// new field objects at each open. The control is told to refresh when the source reports a data,
// layout or state change.
class BROVANHOST_EXPORT TDataLink : public QObject {
    Q_OBJECT
public:
    explicit TDataLink(QWidget *control);
    ~TDataLink() override;

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &fieldName);

    TDataSet *DataSet() const;
    TField *Field() const; // nullptr when the dataset is closed or has no such field
    bool Active() const;   // the dataset is open
    bool Editing() const;  // the dataset is in edit or insert state
    // Whether the control may change the field: open dataset that can be modified, a stored
    // field that is not read-only.
    bool CanModify() const;
    // Puts the dataset into edit state (insert when it holds no record). Throws what the
    // dataset throws; returns false when the field cannot be modified.
    bool Edit();

    // Called by the source's notifications. `field` is the changed field, or nullptr when the
    // whole record or row set changed.
    std::function<void(TField *field)> OnDataChange;
    std::function<void()> OnStateChange;
    // Called when the dataset is about to post: the control writes the text being typed. A text
    // the field refuses is thrown on, so the post stops with the field's message.
    std::function<void()> OnUpdateRecord;

    // Writes a pending value of the control that has the keyboard focus, when it edits a field of
    // `dataSet`: a navigator or a menu button that does not take the focus calls it before it
    // posts, so the value typed last is not lost. Throws when that value does not convert.
    static void UpdateFocusedControl(TDataSet *dataSet);

private:
    void Connect();
    void Disconnect();
    void NotifyData(TField *field);
    void NotifyState();

    QPointer<TDataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_connections;
    int m_updateRecordHandler = 0;
};

// What every data-aware control offers the frame around it.
class BROVANHOST_EXPORT TDataControl {
public:
    virtual ~TDataControl();
    virtual TDataLink *DataLink() = 0;
    // Writes a value the user typed but has not yet written; throws when it does not convert.
    virtual void UpdateRecord() {}
};
