/*
 * Translates values, column definitions, parameters and deltas between the program's types and the
 * wire messages, with one function for each direction. Parameters and deltas are built from the
 * value and field type functions, and lists and maps call the value functions again for what they
 * hold. Writing throws EDatabaseError for a value the wire cannot carry; reading throws
 * EMalformedMessage for a message that breaks the rules. Some types come back wider than they
 * left, so a round trip keeps the value but not always its exact type.
 */
#include "TWireCodec.h"

#include <QDateTime>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>
#include <QtEndian>
#include <limits>

namespace {

// Functions that return a value end in a call to this without a return of their own, which is why
// it must be noreturn.
[[noreturn]] void Malformed(const char *what)
{
    throw EMalformedMessage(QStringLiteral("Mensaje no válido: %1").arg(QLatin1String(what)));
}

// The types a typed null may carry: those a value can have.
bool CarriedType(uint type)
{
    // These ids go over the wire as Qt numbers them, so both ends must number them alike.
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
        return true;
    default:
        return false;
    }
}

void DateTimeToWire(const QDateTime &value, pb::DateTimeValue *out)
{
    // The message stays at its defaults, and DateTimeFromWire turns it back into an invalid
    // QDateTime.
    if (!value.isValid())
        return; // valid = false
    out->set_valid(true);
    out->set_julian_day(value.date().toJulianDay());
    out->set_msecs(uint32_t(value.time().msecsSinceStartOfDay()));
    switch (value.timeSpec()) {
    // Sets no clock: the field's default has to read as LOCAL on the other side.
    case Qt::LocalTime:
        break;
    case Qt::UTC:
        out->set_clock(pb::DateTimeValue::UTC);
        break;
    case Qt::OffsetFromUTC:
    case Qt::TimeZone:
        // A zone travels as the offset it has at that moment: the instant and the wall clock stay.
        out->set_clock(pb::DateTimeValue::OFFSET);
        // Noon in a zone two hours ahead of UTC is sent as 12:00 with 7200. The zone's name and
        // rules are lost, and the stamp comes back as a fixed offset.
        out->set_offset_seconds(value.offsetFromUtc());
        break;
    }
}

QDateTime DateTimeFromWire(const pb::DateTimeValue &value)
{
    if (!value.valid())
        return QDateTime();
    const QDate date = QDate::fromJulianDay(value.julian_day());
    // The last moment of a day is 86399999. The test comes before the conversion to int, which a
    // larger unsigned number might not fit.
    if (!date.isValid() || value.msecs() >= 86400000u)
        Malformed("fecha y hora fuera de rango");
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(value.msecs()));
    switch (value.clock()) {
    case pb::DateTimeValue::LOCAL:
        return QDateTime(date, time);
    case pb::DateTimeValue::UTC:
        return QDateTime(date, time, Qt::UTC);
    case pb::DateTimeValue::OFFSET:
        // Both ends are allowed: 50400 seconds either way passes, 50401 does not.
        if (value.offset_seconds() < -14 * 3600 || value.offset_seconds() > 14 * 3600)
            Malformed("desfase horario fuera de rango");
        return QDateTime(date, time, Qt::OffsetFromUTC, value.offset_seconds());
    default:
        Malformed("tipo de fecha y hora desconocido");
    }
}

} // namespace

