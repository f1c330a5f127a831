/*
 * Converts a field's value between the variant kept in the dataset's record, typed C++ values, and
 * text for editing or display. A field holds no value itself: reads go through Value() to
 * TDataSet::FieldValue, and writes go through SetValue, which runs the virtual CoerceValue before
 * TDataSet::SetFieldValue. Text comes in through ParseText and goes out through FormatValue, and
 * subclasses override these hooks for their type. An invalid QVariant stands for null.
 * CreateFieldForColumn picks the class for a column, and IsAsCreated checks against the same
 * mapping whether a field still matches a new one.
 */
#include "TField.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "TDataSet.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <limits>
#include <type_traits>

TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, TFieldKind kind)
    : QObject(dataSet), m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(dataType), m_kind(kind)
{
    setObjectName(fieldName);
    // A calculated value lives in the dataset's calc buffer, not in a stored row, so the field
    // takes no part in updates or their conditions.
    if (m_kind == TFieldKind::fkCalculated)
        ProviderFlags = 0;
    // This runs before the derived constructor: AddField sees a plain TField whose virtual calls
    // reach the base versions, and Size, FixedChar and an integer field's range are not yet set.
    // AddField may rely on the name, type and kind only.
    if (m_dataSet)
        m_dataSet->AddField(this);
}

TField::~TField() = default;

namespace {

// Calls `use` with a null pointer of the field class that a column of `type` is read into: one
// mapping for the fields CreateFieldForColumn makes and for the check that a kept one is as made.
template <class Use> auto WithFieldClassOf(TFieldType type, Use &&use)
{
    // The pointer carries only a type and must not be dereferenced. Every branch has to give the
    // same return type, or the deduced `auto` does not compile.
    switch (type) {
    case TFieldType::Smallint:
        return use(static_cast<TSmallintField *>(nullptr));
    case TFieldType::Integer:
        return use(static_cast<TIntegerField *>(nullptr));
    case TFieldType::LargeInt:
        return use(static_cast<TLargeintField *>(nullptr));
    case TFieldType::Float:
        return use(static_cast<TFloatField *>(nullptr));
    case TFieldType::DateTime:
        return use(static_cast<TDateTimeField *>(nullptr));
    case TFieldType::Blob:
        return use(static_cast<TBlobField *>(nullptr));
    case TFieldType::Boolean:
        return use(static_cast<TBooleanField *>(nullptr));
    case TFieldType::String:
    // A column of unknown type is read as text. TStringField passes String to its base, so the
    // field then reports String, not Unknown.
    case TFieldType::Unknown:
        break;
    }
    return use(static_cast<TStringField *>(nullptr));
}

const QMetaObject &FieldClassFor(TFieldType type)
{
    return *WithFieldClassOf(type, [](auto *field) -> const QMetaObject * {
        return &std::remove_pointer_t<decltype(field)>::staticMetaObject;
    });
}

struct IntegerRange {
    qint64 min;
    qint64 max;
};

// The values an integer field of this type takes unless told otherwise.
IntegerRange IntegerRangeOf(TFieldType type)
{
    // The field constructors and IsAsCreated share these limits, so a range narrowed by an owner
    // shows up as a difference. Any type other than Smallint and LargeInt gets the 32-bit range.
    switch (type) {
    case TFieldType::Smallint:
        return {-32768, 32767};
    case TFieldType::LargeInt:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    default:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    }
}

} // namespace

// Answers false at the first difference from a new field. A setting added to TField must be tested
// here too, or a field changed through it would still count as new and carry the change into a
// later open.
bool TField::IsAsCreated() const
{
    // A text field's size and padding are its column's; other fields have neither.
    const bool text = m_dataType == TFieldType::String;
    // Comparing meta-objects demands the exact class: a class derived from TStringField is
    // rejected, where qobject_cast would accept it.
    if (metaObject() != &FieldClassFor(m_dataType) || m_kind != TFieldKind::fkData ||
        (!text && (Size != 0 || FixedChar)))
        return false;
    if (Required || !Visible || ReadOnly || Currency || ProviderFlags != (pfInUpdate | pfInWhere) ||
        !DisplayLabel.isEmpty() || !EditMask.isEmpty() || DisplayWidth != 0 || OnValidate || OnChange || OnGetText ||
        OnSetText)
        return false;
    // The cast also matches the small and large integer classes, so the range is looked up by data
    // type. A Smallint field with MaxValue set to 100 fails here, because 100 is not 32767.
    if (const auto *integer = qobject_cast<const TIntegerField *>(this)) {
        const IntegerRange range = IntegerRangeOf(m_dataType);
        if (integer->MinValue != range.min || integer->MaxValue != range.max)
            return false;
    }
    // Nothing outside the field's settings: its object as made, with no one told of its end.
    return !m_signalConnected && parent() == m_dataSet && children().isEmpty() && !signalsBlocked() &&
           objectName() == m_fieldName && dynamicPropertyNames().isEmpty();
}

