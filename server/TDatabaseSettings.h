#pragma once

#include "IAppServer.h"
#include "TConnectionSettings.h"

#include <QString>

// The database of an application server run as a service (brovan-server): its own settings,
// read from its configuration file only; none of them ever travels to a client.
struct TDatabaseSettings {
    QString protocol;       // "SQLITE" or "POSTGRESQL"
    QString server;         // SQLite: the database file; PostgreSQL: a libpq connection string
    QString user;           // PostgreSQL: the server's database account (when the string names none)
    QString password;       // its password
    QString readerUser;     // PostgreSQL: the read-only account that runs the clients' statements
    QString readerPassword; // its password

    // How the server's connections log in: its own account, and the read-only login of the
    // clients' statements. EDatabaseError for an unknown protocol or a malformed string.
    TConnectionSettings Connection() const
    {
        TConnectionSettings settings = TConnectionSettings::FromSession(TSessionInfo{protocol, server, user, password});
        settings.readerUser = readerUser;
        settings.readerPassword = readerPassword;
        return settings;
    }
};