namespace TWireCodec {

// Writes UTF-16 little-endian on every host, replacing what `out` held. Units are copied without
// conversion, so even an unpaired surrogate arrives unchanged. Names of columns, parameters,
// tables and delta items go through toStdString() as UTF-8 instead; the two forms must not be
// swapped.
void TextToWire(const QString &text, std::string *out)
{
    const qsizetype units = text.size();
    out->resize(size_t(units) * 2);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        std::memcpy(out->data(), text.utf16(), size_t(units) * 2);
    else
        qToLittleEndian<char16_t>(text.utf16(), units, out->data());
}

QString TextFromWire(const std::string &bytes)
{
    // Half a unit cannot be read: 5 bytes would make room for 2 units, yet the copy below takes
    // all 5 bytes.
    if (bytes.size() % 2 != 0)
        Malformed("texto con un número impar de bytes");
    const qsizetype units = qsizetype(bytes.size() / 2);
    QString text(units, Qt::Uninitialized);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        std::memcpy(text.data(), bytes.data(), bytes.size());
    else
        qFromLittleEndian<char16_t>(bytes.data(), units, text.data());
    return text;
}

// A type outside the carried ones becomes 0, a null without a type: a null UInt arrives as a plain
// QVariant().
uint NullTypeToWire(int typeId) { return CarriedType(uint(typeId)) ? uint(typeId) : 0u; }

QVariant NullFromWire(uint type)
{
    // 0 is the untyped null and has to be let through before CarriedType, which refuses it.
    if (type == 0)
        return QVariant();
    if (!CarriedType(type))
        Malformed("nulo de un tipo desconocido");
    return QVariant(QMetaType(int(type)));
}

// Writes one value, choosing the field by its exact type. Narrow integers arrive as int, UInt and
// ULongLong as a 64-bit integer, Float as double and QChar as a text of one unit. Throws
// EDatabaseError for a type that has no field.
void ValueToWire(const QVariant &value, pb::Value *out)
{
    const int type = value.typeId();
    // Comes first because a typed null has the type id of a real value and would be sent as 0,
    // false or an empty text. mutable_null() marks the value as a null even when the type is 0.
    if (value.isNull()) {
        out->mutable_null()->set_type(NullTypeToWire(type));
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        out->set_boolean(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        out->set_int32(value.toInt());
        return;
    case QMetaType::LongLong:
    // An unsigned 32-bit number may exceed the int range, as 4294967295 does, so it takes the
    // 64-bit field.
    case QMetaType::UInt:
        out->set_int64(value.toLongLong());
        return;
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // The wire field is signed: 9223372036854775807 still fits, one more would turn negative.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            throw EDatabaseError(
                QStringLiteral("El número %1 no se puede enviar: supera el mayor entero de 64 bits").arg(number));
        out->set_int64(qint64(number));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out->set_real(value.toDouble());
        return;
    case QMetaType::QString:
        TextToWire(*static_cast<const QString *>(value.constData()), out->mutable_text());
        return;
    case QMetaType::QChar:
        TextToWire(QString(value.toChar()), out->mutable_text());
        return;
    case QMetaType::QByteArray: {
        const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
        out->set_blob(bytes.constData(), size_t(bytes.size()));
        return;
    }
    case QMetaType::QDateTime:
        // Taking the mutable message selects this field even for an invalid stamp, which writes
        // nothing into it.
        DateTimeToWire(value.toDateTime(), out->mutable_date_time());
        return;
    case QMetaType::QDate:
        out->set_date(value.toDate().toJulianDay());
        return;
    case QMetaType::QVariantList: {
        // Selects the list field before the loop, so an empty list still arrives as a list.
        // Otherwise the value would have no kind and ValueFromWire would refuse it. The texts and
        // the map below work the same way.
        pb::ValueList *list = out->mutable_list();
        for (const QVariant &item : *static_cast<const QVariantList *>(value.constData()))
            ValueToWire(item, list->add_items());
        return;
    }
    case QMetaType::QStringList: {
        pb::TextList *list = out->mutable_texts();
        for (const QString &item : *static_cast<const QStringList *>(value.constData()))
            TextToWire(item, list->add_items());
        return;
    }
    case QMetaType::QVariantMap: {
        pb::ValueMap *map = out->mutable_map();
        const QVariantMap &source = *static_cast<const QVariantMap *>(value.constData());
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            pb::MapEntry *entry = map->add_entries();
            TextToWire(it.key(), entry->mutable_key());
            ValueToWire(it.value(), entry->mutable_value());
        }
        return;
    }
    default:
        throw EDatabaseError(QStringLiteral("Un valor de tipo %1 no se puede enviar al servidor de aplicaciones")
                                 .arg(QLatin1String(value.metaType().name())));
    }
}

