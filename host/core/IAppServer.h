#pragma once

#include "BrovanHostGlobal.h"
#include "DataPacket.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// A provider of the application server: reads a statement and applies posted changes.
// Every failure is thrown as EDatabaseError with a clear message. A duplicate key's message
// contains "Key violation"; a row changed or deleted by another user since it was read gives
// "Record changed by another user".
class BROVANHOST_EXPORT IProvider {
public:
    virtual ~IProvider();
    // Runs `commandText` (the provider's own statement when empty) with the bound parameters.
    virtual TDataPacket Fetch(const QString &commandText, const QList<TParamValue> &params) = 0;
    // Applies the changes at once, in one database transaction: all or nothing.
    virtual void ApplyUpdates(const QList<TDelta> &deltas) = 0;
};

// What a client needs to open the application server for its session.
struct TSessionInfo {
    QString protocol; // "SQLITE" or "POSTGRESQL", case-insensitive
    QString server;   // SQLite: the database file; PostgreSQL: a libpq connection string
    QString user;
    QString password; // held in memory only; never logged or shown
    int company = 0;  // the session's company; 0: the user's own company (GN_USUAR)
    QString peer;     // the client's address as the server sees it; "local" in process
};

// The remote data module as a client sees it: providers by name and remote methods called late
// bound by name with positional arguments, which a method may change (arguments by reference).
class BROVANHOST_EXPORT IAppServer {
public:
    virtual ~IAppServer();
    virtual IProvider *Provider(const QString &name) = 0; // EDatabaseError for an unknown name
    virtual QVariant Invoke(const QString &method, QVariantList &args) = 0;
};

// Application servers known to this process, by server name ("KNmDlict.KNmDlictDmr").
// The host application registers the servers it can reach; SDCOMConnection resolves its
// ServerName here.
class BROVANHOST_EXPORT TAppServerRegistry {
public:
    using Factory = std::function<std::unique_ptr<IAppServer>(const TSessionInfo &)>;
    static void Register(const QString &serverName, Factory factory);
    static void Unregister(const QString &serverName);
    static bool IsRegistered(const QString &serverName);
    // EDatabaseError when no server of that name is registered or it cannot be opened.
    static std::unique_ptr<IAppServer> Create(const QString &serverName, const TSessionInfo &session);
};
