/*
 * Carries out one parsed command line against the database and turns the outcome into an exit
 * status. Run picks a handler by the command's text; a handler that needs a connection opens its
 * own through Connect, makes its checks, calls the library function for the job and prints what
 * happened. Refusals and failures travel as exceptions up to Run, which writes them to the error
 * stream, so a handler that returns normally has done its work. The commands that deal with users
 * check the schema version before they read or change a user. Calls with a leading :: reach free
 * functions that the members of the same name would otherwise hide.
 */
#include "TAdminCommands.h"

#include "DemoData.h"
#include "Exceptions.h"
#include "Schema.h"
#include "SchemaVersions.h"
#include "SqlErrors.h"
#include "TConnectionSettings.h"
#include "TPasswordSource.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "UserAdmin.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <stdexcept>

namespace {

// A failure of the command line found once the database is in sight.
struct TUsageError {
    // Printed as it stands after the program's name. The type does not derive from std::exception,
    // so Run needs a separate catch for it, and that is what lets it answer with the usage status
    // instead of the general one.
    QString message;
};

// Reads options.database as a file path or as a libpq string, depending on the protocol. The
// caller owns the connection, and a QSqlDatabase reference taken from it is to be used only while
// it lives.
std::unique_ptr<TSqlConnection> Connect(const TAdminOptions &options)
{
    if (!options.IsPostgres())
        return std::make_unique<TSqlConnection>(TConnectionSettings::ForSqlite(options.database));
    const TConnectionSettings settings = TConnectionSettings::ForPostgres(options.database);
    // Tested on the parsed settings, not on the raw text, so the parser decides what counts as a
    // password. The throw comes before a connection object exists.
    if (!settings.password.isEmpty())
        throw TUsageError{QStringLiteral("the database password is never given on the command line: leave it out of "
                                         "--server and use PGPASSFILE, ~/.pgpass or PGPASSWORD")};
    return std::make_unique<TSqlConnection>(settings);
}

// Returns the first column of the first row. Without a row the result is an invalid QVariant,
// which the callers' toInt, toBool and toString turn into 0, false and an empty string. Values are
// bound by position, so the statement needs one ? for each of them.
QVariant Scalar(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        ThrowSqlError(query.lastError(), QStringLiteral("leer la base de datos"));
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec())
        ThrowSqlError(query.lastError(), QStringLiteral("leer la base de datos"));
    return query.next() ? query.value(0) : QVariant();
}

// The found flag goes no further than this function, so callers have only the text to judge by:
// Secure refuses an empty one, DemoPassword makes one up instead, and NewPassword leaves the
// decision to CheckUserPassword.
QString ReadFirstLine(const QString &file)
{
    bool found = false;
    return TPasswordSource(file).FromFileOrEnvironment(found);
}

} // namespace

void TAdminCommands::Print(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), m_out);
    // Flushed after each line, so what has been reported, a made-up password included, is out of
    // the buffer even if a later step fails.
    std::fflush(m_out);
}

int TAdminCommands::Run()
{
    try {
        const QString &command = m_options.command;
        if (command == u"create-schema")
            return CreateSchema();
        if (command == u"secure")
            return Secure();
        if (command == u"upgrade-schema")
            return UpgradeSchema();
        if (command == u"add-user")
            return AddUser();
        if (command == u"set-password")
            return SetPassword();
        if (command == u"set-type")
            return SetType();
        // One handler serves both words; the comparison itself supplies the direction, true for
        // grant and false for revoke.
        if (command == u"grant" || command == u"revoke")
            return Grant(command == u"grant");
        if (command == u"list-users")
            return ListUsers();
        // TAdminOptions::Parse refuses unknown commands already, so after a successful Parse this
        // is reached only when its command table holds a name that the tests above lack.
        throw TUsageError{QStringLiteral("unknown command %1").arg(command)};
    } catch (const TUsageError &error) {
        std::fprintf(m_err, "brovan-admin: %s\n", error.message.toLocal8Bit().constData());
        return ExitUsage;
    } catch (const std::exception &error) {
        std::fprintf(m_err, "brovan-admin: %s\n", error.what());
        return ExitError;
    }
}

