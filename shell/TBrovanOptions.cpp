/*
 * Turns the command line into the fields of TBrovanOptions and works out the default database and
 * module paths. Parse first refuses a password given as an argument, then lets QCommandLineParser
 * split the words, answers help and version, and checks the remaining values in turn. Later checks
 * use fields set by earlier ones, such as the server default, which depends on the protocol. On
 * false, `error` holds the message and the fields already assigned keep their new values, so they
 * should not be used.
 */
#include "TBrovanOptions.h"

#include "TConnectionSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

// The folder depends on the organization and application names, so QCoreApplication must have them
// set before this is called. Only the path is built here; neither the folder nor the file is
// created.
QString TBrovanOptions::DefaultDemoDatabase()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("demo.sqlite"));
}

// Needs a living QCoreApplication, which supplies the program's folder.
QString TBrovanOptions::DefaultModule()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath(QStringLiteral("RArEzadu.vqmx"));
#ifdef BROVAN_MODULE_DIR
    // Installed, the program is in bin/ and the module in the private library folder.
    const QString installed = QDir::cleanPath(
        programFolder.filePath(QStringLiteral(BROVAN_MODULE_DIR "/RArEzadu.vqmx")));
    // A module beside the program wins over the installed one, so a build folder uses its own.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return installed;
#endif
    // Also the answer when neither file exists; the caller gets a path that may not open.
    return beside;
}

namespace {

QString NoPasswordOnTheCommandLine()
{
    return QCoreApplication::translate(
        "brovan",
        "a password is never given on the command line (it would show in the process list): use --password-file FILE or the environment variable BROVAN_PASSWORD");
}

// Whether a PostgreSQL connection string carries a password, in keyword or URI form, as libpq
// reads it. A string libpq cannot read carries none here; the server refuses it later.
bool NamesPassword(const QString &conninfo)
{
    try {
        for (const auto &[key, value] : TConnectionSettings::ConnInfoValues(conninfo)) {
            // Only the key counts: a password listed with an empty value is reported too.
            if (key == u"password")
                return true;
        }
    } catch (const std::exception &) {
    }
    return false;
}

} // namespace

