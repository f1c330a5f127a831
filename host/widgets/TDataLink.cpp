/*
 * Ties one control to a field of whatever dataset its source currently has, and turns the source's
 * signals into the control's callbacks. Dataset and field are looked up afresh on each call, so a
 * closed dataset or a missing source yields nullptr. Where both callbacks are due, state runs
 * before data, and both run inside the application's Guard. The handler for a coming post runs
 * unguarded, so its exception reaches the source.
 */
#include "TDataLink.h"

#include "TApplication.h"
#include "TDataSet.h"
#include "TField.h"

#include <QApplication>
#include <QWidget>

TDataLink::TDataLink(QWidget *control) : QObject(control) {}

TDataLink::~TDataLink() { Disconnect(); }

void TDataLink::SetDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    // Must come before the assignment: Disconnect takes the update handler off the source still
    // held in m_source.
    Disconnect();
    m_source = source;
    Connect();
    NotifyState();
    NotifyData(nullptr);
}

void TDataLink::SetFieldName(const QString &fieldName)
{
    if (fieldName == m_fieldName)
        return;
    m_fieldName = fieldName;
    NotifyState();
    NotifyData(nullptr);
}

TDataSet *TDataLink::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

TField *TDataLink::Field() const
{
    TDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || m_fieldName.isEmpty())
        return nullptr;
    return dataSet->FindField(m_fieldName);
}

bool TDataLink::Active() const
{
    TDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active();
}

bool TDataLink::Editing() const
{
    TDataSet *dataSet = DataSet();
    return dataSet && dataSet->IsEditing();
}

bool TDataLink::CanModify() const
{
    TDataSet *dataSet = DataSet();
    TField *field = Field();
    // A non-null field implies a non-null dataset, so field is tested before dataSet is used.
    return field && dataSet->CanModify() && !field->ReadOnly && !field->IsCalculated();
}

bool TDataLink::Edit()
{
    if (!CanModify())
        return false;
    TDataSet *dataSet = DataSet();
    if (!dataSet->IsEditing()) {
        // An empty dataset has no record to edit, so a new one is started instead.
        if (dataSet->IsEmpty())
            dataSet->Insert();
        else
            dataSet->Edit();
    }
    return dataSet->IsEditing();
}

void TDataLink::UpdateFocusedControl(TDataSet *dataSet)
{
    // The focus may sit in a child of the data-aware control, so the parents are climbed. The
    // nearest such control decides alone: if it belongs to another dataset, nothing is written. A
    // null dataSet matches whichever control is found.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (auto *control = dynamic_cast<TDataControl *>(widget)) {
            if (!dataSet || control->DataLink()->DataSet() == dataSet)
                control->UpdateRecord();
            return;
        }
    }
}

void TDataLink::Connect()
{
    if (!m_source)
        return;
    m_connections << connect(m_source, &TDataSource::dataChanged, this, &TDataLink::NotifyData)
                  << connect(m_source, &TDataSource::rowsChanged, this, [this] { NotifyData(nullptr); })
                  << connect(m_source, &TDataSource::layoutChanged, this,
                             [this] {
                                 NotifyState();
                                 NotifyData(nullptr);
                             })
                  << connect(m_source, &TDataSource::dataSetChanged, this,
                             [this] {
                                 NotifyState();
                                 NotifyData(nullptr);
                             })
                  << connect(m_source, &TDataSource::stateChanged, this, &TDataLink::NotifyState);
    // OnUpdateRecord is read at call time, so the control may set it after the source.
    m_updateRecordHandler = m_source->AddUpdateRecordHandler([this] {
        if (OnUpdateRecord)
            OnUpdateRecord();
    });
}

void TDataLink::Disconnect()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // The pointer is null once the source is destroyed, and 0 means no handler is registered.
    if (m_source && m_updateRecordHandler)
        m_source->RemoveUpdateRecordHandler(m_updateRecordHandler);
    m_updateRecordHandler = 0;
}

void TDataLink::NotifyData(TField *field)
{
    // Called from the dataset's notification: a failing refresh is shown, never thrown back
    // into the signal that called it.
    if (OnDataChange)
        TApplication::Instance()->Guard([&] { OnDataChange(field); });
}

void TDataLink::NotifyState()
{
    if (OnStateChange)
        TApplication::Instance()->Guard([&] { OnStateChange(); });
}

TDataControl::~TDataControl() = default;
