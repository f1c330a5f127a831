#pragma once

#include "BrovanHostGlobal.h"
#include "TRowStore.h"

#include <QList>
#include <QString>
#include <QVariant>

// The value kinds a column can hold on the wire between the application server and a client
// dataset. Dates travel as QDateTime, blobs as QByteArray, the rest as their natural QVariant.
enum class TFieldType { Unknown, String, Smallint, Integer, LargeInt, Float, DateTime, Blob, Boolean };

// Provider flags of a field: sent in updates, used to find the row, part of the key.
enum TProviderFlag : unsigned { pfInUpdate = 1u, pfInWhere = 2u, pfInKey = 4u, pfHidden = 8u };
using TProviderFlags = unsigned;

struct TColumnDef {
    QString name;
    TFieldType type = TFieldType::Unknown;
    int size = 0;       // characters, for strings
    bool fixed = false; // blank-padded fixed width (CHAR)
};

// A result set as the provider hands it to the client: column definitions and rows of values in
// column order. A null value is a null QVariant. A provider lays the rows out for the columns'
// kinds (ColumnKinds), so that the dataset can keep them as they came.
struct TDataPacket {
    QList<TColumnDef> columns;
    TRowStore rows;
};

// The row store's kinds of these columns, one per column.
BROVANHOST_EXPORT std::vector<TRowStore::Kind> ColumnKinds(const QList<TColumnDef> &columns);

// A statement parameter, bound by name (":NAME" in the statement).
struct TParamValue {
    QString name;
    TFieldType type = TFieldType::Unknown;
    QVariant value;
};

// One changed record sent back to a provider. Items are the record's stored fields; `flags`
// say how the provider uses each: update items are written, where items must still hold their
// old value on the server (optimistic check), key items find the row.
struct TDeltaItem {
    QString name;
    TFieldType type = TFieldType::Unknown;
    TProviderFlags flags = pfInUpdate | pfInWhere;
    QVariant oldValue; // as read; null for an insert
    QVariant newValue; // as posted; null for a delete
    bool changed = false;
};

struct TDelta {
    enum class Kind { Insert, Modify, Delete };
    Kind kind = Kind::Modify;
    QString table; // the dataset's SMainTable; the provider checks it against its own
    QList<TDeltaItem> items;
};
