/*
 * Gives the host static entry points to database upkeep, the demo data and the module's server.
 * The class holds no state of its own: each call gets the file or session it works on. Signing in
 * uses a connection local to the call, separate from whatever the module opens later.
 */
#include "TServerAccess.h"

#include "DatabaseMaintenance.h"
#include "DemoData.h"
#include "KNmDlictDmr.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TKInfoAyuda.h"

#include <QVariantMap>
#include <QWidget>

QString TServerAccess::DemoUser() { return QStringLiteral("DEMO"); }

bool TServerAccess::IsRemote(const TSessionInfo &session)
{
    return TAppServerRegistry::ResolvesRemote(KNmDlictDmr::ServerName, session);
}

void TServerAccess::CreateDatabase(const QString &file, bool demo, const QString &demoPassword)
{
    if (demo)
        CreateDemoDatabase(file, demoPassword);
    else
        CreateEmptyDatabase(file);
}

TServerAccess::TUpgraded TServerAccess::UpgradeDatabase(const QString &file)
{
    const TSchemaUpgrade upgrade = DatabaseMaintenance::Upgrade(TConnectionSettings::ForSqlite(file));
    return {upgrade.from, upgrade.to, upgrade.applied};
}

void TServerAccess::BackupDatabase(const QString &file, const QString &destination)
{
    DatabaseMaintenance::BackupSqlite(file, destination);
}

TServerAccess::TSignedIn TServerAccess::SignIn(const TSessionInfo &session)
{
    SDCOMConnection connection;
    // The name IsRemote asks about as well, so the check and the sign-in concern the same server.
    connection.ServerName = KNmDlictDmr::ServerName;
    connection.SetSession(session);
    connection.Open();
    const QVariantMap user = connection.Invoke(QStringLiteral("ValidarUsuario")).toMap();
    // A key absent from the answer gives an empty type or company 0 instead of an error.
    return {user.value(QStringLiteral("tipo")).toString(), user.value(QStringLiteral("empresa")).toInt()};
}

void TServerAccess::WatchProgramRequests(QWidget *form)
{
    // Reaches only the links that exist below the form at this moment, at any depth, so the form
    // must be built before this is called.
    for (TKInfoAyuda *links : form->findChildren<TKInfoAyuda *>()) {
        links->OnAbrirPrograma = [](const QString &entry, const QString &keyColumn, const QVariant &keyValue) {
            TApplication::Instance()->ShowMessage(
                QStringLiteral("Se pidió abrir el programa %1 con la llave %2 = %3; este anfitrión no abre "
                               "otros programas.")
                    .arg(entry, keyColumn, keyValue.toString()));
        };
    }
}