// Qt calls this when anything connects to a signal of the field, destroyed() included. The flag is
// not cleared on disconnect, so one connection rules the field out for IsAsCreated from then on.
void TField::connectNotify(const QMetaMethod &) { m_signalConnected = true; }

int TField::Index() const { return m_dataSet ? m_dataSet->IndexOf(this) : -1; }

QVariant TField::Value() const { return m_dataSet ? m_dataSet->FieldValue(this) : QVariant(); }

void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        return;
    // Coercion finishes before the dataset is called, so a value that is refused with an exception
    // leaves the record untouched. Null skips CoerceValue. An empty string is not null here: a
    // string field stores it as empty text, while SetAsString("") stores null.
    m_dataSet->SetFieldValue(this, value.isNull() ? QVariant() : CoerceValue(value));
}

QVariant TField::OldValue() const { return m_dataSet ? m_dataSet->FieldOldValue(this) : QVariant(); }

QString TField::AsString() const
{
    const QVariant value = Value();
    return value.isNull() ? QString() : FormatValue(value, false);
}

// The parsed value passes through CoerceValue again in SetValue, so CoerceValue must accept its
// own results unchanged.
void TField::SetAsString(const QString &text) { SetValue(ParseText(text)); }

int TField::AsInteger() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    // Text that is not a whole number throws here, whereas QVariant::toInt would quietly give 0.
    if (value.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const int result = value.toString().trimmed().toInt(&ok);
        if (!ok)
            throw EConvertError(ConvertErrorText(value.toString(), QT_TRANSLATE_NOOP("TField", "integer")));
        return result;
    }
    // Rounds to the nearest whole number instead of cutting the fraction: 2.7 gives 3.
    if (value.metaType().id() == QMetaType::Double)
        return int(qRound64(value.toDouble()));
    return value.toInt();
}

void TField::SetAsInteger(int value) { SetValue(QVariant(value)); }

qint64 TField::AsLargeInt() const
{
    const QVariant value = Value();
    return value.isNull() ? 0 : value.toLongLong();
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0.0;
    if (value.metaType().id() == QMetaType::QString)
        return ParseText(value.toString()).toDouble();
    if (value.metaType().id() == QMetaType::QDateTime)
        return DateTimeToOleDate(value.toDateTime());
    return value.toDouble();
}

void TField::SetAsFloat(double value) { SetValue(QVariant(value)); }

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.isNull())
        return QDateTime();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::Double)
        return OleDateToDateTime(value.toDouble());
    return value.toDateTime();
}

// An invalid date is stored as null, and AsDateTime returns an invalid date for null, so the two
// mirror each other.
void TField::SetAsDateTime(const QDateTime &value) { SetValue(value.isValid() ? QVariant(value) : QVariant()); }

bool TField::AsBoolean() const { return Value().toBool(); }

QByteArray TField::AsBytes() const { return Value().toByteArray(); }

QString TField::Text() const
{
    // The handler replaces the formatting completely and is called for null values too. If it
    // leaves `text` alone, the result is empty.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField *>(this), text, false);
        return text;
    }
    const QVariant value = Value();
    return value.isNull() ? QString() : FormatValue(value, false);
}

// Differs from Text() only in the flag passed on. A Currency float field shows money format here,
// while Text() gives the plain number that ParseText can read back.
QString TField::DisplayText() const
{
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField *>(this), text, true);
        return text;
    }
    const QVariant value = Value();
    return value.isNull() ? QString() : FormatValue(value, true);
}

void TField::SetText(const QString &text)
{
    // With a handler bound, nothing is stored unless the handler itself sets the value.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetAsString(text);
}

QString TField::FormatValue(const QVariant &value, bool) const { return value.toString(); }

QVariant TField::ParseText(const QString &text) const { return text.isEmpty() ? QVariant() : QVariant(text); }

QVariant TField::CoerceValue(const QVariant &value) const { return value; }

QString TField::ConvertErrorText(const QString &text, const char *kind) const
{
    // The arg call with several strings replaces all markers in one pass, so a "%2" inside the
    // user's text is not taken for a marker.
    return QCoreApplication::translate("TField", "'%1' is not a valid %2 value for field '%3'")
        .arg(text, QCoreApplication::translate("TField", kind), DisplayName());
}

// ---------------------------------------------------------------------------------------------

TStringField::TStringField(TDataSet *dataSet, const QString &fieldName, int size, TFieldKind kind)
    : TField(dataSet, fieldName, TFieldType::String, kind)
{
    Size = size;
}

// Only empty text becomes null. Blanks are not trimmed first, so a text of blanks is a value.
QVariant TStringField::ParseText(const QString &text) const { return text.isEmpty() ? QVariant() : CoerceValue(text); }

