#pragma once

#include "DataPacket.h"
#include "Schema.h"
#include "TDeltaWriter.h"
#include "TSqlConnection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// The change history of the records a provider posts: one row of GN_CAMBI per insert, change or
// delete, written by the application server in the transaction of the change itself, with the
// session's user, the server's time, the table, the record's key before and after, and each
// changed field's old and new value. No client statement can reach the table (it is not one of
// the tables clients read, and the read-only role of PostgreSQL has no right on it); it is read
// through the server, for the session's company only.
class TChangeHistory {
public:
    static const QString kTable; // "GN_CAMBI"

    // The history of the records of `table` (which must outlive it); each column's part of a
    // change's text is made once here.
    explicit TChangeHistory(const TTableSpec &table);

    // The statements that create the table and its indexes on `dialect`: one step of the schema.
    static QStringList SchemaStatements(TSqlDialect dialect);

    // Writes the history row of one applied delta, inside the caller's transaction. `written`:
    // what the writer bound for it (TDeltaWriter::Apply), whose values it takes as they are
    // instead of converting the delta's again.
    void Record(TSqlConnection &connection, const TDelta &delta, const QString &user, int company,
                const TDeltaWriter::TWritten *written = nullptr) const;

    // The changes of the record of `table` whose key is `key` (its values in the order of the
    // table's key, or a map of them by column name), newest first, following the record through changes of its key;
    // rows of `company` only. Each change: {server time (QDateTime), user, action ("I", "M" or "B"), changes} where
    // changes is a list of {field, old value text, new value text} (null where there was none).
    static QVariantList Read(TSqlConnection &connection, const TTableSpec &table, const QVariant &key, int company);

    // A value as the history keeps it: the text of what the database stores (dates as
    // "yyyy-MM-dd HH:mm:ss", fixed-width texts without their padding); null stays null.
    static QVariant ValueText(const QVariant &value, const TColumnSpec &column);

private:
    const TTableSpec &m_table;
    QStringList m_names;           // `["NAME",` of each column, as a change's text starts it
    QStringList m_inserted;        // `["NAME",null,`: the same for a value an insert wrote
    QList<qsizetype> m_keyColumns; // the place of each column of the key, -1 for none
};
