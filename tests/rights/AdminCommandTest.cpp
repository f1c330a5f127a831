// brovan-admin run as an administrator runs it, on a new SQLite file and on a new database of the
// PostgreSQL test cluster: the schema with and without the demo data, users, passwords, types and
// companies, the clear refusals (exit 1) and usage errors (exit 64), and sessions that then sign
// in with what it set.

#include "ServerTestHelpers.h"

#include "KNmDlictDmr.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVariantMap>

namespace {

// What one run left behind. The code stays -1 when the program timed out or crashed, which matches
// none of the codes the tests expect (0, 1 and 64).
struct TAdminRun {
    int exitCode = -1;
    QString out, err;
};

// Runs brovan-admin without a terminal, so that it never prompts.
TAdminRun Admin(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq prefers PGPASSWORD to the password file, so a value inherited from the shell would
    // change how the PostgreSQL runs sign in. The rest of the environment is passed on.
    env.remove(QStringLiteral("PGPASSWORD"));
    process.setProcessEnvironment(env);
    // Reading the null device gives end of input at once, so a read from standard input cannot
    // hang the run.
    process.setStandardInputFile(QProcess::nullDevice());
    // The arguments go as a list, without a shell, so a connection string with spaces arrives as
    // one argument.
    process.start(QStringLiteral(BROVAN_ADMIN), arguments);
    TAdminRun run;
    // Waits up to two minutes. The result is also false when the program could not be started, so
    // a wrong path ends in this branch too.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << "brovan-admin did not finish";
        return run;
    }
    // After a crash exitCode() has no meaning, so -1 is kept instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// One command line and its expected result. RunSteps puts the database options in front, and
// "says" is a fragment to find, not the whole text.
struct Step {
    QStringList arguments; // after the database options
    int exitCode;
    QString says; // in the output (exit 0) or the error (otherwise)
};

// Gives each test its own temporary directory with the password files in it. The databases on
// SQLite are made there too, so nothing carries over from one test to the next.
class AdminCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // This file ends in a line break and the next one does not. The demo file ends in one as
        // well, yet the sessions below sign in with the bare demo password, so the line break must
        // not count as part of it.
        passwordFile = WriteFile(QStringLiteral("clave"), QStringLiteral("Clave-De-Ana-1\n"));
        newPasswordFile = WriteFile(QStringLiteral("nueva"), QStringLiteral("Otra.Clave_2"));
        demoPasswordFile = WriteFile(QStringLiteral("demo"), TestDemoPassword() + QLatin1Char('\n'));
    }
    // Creates or overwrites a file in the temporary directory and returns its full path. It uses
    // EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
    QString WriteFile(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // A password file readable by its owner only, as brovan-admin asks.
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        return path;
    }
    // Only builds the path and creates nothing, so it also serves for databases still to be made
    // and for files meant to be missing.
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    // Runs the steps in order on one database, so each sees what the earlier ones changed. A
    // failed check does not stop the list, and one early failure can therefore cause later ones.
    void RunSteps(const QStringList &database, const QList<Step> &steps)
    {
        for (const Step &step : steps) {
            // Database options come first, then the command with its own arguments, as in
            // "--database demo.sqlite grant ANA 12".
            const QStringList arguments = database + step.arguments;
            SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
            const TAdminRun run = Admin(arguments);
            EXPECT_EQ(run.exitCode, step.exitCode) << run.out.toStdString() << run.err.toStdString();
            const QString &text = step.exitCode == 0 ? run.out : run.err;
            EXPECT_TRUE(text.contains(step.says)) << "said: " << text.toStdString();
            // Checked on both streams after every step, whether it succeeded or was refused.
            // Output that shows a generated password is read through Admin directly instead.
            for (const QString &secret :
                 {QStringLiteral("Clave-De-Ana-1"), QStringLiteral("Otra.Clave_2"), TestDemoPassword()})
                EXPECT_FALSE(run.out.contains(secret) || run.err.contains(secret)) << "a password was shown";
        }
    }
    // The steps that work alike on every database, on one that has the demo data.
    QList<Step> UserSteps() const
    {
        // The order counts. ANA is added as type A in company 1, gains 12 and 2, loses 2 and
        // becomes type C, which is what list-users then shows: "C", 1 and "1,12". The last
        // successful set-password must be the one with newPasswordFile, because CheckAna signs in
        // with it. The pairs also separate refusals from usage errors: "grant ANA 99" names an
        // absent company and exits with 1, while "grant ANA doce" is no company code and exits
        // with 64.
        return {
            {{"add-user", "ana", "--company", "1", "--name", "Ana Pérez", "--password-file", passwordFile},
             0,
             "User ANA added: type A, company 1"},
            {{"add-user", "ANA", "--company", "1", "--password-file", passwordFile}, 1, "El usuario ANA ya existe"},
            {{"add-user", "BETO", "--company", "99", "--password-file", passwordFile}, 1, "La empresa 99 no existe"},
            {{"add-user", "BETO", "--company", "1", "--type", "X", "--password-file", passwordFile},
             1,
             "El tipo de usuario \"X\" no existe"},
            {{"add-user", "UNO-DEMASIADO-LARGO", "--company", "1", "--password-file", passwordFile},
             1,
             "no es válido: de 1 a 8 caracteres"},
            {{"add-user", "BETO", "--company", "1"}, 1, "no password: give --password-file FILE or run on a terminal"},
            {{"add-user", "BETO", "--password-file", passwordFile}, 64, "add-user needs --company N"},
            {{"grant", "ana", "12"}, 0, "User ANA may now use company 12"},
            {{"grant", "ANA", "12"}, 0, "User ANA could use company 12 already"},
            {{"grant", "NADIE", "1"}, 1, "El usuario NADIE no existe"},
            {{"grant", "ANA", "99"}, 1, "La empresa 99 no existe"},
            {{"grant", "ANA", "doce"}, 64, "COMPANY must be a company code"},
            {{"grant", "ANA"}, 64, "usage: brovan-admin ... grant USER COMPANY"},
            {{"grant", "ANA", "2"}, 0, "User ANA may now use company 2"},
            {{"revoke", "ANA", "2"}, 0, "User ANA may no longer use company 2"},
            {{"revoke", "ANA", "2"}, 0, "User ANA could not use company 2 anyway"},
            {{"revoke", "NADIE", "2"}, 1, "El usuario NADIE no existe"},
            {{"revoke", "ANA", "77"}, 1, "La empresa 77 no existe"},
            {{"set-type", "ANA", "C"}, 0, "User ANA is now of type C"},
            {{"set-type", "ANA", "Z"}, 1, "El tipo de usuario \"Z\" no existe"},
            {{"set-type", "NADIE", "C"}, 1, "El usuario NADIE no existe"},
            {{"set-password", "NADIE", "--password-file", newPasswordFile}, 1, "El usuario NADIE no existe"},
            {{"set-password", "ANA", "--password-file", Path("no-existe")}, 1, "no se pudo leer el archivo de clave"},
            {{"set-password", "ANA", "--password-file", blankPasswordFile}, 0, "Password of ANA set"},
            {{"set-password", "ANA", "--password-file", controlPasswordFile}, 1, "carácter de control"},
            {{"set-password", "ana", "--password-file", newPasswordFile}, 0, "Password of ANA set"},
            {{"list-users"}, 0, "ANA      C        1 1,12       Ana Pérez"},
            {{"--password", "x", "list-users"}, 64, "a password is never given on the command line"},
            {{"borrar-todo"}, 64, "unknown command borrar-todo"},
            {{}, 64, "no command"},
            {{"list-users", "--demo"}, 64, "--demo goes with create-schema"},
        };
    }
    // ANA as the steps left her: type C, companies 1 and 12, the new password.
    void CheckAna(const TSessionInfo &base)
    {
        // A copy, so the caller's session keeps its user and password; only the protocol and
        // server are taken from it.
        TSessionInfo ana = base;
        ana.user = QStringLiteral("ANA");
        ana.password = QStringLiteral("Otra.Clave_2");
        // Company 12 came from grant and not from add-user, so opening the session there proves
        // the grant.
        ana.company = 12;
        // Signs in within the test process, on the same database brovan-admin wrote to. A refused
        // session throws from the constructor, which is what the ErrorOf checks below rely on.
        KNmDlictDmr server(ana);
        QVariantList none;
        const QVariantMap user = server.Invoke(QStringLiteral("ValidarUsuario"), none).toMap();
        EXPECT_EQ(user.value(QStringLiteral("tipo")).toString(), QStringLiteral("C"));
        EXPECT_EQ(user.value(QStringLiteral("empresa")).toInt(), 12);
        // Company 2 was granted and then revoked, so access must be gone again.
        ana.company = 2;
        EXPECT_EQ(ErrorOf([&] { KNmDlictDmr refused(ana); }),
                  QStringLiteral("El usuario ANA no tiene acceso a la empresa 2"));
        ana.company = 0;
        // The password add-user gave her, replaced since by set-password, must no longer open a
        // session.
        ana.password = QStringLiteral("Clave-De-Ana-1");
        EXPECT_EQ(ErrorOf([&] { KNmDlictDmr refused(ana); }), QStringLiteral("Usuario o clave no válidos"));
    }

    // Must stay above the path members: the initialisers of blankPasswordFile and
    // controlPasswordFile call WriteFile, which needs the directory to exist already. The
    // directory and its contents are deleted with the fixture.
    QTemporaryDir m_dir;
    QString passwordFile, newPasswordFile, demoPasswordFile;
    // Written while the fixture is being constructed, before SetUp runs. A space inside a password
    // is accepted, whereas the tab in the next file is refused.
    QString blankPasswordFile = WriteFile(QStringLiteral("blanco"), QStringLiteral("dos palabras"));
    QString controlPasswordFile = WriteFile(QStringLiteral("control"), QString::fromUtf8("con\ttab"));
};

