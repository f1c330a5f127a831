#pragma once

#include <QString>
#include <QStringList>

// The command line of brovan. There is deliberately no password option: a password on the
// command line shows in the process list.
struct TBrovanOptions {
    QString protocol = QStringLiteral("SQLITE");
    QString server; // SQLite file, libpq connection string or brovan://host:port
    QString caFile; // the CA of a remote application server
    QString user;
    QString passwordFile;
    int company = 0;    // 0: the user's own company
    QString parameters; // extra parameters for the module
    QString module;     // the module file
    QString createDatabase;
    bool demo = false;
    QString upgradeDatabase;   // the SQLite file to bring to the current schema version
    QString backup;            // the SQLite file to back up...
    QString backupDestination; // ...into this new file
    QString screenshot;
    bool helpShown = false;

    // The demo database of this user, where ./run and --create-database put it by default.
    static QString DefaultDemoDatabase();
    // RArEzadu.vqmx next to the executable, or else in the installed private library folder.
    static QString DefaultModule();

    // False with the reason for a malformed command line; prints the help for --help.
    bool Parse(const QStringList &arguments, QString &error);
};
