// brovan-admin: creates the schema of an application server's database and keeps its users and
// the companies granted to them, on an SQLite file or a PostgreSQL database, without SQL.

#include "TAdminCommands.h"
#include "TAdminOptions.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brovan-admin"));
    QCoreApplication::setApplicationVersion(QStringLiteral("20.0.3.1"));

    TAdminOptions options;
    QString usageError;
    if (!options.Parse(QCoreApplication::arguments(), usageError)) {
        std::fprintf(stderr, "brovan-admin: %s\n", usageError.toLocal8Bit().constData());
        return TAdminCommands::ExitUsage;
    }
    if (options.helpShown)
        return TAdminCommands::ExitOk;
    return TAdminCommands(options, stdout, stderr).Run();
}