// Asks for help with no database options at all; it must still succeed and print to standard
// output.
TEST_F(AdminCommand, HelpListsEveryCommandAndOption)
{
    const TAdminRun run = Admin({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    // A plain substring search, so a word also counts when found inside a longer one, as "grant"
    // in "granted". Each missing word is reported on its own.
    for (const char *word : {"create-schema",
                             "secure",
                             "upgrade-schema",
                             "add-user",
                             "set-password",
                             "set-type",
                             "grant",
                             "revoke",
                             "list-users",
                             "--database",
                             "--protocol",
                             "--server",
                             "--password-file",
                             "--demo",
                             "--company",
                             "--type",
                             "--name",
                             "--reader-role",
                             "--reader-password-file",
                             "--no-create-reader",
                             "PGPASSFILE",
                             "~/.pgpass",
                             "PGPASSWORD",
                             "CREATEROLE",
                             "EXIT STATUS"})
        EXPECT_TRUE(run.out.contains(QLatin1String(word))) << word;
}

// Uses a separate file for each situation: an empty schema, the demo data, an older schema, a
// missing file and a generated demo password.
TEST_F(AdminCommand, OnAnSqliteFile)
{
    const QStringList empty{QStringLiteral("--database"), Path("vacia.sqlite")};
    // A schema without demo data has no companies, so adding ANA to company 1 is refused here,
    // although the same command succeeds on the demo database. The second create-schema must
    // refuse and leave the first one's work alone.
    RunSteps(empty,
             {{{"create-schema"}, 0, "Created"},
              {{"create-schema"}, 1, "already exists; it was left as it is"},
              {{"list-users"}, 0, "USER"},
              {{"add-user", "ANA", "--company", "1", "--password-file", passwordFile}, 1, "La empresa 1 no existe"},
              {{"secure"}, 0, "Nothing to do on SQLite"},
              {{"secure", "--reader-role", "x"}, 64, "go with create-schema and secure on PostgreSQL"}});

    const QStringList demo{QStringLiteral("--database"), Path("demo.sqlite")};
    RunSteps(demo, {{{"create-schema", "--demo", "--password-file", demoPasswordFile}, 0, "Created"}});
    // Needs the demo data created just above, since the steps count on companies 1, 2 and 12 being
    // there.
    RunSteps(demo, UserSteps());
    RunSteps(demo, {{{"upgrade-schema"}, 0, "The schema is at version"}});
    // A database of the first version: refused by every command but the upgrade, which says what it did.
    const QStringList earlier{QStringLiteral("--database"), Path("anterior.sqlite")};
    // Starts from a current schema with demo data, which the block below takes back to version 1
    // by dropping three tables.
    RunSteps(earlier, {{{"create-schema", "--demo", "--password-file", demoPasswordFile}, 0, "Created"}});
    {
        // The block destroys this connection before brovan-admin opens the same file.
        TSqlConnection connection(TConnectionSettings::ForSqlite(Path("anterior.sqlite")));
        connection.Exec(QStringLiteral("DROP TABLE GN_CAMBI"), QStringLiteral("quitar la historia de cambios"));
        connection.Exec(QStringLiteral("DROP TABLE GN_USEMP"), QStringLiteral("quitar las empresas por usuario"));
        connection.Exec(QStringLiteral("DROP TABLE GN_VERSI"), QStringLiteral("quitar la versión"));
    }
    // Refused first, then upgraded, then usable: list-users fails before the upgrade and shows
    // DEMO after it, so the users survive. The second upgrade must find nothing to do, which shows
    // that the first one recorded the new version.
    RunSteps(earlier, {{{"list-users"}, 1, "versión 1 del esquema"},
                       {{"grant", "DEMO", "2"}, 1, "versión 1 del esquema"},
                       {{"upgrade-schema"}, 0, "applied step 2: empresas por usuario"},
                       {{"list-users"}, 0, "DEMO"},
                       {{"upgrade-schema"}, 0, "nothing to do"}});
    // SQLite by default creates a missing file when opening it; a mistyped name must end in a
    // refusal instead.
    RunSteps({QStringLiteral("--database"), Path("no-existe.sqlite")},
             {{{"list-users"}, 1, "No existe la base de datos"}});
    // Without --protocol the options are those of SQLite, so --server is a usage error that points
    // to --database, even though the file exists.
    RunSteps({QStringLiteral("--server"), Path("demo.sqlite")}, {{{"list-users"}, 64, "--database FILE"}});

    TSessionInfo session;
    session.protocol = QStringLiteral("SQLITE");
    session.server = Path("demo.sqlite");
    // Relies on UserSteps having run on this same file.
    CheckAna(session);

    // Without a password file and without a terminal, the demo password is made up and shown once.
    const TAdminRun made = Admin(
        {QStringLiteral("--database"), Path("otra.sqlite"), QStringLiteral("create-schema"), QStringLiteral("--demo")});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString prefix = QStringLiteral("Demo users DEMO and CONSULTA, password: ");
    // Gives -1 when the text is missing; the check after it stops the test before a password is
    // cut from the wrong place.
    const qsizetype at = made.out.indexOf(prefix);
    ASSERT_GE(at, 0) << made.out.toStdString();
    session.server = Path("otra.sqlite");
    session.user = QStringLiteral("CONSULTA");
    // Takes the rest of the line after the prefix: from "password: Xy12" followed by a line break
    // and more text it keeps "Xy12".
    session.password = made.out.mid(at + prefix.size()).section(QLatin1Char('\n'), 0, 0).trimmed();
    // The generated password must really open a session, not merely be printed.
    EXPECT_NO_THROW(KNmDlictDmr server(session));
}

// Works in a database of its own on the test cluster and drops it at the end, together with the
// read-only role.
TEST_F(AdminCommand, OnAPostgresDatabase)
{
    const QString cluster = PostgresConnInfo();
    ASSERT_FALSE(cluster.isEmpty());
    // A random 32-bit number as eight hexadecimal digits padded with zeros, so 687 gives
    // t_admin_000002af. This keeps runs on the same cluster apart, and the name needs no quoting
    // in SQL.
    const QString name =
        QStringLiteral("t_admin_%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    TSqlConnection admin(TConnectionSettings::ForPostgres(cluster));
    // PostgreSQL takes no bound values for names, so the generated name is put into the statement
    // text.
    admin.Exec(QStringLiteral("CREATE DATABASE %1").arg(name), QStringLiteral("crear la base de datos"));
    const QString conninfo = cluster + QStringLiteral(" dbname=") + name;
    // Roles belong to the whole cluster and outlive the database, so the name is kept for the DROP
    // ROLE at the end.
    const QString reader = PostgresSecurity::DefaultReaderRole(name);
    const QStringList database{QStringLiteral("--protocol"), QStringLiteral("POSTGRESQL"), QStringLiteral("--server"),
                               conninfo};

    // Run directly and not as a step, because two separate texts are looked for in one output.
    const TAdminRun created = Admin(database + QStringList{QStringLiteral("create-schema"), QStringLiteral("--demo"),
                                                           QStringLiteral("--password-file"), demoPasswordFile});
    EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
    EXPECT_TRUE(created.out.contains(QStringLiteral("Read-only role %1, password: ").arg(reader)))
        << created.out.toStdString();
    EXPECT_TRUE(created.out.contains(QStringLiteral("Created the schema with the demo data on ") + name));

    // Must come before the sessions below: the last secure step gives the reader role the password
    // they log in with, in place of the generated one. Running secure repeatedly on the same
    // database has to work.
    RunSteps(database, {{{"create-schema"}, 1, "the database has the schema already; it was left as it is"},
                        {{"secure"}, 0, QStringLiteral("Read-only role %1 granted").arg(reader)},
                        {{"secure", "--reader-role", "postgres"}, 1, "no puede ser la cuenta dueña de las tablas"},
                        {{"secure", "--reader-role", "no_existe_x", "--no-create-reader"},
                         1,
                         "El rol de lectura \"no_existe_x\" no existe"},
                        // The password the cluster's password file gives every role: the session's
                        // read-only connection below logs in with it, as a desk's does from its own.
                        {{"secure", "--reader-password-file",
                          WriteFile(QStringLiteral("rol"), PostgresRolePassword() + QLatin1Char('\n'))},
                         0,
                         "granted"},
                        {{"upgrade-schema"}, 0, "nothing to do"}});
    // The same list as on SQLite, so both databases must answer with the same texts and exit
    // codes.
    RunSteps(database, UserSteps());
    // The connection string is the working one with a password added, so the password alone causes
    // the usage error.
    RunSteps({QStringLiteral("--protocol"), QStringLiteral("POSTGRESQL"), QStringLiteral("--server"),
              conninfo + QStringLiteral(" password=secreta")},
             {{{"list-users"}, 64, "the database password is never given on the command line"}});
    // The reverse of the SQLite case: with this protocol --database is refused and the message
    // points to --server.
    RunSteps({QStringLiteral("--protocol"), QStringLiteral("POSTGRESQL"), QStringLiteral("--database"), conninfo},
             {{{"list-users"}, 64, "--server CONNINFO"}});

    TSessionInfo session;
    session.protocol = QStringLiteral("POSTGRESQL");
    session.server = conninfo;
    CheckAna(session);
    // The database brovan-admin made keeps client statements to the module and the company.
    session.user = QStringLiteral("CONSULTA");
    session.password = TestDemoPassword();
    {
        // The block ends this session before the database is dropped.
        KNmDlictDmr consulta(session);
        IProvider *general = consulta.Provider(QStringLiteral("DtsPGeneral"));
        // The statement names no company and the session sets none, yet a single row with company
        // 2 must come back: the narrowing is done on the server's side.
        const TDataPacket companies = general->Fetch(QStringLiteral("SELECT DISTINCT COD_EMPR FROM NM_DLICT"), {});
        // Stops the test on any other count, as the next line reads row 0.
        ASSERT_EQ(companies.rows.size(), 1);
        EXPECT_EQ(companies.rows[0][0].toInt(), 2);
        // A table outside the module must be refused. Only the presence of an error is checked,
        // not its wording.
        EXPECT_FALSE(ErrorOf([&] { general->Fetch(QStringLiteral("SELECT * FROM GN_USUAR"), {}); }).isEmpty());
    }

    // FORCE ends connections still open to the database, which would otherwise block the drop. It
    // is sent from the admin connection, since a database cannot be dropped from within.
    admin.Exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name), QStringLiteral("borrar la base de datos"));
    // Comes after the database, because PostgreSQL refuses to drop a role that still holds
    // privileges there.
    admin.Exec(QStringLiteral("DROP ROLE %1").arg(reader), QStringLiteral("borrar el rol"));
}

// An account that may not create roles gets a clear refusal, and the database stays empty.
TEST_F(AdminCommand, APostgresAccountWithoutCreateRoleNeedsAnExistingReader)
{
    const QString cluster = PostgresConnInfo();
    ASSERT_FALSE(cluster.isEmpty());
    // Shared by the database and both roles, so that what belongs to one run can be recognised by
    // its ending.
    const QString suffix = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    const QString name = QStringLiteral("t_admin_") + suffix;
    const QString owner = QStringLiteral("t_dueno_") + suffix;
    const QString reader = QStringLiteral("t_lector_") + suffix;
    TSqlConnection admin(TConnectionSettings::ForPostgres(cluster));
    // Logins of the test cluster sign in with the password its password file gives every role.
    const QString rolePassword = PostgresRolePassword();
    // A role made without CREATEROLE does not have that right, and this is the condition the test
    // needs.
    admin.Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(owner, rolePassword),
               QStringLiteral("crear el dueño"));
    // The owner role has to exist before a database can be given to it.
    admin.Exec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, owner),
               QStringLiteral("crear la base de datos"));
    // Made by the cluster's account in advance, because the owner could not create it.
    admin.Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(reader, rolePassword),
               QStringLiteral("crear el lector"));
    // Despite its name this connection uses the cluster's own account; only conninfo below carries
    // the owner's user name. It is opened on the new database because the schema and the
    // privileges read later exist only there.
    TSqlConnection asOwner(TConnectionSettings::ForPostgres(cluster + QStringLiteral(" dbname=") + name));
    // Owning the database need not include the right to create tables in its public schema, so the
    // schema is handed over before create-schema runs.
    asOwner.Exec(QStringLiteral("ALTER SCHEMA public OWNER TO %1").arg(owner), QStringLiteral("ceder el esquema"));
    const QString conninfo = cluster + QStringLiteral(" dbname=%1 user=%2").arg(name, owner);
    const QStringList database{QStringLiteral("--protocol"), QStringLiteral("POSTGRESQL"), QStringLiteral("--server"),
                               conninfo};

    // The second step also proves that the first left nothing behind, since create-schema refuses
    // a database that already has the schema.
    RunSteps(database, {{{"create-schema"}, 1, "may not create roles (CREATEROLE)"},
                        {{"create-schema", "--reader-role", reader, "--no-create-reader"}, 0, "Created the schema"}});
    // The reader must hold no privilege of any kind on the users table. Names are in lower case
    // because PostgreSQL folds unquoted names that way.
    EXPECT_EQ(CountRows(asOwner,
                        QStringLiteral("SELECT COUNT(*) FROM information_schema.table_privileges WHERE grantee = '%1' "
                                       "AND table_name = 'gn_usuar'")
                            .arg(reader)),
              0);
    // Exactly one SELECT grant on the records table. It also gives the zero above its meaning: the
    // role did receive grants, just not on the users table.
    EXPECT_EQ(CountRows(asOwner,
                        QStringLiteral("SELECT COUNT(*) FROM information_schema.table_privileges WHERE grantee = '%1' "
                                       "AND table_name = 'nm_dlict' AND privilege_type = 'SELECT'")
                            .arg(reader)),
              1);

    // Closes the test's own connection to the database before it is dropped.
    asOwner.Database().close();
    admin.Exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name), QStringLiteral("borrar la base de datos"));
    admin.Exec(QStringLiteral("DROP ROLE %1").arg(reader), QStringLiteral("borrar el rol"));
    // Last, because the role owned the database and the objects in it, and PostgreSQL does not
    // drop a role that still owns something.
    admin.Exec(QStringLiteral("DROP ROLE %1").arg(owner), QStringLiteral("borrar el rol"));
}

} // namespace
