/*
 * Reduces a benefit record to forms that can be compared: a key text, a JSON object of amounts and
 * note, and a list of broken rules. The functions read columns through a TValueOf, so the current
 * record of a data set and a fetched row pass through the same conversions. For fetched rows, Rows
 * names the values by column and Reader turns one such row into a TValueOf.
 */
#include "ClerkRecord.h"

#include "DataPacket.h"
#include "TDataSet.h"
#include "TField.h"

#include <QDateTime>
#include <cmath>

namespace ClerkRecord {

namespace {

// The order here is the order of the parts in the key text, so changing it changes every key.
const QStringList kKeyColumns = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_RECO", "TIP_REGI", "FEC_PAGO", "EST_REGI"};
// Values copies these columns and the note, so a change in any other column does not show up in
// Differences.
const QStringList kAmountColumns = {"CMS_EMPL", "CMS_FAMI", "CMS_CTOT", "CMS_VALR", "CMS_TOTA", "DES_PAGA", "ALM_PAGA",
                                    "COM_PAGA", "DES_DESC", "ALM_DESC", "COM_DESC", "DES_CTOT", "ALM_CTOT", "COM_CTOT",
                                    "DES_VALR", "ALM_VALR", "COM_VALR", "TIQ_TOTA", "JOR_CANT", "JOR_VALR", "JOR_TOTA"};
const QStringList kRequired = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "COD_EMPL",
                               "NRO_CONT", "FEC_RECO", "TIP_REGI", "FEC_PAGO", "EST_REGI"};

// Brings the forms one value can arrive in to one text, as keys are matched as plain strings: a
// double 10010004.0 and an integer 10010004 both give "10010004", and "A " gives "A". Null gets a
// text of its own, apart from an empty string.
QString Text(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("<null>");
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(qint64(std::llround(value.toDouble())));
    return value.toString().trimmed();
}

// Keeps a reference: the data set must outlive the returned function, which reads whichever record
// is current when it is called.
TValueOf CurrentRecord(const TDataSet &records)
{
    return [&records](const QString &column) { return records.FieldByName(column)->Value(); };
}

// The tolerance grows with the amounts but is at least 0.000001. For 1000 and 1000.01 it is about
// 0.002, so they differ; for 0 and 0.0000005 it is 0.000001, so they match.
bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a) + std::fabs(b)); }

} // namespace

QString Key(const TValueOf &value)
{
    QStringList parts;
    for (const QString &column : kKeyColumns)
        parts << Text(value(column));
    return parts.join(QLatin1Char('|'));
}

QString KeyOf(const TDataSet &records) { return Key(CurrentRecord(records)); }

QJsonObject Values(const TValueOf &value)
{
    QJsonObject values;
    // Null stays null instead of becoming 0, so Differences tells an unset amount from a zero one.
    for (const QString &column : kAmountColumns)
        values.insert(column, value(column).isNull() ? QJsonValue() : QJsonValue(value(column).toDouble()));
    const QVariant note = value(QStringLiteral("DES_OBSE"));
    values.insert(QStringLiteral("DES_OBSE"), note.isNull() ? QJsonValue() : QJsonValue(note.toString()));
    return values;
}

QJsonObject ValuesOf(const TDataSet &records) { return Values(CurrentRecord(records)); }

QStringList BrokenInvariants(const TValueOf &value)
{
    QStringList broken;
    for (const QString &column : kRequired)
        if (value(column).isNull() || value(column).toString().trimmed().isEmpty())
            broken << column + QStringLiteral(" is empty");
    if (value(QStringLiteral("ACT_ESTA")).toString().trimmed() != QLatin1String("A"))
        broken << QStringLiteral("ACT_ESTA is '%1'").arg(value(QStringLiteral("ACT_ESTA")).toString());
    auto n = [&](const char *column) { return value(QLatin1String(column)).toDouble(); };
    auto expect = [&](const char *what, double actual, double wanted) {
        if (!Near(actual, wanted))
            broken << QStringLiteral("%1 is %2, expected %3").arg(QLatin1String(what)).arg(actual).arg(wanted);
    };
    // A null amount passes as well, because it converts to 0.0.
    auto zero = [&](std::initializer_list<const char *> columns) {
        for (const char *column : columns)
            expect(column, n(column), 0.0);
    };
    // The type selects the one group of amounts that may be filled. A type other than C, H, B or J
    // must have all three groups at zero.
    const QString type = value(QStringLiteral("TIP_REGI")).toString().trimmed();
    const bool c = type == QLatin1String("C") || type == QLatin1String("H");
    const bool b = type == QLatin1String("B");
    const bool j = type == QLatin1String("J");
    if (c) {
        // With CMS_EMPL 1, CMS_FAMI 3 and CMS_VALR 20000, CMS_CTOT must be 4 and CMS_TOTA 80000.
        // The second check multiplies the stored CMS_CTOT, not a sum made anew.
        expect("CMS_CTOT", n("CMS_CTOT"), n("CMS_EMPL") + n("CMS_FAMI"));
        expect("CMS_TOTA", n("CMS_TOTA"), n("CMS_CTOT") * n("CMS_VALR"));
    } else {
        zero({"CMS_EMPL", "CMS_FAMI", "CMS_CTOT", "CMS_VALR", "CMS_TOTA"});
    }
    if (b) {
        expect("DES_PAGA", n("DES_PAGA"), n("DES_CTOT") - n("DES_DESC"));
        expect("ALM_PAGA", n("ALM_PAGA"), n("ALM_CTOT") - n("ALM_DESC"));
        expect("COM_PAGA", n("COM_PAGA"), n("COM_CTOT") - n("COM_DESC"));
        expect("TIQ_TOTA", n("TIQ_TOTA"), n("DES_VALR") + n("ALM_VALR") + n("COM_VALR"));
    } else {
        zero({"DES_PAGA", "ALM_PAGA", "COM_PAGA", "DES_DESC", "ALM_DESC", "COM_DESC", "DES_CTOT", "ALM_CTOT",
              "COM_CTOT", "DES_VALR", "ALM_VALR", "COM_VALR", "TIQ_TOTA"});
    }
    if (j)
        expect("JOR_TOTA", n("JOR_TOTA"), n("JOR_CANT") * n("JOR_VALR"));
    else
        zero({"JOR_CANT", "JOR_VALR", "JOR_TOTA"});
    return broken;
}

QStringList Differences(const QJsonObject &expected, const QJsonObject &actual)
{
    QStringList differences;
    // Walks the names in `expected`: one missing from `actual` is a difference, while extra ones
    // in `actual` are ignored.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue other = actual.value(it.key());
        const bool same = it->isDouble() && other.isDouble() ? Near(it->toDouble(), other.toDouble()) : *it == other;
        if (!same)
            differences << QStringLiteral("%1: expected %2, found %3")
                               .arg(it.key(), it->toVariant().toString(), other.toVariant().toString());
    }
    return differences;
}

QList<QVariantMap> Rows(const TDataPacket &packet)
{
    QList<QVariantMap> rows;
    for (const QVariantList &values : packet.rows) {
        QVariantMap row;
        for (int i = 0; i < packet.columns.size(); ++i)
            row.insert(packet.columns[i].name.toUpper(), values.value(i));
        rows << row;
    }
    return rows;
}

TValueOf Reader(const QVariantMap &row)
{
    // The row is captured by value, so the function may outlive the map passed in. A column the
    // row lacks reads as null.
    return [row](const QString &column) { return row.value(column.toUpper()); };
}

} // namespace ClerkRecord
