#pragma once

#include "AppServer.pb.h"
#include "DataPacket.h"
#include "Exceptions.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <string>

namespace pb = brovan::wire;

// A message that does not hold what its fields say (a text of an odd number of bytes, a chunk
// whose columns have fewer values than rows, a null of a type no value can have ...).
class EMalformedMessage : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// Values and the parts of data packets between their Qt form and the wire. Every kind a provider
// or a remote method uses travels exactly: null (typed or not), bool, int, 64-bit int, double,
// text, bytes, date and time (local, UTC or with an offset; invalid), date, lists, text lists and
// maps, nested. Short, unsigned and float values travel as the int, 64-bit int or double they
// hold. Anything else is refused with EDatabaseError naming its type.
namespace TWireCodec {

void TextToWire(const QString &text, std::string *out);
QString TextFromWire(const std::string &bytes); // EMalformedMessage for an odd length

void ValueToWire(const QVariant &value, pb::Value *out);
// The type a null of Qt type `typeId` travels with: its own when a value can have it, else none.
uint NullTypeToWire(int typeId);
// The null a NullValue's type stands for; EMalformedMessage for a type no value can have.
QVariant NullFromWire(uint type);
QVariant ValueFromWire(const pb::Value &value);

void ValuesToWire(const QVariantList &values, google::protobuf::RepeatedPtrField<pb::Value> *out);
QVariantList ValuesFromWire(const google::protobuf::RepeatedPtrField<pb::Value> &values);

pb::FieldType FieldTypeToWire(TFieldType type);
TFieldType FieldTypeFromWire(int type); // EMalformedMessage for a type of no name

void ColumnToWire(const TColumnDef &column, pb::Column *out);
TColumnDef ColumnFromWire(const pb::Column &column);

void ParamToWire(const TParamValue &param, pb::Param *out);
TParamValue ParamFromWire(const pb::Param &param);

void DeltaToWire(const TDelta &delta, pb::Delta *out);
TDelta DeltaFromWire(const pb::Delta &delta);

} // namespace TWireCodec