// Reads one value back, going down into lists and maps. A bad item anywhere inside throws, so the
// whole value is refused and not just that item.
QVariant ValueFromWire(const pb::Value &value)
{
    switch (value.kind_case()) {
    case pb::Value::kNull:
        return NullFromWire(value.null().type());
    case pb::Value::kBoolean:
        return QVariant(value.boolean());
    case pb::Value::kInt32:
        return QVariant(int(value.int32()));
    case pb::Value::kInt64:
        return QVariant(qlonglong(value.int64()));
    case pb::Value::kReal:
        return QVariant(value.real());
    case pb::Value::kText:
        return QVariant(TextFromWire(value.text()));
    case pb::Value::kBlob:
        return QVariant(QByteArray(value.blob().data(), qsizetype(value.blob().size())));
    case pb::Value::kDateTime:
        return QVariant(DateTimeFromWire(value.date_time()));
    case pb::Value::kDate: {
        const QDate date = QDate::fromJulianDay(value.date());
        // An invalid QDate is written as the number its toJulianDay() gives. That one number is
        // let through and yields an invalid date again; other numbers outside the range are
        // refused.
        if (!date.isValid() && value.date() != QDate().toJulianDay())
            Malformed("fecha fuera de rango");
        return QVariant(date);
    }
    case pb::Value::kList:
        return QVariant(ValuesFromWire(value.list().items()));
    case pb::Value::kTexts: {
        QStringList list;
        list.reserve(value.texts().items_size());
        for (const std::string &item : value.texts().items())
            list.append(TextFromWire(item));
        return QVariant(list);
    }
    case pb::Value::kMap: {
        QVariantMap map;
        // Of two entries with the same key the later one wins, since insert() replaces. An entry
        // without a value is refused by the inner call as a value without a kind.
        for (const pb::MapEntry &entry : value.map().entries())
            map.insert(TextFromWire(entry.key()), ValueFromWire(entry.value()));
        return QVariant(map);
    }
    // No field was set. This is not a null, which has a field of its own, so it ends in the throw
    // below.
    case pb::Value::KIND_NOT_SET:
        break;
    }
    Malformed("valor sin tipo");
}

// Appends to `out` in order and does not clear it first.
void ValuesToWire(const QVariantList &values, google::protobuf::RepeatedPtrField<pb::Value> *out)
{
    out->Reserve(int(values.size()));
    for (const QVariant &value : values)
        ValueToWire(value, out->Add());
}

QVariantList ValuesFromWire(const google::protobuf::RepeatedPtrField<pb::Value> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const pb::Value &value : values)
        list.append(ValueFromWire(value));
    return list;
}

pb::FieldType FieldTypeToWire(TFieldType type)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // newly added type. Such a type needs a case in FieldTypeFromWire too, or the reader refuses
    // it.
    switch (type) {
    case TFieldType::Unknown:
        return pb::FIELD_UNKNOWN;
    case TFieldType::String:
        return pb::FIELD_STRING;
    case TFieldType::Smallint:
        return pb::FIELD_SMALLINT;
    case TFieldType::Integer:
        return pb::FIELD_INTEGER;
    case TFieldType::LargeInt:
        return pb::FIELD_LARGEINT;
    case TFieldType::Float:
        return pb::FIELD_FLOAT;
    case TFieldType::DateTime:
        return pb::FIELD_DATETIME;
    case TFieldType::Blob:
        return pb::FIELD_BLOB;
    case TFieldType::Boolean:
        return pb::FIELD_BOOLEAN;
    }
    return pb::FIELD_UNKNOWN;
}

// Takes an int because a received enum field may hold a number that has no name here.
// FIELD_UNKNOWN is a proper answer; a number outside the list throws.
TFieldType FieldTypeFromWire(int type)
{
    switch (type) {
    case pb::FIELD_UNKNOWN:
        return TFieldType::Unknown;
    case pb::FIELD_STRING:
        return TFieldType::String;
    case pb::FIELD_SMALLINT:
        return TFieldType::Smallint;
    case pb::FIELD_INTEGER:
        return TFieldType::Integer;
    case pb::FIELD_LARGEINT:
        return TFieldType::LargeInt;
    case pb::FIELD_FLOAT:
        return TFieldType::Float;
    case pb::FIELD_DATETIME:
        return TFieldType::DateTime;
    case pb::FIELD_BLOB:
        return TFieldType::Blob;
    case pb::FIELD_BOOLEAN:
        return TFieldType::Boolean;
    default:
        Malformed("tipo de campo desconocido");
    }
}

