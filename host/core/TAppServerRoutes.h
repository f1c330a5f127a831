#pragma once

#include "IAppServer.h"

#include <QString>

// Where a server name leads, as TAppServerRegistry resolves it (the order is described there).
struct TAppServerRoute {
    enum class Kind { Library, Remote };
    Kind kind = Kind::Library;
    QString library;          // Library: the file; empty: the installed in-process server library
    TRemoteEndpoint endpoint; // Remote
};

namespace TAppServerRoutes {

// Whether `server` names an application server's address ("brovan://host:port").
bool IsRemoteAddress(const QString &server);
// "host:port" of "brovan://host:port".
QString RemoteAddress(const QString &server);

// The route of `serverName` from the configuration files, the session's address or the default.
// EDatabaseError for a malformed configuration file or a remote server without a CA.
TAppServerRoute Resolve(const QString &serverName, const TSessionInfo &session, const QString &trustedCa);

// Opens the server the route leads to. EDatabaseError when its library cannot be loaded or it
// does not serve `serverName`; the server's own errors (a refused sign-in) as it throws them.
std::unique_ptr<IAppServer> Open(const TAppServerRoute &route, const QString &serverName, const TSessionInfo &session);

} // namespace TAppServerRoutes
