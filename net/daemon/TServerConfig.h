#pragma once

#include "TDatabaseSettings.h"

#include <QString>

// The configuration file of brovan-server (--config FILE), read strictly (TIniFile): a value is
// the rest of its line. Groups and keys:
//
//   [database]  protocol       SQLITE or POSTGRESQL (required)
//               server         SQLite: the database file; PostgreSQL: a libpq connection string
//               user           PostgreSQL: the server's database account
//               password       its password, or password_file: a file whose first line it is
//               reader_user    PostgreSQL: the read-only account for the clients' statements
//               reader_password, reader_password_file: its password
//               connections    sets of connections (a writer and a reader each) shared by the
//                              calls of every session, one call per set at a time (default 4)
//   [listen]    address        host:port (required); port 0 picks a free one
//   [tls]       certificate, key   the server's PEM files (required)
//   [sessions]  idle_timeout   seconds before an unused session ends (default 1800)
//               max_sessions   sessions at once; a sign-in beyond them is refused (default 500)
//   [limits]    max_message_bytes  of every message, either way (default 64 MiB)
//               chunk_bytes    of each chunk of a large read (default 1 MiB)
//               call_timeout   seconds a call may take before it is abandoned (default 300)
//               drain_timeout  seconds that calls in flight get on SIGTERM (default 60)
//
// Relative paths are taken from the file's folder. The file, the password files and the key hold
// secrets: each must belong to the user the server runs as and be neither readable nor writable
// by anyone else, or the server refuses to start.
struct TServerConfig {
    QString file;
    TDatabaseSettings database;
    int connections = 4;
    QString listenAddress;
    QString certificateFile;
    QString keyFile;
    int idleTimeoutSeconds = 1800;
    int maxSessions = 500;
    qint64 maxMessageBytes = qint64(64) << 20;
    qint64 chunkBytes = qint64(1) << 20;
    int callTimeoutSeconds = 300;
    int drainTimeoutSeconds = 60;

    // Exception with the file, the line and what is wrong.
    static TServerConfig Load(const QString &file);
    // Exception when `file` is not a regular file of this user that only this user can read.
    static void CheckPrivateFile(const QString &file, const QString &what);
};
