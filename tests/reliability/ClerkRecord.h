#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TDataSet;
struct TDataPacket;

// How the reliability tests and their clerk program see one benefit record: its key as one text,
// the values a post decides (amounts and the note that marks each version), and the invariants
// every stored record keeps.
namespace ClerkRecord {

using TValueOf = std::function<QVariant(const QString &column)>;

// The seven key columns as "empr|empl|contract|recognition|type|payment|state".
QString Key(const TValueOf &value);
QString KeyOf(const TDataSet &records); // of the current record
// Amount columns and DES_OBSE, by column name.
QJsonObject Values(const TValueOf &value);
QJsonObject ValuesOf(const TDataSet &records);
// The invariants a stored record breaks (empty when it keeps all): required columns set,
// ACT_ESTA "A", derived amounts as the formulas give them, the other types' groups zero.
QStringList BrokenInvariants(const TValueOf &value);
// Differences between two value sets (amounts compared to a cent's thousandth).
QStringList Differences(const QJsonObject &expected, const QJsonObject &actual);

// The rows of a packet by column name, upper case.
QList<QVariantMap> Rows(const TDataPacket &packet);
TValueOf Reader(const QVariantMap &row);

} // namespace ClerkRecord
