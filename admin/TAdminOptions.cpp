/*
 * Turns the argument list into a filled TAdminOptions or into a one-line reason for refusing it.
 * Parse goes in stages: it rejects password options, lets QCommandLineParser split the list,
 * answers help and version, settles protocol and database, looks the command up in kCommands, and
 * then checks that the options belong with that command. Members are filled as the stages pass, so
 * after a false result the object may be half filled and only the error text is of use. No
 * database is opened here; what needs one is left to TAdminCommands.
 */
#include "TAdminOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace {

struct TCommand {
    const char *name;
    int arguments; // positional arguments after the command's name
    // Shown after "usage: brovan-admin ... " when the number of arguments is wrong.
    const char *usage;
};

// The names Parse accepts. They have to agree with the ones tested in TAdminCommands::Run: a row
// added only here would pass Parse and then end there as an unknown command. The counts also guard
// the reads of positional.at(1) and at(2) in Parse, so a command that uses a second argument must
// declare 2.
const TCommand kCommands[] = {
    {"create-schema", 0, "create-schema [--demo]"},
    {"secure", 0, "secure"},
    {"upgrade-schema", 0, "upgrade-schema"},
    {"add-user", 1, "add-user USER --company N [--type A|C] [--name TEXT]"},
    {"set-password", 1, "set-password USER"},
    {"set-type", 2, "set-type USER A|C"},
    {"grant", 2, "grant USER COMPANY"},
    {"revoke", 2, "revoke USER COMPANY"},
    {"list-users", 0, "list-users"},
};

