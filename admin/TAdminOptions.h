#pragma once

#include <QString>
#include <QStringList>

// The command line of brovan-admin. There is no option for any password: a password on the
// command line shows in the process list. Users' passwords come from a file or a prompt without
// echo; the database's own the libpq way (PGPASSFILE, ~/.pgpass, PGPASSWORD).
struct TAdminOptions {
    QString protocol = QStringLiteral("SQLITE");
    QString database; // SQLite: the file; PostgreSQL: the libpq connection string
    QString command;  // create-schema, secure, upgrade-schema, add-user, set-password, set-type, grant, revoke, ...
    QString user;     // the user a command is about
    QString userType; // set-type's, or add-user's --type (default "A")
    QString name;     // add-user's --name
    int company = 0;  // grant's and revoke's COMPANY, add-user's --company
    bool demo = false;
    QString passwordFile;
    QString readerRole;
    QString readerPasswordFile;
    bool createReader = true;
    bool helpShown = false;

    bool IsPostgres() const { return protocol == QLatin1String("POSTGRESQL"); }

    // The full help: synopsis, commands, options, passwords, privileges, exit status, examples.
    static QString HelpText();
    // False with the reason for a malformed command line; true with helpShown after --help.
    bool Parse(const QStringList &arguments, QString &error);
};
