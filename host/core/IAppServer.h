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
// Where a read hands its result over while it reads: the columns once, then the rows in batches.
class BROVANHOST_EXPORT IFetchSink {
public:
    virtual ~IFetchSink();
    virtual void Columns(const QList<TColumnDef> &columns) = 0;
    // May throw to stop the read (its reader went away).
    virtual void Rows(QList<QVariantList> &&rows) = 0;
};

class BROVANHOST_EXPORT IProvider {
public:
    virtual ~IProvider();
    // Runs `commandText` (the provider's own statement when empty) with the bound parameters.
    virtual TDataPacket Fetch(const QString &commandText, const QList<TParamValue> &params) = 0;
    // The same read, its rows handed to `sink` in batches as they are read, so that a server can
    // send the first ones while it reads the rest. By default, Fetch's whole packet at once.
    virtual void FetchInto(const QString &commandText, const QList<TParamValue> &params, IFetchSink &sink);
    // Applies the changes at once, in one database transaction: all or nothing. One change that
    // is refused fails with its own error; of several, any refused one leaves all unapplied and
    // the call fails with EDeltasRefused naming every refused change and its reason.
    virtual void ApplyUpdates(const QList<TDelta> &deltas) = 0;
};

// What a client needs to open the application server for its session.
struct TSessionInfo {
    QString protocol; // "SQLITE" or "POSTGRESQL", case-insensitive
    QString server;   // SQLite: the database file; PostgreSQL: a libpq connection string
    QString user;
    QString password; // held in memory only; never logged or shown
    int company = 0;  // the session's company; 0: the user's own company (GN_USUAR)
    QString peer{};   // the client's address as the server sees it; "local" in process
};

// A remote application server: where it listens and how a client talks to it.
struct TRemoteEndpoint {
    QString address;                   // host:port
    QString caFile;                    // PEM file of the CA that the server's certificate chains to
    int deadlineSeconds = 120;         // of every call
    int connectTimeoutSeconds = 5;     // an unreachable server is an error after this long
    qint64 maxMessageBytes = 64 << 20; // of every message, either way
};

// The remote data module as a client sees it: providers by name and remote methods called late
// bound by name with positional arguments, which a method may change (arguments by reference).
class BROVANHOST_EXPORT IAppServer {
public:
    virtual ~IAppServer();
    virtual IProvider *Provider(const QString &name) = 0; // EDatabaseError for an unknown name
    virtual QVariant Invoke(const QString &method, QVariantList &args) = 0;
};

// The application servers by server name ("KNmDlict.KNmDlictDmr"), found as the platform's
// component registry finds them. SDCOMConnection resolves its ServerName here, in this order:
//   1. a session whose server text is an application server's address ("brovan://host:port"):
//      that remote server, trusting the CA set with SetTrustedCa or else the `ca` of the server
//      name's group in the configuration;
//   2. a factory registered in this process (tests);
//   3. the server name's group in brovan/servers.conf of the XDG configuration folders (the
//      user's file before the system's; the first file that names the server decides), read as
//      TIniFile reads: `address` (host:port) and `ca` (the PEM file of the CA that the server's
//      certificate must chain to) for a remote server, with `deadline` (seconds a call may
//      take), `connect_timeout` and `max_message_bytes` if need be; or `library` (the file of an
//      in-process server library);
//   4. the in-process server library installed with the host framework: libbrovanserver.so
//      beside libbrovanhost.so (or in its brovan/ folder, or /usr/lib/<multiarch>/brovan/).
// Server libraries and the network client are loaded on first use and stay loaded.
class BROVANHOST_EXPORT TAppServerRegistry {
public:
    using Factory = std::function<std::unique_ptr<IAppServer>(const TSessionInfo &)>;
    static void Register(const QString &serverName, Factory factory);
    static void Unregister(const QString &serverName);
    static bool IsRegistered(const QString &serverName);
    // The CA file that remote addresses given as the session's server text are checked against
    // (the host application's --ca); empty: the configuration's.
    static void SetTrustedCa(const QString &caFile);
    // Whether `server` is an application server's address: "brovan://host:port".
    static bool IsRemoteAddress(const QString &server);
    // Whether the server name resolves to a remote server for this session (see above).
    static bool ResolvesRemote(const QString &serverName, const TSessionInfo &session);
    // EDatabaseError when the name resolves to nothing or the server cannot be opened.
    static std::unique_ptr<IAppServer> Create(const QString &serverName, const TSessionInfo &session);
};

// The entry points of the libraries the registry loads (extern "C", so that they are found by
// name): an in-process server library answers null for a server name it does not serve.
using TOpenAppServerFunction = IAppServer *(*)(const QString *serverName, const TSessionInfo *session);
using TConnectAppServerFunction = IAppServer *(*)(const TRemoteEndpoint *endpoint, const QString *serverName,
                                                  const TSessionInfo *session);
inline constexpr const char kOpenAppServerSymbol[] = "BrovanOpenAppServer";
inline constexpr const char kConnectAppServerSymbol[] = "BrovanConnectAppServer";