// Compares exactly, case included, so "Grant" is not found. The result points into the static
// table: it stays valid for the whole run and is not to be freed. Null means an unknown command.
const TCommand *FindCommand(const QString &name)
{
    for (const TCommand &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// Accepts a whole number from 1 to 32767 with blanks around it: " 12 " gives 12, while "0",
// "40000" and "12a" are refused. The company is overwritten even on failure, with 0 for a text
// that is no number and with 40000 for the second example, so the result has to be tested before
// the value is used.
bool ParseCompany(const QString &text, int &company)
{
    bool ok = false;
    company = text.trimmed().toInt(&ok);
    return ok && company >= 1 && company <= 32767;
}

} // namespace

// Written by hand, with nothing taken from kCommands or from the option list in Parse. A new
// command, option, default or exit status has to be repeated here, or the help falls behind the
// code.
QString TAdminOptions::HelpText()
{
    return QStringLiteral(
        "brovan-admin - administers the database of the BrovaN application server\n"
        "\n"
        "SYNOPSIS\n"
        "  brovan-admin --database FILE COMMAND [ARGUMENTS] [OPTIONS]\n"
        "  brovan-admin --protocol POSTGRESQL --server CONNINFO COMMAND [ARGUMENTS] [OPTIONS]\n"
        "\n"
        "  Creates the schema of an SQLite file or a PostgreSQL database, with or without the demo\n"
        "  data, and keeps its users: adds them, sets their passwords and types, and grants or revokes\n"
        "  the companies each may use. No SQL is needed.\n"
        "\n"
        "DATABASE\n"
        "  --database FILE           an SQLite database file (the protocol SQLITE).\n"
        "  --protocol NAME           SQLITE (the default) or POSTGRESQL.\n"
        "  --server CONNINFO         PostgreSQL: a libpq connection string, e.g.\n"
        "                            \"host=db.oficina port=5432 dbname=brovan user=brovan\". The account\n"
        "                            is the one that owns (or is to own) the tables.\n"
        "\n"
        "COMMANDS\n"
        "  create-schema [--demo]    creates the whole schema on a new SQLite file (refused when the\n"
        "                            file exists) or on a PostgreSQL database without it; --demo adds\n"
        "                            the demo data (companies 1, 2 and 12, the users DEMO, type A,\n"
        "                            granted all three, and CONSULTA, type C, granted company 2). On\n"
        "                            PostgreSQL it also sets up the read-only role and row security\n"
        "                            (see secure).\n"
        "  secure                    PostgreSQL: sets up, or brings back, what keeps client statements\n"
        "                            in bounds: the read-only LOGIN role (--reader-role) with SELECT on\n"
        "                            the module's tables only (never the users or their grants), row\n"
        "                            security on every table, and the policies that show that role only\n"
        "                            the rows of the company the server records for its session.\n"
        "                            Nothing to do on SQLite, where the server guards its read-only\n"
        "                            connection itself.\n"
        "  upgrade-schema            brings a database of an earlier schema version to this one: its\n"
        "                            numbered steps in order, all in one transaction (a step that fails\n"
        "                            leaves the database as it was). Every other command refuses a\n"
        "                            database of another version. Back the database up first.\n"
        "  add-user USER --company N [--type A|C] [--name TEXT]\n"
        "                            adds a user whose own company is N (granted to it); the type is A\n"
        "                            (reads and writes, the default) or C (consultation: reads only).\n"
        "                            User codes have 1 to 8 characters, without blanks; they are kept\n"
        "                            in capitals.\n"
        "  set-password USER         sets the user's password.\n"
        "  set-type USER A|C         sets the user's type.\n"
        "  grant USER COMPANY        lets the user sign in to and change to the company.\n"
        "  revoke USER COMPANY       takes the company away from the user.\n"
        "  list-users                lists the users with their type, own company and granted ones.\n"
        "\n"
        "OPTIONS\n"
        "  --password-file FILE      the user's password (add-user, set-password) or the demo users'\n"
        "                            (create-schema --demo): the first line of FILE.\n"
        "  --demo                    with create-schema: adds the demo data.\n"
        "  --company N               with add-user: the user's own company.\n"
        "  --type A|C                with add-user: the user's type (default A).\n"
        "  --name TEXT               with add-user: the user's name.\n"
        "  --reader-role NAME        PostgreSQL: the read-only role (default: DATABASE_lector).\n"
        "  --reader-password-file FILE\n"
        "                            PostgreSQL: sets this password on the read-only role (it goes to\n"
        "                            the server as a SCRAM verifier, never in clear).\n"
        "  --no-create-reader        PostgreSQL: never create the read-only role; it must exist.\n"
        "  -h, --help                shows this help.\n"
        "  --version                 shows the version.\n"
        "\n"
        "PASSWORDS\n"
        "  No password is ever given on the command line, where every user of the machine could read\n"
        "  it in the process list. A user's password comes from --password-file or is asked twice on\n"
        "  the terminal without echo; it may not be empty, hold blanks or control characters, or be\n"
        "  longer than 200 characters. With --demo and neither, a password is made up and printed once.\n"
        "  The database account's password is found the libpq way: the file named by PGPASSFILE,\n"
        "  ~/.pgpass, or the environment variable PGPASSWORD; a CONNINFO holding one is refused.\n"
        "  A read-only role created without --reader-password-file gets a password made up and printed\n"
        "  once, for the server's configuration (reader_user, reader_password).\n"
        "\n"
        "POSTGRESQL PRIVILEGES\n"
        "  create-schema and secure need the account that owns the tables (CREATE on their schema).\n"
        "  The application server must use that account too (or one with BYPASSRLS): row security\n"
        "  shows any other role nothing but what the policies give the read-only role.\n"
        "  Creating the read-only role needs CREATEROLE (or a superuser); without it, create the role\n"
        "  beforehand (LOGIN NOSUPERUSER NOBYPASSRLS) and name it with --reader-role and\n"
        "  --no-create-reader. A role that is a superuser, has BYPASSRLS or is a member of the owner\n"
        "  is refused: row security would not hold it. The other commands need SELECT, INSERT, UPDATE\n"
        "  and DELETE on GN_USUAR and GN_USEMP, and SELECT on gn_empre.\n"
        "\n"
        "EXIT STATUS\n"
        "  0 done; 1 refused or failed (an unknown user or company, a database error), with the reason\n"
        "  on standard error; 64 a malformed command line.\n"
        "\n"
        "EXAMPLES\n"
        "  brovan-admin --database oficina.sqlite create-schema\n"
        "  brovan-admin --database oficina.sqlite add-user ANA --company 1 --name \"Ana Pérez\"\n"
        "  brovan-admin --protocol POSTGRESQL --server \"host=db dbname=brovan user=brovan\" create-schema --demo\n"
        "  brovan-admin --protocol POSTGRESQL --server \"host=db dbname=brovan user=brovan\" grant ANA 12\n");
}

// A true result has two meanings that the caller must tell apart by helpShown: either a complete
// command is ready to run, or the help or version has been printed and the remaining members are
// still at their defaults. When a line has several mistakes, the order of the checks decides which
// one is reported.
bool TAdminOptions::Parse(const QStringList &arguments, QString &error)
{
    // Scans the raw list before the parser sees it, so these spellings get the reason and not just
    // a message about an unknown option. The equals sign is part of the prefix, which lets
    // --password-file through. Values are scanned too: a --password standing after another option
    // is refused as well.
    for (const QString &argument : arguments) {
        if (argument == u"--password" || argument.startsWith(u"--password=")) {
            error = QStringLiteral("a password is never given on the command line (it would show in the process "
                                   "list): use --password-file FILE or the prompt");
            return false;
        }
    }
    QCommandLineParser parser;
    // Descriptions are left empty because HelpText takes the place of the parser's own help. An
    // option built with a value name, such as FILE, expects a value; one without it is a plain
    // switch.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption databaseOption(QStringLiteral("database"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption protocolOption(QStringLiteral("protocol"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption serverOption(QStringLiteral("server"), QString(), QStringLiteral("CONNINFO"));
    const QCommandLineOption passwordFileOption(QStringLiteral("password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption demoOption(QStringLiteral("demo"), QString());
    const QCommandLineOption companyOption(QStringLiteral("company"), QString(), QStringLiteral("N"));
    const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("TYPE"));
    const QCommandLineOption nameOption(QStringLiteral("name"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption readerRoleOption(QStringLiteral("reader-role"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption readerPasswordOption(QStringLiteral("reader-password-file"), QString(),
                                                  QStringLiteral("FILE"));
    const QCommandLineOption noCreateReaderOption(QStringLiteral("no-create-reader"), QString());
    // An option declared above but left out of this list would be rejected by parse as unknown.
    for (const QCommandLineOption &option :
         {help, version, databaseOption, protocolOption, serverOption, passwordFileOption, demoOption, companyOption,
          typeOption, nameOption, readerRoleOption, readerPasswordOption, noCreateReaderOption})
        parser.addOption(option);
    // parse returns on a mistake, where QCommandLineParser::process would end the program itself.
    // That way the reason reaches the caller, and main can choose the exit status.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Answered before a database and a command are demanded, so --help alone is enough. An unknown
    // option on the same line has already failed above.
    if (parser.isSet(help)) {
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        helpShown = true;
        return true;
    }
    if (parser.isSet(version)) {
        std::printf("brovan-admin %s\n", qPrintable(QCoreApplication::applicationVersion()));
        // The flag is used for the version too: to main it means that everything asked for has
        // been printed and no command is to run.
        helpShown = true;
        return true;
    }

    // Put in capitals so that "postgresql" works as well. IsPostgres compares with this exact
    // spelling, so the protocol has to be settled before the first call to it below.
    protocol = parser.isSet(protocolOption) ? parser.value(protocolOption).trimmed().toUpper()
                                            : QStringLiteral("SQLITE");
    if (protocol != u"SQLITE" && protocol != u"POSTGRESQL") {
        error = QStringLiteral("unknown protocol %1: use SQLITE or POSTGRESQL").arg(parser.value(protocolOption));
        return false;
    }
    if (IsPostgres()) {
        // The protocol decides which of the two options is required, and the other one must be
        // absent: giving both is refused even though the right one is among them.
        if (parser.isSet(databaseOption) || !parser.isSet(serverOption)) {
            error = QStringLiteral("a PostgreSQL database is given with --server CONNINFO (not --database)");
            return false;
        }
        // Both protocols share this member. The text is kept as typed, and Connect later reads it
        // according to the protocol.
        database = parser.value(serverOption);
    } else {
        if (parser.isSet(serverOption) || !parser.isSet(databaseOption)) {
            error = QStringLiteral("an SQLite database is given with --database FILE (--server goes with "
                                   "--protocol POSTGRESQL)");
            return false;
        }
        database = parser.value(databaseOption);
    }
    // An option given with an empty value still counts as set for the parser, so the tests above
    // let it through and emptiness needs its own check.
    if (database.trimmed().isEmpty()) {
        error = QStringLiteral("the database is empty");
        return false;
    }

    // What remains once options and their values are taken out, in the order typed. For "grant ANA
    // 12 --protocol SQLITE" the list is grant, ANA, 12, so options may stand before or after the
    // command.
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        error = QStringLiteral("no command: see brovan-admin --help");
        return false;
    }
    command = positional.front();
    const TCommand *known = FindCommand(command);
    if (!known) {
        error = QStringLiteral("unknown command %1: see brovan-admin --help").arg(command);
        return false;
    }
    // The count has to match exactly, so surplus arguments are refused too. With "grant ANA 12"
    // the list has 3 entries, less the command's name 2, which is what the table says. The indexed
    // reads below rely on this test.
    if (positional.size() - 1 != known->arguments) {
        error = QStringLiteral("usage: brovan-admin ... %1").arg(QLatin1String(known->usage));
        return false;
    }
    // Kept as typed; trimming and capitals are left to the commands that use it.
    if (known->arguments >= 1)
        user = positional.at(1);
    if (command == u"set-type")
        userType = positional.at(2);
    if (command == u"grant" || command == u"revoke") {
        // Parsed here, so a bad code ends as a usage error before any connection is opened.
        if (!ParseCompany(positional.at(2), company)) {
            error = QStringLiteral("COMPANY must be a company code from 1 to 32767, not %1").arg(positional.at(2));
            return false;
        }
    }
    if (command == u"add-user") {
        // The member's default of 0 lies outside the accepted range, so there is no usable company
        // to fall back on.
        if (!parser.isSet(companyOption)) {
            error = QStringLiteral("add-user needs --company N, the user's own company");
            return false;
        }
        if (!ParseCompany(parser.value(companyOption), company)) {
            error = QStringLiteral("--company needs a company code from 1 to 32767, not %1")
                        .arg(parser.value(companyOption));
            return false;
        }
        userType = parser.isSet(typeOption) ? parser.value(typeOption) : QStringLiteral("A");
        // Without --name the parser gives an empty string, so the name is optional and needs no
        // test of its own.
        name = parser.value(nameOption);
    } else if (parser.isSet(companyOption) || parser.isSet(typeOption) || parser.isSet(nameOption)) {
        // Reached for the other commands, where these options would have no effect: the line is
        // refused so that the user does not believe they were applied.
        error = QStringLiteral("--company, --type and --name go with add-user");
        return false;
    }
    demo = parser.isSet(demoOption);
    if (demo && command != u"create-schema") {
        error = QStringLiteral("--demo goes with create-schema");
        return false;
    }
    // For these three an absent option gives an empty string, which the commands read as "not
    // given".
    passwordFile = parser.value(passwordFileOption);
    readerRole = parser.value(readerRoleOption);
    readerPasswordFile = parser.value(readerPasswordOption);
    createReader = !parser.isSet(noCreateReaderOption);
    // Asks whether the options were given, not what they hold, so even an empty --reader-role
    // counts as used.
    const bool readerOptions = parser.isSet(readerRoleOption) || parser.isSet(readerPasswordOption) ||
                               parser.isSet(noCreateReaderOption);
    // Both the protocol and the command have to fit. On SQLite a plain secure is accepted and
    // finds nothing to do, but secure with --reader-role is refused.
    if (readerOptions && !(IsPostgres() && (command == u"create-schema" || command == u"secure"))) {
        error = QStringLiteral("--reader-role, --reader-password-file and --no-create-reader go with create-schema "
                               "and secure on PostgreSQL");
        return false;
    }
    return true;
}
