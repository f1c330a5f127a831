#pragma once

#include "IAppServer.h"
#include "Schema.h"

#include <QPair>
#include <QString>
#include <QStringList>

// Where and how a connection of the application server logs in, read from the session.
// SQLITE: the server text is the database file. POSTGRESQL: the server text is a libpq connection
// string (keyword=value pairs or a postgresql:// URI), read by libpq itself; a user given there is
// the server's own database account, otherwise the session's user and password log in.
//
// Every wait on a PostgreSQL server is bounded by `waitSeconds`: the server's statement_timeout
// (taken from "-c statement_timeout=..." in the string's options when given there, else 15 s), the
// connect timeout, TCP keepalives and tcp_user_timeout, and a watchdog of the connection that cuts
// a wait on a server that no longer answers at all (TSqlConnection).
//
// Client statements run on PostgreSQL under a login of their own, the read-only role
// (`readerUser`, `readerPassword`): it may only read the module's tables, and row security shows
// it only the session company's rows. A server configuration names that login; without one (the
// single desk in process) the role is the one that brovan-admin creates by default,
// "<database>_lector", and its password is looked up the libpq way (PGPASSFILE, ~/.pgpass,
// PGPASSWORD) or not needed where pg_hba.conf trusts the desk. Client statements never run under
// the server's own account, whatever is configured.
struct TConnectionSettings {
    static constexpr int kDefaultWaitSeconds = 15;

    TSqlDialect dialect = TSqlDialect::SQLite;
    QString sqliteFile;
    bool readOnly = false; // SQLite: opened with QSQLITE_OPEN_READONLY
    QString host;
    int port = -1;
    QString databaseName;
    QString user;
    QString password;
    QStringList options;                   // further libpq keywords as "key='value'"
    int waitSeconds = kDefaultWaitSeconds; // PostgreSQL; 0: statement_timeout=0, no bound
    QString readerUser;     // PostgreSQL: the read-only login of client statements; empty: the default role
    QString readerPassword; // memory only, never logged

    // PostgreSQL: the settings of the read-only login, same server and database.
    TConnectionSettings ForReader() const;

    // EDatabaseError for an unknown protocol or a malformed connection string.
    static TConnectionSettings FromSession(const TSessionInfo &session);
    static TConnectionSettings ForSqlite(const QString &file, bool readOnly = false);
    // A libpq connection string, with the user and password used when it names no user.
    static TConnectionSettings ForPostgres(const QString &conninfo, const QString &user = QString(),
                                           const QString &password = QString());

    // The keywords given in a libpq connection string with their values, exactly as libpq reads
    // them (PQconninfoParse): EDatabaseError with libpq's reason when it cannot.
    static QList<QPair<QString, QString>> ConnInfoValues(const QString &conninfo);
};
