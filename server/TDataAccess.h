#pragma once

#include "DataPacket.h"
#include "IAppServer.h"
#include "TSqlConnection.h"

#include <QList>
#include <QString>
#include <memory>

// The database side of one application server instance: the connection that writes, and the way
// client statements are read. Client statements always run read-only: on SQLite through a second
// connection opened read-only, on PostgreSQL inside a READ ONLY transaction that is rolled back.
class TDataAccess {
public:
    // Opens the connections of the session. EDatabaseError for an unknown protocol or a failure.
    explicit TDataAccess(const TSessionInfo &session);
    ~TDataAccess();
    TDataAccess(const TDataAccess &) = delete;
    TDataAccess &operator=(const TDataAccess &) = delete;

    TSqlDialect Dialect() const { return m_writer->Dialect(); }
    // The read-write connection, made ready for a request (reconnected if it was lost).
    TSqlConnection &Writer();

    // Runs one client statement read-only with its parameters bound by name and returns every row,
    // typed by the columns' declared types.
    TDataPacket ReadOnlyFetch(const QString &statement, const QList<TParamValue> &params);

private:
    TDataPacket ReadAll(QSqlQuery &query, TSqlConnection &connection);

    std::unique_ptr<TSqlConnection> m_writer;
    std::unique_ptr<TSqlConnection> m_reader; // SQLite only
};