// Writes nothing to the database, so any throw from here leaves the user as it was, provided the
// caller asks for the password before its update. Both sources end in the same CheckUserPassword.
QString TAdminCommands::NewPassword(const QString &user)
{
    QString password;
    if (!m_options.passwordFile.isEmpty()) {
        password = ReadFirstLine(m_options.passwordFile);
    } else {
        bool found = false;
        password = TPasswordSource::Prompt(QStringLiteral("Password for %1: ").arg(user), found);
        if (!found)
            throw std::runtime_error("no password: give --password-file FILE or run on a terminal");
        // This prompt overwrites found, so input that ends here is treated like a differing
        // answer; the first answer alone is not enough.
        const QString again = TPasswordSource::Prompt(QStringLiteral("The same password again: "), found);
        if (!found || again != password)
            throw std::runtime_error("the two passwords differ; nothing was changed");
    }
    CheckUserPassword(password);
    return password;
}

QString TAdminCommands::DemoPassword()
{
    bool found = false;
    // An empty text from either source leads to a generated password below, so an empty first line
    // in the file works like an empty answer at the prompt.
    QString password =
        m_options.passwordFile.isEmpty()
            ? TPasswordSource::Prompt(QStringLiteral("Password for the demo users (empty: make one up): "), found)
            : ReadFirstLine(m_options.passwordFile);
    if (password.isEmpty()) {
        password = TPasswordSource::Generate();
        // Shown before the caller creates anything. If a later step fails, the line has appeared
        // all the same.
        Print(QStringLiteral("Demo users DEMO and CONSULTA, password: %1").arg(password));
    }
    CheckUserPassword(password);
    return password;
}

// On SQLite it makes a new file and is done; on PostgreSQL it checks, creates, optionally fills
// with demo data and then hands over to Secure. The checks on the role and the demo password come
// before ::CreateSchema because nothing in this method undoes the schema once it exists.
int TAdminCommands::CreateSchema()
{
    if (!m_options.IsPostgres()) {
        // The test is on existence, not on content: even an empty file of that name is refused.
        if (QFileInfo::exists(m_options.database))
            throw std::runtime_error(
                QStringLiteral("%1 already exists; it was left as it is").arg(m_options.database).toStdString());
        // Settled before the file is created, so a rejected password leaves no file behind to
        // block the next attempt.
        const QString password = m_options.demo ? DemoPassword() : QString();
        if (m_options.demo)
            CreateDemoDatabase(m_options.database, password);
        else
            CreateEmptyDatabase(m_options.database);
        Print(QStringLiteral("Created %1%2")
                  .arg(m_options.database, m_options.demo ? QStringLiteral(" with the demo data") : QString()));
        return ExitOk;
    }
    auto connection = Connect(m_options);
    QSqlDatabase &db = connection->Database();
    // Either table alone is enough to refuse. Only the current schema is searched, so tables of
    // these names elsewhere in the database do not count, and the names are in lower case because
    // PostgreSQL folds unquoted identifiers that way.
    if (Scalar(db,
               QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                              "AND table_name IN ('nm_dlict', 'gn_usuar')"))
            .toInt() > 0)
        throw std::runtime_error("the database has the schema already; it was left as it is");
    // The read-only role is settled before anything is created, so a missing privilege leaves
    // the database as it was.
    const QString database = Scalar(db, QStringLiteral("SELECT current_database()")).toString();
    // A name made of blanks counts as not given. Secure derives the role from the same options by
    // the same rule, so the role checked here is the one it will work on; the two expressions have
    // to stay alike.
    const QString role = m_options.readerRole.trimmed().isEmpty() ? PostgresSecurity::DefaultReaderRole(database)
                                                                  : m_options.readerRole.trimmed();
    const bool roleExists =
        Scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"), {role}).toInt() > 0;
    if (!roleExists) {
        if (!m_options.createReader)
            throw std::runtime_error(QStringLiteral("the read-only role %1 does not exist").arg(role).toStdString());
        // Asked only when the role is missing and may be created. rolsuper is included because a
        // superuser can create roles without holding CREATEROLE.
        if (!Scalar(db, QStringLiteral("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user"))
                 .toBool())
            throw std::runtime_error(QStringLiteral("the read-only role %1 does not exist and this account may not "
                                                    "create roles (CREATEROLE): create it, then give --reader-role %1 "
                                                    "--no-create-reader")
                                         .arg(role)
                                         .toStdString());
    }
    const QString demoPassword = m_options.demo ? DemoPassword() : QString();
    ::CreateSchema(db);
    if (m_options.demo)
        CreateDemoData(db, demoPassword);
    int status = ExitError;
    // Secure opens a second connection while this one is still open, and PostgreSQL shows it the
    // new tables only once they are committed. Its failure is wrapped because the schema stays:
    // create-schema would now be refused, and secure is the command to go on with.
    try {
        status = Secure();
    } catch (const std::exception &error) {
        throw std::runtime_error(QStringLiteral("the schema was created, but its security could not be set up: %1; "
                                                "mend that and run brovan-admin ... secure")
                                     .arg(QString::fromUtf8(error.what()))
                                     .toStdString());
    }
    if (status == ExitOk)
        Print(QStringLiteral("Created the schema%1 on %2")
                  .arg(m_options.demo ? QStringLiteral(" with the demo data") : QString(), database));
    return status;
}

