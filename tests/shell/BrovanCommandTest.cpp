/*
 * Runs the built brovan executable as a child process and judges it from outside, by its exit
 * code, its two output streams and the files it leaves or does not leave. Tests that need a
 * database first have brovan create one in the test's own temporary folder, then sign in to it
 * with further runs; the last test uses a test application server instead. Where codes are checked
 * exactly, 0 is success, 64 a malformed command line, 2 a refused sign-in or a database still to
 * be upgraded, and 1 another error. Passwords travel by environment variable or file, not as
 * arguments, except where their refusal is tested.
 */
#include "TestAppServer.h"
#include "TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An exitCode of -1 means that the process crashed or did not finish, and matches none of the
// codes the tests expect.
struct Result {
    int exitCode = -1;
    QString out, err;
};

// Runs brovan off screen with no terminal, so that it never prompts.
// Without `display` the process sees neither a display nor a platform to draw on.
Result Brovan(const QStringList &arguments, const QString &password = QString(), bool display = true)
{
    QProcess process;
    // Starts from the environment of the test run, so whatever could change the outcome has to be
    // set or removed below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!display) {
        // This also takes away the offscreen platform set just above, leaving brovan to cope
        // without any.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
    }
    // A password inherited from the caller's shell would otherwise sign in the tests that mean to
    // give none.
    env.remove(QStringLiteral("BROVAN_PASSWORD"));
    // What brovan remembers (window place, column widths) stays out of the user's own settings.
    static QTemporaryDir config;
    // The folder is static, so the runs of one test process share it, and it is deleted when that
    // process ends.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Null and empty differ here: a null password leaves the variable unset, an empty one would
    // set it to nothing.
    if (!password.isNull())
        env.insert(QStringLiteral("BROVAN_PASSWORD"), password);
    process.setProcessEnvironment(env);
    // Reading from the null device meets the end of input at once, so a prompt could not hang the
    // run.
    process.setStandardInputFile(QProcess::nullDevice());
    // BROVAN_EXECUTABLE has to be a string literal given by the build, since QStringLiteral works
    // on literals only.
    process.start(QStringLiteral(BROVAN_EXECUTABLE), arguments);
    Result result;
    // Waits up to two minutes. The wait also fails when the program cannot be started, so a wrong
    // path is reported here too.
    if (!process.waitForFinished(120000)) {
        // The process is ended and waited for before QProcess goes out of scope, which must not
        // happen while it still runs.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "brovan did not finish";
        return result;
    }
    // After a crash exitCode() has no meaning, so -1 takes its place.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // QProcess gathers both streams while it waits, so a long output cannot block the child, and
    // reading after the end gets it whole.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// GoogleTest builds a new fixture for each test, so the tests share no files, and the folder goes
