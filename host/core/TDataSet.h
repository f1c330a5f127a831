#pragma once

#include "BrovanHostGlobal.h"
#include "DataPacket.h"
#include "Exceptions.h"
#include "TField.h"
#include "TParams.h"
#include "TRowStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
enum class TDataAction { daFail, daAbort, daRetry };
enum TLocateOption : unsigned { loCaseInsensitive = 1u, loPartialKey = 2u };
using TLocateOptions = unsigned;

// Notifications a dataset sends to its data sources.
enum class TDataEvent {
    deFieldChange,   // a field of the current record changed (the field is given)
    deRecordChange,  // the current record's values changed as a whole (calc fields, cancel)
    deDataSetChange, // rows were added, removed or reloaded; the current row may have moved
    deDataSetScroll, // another record is current
    deLayoutChange,  // opened or closed: fields and rows are new
    deUpdateState,   // the state changed
    deUpdateRecord,  // about to post: controls write the text being typed into their fields
};

// The dataset of the client-dataset model: an in-memory set of records with a current record,
// states, persistent or dynamic fields, events, and posts that go to a store at once. Derived
// classes fetch the rows and apply the changes (SClientDataSet: through a provider).
class BROVANHOST_EXPORT TDataSet : public QObject {
    Q_OBJECT
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet *)>;
    using TDataSetErrorEvent = std::function<void(TDataSet *, EDatabaseError &, TDataAction &)>;

    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    // Fields. Persistent fields are created by the owner before the dataset opens (the dataset
    // owns them); without any, fields are created from the columns at each open. A dataset that no
    // data source or row arranger follows keeps the fields of a close that are still as they were
    // made (TField::IsAsCreated), and an open takes each again for a column it would make the same
    // field for: what is seen of them is what new fields would show.
    const QList<TField *> &Fields() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    int IndexOf(const TField *field) const;              // its place in Fields(), -1 when not there
    TField *FindField(const QString &fieldName) const;   // case-insensitive, nullptr when absent
    TField *FieldByName(const QString &fieldName) const; // EDatabaseError "Field 'X' not found"
    bool HasPersistentFields() const { return m_persistentFields; }
    void AddField(TField *field); // called by TField's constructor

    // State.
    TDataSetState State() const { return m_state; }
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    bool IsEditing() const { return m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert; }
    bool Modified() const { return m_modified; }
    bool CanModify() const { return !ReadOnly; }
    bool ReadOnly = false;
    bool AutoCalcFields = true;

    // Opening and closing.
    void Open();
    void Close();
    void SetActive(bool active) { active ? Open() : Close(); }
    void Refresh(); // reads the rows again, keeping the current record where it can

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const; // rows, counting a record being inserted
    int RecNo() const;       // 1-based; 0 when empty or inactive
    void SetRecNo(int recNo);
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options);

    // Editing.
    void Insert();
    void Append();
    void Edit();
    void Post();
    // The change that posting the record being edited or inserted would apply, found as Post
    // finds it (the controls' texts, BeforePost, the required fields, OnPostError on their
    // errors), but not applied: the edit is then cancelled, so the rows stay as they were. For
    // changes applied together in one call (SClientDataSet::ApplyUpdates). On an error the
    // record stays in edit or insert state, as after a failed post.
    TDelta PostToDelta();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a modified record, cancels an unmodified one
    void UpdateRecord();    // asks the controls to write the text being typed into the fields

    // Rows other than the current one, for grids and reports. Calculated fields of that row are
    // computed for the call, without moving the current record or firing scroll events.
    QVariant ValueAt(int row, const TField *field);
    QString DisplayTextAt(int row, const TField *field);
    int CurrentRow() const { return m_current; } // 0-based, -1 when empty

    // The rows shown, of those read (a list's sort and quick filter). The arranger sees every row
    // read, in the order read (rows 0 .. RecordCount()-1 for ValueAt and DisplayTextAt while it
    // runs), and returns those to show, in the order to show them. It is applied by ArrangeRows
    // (which first settles a record being edited) and after every open and refresh;
    // the current record stays current while it is shown, else the first row shown is current.
    // Navigation, RecordCount and the grids see the rows shown only.
    using TRowArranger = std::function<std::vector<int>(TDataSet *)>;
    void SetRowArranger(TRowArranger arranger);
    void ArrangeRows();
    int ReadRecordCount() const; // rows read, shown or not
    const TRowArranger &RowArranger() const { return m_arranger; }
    // The place of a row shown among the rows read, as the arranger numbers them.
    int ReadIndexOf(int row) const;
    // Changes whenever rows are read, added, removed or stored anew (not when arranged).
    quint64 ContentGeneration() const { return m_contentGeneration; }

    // Data sources linked to this dataset.
    void AddDataSource(TDataSource *source);
    void RemoveDataSource(TDataSource *source);
    void DataEvent(TDataEvent event, TField *field = nullptr);
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Events, bound by the owner.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnDeleteError;

    // Record buffer access for fields (not for general use).
    QVariant FieldValue(const TField *field) const;
    QVariant FieldOldValue(const TField *field) const;
    void SetFieldValue(TField *field, const QVariant &value);