int TAdminCommands::Secure()
{
    if (!m_options.IsPostgres()) {
        Print(QStringLiteral("Nothing to do on SQLite: the server guards its read-only connection itself."));
        return ExitOk;
    }
    auto connection = Connect(m_options);
    QSqlDatabase &db = connection->Database();
    // Comes before the role and the policies are touched, so a database of another version is
    // turned away unchanged.
    CheckSchemaVersion(db);
    PostgresSecurity::TReader reader;
    reader.role = m_options.readerRole;
    reader.create = m_options.createReader;
    const QString database = Scalar(db, QStringLiteral("SELECT current_database()")).toString();
    const QString role = reader.role.trimmed().isEmpty() ? PostgresSecurity::DefaultReaderRole(database)
                                                         : reader.role.trimmed();
    // Has to be read before PostgresSecurity::Secure runs, since afterwards the role exists. It
    // decides whether a password is made up and whether the last line says created or granted.
    const bool created =
        Scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = ?"), {role}).toInt() == 0;
    bool madeUp = false;
    // A file sets the password on a new or an existing role alike; a missing role that may be
    // created gets a generated one; in the remaining cases the password stays empty and none is
    // printed.
    if (!m_options.readerPasswordFile.isEmpty()) {
        reader.password = ReadFirstLine(m_options.readerPasswordFile);
        if (reader.password.isEmpty())
            throw std::runtime_error("the read-only role's password file is empty");
    } else if (created && reader.create) {
        reader.password = TPasswordSource::Generate(24);
        madeUp = true;
    }
    PostgresSecurity::Secure(db, reader);
    // Printed only after the setup has returned, so no password is announced for a role that could
    // not be set up. One that came from a file is not repeated.
    if (madeUp)
        Print(QStringLiteral("Read-only role %1, password: %2").arg(role, reader.password));
    Print(QStringLiteral("Read-only role %1 %2; row security on every table of %3")
              .arg(role, created ? QStringLiteral("created") : QStringLiteral("granted"), database));
    return ExitOk;
}

// There is no CheckSchemaVersion here, unlike in the user commands: it would refuse the very
// databases this command has to bring forward.
int TAdminCommands::UpgradeSchema()
{
    auto connection = Connect(m_options);
    const TSchemaUpgrade upgrade = UpgradeDatabase(connection->Database());
    if (upgrade.applied.isEmpty()) {
        Print(QStringLiteral("The schema is at version %1 already: nothing to do").arg(upgrade.to));
        return ExitOk;
    }
    // The steps are listed after UpgradeDatabase has returned, so these lines are a summary and
    // not live progress; if it throws, none of them appears.
    for (const QString &step : upgrade.applied)
        Print(QStringLiteral("applied step %1").arg(step));
    Print(QStringLiteral("The schema went from version %1 to %2").arg(upgrade.from).arg(upgrade.to));
    return ExitOk;
}

