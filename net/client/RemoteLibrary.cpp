// The entry point through which TAppServerRegistry reaches a remote application server: the
// network client is a library of its own, loaded only by hosts that use one.
#include "TRemoteAppServer.h"

extern "C" Q_DECL_EXPORT IAppServer *BrovanConnectAppServer(const TRemoteEndpoint *endpoint, const QString *serverName,
                                                            const TSessionInfo *session)
{
    return new TRemoteAppServer(*endpoint, *serverName, *session);
}