signals:
    void stateChanged();

protected:
    // Reads the rows for an open: column definitions and values.
    virtual TDataPacket InternalFetch() = 0;
    // Applies one change to the store at once; throws EDatabaseError on any failure. Called for
    // an inserted, modified or deleted record; on failure nothing may be half-written.
    virtual void InternalApply(const TDelta &delta) = 0;
    // Main table for the deltas.
    virtual QString UpdateTableName() const { return QString(); }

private:
    friend class TField;
    struct ValidatingScope;
    struct RowOverrideScope;

    void SetState(TDataSetState state);
    void BindFields(TDataPacket &packet);
    void AppendField(TField *field);
    void ReleaseDynamicFields();
    bool KeepsSpareFields() const;
    TField *TakeSpareField(const TColumnDef &column, qsizetype likelyPlace);
    void TrimSpareFields(qsizetype kept);
    void TellRecordPosted(); // to every data source: recordPosted
    void MoveTo(int row);
    void InvalidateCalc() const;
    void ScheduleCalcRefresh();
    void CalculateFieldsInto(QVariantList &buffer) const;
    const QVariantList &CurrentCalcValues() const;
    void CheckActive() const;
    void CheckRequiredFields() const;
    TDelta BuildDelta(TDelta::Kind kind) const;
    void BeginInsert(bool append);
    void CheckOperation(const std::function<void()> &operation, const TDataSetErrorEvent &errorEvent);
    int RowForRead() const { return m_rowOverride >= 0 ? m_rowOverride : m_current; }
    static QVariantList NullRecord(int size) { return QVariantList(size); }
    void LayOutRows();
    void ApplyArranger();
    QList<int> SlotsOf(const QList<TField *> &fields) const;
    bool RowMatches(int row, const QList<TField *> &fields, const QList<int> &places, const QVariantList &keys,
                    TLocateOptions options) const;

    QList<TField *> m_fields;
    QList<int> m_slot;   // per field: its place in a row (data fields) or in the calc buffer
    int m_dataCount = 0; // data fields
    int m_calcCount = 0; // calculated fields
    bool m_persistentFields = false;
    bool m_bindingDynamicFields = false;
    // Dynamic fields of an earlier open, as they were made, out of the dataset's fields: the next
    // open takes each for a column it was made for instead of making a new field (a lookup opens
    // the same statements over and over).
    QList<TField *> m_spareFields;

    TRowStore m_rows;                  // stored values of each row, data fields in slot order
    QVariantList m_editBuffer;         // the record being edited or inserted (row m_current)
    mutable QVariantList m_calcBuffer; // calculated values of the current record
    mutable bool m_calcValid = false;
    mutable bool m_calcFailed = false; // the last calculation threw: its nulls are not the record's values
    mutable QVariantList m_otherCalc;  // calculated values of a row read through ValueAt
    mutable int m_otherCalcRow = -1;
    mutable quint64 m_otherCalcGeneration = 0;
    quint64 m_contentGeneration = 1;
    quint64 m_generation = 1; // changes whenever any stored or edited value changes
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    TDataSetState m_state = TDataSetState::dsInactive;
    int m_rowOverride = -1;
    QList<QPointer<TDataSource>> m_sources;
    int m_disableCount = 0;
    bool m_pendingChange = false;
    bool m_pendingPosted = false; // a post while the controls were disabled
    bool m_calcRefreshPending = false;
    struct Validation {
        const TField *field;
        QVariant value;
    };
    QList<Validation> m_validations;      // fields whose OnValidate runs, with the value being assigned
    QVariantList *m_calcTarget = nullptr; // where OnCalcFields writes, while it runs
    TRowArranger m_arranger;
    bool m_arranging = false;
};

// The data source between a dataset and its data-aware controls: forwards the dataset's
// notifications as signals.
class BROVANHOST_EXPORT TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *owner = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    TDataSetState State() const { return m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive; }

    std::function<void(TDataSource *, TField *)> OnDataChange; // row moved, opened, field changed
    std::function<void(TDataSource *)> OnStateChange;

    void Notify(TDataEvent event, TField *field); // called by the dataset

    // Controls that write what is being typed when the dataset is about to post. These run as
    // plain calls, not signals, so that a text the field refuses stops the post with its error.
    int AddUpdateRecordHandler(std::function<void()> handler);
    void RemoveUpdateRecordHandler(int id);

signals:
    void dataSetChanged();           // a different dataset was attached
    void dataChanged(TField *field); // field == nullptr: the whole record or row set
    void layoutChanged();            // opened or closed
    void rowsChanged();              // rows added, removed or reloaded
    void stateChanged();
    void recordPosted(); // a post went through (after AfterPost)

private:
    QPointer<TDataSet> m_dataSet;
    QList<QPair<int, std::function<void()>>> m_updateRecordHandlers;
    int m_nextHandlerId = 1;
};