int TAdminCommands::AddUser()
{
    auto connection = Connect(m_options);
    CheckSchemaVersion(connection->Database());
    // A taken code is refused before a password is asked for. The comparison ignores case and
    // outer blanks, so " ana " collides with ANA.
    for (const TUserSummary &user : ::ListUsers(connection->Database())) {
        if (user.code.compare(m_options.user.trimmed(), Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("El usuario %1 ya existe").arg(user.code));
    }
    const QString password = NewPassword(m_options.user.trimmed().toUpper());
    ::AddUser(connection->Database(), m_options.user, m_options.name, password, m_options.userType, m_options.company);
    Print(QStringLiteral("User %1 added: type %2, company %3")
              .arg(m_options.user.trimmed().toUpper(), m_options.userType)
              .arg(m_options.company));
    return ExitOk;
}

int TAdminCommands::SetPassword()
{
    auto connection = Connect(m_options);
    CheckSchemaVersion(connection->Database());
    // An unknown user is told before a password is asked for.
    QString code;
    // Takes the code as it is stored, and that spelling is then used for the prompt, the update
    // and the message. If nothing matches, code stays empty and the test below reports the unknown
    // user.
    for (const TUserSummary &user : ::ListUsers(connection->Database())) {
        if (user.code.compare(m_options.user.trimmed(), Qt::CaseInsensitive) == 0)
            code = user.code;
    }
    if (code.isEmpty())
        throw EDatabaseError(QStringLiteral("El usuario %1 no existe").arg(m_options.user.trimmed()));
    // NewPassword is evaluated as an argument, so its refusals are thrown before SetUserPassword
    // is entered.
    SetUserPassword(connection->Database(), code, NewPassword(code));
    Print(QStringLiteral("Password of %1 set").arg(code));
    return ExitOk;
}

int TAdminCommands::SetType()
{
    auto connection = Connect(m_options);
    CheckSchemaVersion(connection->Database());
    // No lookup comes first, as it does in SetPassword: the code is passed as typed, and only the
    // message below puts it in capitals.
    SetUserType(connection->Database(), m_options.user, m_options.userType);
    Print(QStringLiteral("User %1 is now of type %2").arg(m_options.user.trimmed().toUpper(), m_options.userType));
    return ExitOk;
}

// The library calls tell whether anything changed, and that only selects the message. Repeating a
// grant or a revoke is therefore not an error: it ends in ExitOk as well.
int TAdminCommands::Grant(bool grant)
{
    auto connection = Connect(m_options);
    CheckSchemaVersion(connection->Database());
    const QString user = m_options.user.trimmed().toUpper();
    if (grant) {
        const bool added = GrantCompany(connection->Database(), m_options.user, m_options.company);
        Print(added ? QStringLiteral("User %1 may now use company %2").arg(user).arg(m_options.company)
                    : QStringLiteral("User %1 could use company %2 already").arg(user).arg(m_options.company));
    } else {
        const bool removed = RevokeCompany(connection->Database(), m_options.user, m_options.company);
        Print(removed ? QStringLiteral("User %1 may no longer use company %2").arg(user).arg(m_options.company)
                      : QStringLiteral("User %1 could not use company %2 anyway").arg(user).arg(m_options.company));
    }
    return ExitOk;
}

int TAdminCommands::ListUsers()
{
    auto connection = Connect(m_options);
    CheckSchemaVersion(connection->Database());
    // Negative widths pad on the right and positive ones on the left, with the same widths as in
    // the rows below. COMPANIES has nine letters and two blanks after it, which matches the -9 and
    // the two blanks before the name in each row.
    Print(QStringLiteral("%1 %2 %3 %4")
              .arg(QStringLiteral("USER"), -8)
              .arg(QStringLiteral("TYPE"), -4)
              .arg(QStringLiteral("OWN"), 5)
              .arg(QStringLiteral("COMPANIES  NAME")));
    for (const TUserSummary &user : ::ListUsers(connection->Database())) {
        QStringList granted;
        for (int company : user.granted)
            granted << QString::number(company);
        // A user without grants gets nine blanks in that column, and a list longer than nine
        // characters is not cut but pushes the name to the right. The name is filled in last, so a
        // % and digit inside it cannot be taken for a placeholder.
        Print(QStringLiteral("%1 %2 %3 %4  %5")
                  .arg(user.code, -8)
                  .arg(user.type, -4)
                  .arg(user.company, 5)
                  .arg(granted.join(QLatin1Char(',')), -9)
                  .arg(user.name));
    }
    return ExitOk;
}
