#include "IAppServer.h"

#include "Exceptions.h"

#include <QHash>
#include <QMutex>

IProvider::~IProvider() = default;
IAppServer::~IAppServer() = default;

namespace {
struct Registry {
    QMutex mutex;
    QHash<QString, TAppServerRegistry::Factory> factories; // by upper-case server name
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

std::unique_ptr<IAppServer> TAppServerRegistry::Create(const QString &serverName, const TSessionInfo &session)
{
    Factory factory;
    {
        QMutexLocker lock(&registry().mutex);
        factory = registry().factories.value(serverName.toUpper());
    }
    if (!factory)
        throw EDatabaseError(QStringLiteral("Application server '%1' is not available").arg(serverName));
    std::unique_ptr<IAppServer> server = factory(session);
    if (!server)
        throw EDatabaseError(QStringLiteral("Application server '%1' could not be opened").arg(serverName));
    return server;
}
