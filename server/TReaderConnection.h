#pragma once

#include "TConnectionSettings.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "TSqliteReaderGuard.h"

#include <memory>

// The connection that client statements run on, with what keeps them in bounds, for one database:
// - SQLite: the file opened read-only, guarded by TSqliteReaderGuard;
// - PostgreSQL: the read-only login (TConnectionSettings::ForReader) under row security, whose
//   backend the server records with the company it reads for (PostgresSecurity).
// Before each statement PrepareFor sets it up for the company of the call, so one such connection
// can serve the calls of any session, one call at a time.
class TReaderConnection {
public:
    // Opens the connection. EDatabaseError with the reason (the read-only role named).
    explicit TReaderConnection(const TConnectionSettings &database);
    ~TReaderConnection();
    TReaderConnection(const TReaderConnection &) = delete;
    TReaderConnection &operator=(const TReaderConnection &) = delete;

    TSqlConnection &Connection() { return *m_connection; }
    // Ready to run one statement that sees `company`'s rows only. `owner` is a connection of the
    // database's owner, open and outside any transaction: on PostgreSQL it records the company.
    TSqlConnection &PrepareFor(int company, TSqlConnection &owner);
    // Before the connection goes: the owner forgets what it recorded for it. Never throws.
    void Release(TSqlConnection &owner) noexcept;

    // The text of a refused read, the same on every database and without any name of the guard.
    static const QString &RefusedRead();

private:
    std::unique_ptr<TSqlConnection> m_connection;
    // SQLite: destroyed before the connection, so it leaves the connection before it closes.
    std::unique_ptr<TSqliteReaderGuard> m_guard;
    PostgresSecurity::TBackend m_backend;
    quint64 m_backendGeneration = 0;
    int m_recordedCompany = -1;
};
