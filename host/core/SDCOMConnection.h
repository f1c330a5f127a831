#pragma once

#include "BrovanHostGlobal.h"
#include "IAppServer.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

// The connection of a form to the application server. ServerName is resolved by
// TAppServerRegistry (configuration, the session's server address or the installed in-process
// server); the session (protocol, server, user, password, company) comes from the host globals at
// the moment the connection opens. Opening is lazy: the first provider or method call opens it.
class BROVANHOST_EXPORT SDCOMConnection : public QObject {
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject *owner = nullptr);
    ~SDCOMConnection() override;

    QString ServerGUID;
    QString ServerName;

    bool Connected() const { return m_server != nullptr; }
    void Open(); // EDatabaseError when the server is unknown or cannot be reached
    void Close();
    // Uses this session instead of the host globals (the host application signs in with it).
    void SetSession(const TSessionInfo &session);

    // The dispatch interface of the server, opening the connection first.
    IAppServer *AppServer();
    IProvider *Provider(const QString &providerName) { return AppServer()->Provider(providerName); }
    // Late-bound call by name; arguments may be changed by the server (by reference).
    QVariant Invoke(const QString &method, QVariantList &args) { return AppServer()->Invoke(method, args); }
    QVariant Invoke(const QString &method)
    {
        QVariantList none;
        return Invoke(method, none);
    }

    // Connections known by a database name ("DBBrovan": the session's connection).
    static void RegisterDatabaseName(const QString &name, SDCOMConnection *connection);
    static void UnregisterDatabaseName(const QString &name, SDCOMConnection *connection);
    static SDCOMConnection *FindDatabaseName(const QString &name);

private:
    std::unique_ptr<IAppServer> m_server;
    std::unique_ptr<TSessionInfo> m_session;
};
