#pragma once

#include "DataPacket.h"
#include "Schema.h"
#include "TSqlConnection.h"

#include <QHash>

// Writes posted records into one table of the schema. Column names are taken only from the
// table's own column list (a delta naming anything else is refused) and quoted; every value is
// a bound parameter. Modifications and deletions find the row by the old values of the where
// items (null-safe), so a row changed or deleted since it was read is never overwritten.
// Statements are prepared once per shape and reused.
class TDeltaWriter {
public:
    // Rows a writer may reach: those whose `column` holds `value` (the session's company).
    struct TRowScope {
        QString column;
        QVariant value;
    };

    explicit TDeltaWriter(const TTableSpec &table) : m_table(table) {}

    // Applies one delta inside the caller's transaction. EDatabaseError "Record changed by
    // another user" when no row matches; "Key violation. ..." for a duplicate key. With a scope,
    // a modification or deletion finds its row among the scope's rows only, whatever the delta says.
    void Apply(TSqlConnection &connection, const TDelta &delta, const TRowScope *scope = nullptr) const;

private:
    struct TBoundItem {
        const TColumnSpec *column;
        const TDeltaItem *item;
        int index; // the column's place in the table
    };
    QList<TBoundItem> Resolve(const TDelta &delta) const;
    void Insert(TSqlConnection &connection, const QList<TBoundItem> &items) const;
    void Modify(TSqlConnection &connection, const QList<TBoundItem> &items, const TRowScope *scope) const;
    void Delete(TSqlConnection &connection, const QList<TBoundItem> &items, const TRowScope *scope) const;
    // "col = ?" or "col IS NULL" per where item, and the scope's condition; values to bind
    // appended to `values`.
    QString WhereClause(TSqlDialect dialect, const QList<TBoundItem> &items, const TRowScope *scope,
                        QVariantList &values) const;
    void Run(TSqlConnection &connection, const QString &sql, const QVariantList &values, bool checkOneRow) const;

    const TTableSpec &m_table;
    // The INSERT text of each shape (the columns it writes, in order) met so far, per dialect.
    mutable QHash<QByteArray, QString> m_insertTexts;
};
