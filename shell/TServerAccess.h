#pragma once

#include "IAppServer.h"

#include <QString>
#include <QStringList>

class QWidget;

// What the host application needs of the application server: creating a database, and signing in
// against its users. The server itself is found as any host finds it (TAppServerRegistry).
class TServerAccess {
public:
    static QString DemoUser();
    // Whether the module's server resolves to a remote application server for the session.
    static bool IsRemote(const TSessionInfo &session);
    // An SQLite database in `file` with the whole schema, and with `demo` the demo data whose
    // demo user signs in with `demoPassword`.
    static void CreateDatabase(const QString &file, bool demo, const QString &demoPassword);
    struct TUpgraded {
        int from = 0;
        int to = 0;
        QStringList steps; // the steps applied, in order
    };
    // Brings the SQLite database `file` to the current schema version; throws with the reason,
    // leaving it as it was.
    static TUpgraded UpgradeDatabase(const QString &file);
    // Copies the SQLite database `file`, live, into the new file `destination`.
    static void BackupDatabase(const QString &file, const QString &destination);
    struct TSignedIn {
        QString userType;
        int company = 0; // the session's company as the server took it
    };
    // Opens the module's remote data module for the session; a refused user or password, a
    // company that does not exist or is not granted to the user, or an unreachable database,
    // throws with the reason.
    static TSignedIn SignIn(const TSessionInfo &session);
    // Program entries that the module's information links ask for are only named here: this host
    // opens no other program.
    static void WatchProgramRequests(QWidget *form);
};
