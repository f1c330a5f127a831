#pragma once

#include "DataPacket.h"
#include "Schema.h"
#include "TSqlConnection.h"

#include <QHash>
#include <QVarLengthArray>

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

    // The values an insert bound, in the database's form, by the place of their column in the
    // table: what the change history keeps of them without converting each again.
    struct TWritten {
        QVariantList values;               // in the order bound
        QVarLengthArray<qsizetype, 64> at; // per column of the table: its place in `values`, or -1
        const QVariant *Of(qsizetype column) const
        {
            return column < at.size() && at[column] >= 0 ? &values[at[column]] : nullptr;
        }
    };

    explicit TDeltaWriter(const TTableSpec &table) : m_table(table) {}

    // Applies one delta inside the caller's transaction. EDatabaseError "Record changed by
    // another user" when no row matches; "Key violation. ..." for a duplicate key. With a scope,
    // a modification or deletion finds its row among the scope's rows only, whatever the delta says.
    // With `written`, an insert leaves there the values it bound (other deltas leave it empty).
    void Apply(TSqlConnection &connection, const TDelta &delta, const TRowScope *scope = nullptr,
               TWritten *written = nullptr) const;

private:
    struct TBoundItem {
        const TColumnSpec *column;
        const TDeltaItem *item;
        int index; // the column's place in the table
    };
    QList<TBoundItem> Resolve(const TDelta &delta) const;
    void Insert(TSqlConnection &connection, const QList<TBoundItem> &items, TWritten *written) const;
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
