#pragma once

#include "BrovanHostGlobal.h"
#include "DataPacket.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;

enum class TFieldKind { fkData, fkCalculated };

// A field of a dataset: one column of the current record, with the settings the forms, the grid
// and the provider read. Values live in the dataset's record buffer; the field only reads and
// writes them through its dataset, so a field always shows the current record.
class BROVANHOST_EXPORT TField : public QObject {
    Q_OBJECT
public:
    using TFieldNotifyEvent = std::function<void(TField *)>;
    using TFieldGetTextEvent = std::function<void(TField *, QString &text, bool displayText)>;
    using TFieldSetTextEvent = std::function<void(TField *, const QString &text)>;

    TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, TFieldKind kind = TFieldKind::fkData);
    ~TField() override;

    TDataSet *DataSet() const { return m_dataSet; }
    const QString &FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_kind; }
    bool IsCalculated() const { return m_kind == TFieldKind::fkCalculated; }
    // Counts and amounts: shown right-aligned.
    bool IsNumeric() const
    {
        return m_dataType == TFieldType::Smallint || m_dataType == TFieldType::Integer ||
               m_dataType == TFieldType::LargeInt || m_dataType == TFieldType::Float;
    }
    int Index() const; // position in the dataset's field list

    // Settings.
    int Size = 0;           // characters, for text fields
    bool FixedChar = false; // blank-padded fixed width
    bool Required = false;
    bool Visible = true;
    bool ReadOnly = false;
    bool Currency = false; // shown in the user's currency format
    TProviderFlags ProviderFlags = pfInUpdate | pfInWhere;
    QString DisplayLabel;
    QString EditMask;
    int DisplayWidth = 0;
    QString DisplayName() const { return DisplayLabel.isEmpty() ? m_fieldName : DisplayLabel; }

    // Events.
    TFieldNotifyEvent OnValidate; // runs before a value is stored; the field reads the new value
    TFieldNotifyEvent OnChange;   // runs after a value was stored
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // The value of the current record (null QVariant when null).
    QVariant Value() const;
    void SetValue(const QVariant &value);
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }
    QVariant OldValue() const; // as read from the server; null for an inserted record

    QString AsString() const;
    void SetAsString(const QString &text); // converts to the field's type: EConvertError on failure
    int AsInteger() const;                 // null reads as 0
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    double AsFloat() const; // null reads as 0.0
    void SetAsFloat(double value);
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value);
    bool AsBoolean() const;
    QByteArray AsBytes() const;

    // Text as a control shows it: through OnGetText when set, else the field's own format.
    QString Text() const;        // edit text
    QString DisplayText() const; // display text
    // Text as a control writes it: through OnSetText when set, else SetAsString.
    void SetText(const QString &text);

    // Whether this field is as CreateFieldForColumn makes it for a column of its name, type and
    // size: every setting and event as a new field has them, nothing attached to it. A dataset
    // without persistent fields keeps such a field for the same column at its next open.
    bool IsAsCreated() const;

    // The field's own conversions, without the text events.
    virtual QString FormatValue(const QVariant &value, bool displayText) const;
    virtual QVariant ParseText(const QString &text) const;     // EConvertError on failure
    virtual QVariant CoerceValue(const QVariant &value) const; // to the stored kind; ERangeError

protected:
    QString ConvertErrorText(const QString &text, const char *kind) const;
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class TDataSet;

    TDataSet *m_dataSet;
    int m_place = -1; // where the dataset last put it among its fields, -1: none
    QString m_fieldName;
    TFieldType m_dataType;
    TFieldKind m_kind;
    bool m_signalConnected = false; // someone listens to the field (its end, its name)
};

class BROVANHOST_EXPORT TStringField : public TField {
    Q_OBJECT
public:
    TStringField(TDataSet *dataSet, const QString &fieldName, int size = 20, TFieldKind kind = TFieldKind::fkData);
    QVariant ParseText(const QString &text) const override;
    QVariant CoerceValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;
};

class BROVANHOST_EXPORT TIntegerField : public TField {
    Q_OBJECT
public:
    TIntegerField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
    QVariant ParseText(const QString &text) const override;
    QVariant CoerceValue(const QVariant &value) const override;
    qint64 MinValue = -2147483647LL - 1;
    qint64 MaxValue = 2147483647LL;

protected:
    TIntegerField(TDataSet *dataSet, const QString &fieldName, TFieldType type, qint64 minValue, qint64 maxValue,
                  TFieldKind kind);
};

// A 16-bit signed count: a value outside -32768..32767 is refused with ERangeError.
class BROVANHOST_EXPORT TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    TSmallintField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
};

class BROVANHOST_EXPORT TLargeintField : public TIntegerField {
    Q_OBJECT
public:
    TLargeintField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
};

class BROVANHOST_EXPORT TFloatField : public TField {
    Q_OBJECT
public:
    TFloatField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
    QVariant ParseText(const QString &text) const override;
    QVariant CoerceValue(const QVariant &value) const override;
    // Edit text: general format, up to 15 significant digits, no grouping; display text of a
    // currency field: the money format with the system's separators.
    QString FormatValue(const QVariant &value, bool displayText) const override;
};

class BROVANHOST_EXPORT TDateTimeField : public TField {
    Q_OBJECT
public:
    TDateTimeField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
    QVariant ParseText(const QString &text) const override;
    QVariant CoerceValue(const QVariant &value) const override;
    // The date alone when the time is midnight, else date and time, in the process formats.
    QString FormatValue(const QVariant &value, bool displayText) const override;
};

class BROVANHOST_EXPORT TBooleanField : public TField {
    Q_OBJECT
public:
    TBooleanField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
    QVariant ParseText(const QString &text) const override;
    QVariant CoerceValue(const QVariant &value) const override;
};

class BROVANHOST_EXPORT TBlobField : public TField {
    Q_OBJECT
public:
    TBlobField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind = TFieldKind::fkData);
    QVariant ParseText(const QString &text) const override;
    QVariant CoerceValue(const QVariant &value) const override;
    QString FormatValue(const QVariant &value, bool displayText) const override;
};

// Creates the field class that matches a column type (used for datasets without persistent fields).
BROVANHOST_EXPORT TField *CreateFieldForColumn(TDataSet *dataSet, const TColumnDef &column);