bool TBrovanOptions::Parse(const QStringList &arguments, QString &error)
{
    // Runs before the parser, which would call --password an unknown option and not tell the user
    // what to use instead. The test takes the exact word or the "=" form, so --password-file
    // passes. The message leaves out the argument, which may hold the password itself.
    for (const QString &argument : arguments) {
        if (argument == u"--password" || argument.startsWith(u"--password=")) {
            error = NoPasswordOnTheCommandLine();
            return false;
        }
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "brovan", "BrovaN host: signs in and opens the module Detalle Liquidación Comisariato y Bonos.\n"
                  "The password comes from --password-file, the environment variable BROVAN_PASSWORD "
                  "or a prompt on the terminal."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("brovan", "Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QCoreApplication::translate("brovan", "Shows the version."));
    // The last argument is the value returned when the option is absent. It is the current content
    // of `protocol`, so the field's initial value acts as the default.
    const QCommandLineOption protocolOption(
        QStringLiteral("protocol"),
        QCoreApplication::translate("brovan", "Database protocol: SQLITE or POSTGRESQL (default SQLITE)."),
        QStringLiteral("name"), protocol);
    const QCommandLineOption serverOption(
        QStringLiteral("server"),
        QCoreApplication::translate("brovan",
                                    "SQLite: the database file (default: the demo database %1). POSTGRESQL: "
                                    "a libpq connection string (host, port, dbname; never a password). Every "
                                    "wait on the server is bounded by its statement_timeout, 15 s unless "
                                    "options='-c statement_timeout=30s' says otherwise. brovan://HOST:PORT: a "
                                    "remote application server (brovan-server), whose database is its own; "
                                    "the protocol is then not used.")
            .arg(DefaultDemoDatabase()),
        QStringLiteral("server"));
    const QCommandLineOption caOption(
        QStringLiteral("ca"),
        QCoreApplication::translate("brovan", "With --server brovan://HOST:PORT: the CA certificate (PEM) that the "
                                              "server's certificate must chain to (default: ca of the server's group "
                                              "in brovan/servers.conf)."),
        QCoreApplication::translate("brovan", "FILE"));
    const QCommandLineOption userOption(QStringLiteral("user"),
                                        QCoreApplication::translate("brovan", "The user who signs in."),
                                        QStringLiteral("user"));
    const QCommandLineOption passwordFileOption(
        QStringLiteral("password-file"),
        QCoreApplication::translate("brovan", "Reads the password from the first line of FILE (at most 4096 bytes), a "
                                              "file that only you may read (chmod 600)."),
        QCoreApplication::translate("brovan", "FILE"));
    const QCommandLineOption companyOption(
        QStringLiteral("company"),
        QCoreApplication::translate("brovan", "The company code of the session: one the user is granted (default: the "
                                              "user's own company). Any other is refused at sign-in."),
        QStringLiteral("N"));
    const QCommandLineOption paramsOption(QStringLiteral("params"),
                                          QCoreApplication::translate("brovan",
                                                                      "Extra parameters handed to the module."),
                                          QStringLiteral("text"));
    const QCommandLineOption moduleOption(
        QStringLiteral("module"),
        QCoreApplication::translate("brovan", "The module to load (default: RArEzadu.vqmx next to this program, or "
                                              "the installed one)."),
        QStringLiteral("PATH"));
    const QCommandLineOption createOption(
        QStringLiteral("create-database"),
        QCoreApplication::translate("brovan", "Creates an SQLite database with the whole schema in FILE, then exits."),
        QCoreApplication::translate("brovan", "FILE"));
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QCoreApplication::translate("brovan", "With --create-database: adds the demo data. The demo user's password "
                                              "comes from --password-file, BROVAN_PASSWORD or the prompt, or is "
                                              "generated and printed once."));
    const QCommandLineOption upgradeOption(
        QStringLiteral("upgrade-database"),
        QCoreApplication::translate("brovan", "Brings the SQLite database FILE to this program's schema version (its "
                                              "steps in order, in one transaction), then exits."),
        QCoreApplication::translate("brovan", "FILE"));
    // An option takes a single value, so only FILE belongs to it; DEST arrives as a positional
    // argument and is picked up after parsing.
    const QCommandLineOption backupOption(
        QStringLiteral("backup"),
        QCoreApplication::translate("brovan",
                                    "--backup FILE DEST: copies the SQLite database FILE, even while it is in "
                                    "use, into the new file DEST, then exits."),
        QCoreApplication::translate("brovan", "FILE"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QCoreApplication::translate("brovan",
                                    "Renders the main window to the PNG FILE once the module is loaded, then exits."),
        QCoreApplication::translate("brovan", "FILE"));
    // Every option must be added before parse(), which reports the ones it does not know as
    // errors. A new option has to join this list as well as be declared.
    for (const QCommandLineOption &option :
         {help, version, protocolOption, serverOption, caOption, userOption, passwordFileOption, companyOption,
          paramsOption, moduleOption, createOption, demoOption, upgradeOption, backupOption, screenshotOption})
        parser.addOption(option);

    // Unlike process(), parse() returns on an error instead of ending the program, so the caller
    // decides how to show it. The first element of `arguments` must be the program's name, since
    // the parser skips it.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Comes ahead of the value checks so that --help works alone, without --user. The true result
    // leaves the later fields unassigned: a caller has to look at helpShown before using them.
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        helpShown = true;
        return true;
    }
    if (parser.isSet(version)) {
        std::printf("brovan %s\n", qPrintable(QCoreApplication::applicationVersion()));
        // Shared with help: it means that a text was printed in place of a run.
        helpShown = true;
        return true;
    }
    backup = parser.value(backupOption);
    QStringList positional = parser.positionalArguments();
    if (!backup.isEmpty()) {
        if (positional.isEmpty()) {
            error = QCoreApplication::translate("brovan", "--backup FILE needs the new file to copy it to: --backup "
                                                          "FILE DEST");
            return false;
        }
        // "--backup a.sqlite b.sqlite" gives backup "a.sqlite" and backupDestination "b.sqlite".
        // The word is taken off the list, so a third one is still refused below.
        backupDestination = positional.takeFirst();
    }
    if (!positional.isEmpty()) {
        error = QCoreApplication::translate("brovan", "unexpected argument %1").arg(positional.first());
        return false;
    }

    // Upper-cased so that "sqlite" is accepted and later comparisons need one spelling; the error
    // quotes the name as it was typed.
    protocol = parser.value(protocolOption).toUpper();
    if (protocol != u"SQLITE" && protocol != u"POSTGRESQL") {
        error = QCoreApplication::translate("brovan", "unknown protocol %1: use SQLITE or POSTGRESQL")
                    .arg(parser.value(protocolOption));
        return false;
    }
    // The demo database is the default for SQLITE only; POSTGRESQL without --server leaves an
    // empty string.
    server = parser.isSet(serverOption) ? parser.value(serverOption)
                                        : (protocol == u"SQLITE" ? DefaultDemoDatabase() : QString());
    caFile = parser.value(caOption);
    // The message does not repeat the connection string, which would put the password on the
    // screen.
    if (protocol == u"POSTGRESQL" && NamesPassword(server)) {
        error =
            QCoreApplication::translate("brovan", "--server holds a password: %1").arg(NoPasswordOnTheCommandLine());
        return false;
    }
    user = parser.value(userOption);
    passwordFile = parser.value(passwordFileOption);
    bool ok = true;
    // toInt clears `ok` for text that is not a whole number, an empty value included. "abc" fails
    // that way, while "40000" converts and fails on the range. Without the option `ok` stays true
    // and company is 0, the same as typing 0.
    company = parser.isSet(companyOption) ? parser.value(companyOption).toInt(&ok) : 0;
    if (!ok || company < 0 || company > 32767) {
        error = QCoreApplication::translate("brovan", "--company needs a company code from 0 to 32767, not %1")
                    .arg(parser.value(companyOption));
        return false;
    }
    parameters = parser.value(paramsOption);
    module = parser.isSet(moduleOption) ? parser.value(moduleOption) : DefaultModule();
    createDatabase = parser.value(createOption);
    demo = parser.isSet(demoOption);
    // Needs createDatabase already assigned; an empty FILE counts as none given.
    if (demo && createDatabase.isEmpty()) {
        error = QCoreApplication::translate("brovan", "--demo goes with --create-database FILE");
        return false;
    }
    upgradeDatabase = parser.value(upgradeOption);
    // Each filled option adds 1: create and backup together make 2 and are refused, while one or
    // none passes.
    if (int(!createDatabase.isEmpty()) + int(!upgradeDatabase.isEmpty()) + int(!backup.isEmpty()) > 1) {
        error = QCoreApplication::translate("brovan",
                                            "--create-database, --upgrade-database and --backup go one at a time");
        return false;
    }
    screenshot = parser.value(screenshotOption);
    // The three database tasks run without signing in, so a user is required only when none was
    // asked for. A screenshot is not among them: it needs the loaded module and therefore a user.
    if (createDatabase.isEmpty() && upgradeDatabase.isEmpty() && backup.isEmpty() && user.isEmpty()) {
        error = QCoreApplication::translate("brovan", "--user is needed to sign in");
        return false;
    }
    return true;
}
