#pragma once

#include "DataPacket.h"
#include "Schema.h"
#include "TSqlConnection.h"

// Writes posted records into one table of the schema. Column names are taken only from the
// table's own column list (a delta naming anything else is refused) and quoted; every value is
// a bound parameter. Modifications and deletions find the row by the old values of the where
// items (null-safe), so a row changed or deleted since it was read is never overwritten.
// Statements are prepared once per shape and reused.
class TDeltaWriter {
public:
    explicit TDeltaWriter(const TTableSpec &table) : m_table(table) {}

    // Applies one delta inside the caller's transaction. EDatabaseError "Record changed by
    // another user" when no row matches; "Key violation. ..." for a duplicate key.
    void Apply(TSqlConnection &connection, const TDelta &delta) const;

private:
    struct TBoundItem {
        const TColumnSpec *column;
        const TDeltaItem *item;
    };
    QList<TBoundItem> Resolve(const TDelta &delta) const;
    void Insert(TSqlConnection &connection, const QList<TBoundItem> &items) const;
    void Modify(TSqlConnection &connection, const QList<TBoundItem> &items) const;
    void Delete(TSqlConnection &connection, const QList<TBoundItem> &items) const;
    // "col = ?" or "col IS NULL" per where item; values to bind appended to `values`.
    QString WhereClause(TSqlDialect dialect, const QList<TBoundItem> &items, QVariantList &values) const;
    void Run(TSqlConnection &connection, const QString &sql, const QVariantList &values, bool checkOneRow) const;

    const TTableSpec &m_table;
};
