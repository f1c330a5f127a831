// The entry point through which TAppServerRegistry opens this library's servers in process: any
// host that loads the module reaches KNmDlict.KNmDlictDmr this way, without registering it.
#include "KNmDlictDmr.h"

extern "C" Q_DECL_EXPORT IAppServer *BrovanOpenAppServer(const QString *serverName, const TSessionInfo *session)
{
    if (serverName->trimmed().compare(KNmDlictDmr::ServerName, Qt::CaseInsensitive) != 0)
        return nullptr;
    return new KNmDlictDmr(*session);
}