// with the fixture.
class BrovanCommand : public ::testing::Test {
protected:
    // An empty name gives the folder itself, which the password file test uses as its "a folder"
    // case.
    QString Path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(BrovanCommand, HelpListsEveryOption)
{
    const Result r = Brovan({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char *option : {"--protocol", "--server", "--ca", "--user", "--password-file", "--company", "--params",
                               "--module", "--create-database", "--demo", "--upgrade-database", "--backup",
                               "--screenshot", "--help", "brovan://HOST:PORT"})
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
    // Matches a bare --password but not --password-file: the lookahead rejects a hyphen after the
    // word. The help must not offer an option that the command line refuses.
    EXPECT_FALSE(r.out.contains(QRegularExpression(QStringLiteral("--password\\b(?!-)"))));
}

// These mistakes are found from the arguments alone: no database exists and no password is
// supplied in these runs.
TEST_F(BrovanCommand, RefusesMalformedCommandLines)
{
    struct Case {
        QStringList arguments;
        const char *message;
    };
    // The refused password is tried in several forms: as a separate argument, joined with an
    // equals sign, as a keyword with blanks around its equals sign, and in both places a URI can
    // hold it. The last case also writes the protocol in lower case, which must not get round the
    // check.
    for (const Case &c :
         {Case{{"--user", "DEMO", "--password", "x"}, "nunca se da en la línea de órdenes"},
          Case{{"--user", "DEMO", "--password=x"}, "nunca se da en la línea de órdenes"},
          Case{{"--user", "DEMO", "--protocol", "ORACLE"}, "protocolo desconocido"},
          Case{{"--user", "DEMO", "--company", "abc"}, "--company"}, Case{{"--server", "x.sqlite"}, "--user"},
          Case{{"--demo", "--user", "DEMO"}, "--create-database"}, Case{{"--backup", "a.sqlite"}, "--backup ARCHIVO"},
          Case{{"--backup", "a.sqlite", "b.sqlite", "c.sqlite"}, "c.sqlite"},
          Case{{"--upgrade-database", "a.sqlite", "--backup", "a.sqlite", "b.sqlite"}, "de uno en uno"},
          // A password inside the connection string would show in the process list just the same.
          Case{{"--user", "DEMO", "--protocol", "POSTGRESQL", "--server", "host=db password=x"}, "lleva una clave"},
          Case{{"--user", "DEMO", "--protocol", "POSTGRESQL", "--server=dbname=n   password = 'a b'"},
               "lleva una clave"},
          Case{{"--user", "DEMO", "--protocol", "POSTGRESQL", "--server", "postgresql://srv:x@db/n"},
               "lleva una clave"},
          Case{{"--user", "DEMO", "--protocol", "postgresql", "--server", "postgres://db/n?password=x"},
               "lleva una clave"}}) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Result r = Brovan(c.arguments);
        // 64 is the usual code for a usage error (EX_USAGE), apart from the 1 and 2 of runs that
        // fail later.
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

TEST_F(BrovanCommand, CreatesADatabaseOnceAndNeverOverwritesIt)
{
    const QString db = Path(QStringLiteral("schema.sqlite"));
    // Without --demo no password is needed to create the database.
    Result r = Brovan({QStringLiteral("--create-database"), db});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Keeps the whole file as bytes for the comparison at the end; a file that cannot be opened
    // gives an empty array.
    const QByteArray created = [&] {
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Without this check, two failed or empty reads would compare equal and prove nothing.
    EXPECT_FALSE(created.isEmpty());

    // The second run asks for the demo data too, which must not become a reason to write over the
    // file.
    r = Brovan({QStringLiteral("--create-database"), db, QStringLiteral("--demo")}, QStringLiteral("pw"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("ya existe"))) << r.err.toStdString();
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing bytes catches a change that a look at the tables could miss.
    EXPECT_EQ(f.readAll(), created);
}

// A database of an earlier schema version is refused with the way to upgrade it; backed up
// first, then upgraded, it is served, and the copy keeps the earlier version as it was.
TEST_F(BrovanCommand, BacksUpAndUpgradesAnEarlierDatabase)
{
    const QString db = Path(QStringLiteral("oficina.sqlite"));
    Result r = Brovan({QStringLiteral("--create-database"), db, QStringLiteral("--demo")}, QStringLiteral("pw-1234"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        // As the first version left it: no grants table, no recorded version.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        // Opens the file directly through Qt's SQLite driver, so the tables can be dropped without
        // brovan taking part.
        raw.setDatabaseName(db);
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(QSqlQuery(raw).exec(QStringLiteral("DROP TABLE GN_CAMBI"))); // a later step's table
        ASSERT_TRUE(QSqlQuery(raw).exec(QStringLiteral("DROP TABLE GN_USEMP")));
        ASSERT_TRUE(QSqlQuery(raw).exec(QStringLiteral("DROP TABLE GN_VERSI")));
        raw.close();
    }
    // Qt wants a connection removed only after the objects using it are gone, hence the inner
    // block that ends before this call.
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    // The same arguments are used before and after the upgrade, so only the state of the database
    // can change the result.
    const QStringList session = {QStringLiteral("--server"),     db,
                                 QStringLiteral("--user"),       QStringLiteral("DEMO"),
                                 QStringLiteral("--screenshot"), Path(QStringLiteral("w.png"))};
    r = Brovan(session, QStringLiteral("pw-1234"));
    EXPECT_EQ(r.exitCode, 2);
    // With the version table gone, the database counts as version 1.
    EXPECT_TRUE(r.err.contains(QStringLiteral("versión 1 del esquema"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("brovan --upgrade-database"))) << r.err.toStdString();

    const QString copy = Path(QStringLiteral("antes.sqlite"));
    r = Brovan({QStringLiteral("--backup"), db, copy});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(copy)) << r.out.toStdString();
    // The same command again finds its target in place and must refuse it, or a second backup
    // could replace the only good copy.
    r = Brovan({QStringLiteral("--backup"), db, copy});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no se sobrescribe"))) << r.err.toStdString();

    r = Brovan({QStringLiteral("--upgrade-database"), db});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("paso aplicado 2: empresas por usuario"))) << r.out.toStdString();
    // The sign-in refused before now succeeds with the old password, so the upgrade has kept the
    // user.
    r = Brovan(session, QStringLiteral("pw-1234"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Upgrading a current database is no error, so the command can be repeated.
    r = Brovan({QStringLiteral("--upgrade-database"), db});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("no hay nada que hacer"))) << r.out.toStdString();

    // The copy is still of the first version: refused until it is upgraded in its turn.
    r = Brovan({QStringLiteral("--server"), copy, QStringLiteral("--user"), QStringLiteral("DEMO"),
                QStringLiteral("--screenshot"), Path(QStringLiteral("c.png"))},
               QStringLiteral("pw-1234"));
    // The original has been upgraded by now, so this refusal shows that the backup is a separate
    // file.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("versión 1 del esquema"))) << r.err.toStdString();
}

// The demo database with a generated password, printed once; signing in with it renders the
// module's window; a wrong password is refused with exit code 2 and is never echoed.
TEST_F(BrovanCommand, DemoDatabaseSignInAndScreenshot)
{
    const QString db = Path(QStringLiteral("demo.sqlite"));
    // No password is given by any means, which makes brovan generate one.
    Result r = Brovan({QStringLiteral("--create-database"), db, QStringLiteral("--demo")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Takes the run of characters up to the next blank, so the generated password must not contain
    // blanks.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("password: (\\S+)")).match(r.out);
    ASSERT_TRUE(match.hasMatch()) << r.out.toStdString();
    const QString password = match.captured(1);
    // A second appearance would mean that the password is also printed somewhere else.
    EXPECT_EQ(r.out.count(password), 1);

    const QStringList session = {QStringLiteral("--server"),  db,
                                 QStringLiteral("--user"),    QStringLiteral("DEMO"),
                                 QStringLiteral("--company"), QStringLiteral("1")};

    // Built from the real password with a prefix, so it can never equal it, whatever was
    // generated.
    const QString wrong = QStringLiteral("not-the-password-%1").arg(password);
    r = Brovan(session + QStringList{QStringLiteral("--screenshot"), Path(QStringLiteral("no.png"))}, wrong);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("inicio de sesión rechazado"))) << r.err.toStdString();
    // Both streams are searched, since an echo on either one would reveal what was typed.
    EXPECT_FALSE(r.err.contains(wrong) || r.out.contains(wrong));
    // A refused sign-in must leave no picture behind.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("no.png"))));

    // From a password file, as ./run passes it: readable by its owner only.
    const QString secret = Path(QStringLiteral("demo.password"));
    {
        // The block closes the file, and so writes it out, before brovan reads it.
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line end is not part of the password, or the sign-in below would fail.
        f.write(password.toUtf8() + "\n");
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    const QString png = Path(QStringLiteral("window.png"));
    // No password argument goes to the helper, so the environment variable is unset and the file
    // is the only source.
    r = Brovan(session + QStringList{QStringLiteral("--password-file"), secret, QStringLiteral("--screenshot"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(password) || r.out.contains(password));
    // Loading gives a null image when the file is missing or cannot be decoded, so a mere file of
    // that name is not enough.
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The lower bounds tell a real window from an empty or collapsed one without fixing its exact
    // size.
    EXPECT_GE(image.width(), 640);
    EXPECT_GE(image.height(), 480);
}

// The company of the session must be one the user is granted: any other is refused at sign-in,
// before the module loads; without --company the user works in its own company.
TEST_F(BrovanCommand, ACompanyThatDoesNotExistOrIsNotGrantedIsRefusedAtSignIn)
{
    const QString db = Path(QStringLiteral("demo.sqlite"));
    const QString password = QStringLiteral("Clave-de-prueba-7");
    // The password given at creation serves for both demo users, DEMO and CONSULTA, in the cases
    // below.
    ASSERT_EQ(Brovan({QStringLiteral("--create-database"), db, QStringLiteral("--demo")}, password).exitCode, 0);
    struct Case {
        const char *user;
        const char *company; // null: none given
        int exitCode;
        const char *says;
    };
    // Company 12 is refused to CONSULTA but opens for DEMO, so the answer depends on the grant and
    // not only on whether the company exists. The message for 99 differs because there is no such
    // company for anyone.
    for (const Case &c : {Case{"DEMO", "99", 2, "La empresa 99 no existe"},
                          Case{"CONSULTA", "1", 2, "El usuario CONSULTA no tiene acceso a la empresa 1"},
                          Case{"CONSULTA", "12", 2, "El usuario CONSULTA no tiene acceso a la empresa 12"},
                          Case{"CONSULTA", nullptr, 0, ""}, Case{"DEMO", "12", 0, ""}}) {
        // The test for null is needed because a std::string cannot be built from a null pointer.
        SCOPED_TRACE(std::string(c.user) + " " + (c.company ? c.company : "(own)"));
        QStringList arguments{QStringLiteral("--server"),     db,
                              QStringLiteral("--user"),       QLatin1String(c.user),
                              QStringLiteral("--screenshot"), Path(QStringLiteral("company.png"))};
        // With no company the option is left out altogether, not passed empty.
        if (c.company)
            arguments << QStringLiteral("--company") << QLatin1String(c.company);
        // The cases share one picture path, so a picture from an earlier success would otherwise
        // pass for one from this run.
        QFile::remove(Path(QStringLiteral("company.png")));
        const Result r = Brovan(arguments, password);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // The empty text of the successful cases is contained in any output, so for them this
        // check asks nothing.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Ties the picture to the outcome both ways: present after a success, absent after a
        // refusal.
        EXPECT_EQ(QFileInfo::exists(Path(QStringLiteral("company.png"))), c.exitCode == 0);
        EXPECT_FALSE(r.err.contains(password) || r.out.contains(password));
    }
}

// A password file is read as ssh reads a key: refused when others could read or change it, read
// no further than its first line and at most a few kilobytes, and never with a control character.
TEST_F(BrovanCommand, PasswordFilesAreReadSafely)
{
    const QString db = Path(QStringLiteral("demo.sqlite"));
    const QString good = Path(QStringLiteral("good.password"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Demo-Clave-1\n");
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // The same kind of file sets the password at creation, which shows that an acceptable file
    // works before the bad ones are tried.
    Result r = Brovan(
        {QStringLiteral("--create-database"), db, QStringLiteral("--demo"), QStringLiteral("--password-file"), good});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Writes the file, closes it and only then sets the permissions, which would otherwise be
    // those the system gives a new file. It returns the path so that the table below can create
    // its files while it is being built.
    const auto write = [&](const QString &name, const QByteArray &content, QFileDevice::Permissions permissions) {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_TRUE(f.setPermissions(permissions));
        return path;
    };
    // Read and write for the owner alone, the equivalent of chmod 600; the first two cases each
    // add one permission too many.
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case {
        const char *name;
        QString file;
        const char *message;
    };
    // The large file holds 1 << 20, or 1048576, bytes without a line end, far over the bound of
    // 4096. /dev/zero never ends, so reading must stop at the bound; it yields only NUL bytes, yet
    // the length is what gets reported. The NUL case passes a length because QByteArray would
    // otherwise stop at the NUL. The tab stands at the end of the line, where silent trimming
    // would hide it.
    const QList<Case> cases = {
        {"readable by others", write(QStringLiteral("shared"), "Demo-Clave-1\n", own | QFileDevice::ReadOther),
         "chmod 600"},
        {"writable by the group", write(QStringLiteral("group"), "Demo-Clave-1\n", own | QFileDevice::WriteGroup),
         "chmod 600"},
        {"no line end within the bound", write(QStringLiteral("huge"), QByteArray(1 << 20, 'x'), own),
         "más de 4096 bytes"},
        {"endless", QStringLiteral("/dev/zero"), "más de 4096 bytes"},
        {"a NUL", write(QStringLiteral("nul"), QByteArray("Demo-\0Clave-1\n", 15), own), "carácter de control"},
        {"a tab", write(QStringLiteral("tab"), "Demo-Clave-1\t\n", own), "carácter de control"},
        {"a folder", Path(QString()), "carpeta"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each bad file is tried for signing in and for creating a database, as both take their
        // password from it.
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("--server"), db, QStringLiteral("--user"), QStringLiteral("DEMO")},
              QStringList{QStringLiteral("--create-database"), Path(QStringLiteral("otra.sqlite")),
                          QStringLiteral("--demo")}}) {
            r = Brovan(arguments + QStringList{QStringLiteral("--password-file"), c.file,
                                               QStringLiteral("--screenshot"), Path(QStringLiteral("no.png"))});
            // 1 and not 2: the file is refused before it can count as a wrong password.
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        }
        // The password is read before anything is created, so a bad file leaves no half-made
        // database.
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("otra.sqlite"))));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("no.png"))));
    }
    // A first line right at the bound is read (and is simply the wrong password here).
    r = Brovan({QStringLiteral("--server"), db, QStringLiteral("--user"), QStringLiteral("DEMO"),
                QStringLiteral("--password-file"), write(QStringLiteral("long"), QByteArray(4096, 'y') + "\nmore", own),
                QStringLiteral("--screenshot"), Path(QStringLiteral("no.png"))});
    // Code 2 shows that the file was accepted and only the password was wrong. The 4096 bytes do
    // not count the line end, and the text after it is ignored.
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    // From the environment, the same refusal of control characters.
    r = Brovan({QStringLiteral("--server"), db, QStringLiteral("--user"), QStringLiteral("DEMO")},
               QStringLiteral("Demo\x01Clave"));
    // Again 1 rather than 2, so the value is not treated as a sign-in that failed.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("carácter de control"))) << r.err.toStdString();
}