void ColumnToWire(const TColumnDef &column, pb::Column *out)
{
    out->set_name(column.name.toStdString());
    out->set_type(FieldTypeToWire(column.type));
    out->set_size(column.size);
    out->set_fixed(column.fixed);
}

TColumnDef ColumnFromWire(const pb::Column &column)
{
    TColumnDef def;
    def.name = QString::fromStdString(column.name());
    def.type = FieldTypeFromWire(column.type());
    // The size is a signed field on the wire, so a negative one can arrive and is stopped before
    // it gets into a definition.
    if (column.size() < 0)
        Malformed("tamaño de columna negativo");
    def.size = column.size();
    def.fixed = column.fixed();
    return def;
}

void ParamToWire(const TParamValue &param, pb::Param *out)
{
    out->set_name(param.name.toStdString());
    out->set_type(FieldTypeToWire(param.type));
    // The value field is always set; a null parameter travels as a typed null.
    ValueToWire(param.value, out->mutable_value());
}

TParamValue ParamFromWire(const pb::Param &param)
{
    TParamValue value;
    value.name = QString::fromStdString(param.name());
    value.type = FieldTypeFromWire(param.type());
    // A parameter that came without a value is read as an untyped null. Only a value that is there
    // but has no kind is refused.
    value.value = param.has_value() ? ValueFromWire(param.value()) : QVariant();
    return value;
}

// Writes a change to one table with its items in order. Old and new value are both sent for each
// item whatever the kind of change, and `changed` goes as its own mark, so the reader need not
// compare the two.
void DeltaToWire(const TDelta &delta, pb::Delta *out)
{
    switch (delta.kind) {
    case TDelta::Kind::Insert:
        out->set_kind(pb::Delta::INSERT);
        break;
    case TDelta::Kind::Modify:
        out->set_kind(pb::Delta::MODIFY);
        break;
    case TDelta::Kind::Delete:
        out->set_kind(pb::Delta::DELETE);
        break;
    }
    out->set_table(delta.table.toStdString());
    out->mutable_items()->Reserve(int(delta.items.size()));
    for (const TDeltaItem &item : delta.items) {
        pb::DeltaItem *wire = out->add_items();
        wire->set_name(item.name.toStdString());
        wire->set_type(FieldTypeToWire(item.type));
        // The flags go as raw bits, so both ends must give the same meaning to each bit.
        wire->set_flags(item.flags);
        ValueToWire(item.oldValue, wire->mutable_old_value());
        ValueToWire(item.newValue, wire->mutable_new_value());
        wire->set_changed(item.changed);
    }
}

// Rebuilds a delta, refusing an unknown kind, flag or field type. The result is built apart and
// returned at the end, so a throw leaves the caller with no half-read delta.
TDelta DeltaFromWire(const pb::Delta &delta)
{
    TDelta result;
    switch (delta.kind()) {
    case pb::Delta::INSERT:
        result.kind = TDelta::Kind::Insert;
        break;
    case pb::Delta::MODIFY:
        result.kind = TDelta::Kind::Modify;
        break;
    case pb::Delta::DELETE:
        result.kind = TDelta::Kind::Delete;
        break;
    default:
        Malformed("tipo de cambio desconocido");
    }
    result.table = QString::fromStdString(delta.table());
    result.items.reserve(delta.items_size());
    for (const pb::DeltaItem &wire : delta.items()) {
        // Masks out the four known flags; if a bit remains, the delta is refused rather than
        // applied with a flag ignored.
        if (wire.flags() & ~unsigned(pfInUpdate | pfInWhere | pfInKey | pfHidden))
            Malformed("indicadores de campo desconocidos");
        TDeltaItem item;
        item.name = QString::fromStdString(wire.name());
        item.type = FieldTypeFromWire(wire.type());
        item.flags = wire.flags();
        // A missing old or new value becomes an untyped null, as for parameters.
        item.oldValue = wire.has_old_value() ? ValueFromWire(wire.old_value()) : QVariant();
        item.newValue = wire.has_new_value() ? ValueFromWire(wire.new_value()) : QVariant();
        item.changed = wire.changed();
        result.items.append(std::move(item));
    }
    return result;
}

} // namespace TWireCodec
