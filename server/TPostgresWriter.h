#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>

class TSqlConnection;

// Writing statements of the server's own on PostgreSQL, straight through libpq on the connection
// the Qt driver opened: each text prepared once per database session (PQprepare, its "?" marks
// numbered as the driver numbers them, the parameters' types left to the server as the driver's
// PREPARE leaves them) and run with PQexecPrepared, its values sent as the texts of the literals
// the driver would have written into its EXECUTE. So the server stores the same values, and a
// failure is the driver's own error (its texts, SQLSTATE as the native code), thrown through the
// connection: a duplicate key is still a key violation, a lost connection still a lost connection.
// The driver's way formats every value into the text of an EXECUTE that the server parses again:
// about a fifth of the client's work for a post through the rules.
class TPostgresWriter {
public:
    // Runs `sql` with `values` bound by position and sets `affected` to the rows it changed.
    // false, having run nothing, when the connection is not the driver's PostgreSQL one or a value
    // is of a kind whose literal only the driver writes (dates, times, a text holding U+0000): the
    // caller runs it through the driver then.
    bool Execute(TSqlConnection &connection, const QString &sql, const QVariantList &values, const QString &action,
                 int &affected);

private:
    // The statements prepared in the connection's session, by text.
    QHash<QString, QByteArray> m_prepared;
    quint64 m_generation = 0;
    int m_nextName = 0;
};
