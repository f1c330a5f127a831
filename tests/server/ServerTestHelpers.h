#pragma once

#include "DataPacket.h"
#include "Exceptions.h"
#include "IAppServer.h"
#include "TestDatabases.h"

#include <QDateTime>
#include <QString>
#include <QVariantHash>
#include <memory>

class TSqlConnection;

int ColumnIndex(const TDataPacket &packet, const QString &name); // -1 when absent
int CountRows(TSqlConnection &connection, const QString &sql);

// A new benefit record of the test, as a client would post it: every stored column, the key
// columns flagged as such.
QVariantHash NewRecordValues();
TDelta InsertDelta(const QVariantHash &values);
// A modify delta of a row as read (`row` in the packet's column order) with `changes` applied.
TDelta ModifyDelta(const TDataPacket &packet, const QVariantList &row, const QVariantHash &changes);
TDelta DeleteDelta(const TDataPacket &packet, const QVariantList &row);

// The record of NewRecordValues() as read through DtsPNmDlict, or an empty list.
QVariantList FetchTestRecord(IAppServer &server, TDataPacket *packet = nullptr);

// What the message of an EDatabaseError thrown by `call` says; empty when nothing was thrown.
template <typename Call> QString ErrorOf(Call call)
{
    try {
        call();
    } catch (const EDatabaseError &error) {
        return error.Message();
    }
    return QString();
}
