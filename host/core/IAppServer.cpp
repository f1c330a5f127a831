/*
 * Finds and opens the application server for a name, and gives providers a default batched read.
 * One registry, built on first use and guarded by its mutex, holds the factories and the CA file.
 * A remote address in the session outranks a factory; TAppServerRoutes resolves whatever no
 * factory takes. SetTrustedCa affects only lookups that start after it.
 */
#include "IAppServer.h"

#include "Exceptions.h"
#include "TAppServerRoutes.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>

IFetchSink::~IFetchSink() = default;
IProvider::~IProvider() = default;

void IProvider::FetchInto(const QString &commandText, const QList<TParamValue> &params, IFetchSink &sink)
{
    // The whole result is in memory before the sink sees anything, so a sink that throws from Rows
    // saves no reading here.
    TDataPacket packet = Fetch(commandText, params);
    sink.Columns(packet.columns);
    sink.Rows(packet.rows.Rows());
}
IAppServer::~IAppServer() = default;

namespace {
struct Registry {
    QMutex mutex;
    QHash<QString, TAppServerRegistry::Factory> factories; // by upper-case server name
    QString trustedCa;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void TAppServerRegistry::Register(const QString &serverName, Factory factory)
{
    QMutexLocker lock(&registry().mutex);
    // A second registration replaces the first, and "abc" and "ABC" share one entry.
    registry().factories.insert(serverName.toUpper(), std::move(factory));
}

void TAppServerRegistry::Unregister(const QString &serverName)
{
    QMutexLocker lock(&registry().mutex);
    registry().factories.remove(serverName.toUpper());
}

bool TAppServerRegistry::IsRegistered(const QString &serverName)
{
    QMutexLocker lock(&registry().mutex);
    return registry().factories.contains(serverName.toUpper());
}

void TAppServerRegistry::SetTrustedCa(const QString &caFile)
{
    QMutexLocker lock(&registry().mutex);
    registry().trustedCa = caFile;
}

bool TAppServerRegistry::IsRemoteAddress(const QString &server) { return TAppServerRoutes::IsRemoteAddress(server); }

bool TAppServerRegistry::ResolvesRemote(const QString &serverName, const TSessionInfo &session)
{
    if (IsRemoteAddress(session.server))
        return true;
    // IsRegistered locks the mutex itself and QMutex is not recursive by default, so this call
    // must stay outside the lock below.
    if (IsRegistered(serverName))
        return false;
    QString trustedCa;
    {
        QMutexLocker lock(&registry().mutex);
        trustedCa = registry().trustedCa;
    }
    return TAppServerRoutes::Resolve(serverName, session, trustedCa).kind == TAppServerRoute::Kind::Remote;
}

std::unique_ptr<IAppServer> TAppServerRegistry::Create(const QString &serverName, const TSessionInfo &session)
{
    Factory factory;
    QString trustedCa;
    {
        // Copies let the factory run unlocked; one that calls back into the registry would
        // otherwise deadlock.
        QMutexLocker lock(&registry().mutex);
        factory = registry().factories.value(serverName.toUpper());
        trustedCa = registry().trustedCa;
    }
    TSessionInfo own = session;
    if (!IsRemoteAddress(session.server) && own.peer.isEmpty())
        own.peer = QStringLiteral("local");
    std::unique_ptr<IAppServer> server;
    if (factory && !IsRemoteAddress(session.server))
        server = factory(own);
    else
        server = TAppServerRoutes::Open(TAppServerRoutes::Resolve(serverName, own, trustedCa), serverName, own);
    // A factory's null becomes an exception here, so callers never receive a null server.
    if (!server)
        throw EDatabaseError(
            QCoreApplication::translate("IAppServer", "Application server '%1' could not be opened").arg(serverName));
    return server;
}
