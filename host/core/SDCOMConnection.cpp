/*
 * Holds a lazily opened application server and a process-wide table of connections by name.
 * AppServer opens on demand, and Open builds the server from the session given to SetSession or,
 * without one, from the globals as they stand at that moment. The table does not own its
 * connections, so each one removes its entries when destroyed.
 */
#include "SDCOMConnection.h"

#include "Exceptions.h"
#include "Ugnnorma.h"

#include <QHash>
#include <QPointer>

namespace {
QHash<QString, QPointer<SDCOMConnection>> &databaseNames()
{
    static QHash<QString, QPointer<SDCOMConnection>> names;
    return names;
}
} // namespace

SDCOMConnection::SDCOMConnection(QObject *owner) : QObject(owner) {}

SDCOMConnection::~SDCOMConnection()
{
    auto &names = databaseNames();
    for (auto it = names.begin(); it != names.end();) {
        // The QPointer to this object is not cleared until ~QObject runs, so the entry has to be
        // matched by address too.
        if (it.value() == this || it.value().isNull())
            it = names.erase(it);
        else
            ++it;
    }
}

void SDCOMConnection::SetSession(const TSessionInfo &session)
{
    // Closing makes the next use open a server with the new session.
    Close();
    m_session = std::make_unique<TSessionInfo>(session);
}

void SDCOMConnection::Open()
{
    if (m_server)
        return;
    TSessionInfo session;
    if (m_session) {
        session = *m_session;
    } else {
        session.protocol = gStProtocolo;
        session.server = gStParSrv;
        session.user = gStParUsu;
        session.password = gStParPas;
        // The company the host signed in with; an empty or unreadable text asks for the user's own.
        session.company = gStParEmp.trimmed().toInt();
        session.peer = QStringLiteral("local");
    }
    m_server = TAppServerRegistry::Create(ServerName, session);
}

void SDCOMConnection::Close() { m_server.reset(); }

IAppServer *SDCOMConnection::AppServer()
{
    Open();
    return m_server.get();
}

void SDCOMConnection::RegisterDatabaseName(const QString &name, SDCOMConnection *connection)
{
    databaseNames().insert(name.toUpper(), connection);
}

void SDCOMConnection::UnregisterDatabaseName(const QString &name, SDCOMConnection *connection)
{
    auto &names = databaseNames();
    auto it = names.find(name.toUpper());
    // The name may have been registered again for another connection, whose entry must stay.
    if (it != names.end() && (it.value() == connection || it.value().isNull()))
        names.erase(it);
}

SDCOMConnection *SDCOMConnection::FindDatabaseName(const QString &name)
{
    return databaseNames().value(name.toUpper()).data();
}