TEST_F(BrovanCommand, MissingDatabaseOrModuleIsAClearError)
{
    // SQLite by default creates a missing file when it opens one, so a mistyped path needs this
    // explicit error.
    Result r = Brovan({QStringLiteral("--server"), Path(QStringLiteral("none.sqlite")), QStringLiteral("--user"),
                       QStringLiteral("DEMO")},
                      QStringLiteral("pw"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no hay una base de datos"))) << r.err.toStdString();
}

// What a user gets from brovan on the command line: the help and the screenshot without any
// display, no chatter of Qt's offscreen platform, and a plain message for a wrong module path, a
// folder, an empty file or a file of another kind given as the database; a database is never
// created or changed but by --create-database.
TEST_F(BrovanCommand, TellsPlainlyWhatIsWrongAndNeverTouchesAFileThatIsNoDatabase)
{
    // The last argument removes the display and the platform, so help must work without a
    // graphical start.
    Result r = Brovan({QStringLiteral("--help")}, QString(), false);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("--server")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("Muestra esta ayuda."))) << r.out.toStdString();
    // The named database does not exist either, yet the missing display is what gets reported.
    r = Brovan({QStringLiteral("--server"), Path(QStringLiteral("x.sqlite")), QStringLiteral("--user"),
                QStringLiteral("DEMO")},
               QStringLiteral("pw"), false);
    EXPECT_EQ(r.exitCode, 1);
    // No line end is left after trimming, so the message is a single line with nothing from Qt
    // around it.
    EXPECT_EQ(r.err.trimmed().count(u'\n'), 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no hay pantalla"))) << r.err.toStdString();

    const QString db = Path(QStringLiteral("demo.sqlite"));
    ASSERT_EQ(
        Brovan({QStringLiteral("--create-database"), db, QStringLiteral("--demo")}, QStringLiteral("pw")).exitCode, 0);
    const QStringList session = {QStringLiteral("--user"), QStringLiteral("DEMO")};
    // A screenshot needs no screen, so this run succeeds where the interactive one above was
    // refused.
    r = Brovan(QStringList{QStringLiteral("--server"), db, QStringLiteral("--screenshot"),
                           Path(QStringLiteral("w.png"))} +
                   session,
               QStringLiteral("pw"), false);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // This is a message of Qt's offscreen platform, of no use to the user.
    EXPECT_FALSE(r.err.contains(QStringLiteral("This plugin does not support"))) << r.err.toStdString();

    // Neither the folder nor the file exists.
    const QString module = Path(QStringLiteral("otro/RArEzadu.vqmx"));
    r = Brovan(QStringList{QStringLiteral("--server"), db, QStringLiteral("--module"), module} + session,
               QStringLiteral("pw"));
    EXPECT_EQ(r.exitCode, 1);
    // The path must be named once, not repeated by each layer that passes the error on.
    EXPECT_EQ(r.err.count(QStringLiteral("RArEzadu.vqmx")), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no existe el módulo"))) << r.err.toStdString();

    QDir(m_dir.path()).mkdir(QStringLiteral("carpeta"));
    const QString empty = Path(QStringLiteral("vacia.sqlite"));
    const QString text = Path(QStringLiteral("texto.sqlite"));
    // The block ends with each file closed, so the contents are on disk before brovan is started.
    for (const auto &[file, content] :
         {std::pair{empty, QByteArray()}, std::pair{text, QByteArray("no soy SQLite\n")}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The server text here is a plain path; a folder has its own message, while the empty file and
    // the text file share one.
    const struct {
        QString server;
        QString message;
    } cases[] = {
        {Path(QStringLiteral("carpeta")), QStringLiteral("es una carpeta")},
        {empty, QStringLiteral("no es una base de datos SQLite")},
        {text, QStringLiteral("no es una base de datos SQLite")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        r = Brovan(QStringList{QStringLiteral("--server"), c.server, QStringLiteral("--screenshot"),
                               Path(QStringLiteral("n.png"))} +
                       session,
                   QStringLiteral("pw"));
        // Only a failure is required here, not a particular code; the message tells the cases
        // apart.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // SQLite takes an empty file for a new database and could write to it, so its size must still
    // be 0.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    // A -wal file beside it would show that SQLite had opened it in write-ahead mode.
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("-wal")));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Read back in full, to show that the refused file was left as it was.
    EXPECT_EQ(f.readAll(), QByteArray("no soy SQLite\n"));
}

TEST_F(BrovanCommand, ThroughAnApplicationServerTheDeskHoldsOnlyItsSignIn)
{
    // This backend comes with an application server, whose address takes the place of the database
    // path on the command line.
    TestDemoDatabase database(TTestBackend::RemoteSQLite);
    ASSERT_TRUE(database.IsReady());
    const QString address = database.AppServer()->Address();
    const QString png = Path(QStringLiteral("remote.png"));
    // No database of the desk's own: the default file does not exist, and is not looked for.
    const QStringList session = {QStringLiteral("--server"), address, QStringLiteral("--user"), QStringLiteral("DEMO")};
    // The connection needs the certificate authority's file as well as the user and password; the
    // two refusals below change one of these at a time.
    Result r = Brovan(session +
                          QStringList{QStringLiteral("--ca"), TestTls().caFile, QStringLiteral("--screenshot"), png},
                      TestDemoPassword());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QImage(png).isNull());
    // The log is taken right after the successful run, so the refused attempts below are not in
    // its count.
    const QString log = database.AppServer()->LogText();
    EXPECT_EQ(log.count(QStringLiteral("sign-in: ")), 2) << log.toStdString(); // the host's and the module's
    // The server's log must not hold the password either, as the streams of brovan must not.
    EXPECT_FALSE(log.contains(TestDemoPassword()));

    // The password is right here, so only the missing authority file can be the cause.
    r = Brovan(session + QStringList{QStringLiteral("--screenshot"), Path(QStringLiteral("no.png"))},
               TestDemoPassword());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Falta el certificado de la autoridad (CA)"))) << r.err.toStdString();
    r = Brovan(session + QStringList{QStringLiteral("--ca"), TestTls().caFile, QStringLiteral("--screenshot"),
                                     Path(QStringLiteral("no.png"))},
               QStringLiteral("otra-clave"));
    // With the authority file given, the wrong password is refused with the same code 2 as for a
    // local database, so scripts need not tell the two apart.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Usuario o clave no válidos"))) << r.err.toStdString();
    // Both refused runs name this file, so one check at the end covers them.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("no.png"))));
}

} // namespace
