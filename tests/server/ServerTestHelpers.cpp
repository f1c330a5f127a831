/*
 * Builds the record that the server tests post, wraps it in insert, modify and delete deltas, and
 * reads it back. NewRecordValues is the common source: InsertDelta turns its values into a post,
 * and FetchTestRecord searches by the company, employee and date found in them. ModifyDelta and
 * DeleteDelta start from a packet and a row that came from the same fetch, because the values read
 * become the old values of the delta.
 */
#include "ServerTestHelpers.h"

#include "Schema.h"
#include "TSqlConnection.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

int ColumnIndex(const TDataPacket &packet, const QString &name)
{
    for (int i = 0; i < packet.columns.size(); ++i) {
        if (packet.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Reads the first column of the first row as an int, so it also serves for a MAX. A statement that
// fails records a test failure and gives -1, and the test goes on.
int CountRows(TSqlConnection &connection, const QString &sql)
{
    QSqlQuery query(connection.Database());
    if (!query.exec(sql) || !query.next()) {
        ADD_FAILURE() << "count failed: " << query.lastError().text().toStdString();
        return -1;
    }
    return query.value(0).toInt();
}

QVariantHash NewRecordValues()
{
    QVariantHash values;
    // Smallint and Float columns start at zero. Columns of other types that are not set below stay
    // out of the hash, and InsertDelta then posts them as null.
    for (const TColumnSpec &column : NmDlictTable().columns) {
        if (column.type == TFieldType::Smallint)
            values.insert(column.name, 0);
        else if (column.type == TFieldType::Float)
            values.insert(column.name, 0.0);
    }
    values.insert(QStringLiteral("ACT_USUA"), QStringLiteral("DEMO"));
    values.insert(QStringLiteral("ACT_HORA"), QDateTime(QDate(2025, 6, 1), QTime(8, 30, 15)));
    values.insert(QStringLiteral("ACT_ESTA"), QStringLiteral("A"));
    values.insert(QStringLiteral("COD_EMPR"), 1);
    values.insert(QStringLiteral("COD_EMPL"), 10010005.0);
    values.insert(QStringLiteral("NRO_CONT"), QStringLiteral("C01-0005-1"));
    values.insert(QStringLiteral("FEC_RECO"), QDateTime(QDate(2025, 6, 1), QTime(0, 0)));
    values.insert(QStringLiteral("TIP_REGI"), QStringLiteral("C"));
    values.insert(QStringLiteral("FEC_PAGO"), QDateTime(QDate(2025, 6, 16), QTime(0, 0)));
    values.insert(QStringLiteral("EST_REGI"), QStringLiteral("L"));
    values.insert(QStringLiteral("COD_INTE"), QStringLiteral("E10005"));
    values.insert(QStringLiteral("CMS_EMPL"), 2);
    values.insert(QStringLiteral("CMS_FAMI"), 3);
    values.insert(QStringLiteral("CMS_CTOT"), 5);
    values.insert(QStringLiteral("CMS_VALR"), 0.1 + 0.2); // not exactly 0.3: the check must compare exactly
    values.insert(QStringLiteral("CMS_TOTA"), 5 * (0.1 + 0.2));
    values.insert(QStringLiteral("CAS_CONT"), QVariant());
    values.insert(QStringLiteral("FEC_NOVE"), QVariant());
    return values;
}

// Items follow the order of the schema's columns, so tests may pick one by index. A column missing
// from the hash gets an invalid QVariant, which means null.
TDelta InsertDelta(const QVariantHash &values)
{
    TDelta delta;
    delta.kind = TDelta::Kind::Insert;
    delta.table = QStringLiteral("NM_DLICT");
    const QStringList key = NmDlictTable().primaryKey;
    for (const TColumnSpec &column : NmDlictTable().columns) {
        TDeltaItem item;
        item.name = column.name;
        item.type = column.type;
        // Each column also takes part in the where check; the key columns get pfInKey on top of
        // that.
        item.flags = pfInUpdate | pfInWhere | (key.contains(column.name) ? pfInKey : 0u);
        item.newValue = values.value(column.name);
        item.changed = true;
        delta.items.append(item);
    }
    return delta;
}

// The row must hold a value for each column of the packet, as it is indexed without a check. A
// name in changes that matches no column is silently ignored.
TDelta ModifyDelta(const TDataPacket &packet, const QVariantList &row, const QVariantHash &changes)
{
    TDelta delta;
    delta.kind = TDelta::Kind::Modify;
    delta.table = QStringLiteral("NM_DLICT");
    const QStringList key = NmDlictTable().primaryKey;
    for (int i = 0; i < packet.columns.size(); ++i) {
        TDeltaItem item;
        item.name = packet.columns[i].name;
        item.type = packet.columns[i].type;
        item.flags = pfInUpdate | pfInWhere | (key.contains(item.name, Qt::CaseInsensitive) ? pfInKey : 0u);
        item.oldValue = row[i];
        item.newValue = row[i];
        // Names are compared without regard to case, as they are in ColumnIndex. Only columns
        // named in changes are marked as changed; the others keep their old value as the new one.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.key().compare(item.name, Qt::CaseInsensitive) == 0) {
                item.newValue = it.value();
                item.changed = true;
            }
        }
        delta.items.append(item);
    }
    return delta;
}

TDelta DeleteDelta(const TDataPacket &packet, const QVariantList &row)
{
    // A delete needs the old values for its where check just as a modification does, so it starts
    // from one without changes and then drops the new values.
    TDelta delta = ModifyDelta(packet, row, {});
    delta.kind = TDelta::Kind::Delete;
    for (TDeltaItem &item : delta.items)
        item.newValue = QVariant();
    return delta;
}

QVariantList FetchTestRecord(IAppServer &server, TDataPacket *packet)
{
    const QVariantHash values = NewRecordValues();
    TDataPacket result =
        server.Provider(QStringLiteral("DtsPNmDlict"))
            ->Fetch(QStringLiteral("SELECT * FROM NM_DLICT WHERE COD_EMPR = :EMPR AND COD_EMPL = :EMPL "
                                   "AND FEC_RECO = :RECO"),
                    {{QStringLiteral("EMPR"), TFieldType::Smallint, values.value(QStringLiteral("COD_EMPR"))},
                     {QStringLiteral("EMPL"), TFieldType::Float, values.value(QStringLiteral("COD_EMPL"))},
                     {QStringLiteral("RECO"), TFieldType::DateTime, values.value(QStringLiteral("FEC_RECO"))}});
    // The packet is handed over even when no row was found. More than one match also yields an
    // empty list, so an empty result does not prove that the record is absent.
    if (packet)
        *packet = result;
    return result.rows.size() == 1 ? result.rows.front() : QVariantList();
}