QVariant TStringField::CoerceValue(const QVariant &value) const
{
    QString text = value.toString();
    // Padding goes before the length check: "abc  " in a field of Size 3 becomes "abc" and nothing
    // needs cutting.
    if (FixedChar) {
        // Blank padding is the database's business: both databases compare CHAR values without it.
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
    }
    // Longer text is shortened silently, not refused. A Size of 0 means no limit.
    if (Size > 0 && text.size() > Size)
        text.truncate(Size);
    return text;
}

QString TStringField::FormatValue(const QVariant &value, bool) const { return value.toString(); }

// ---------------------------------------------------------------------------------------------

TIntegerField::TIntegerField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, TFieldType::Integer, kind)
{
}

TIntegerField::TIntegerField(TDataSet *dataSet, const QString &fieldName, TFieldType type, qint64 minValue,
                             qint64 maxValue, TFieldKind kind)
    : TField(dataSet, fieldName, type, kind), MinValue(minValue), MaxValue(maxValue)
{
}

QVariant TIntegerField::ParseText(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    bool ok = false;
    // Text takes whole numbers only: "1.5" is refused, although CoerceValue rounds a double 1.5 to
    // 2. Digits too long for 64 bits also fail here with EConvertError, while a number that merely
    // exceeds the field's range gets ERangeError from CoerceValue.
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QCoreApplication::translate("TField", "'%1' is not a valid integer value").arg(text));
    return CoerceValue(value);
}

QVariant TIntegerField::CoerceValue(const QVariant &value) const
{
    qint64 number = 0;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        // ParseText calls back into CoerceValue, but with a 64-bit number, so the recursion ends
        // after one round.
        return ParseText(value.toString());
    case QMetaType::Int: // read as it is: a conversion to 64 bits goes the long way round
        number = value.toInt();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        // Tested before rounding, since NaN and infinity have no integer form. The half unit
        // admits values that may still round into range: for a Smallint, 32767.4 becomes 32767,
        // while 32767.5 passes here, rounds to 32768 and is refused by the check below.
        if (!std::isfinite(real) || real < double(MinValue) - 0.5 || real > double(MaxValue) + 0.5)
            throw ERangeError(
                QCoreApplication::translate("TField",
                                            "%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                    .arg(real, 0, 'g', 15)
                    .arg(DisplayName())
                    .arg(MinValue)
                    .arg(MaxValue));
        number = qRound64(real);
        break;
    }
    default: {
        bool ok = false;
        number = value.toLongLong(&ok);
        if (!ok)
            throw EConvertError(
                QCoreApplication::translate("TField", "'%1' is not a valid integer value").arg(value.toString()));
    }
    }
    // The common gate for every number, and the only range check for those that did not arrive as
    // a double or float.
    if (number < MinValue || number > MaxValue)
        throw ERangeError(
            QCoreApplication::translate("TField",
                                        "%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(number)
                .arg(DisplayName())
                .arg(MinValue)
                .arg(MaxValue));
    // The stored variant's type depends on the field, not on the input: 64-bit for LargeInt, int
    // for the others, Smallint included. The narrowing loses nothing while MinValue and MaxValue
    // stay within 32 bits.
    if (DataType() == TFieldType::LargeInt)
        return QVariant(number);
    return QVariant(int(number));
}

TSmallintField::TSmallintField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TIntegerField(dataSet, fieldName, TFieldType::Smallint, IntegerRangeOf(TFieldType::Smallint).min,
                    IntegerRangeOf(TFieldType::Smallint).max, kind)
{
}

TLargeintField::TLargeintField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TIntegerField(dataSet, fieldName, TFieldType::LargeInt, IntegerRangeOf(TFieldType::LargeInt).min,
                    IntegerRangeOf(TFieldType::LargeInt).max, kind)
{
}

// ---------------------------------------------------------------------------------------------

TFloatField::TFloatField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, TFieldType::Float, kind)
{
}

QVariant TFloatField::ParseText(const QString &text) const
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    const QChar decimal = FormatSettings::Instance().DecimalSeparator;
    if (decimal != QLatin1Char('.')) {
        // When the separator is a comma, "1.5" is refused rather than guessed at, and "1,5" is
        // turned into "1.5" for the parser. "1,2,3" becomes "1.2.3", which the parser rejects.
        if (trimmed.contains(QLatin1Char('.')))
            throw EConvertError(
                QCoreApplication::translate("TField", "'%1' is not a valid floating point value").arg(text));
        trimmed.replace(decimal, QLatin1Char('.'));
    }
    bool ok = false;
    // The C locale keeps the result independent of the system's settings. The finite check is
    // needed because words such as "inf" and "nan" parse successfully.
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        throw EConvertError(
            QCoreApplication::translate("TField", "'%1' is not a valid floating point value").arg(text));
    return value;
}

