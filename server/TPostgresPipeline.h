#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TSqlConnection;
struct pg_result;
struct pg_conn;

// Client statements read on PostgreSQL through libpq, on the reader connection the Qt driver
// opened, in one round trip each: START TRANSACTION READ ONLY, the statement (prepared on the
// connection at its first run there), ROLLBACK and a sync go out together as one pipeline. The
// statement still runs inside a READ ONLY transaction that is always rolled back, so what it
// changed (a setting through set_config included) is undone before anything else runs on the
// connection, as when the three went one by one.
//
// The whole result comes at once in text format (not row by row as the driver reads it).
class TPostgresPipeline {
public:
    struct TResultDeleter {
        void operator()(pg_result *result) const;
    };
    using TResult = std::unique_ptr<pg_result, TResultDeleter>;

    // The connection's libpq handle; null when it is not a PostgreSQL connection of the driver.
    static pg_conn *Handle(TSqlConnection &connection);

    // Runs `sql` ($1... placeholders) with `values` (text; a null QByteArray binds NULL) read-only
    // and returns its rows. A failure goes through connection.Fail with the driver's kind of error
    // (SQLSTATE as its native code); the connection is left outside any transaction.
    TResult ReadOnly(TSqlConnection &connection, const QString &sql, const QByteArray &utf8Sql,
                     const QList<QByteArray> &values);

private:
    // The statements prepared on the connection, by text, for the connection's generation.
    QHash<QString, QByteArray> m_prepared;
    quint64 m_generation = 0;
    int m_nextName = 0;
};