QVariant TFloatField::CoerceValue(const QVariant &value) const
{
    // A string is read as user text even when set from code, so it must use the configured decimal
    // separator.
    if (value.metaType().id() == QMetaType::QString)
        return ParseText(value.toString());
    bool ok = false;
    const double real = value.toDouble(&ok);
    if (!ok || !std::isfinite(real))
        throw EConvertError(
            QCoreApplication::translate("TField", "'%1' is not a valid floating point value").arg(value.toString()));
    return real;
}

QString TFloatField::FormatValue(const QVariant &value, bool displayText) const
{
    const double real = value.toDouble();
    if (displayText && Currency)
        return FormatSettings::FormatMoney(real);
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. The
    // separator is then swapped in, the reverse of what ParseText does.
    QString text = QString::number(real, 'g', 15);
    const QChar decimal = FormatSettings::Instance().DecimalSeparator;
    if (decimal != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimal);
    return text;
}

// ---------------------------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, TFieldType::DateTime, kind)
{
}

QVariant TDateTimeField::ParseText(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return QVariant();
    return FormatSettings::StrToDateTime(text);
}

QVariant TDateTimeField::CoerceValue(const QVariant &value) const
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // An invalid date is stored as null, so it never reaches the record as a value.
        if (!dateTime.isValid())
            return QVariant();
        return dateTime;
    }
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    // Numbers are taken as OLE dates, the same reading AsDateTime gives a double.
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return OleDateToDateTime(value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString();
        // The fixed year-first forms come before the user's format, so text such as 2024-03-05
        // means the same under any date settings. Text given to SetAsString goes straight to
        // ParseText and does not get these attempts.
        QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!iso.isValid())
            iso = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // If the text is no date, the QDate is invalid and so is the QDateTime built on it, which
        // lets the next check fall through to ParseText.
        if (!iso.isValid())
            iso = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
        if (iso.isValid())
            return iso;
        return ParseText(text);
    }
    // Types not listed above, a boolean for example, are refused rather than converted.
    default:
        throw EConvertError(
            QCoreApplication::translate("TField", "'%1' is not a valid date and time").arg(value.toString()));
    }
}

QString TDateTimeField::FormatValue(const QVariant &value, bool) const
{
    return FormatSettings::DateTimeToStr(value.toDateTime());
}

// ---------------------------------------------------------------------------------------------

TBooleanField::TBooleanField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, TFieldType::Boolean, kind)
{
}

QVariant TBooleanField::ParseText(const QString &text) const
{
    const QString upper = text.trimmed().toUpper();
    if (upper.isEmpty())
        return QVariant();
    // Case and surrounding blanks do not matter. The inherited FormatValue writes "true" or
    // "false", which these tests read back.
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("T") || upper == QLatin1String("1"))
        return true;
    if (upper == QLatin1String("FALSE") || upper == QLatin1String("F") || upper == QLatin1String("0"))
        return false;
    throw EConvertError(QCoreApplication::translate("TField", "'%1' is not a valid boolean value").arg(text));
}

QVariant TBooleanField::CoerceValue(const QVariant &value) const
{
    if (value.metaType().id() == QMetaType::QString)
        return ParseText(value.toString());
    // Anything that is not a string follows QVariant's rule, where a nonzero number is true: the
    // number 2 gives true, but the text "2" throws.
    return value.toBool();
}

// ---------------------------------------------------------------------------------------------

TBlobField::TBlobField(TDataSet *dataSet, const QString &fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, TFieldType::Blob, kind)
{
}

QVariant TBlobField::ParseText(const QString &text) const
{
    // Text is stored as its UTF-8 bytes and empty text as null, while an empty byte array given to
    // SetValue stays an empty value.
    return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
}

QVariant TBlobField::CoerceValue(const QVariant &value) const { return value.toByteArray(); }

// A fixed marker stands in for the contents, so AsString of a blob must not be written back as its
// value. AsBytes reads the real bytes.
QString TBlobField::FormatValue(const QVariant &, bool) const { return QStringLiteral("(BLOB)"); }

// ---------------------------------------------------------------------------------------------

TField *CreateFieldForColumn(TDataSet *dataSet, const TColumnDef &column)
{
    // The constructor has already added the field to the dataset and made the dataset its parent,
    // so the returned pointer is not the caller's to delete.
    return WithFieldClassOf(column.type, [&](auto *field) -> TField * {
        using Class = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_same_v<Class, TStringField>) {
            auto *text = new TStringField(dataSet, column.name, column.size);
            // Set after construction, so it is not yet in place when AddField runs. Size and
            // padding come from the column for text only; other classes keep their defaults, as
            // IsAsCreated expects.
            text->FixedChar = column.fixed;
            return text;
        } else {
            return new Class(dataSet, column.name);
        }
    });
}
