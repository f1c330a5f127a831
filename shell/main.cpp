// brovan: the host application. Signs in against the application server's users, loads the
// module RArEzadu.vqmx, embeds its main form and hands it the session.

#include "LocalTimeZone.h"
#include "TApplication.h"
#include "TBrovanOptions.h"
#include "TMainWindow.h"
#include "TModuleLibrary.h"
#include "TPasswordSource.h"
#include "TServerAccess.h"
#include "Ugnnorma.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Any exception during sign-in ends in ExitSignInRefused; a session without a password ends in
// ExitUsage, like a malformed command line.
enum ExitCode { ExitOk = 0, ExitError = 1, ExitSignInRefused = 2, ExitUsage = 64 };

void PrintLine(FILE *stream, const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    // Flushed at once, so the line is out before a long step or the end of the process follows.
    std::fflush(stream);
}

// Errors, message boxes and modal windows of the application object: real boxes on a screen,
// captioned with the program's title; on standard error while rendering off screen, where no one
// could answer a box, and every modal window there is answered with its cancel.
void InstallDisplays(bool interactive)
{
    TApplication *app = TApplication::Instance();
    // Set in both modes; only the displays below depend on interactive.
    app->Title = TMainWindow::Title();
    if (interactive)
        return;
    app->ErrorDisplay = [](const QString &message) { PrintLine(stderr, QStringLiteral("brovan: ") + message); };
    app->MessageBox = [](const QString &text, const QString &, TApplication::MessageButtons) {
        PrintLine(stderr, QStringLiteral("brovan: ") + text);
        // The buttons offered are ignored: each box is answered with OK.
        return int(TApplication::mrOk);
    };
    app->ModalWindow = [](QWidget &window) {
        PrintLine(stderr, QStringLiteral("brovan: ") + window.windowTitle());
        // A menu is answered with -1, any other window with QDialog::Rejected, which is 0.
        return qobject_cast<QMenu *>(&window) ? -1 : int(QDialog::Rejected);
    };
}

// The password of the session or of a new demo database, never from the command line.
QString ReadPassword(const TBrovanOptions &options, const QString &question, bool &found)
{
    // An empty password from the file or the environment is still found and suppresses the prompt.
    // A refused file throws through here, so the prompt does not stand in for it.
    const QString fromFileOrEnv = TPasswordSource(options.passwordFile).FromFileOrEnvironment(found);
    if (found)
        return fromFileOrEnv;
    return TPasswordSource::Prompt(question, found);
}

int CreateDatabase(const TBrovanOptions &options)
{
    const QFileInfo target(options.createDatabase);
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that case, so nothing is created at the far end of such a link.
    if (target.exists() || target.isSymLink()) {
        PrintLine(stderr, QCoreApplication::translate("brovan", "brovan: %1 already exists; it was left as it is")
                              .arg(options.createDatabase));
        return ExitError;
    }
    QString password;
    if (options.demo) {
        bool found = false;
        password = ReadPassword(options, QCoreApplication::translate("brovan", "Password for the demo user: "), found);
        // No terminal, an empty answer and an empty password file all lead here. The generated
        // password is printed because nobody would know it otherwise.
        if (!found || password.isEmpty()) {
            password = TPasswordSource::Generate();
            PrintLine(stdout, QStringLiteral("Demo user %1, password: %2").arg(TServerAccess::DemoUser(), password));
        }
    }
    TServerAccess::CreateDatabase(options.createDatabase, options.demo, password);
    PrintLine(stdout,
              QCoreApplication::translate("brovan", "Created %1%2")
                  .arg(options.createDatabase,
                       options.demo ? QCoreApplication::translate("brovan", " with the demo data") : QString()));
    return ExitOk;
}

int UpgradeDatabase(const TBrovanOptions &options)
{
    const TServerAccess::TUpgraded upgraded = TServerAccess::UpgradeDatabase(options.upgradeDatabase);
    // The list of applied steps decides, not a comparison of the two versions.
    if (upgraded.steps.isEmpty()) {
        PrintLine(stdout, QCoreApplication::translate("brovan", "%1 is at schema version %2 already: nothing to do")
                              .arg(options.upgradeDatabase)
                              .arg(upgraded.to));
        return ExitOk;
    }
    for (const QString &step : upgraded.steps)
        PrintLine(stdout, QCoreApplication::translate("brovan", "applied step %1").arg(step));
    PrintLine(stdout, QCoreApplication::translate("brovan", "Upgraded %1 from schema version %2 to %3")
                          .arg(options.upgradeDatabase)
                          .arg(upgraded.from)
                          .arg(upgraded.to));
    return ExitOk;
}

int BackupDatabase(const TBrovanOptions &options)
{
    TServerAccess::BackupDatabase(options.backup, options.backupDestination);
    PrintLine(stdout, QCoreApplication::translate("brovan", "Backed up %1 to %2")
                          .arg(options.backup, options.backupDestination));
    return ExitOk;
}

// Does one maintenance job if one is asked for; otherwise checks the database, signs in, loads the
// module and stays in the event loop until the window is done. Create comes before upgrade and
// upgrade before backup: the first one set runs and the others are passed over. Failures it
// foresees are printed and returned as an exit code, the remaining exceptions go up to main.
int Run(QCoreApplication &qtApp, const TBrovanOptions &options)
{
    if (!options.createDatabase.isEmpty())
        return CreateDatabase(options);
    if (!options.upgradeDatabase.isEmpty())
        return UpgradeDatabase(options);
    if (!options.backup.isEmpty())
        return BackupDatabase(options);

    // Comes before IsRemote and SignIn, so the registry has the CA by the time a connection is
    // opened.
    TAppServerRegistry::SetTrustedCa(options.caFile);
    // The password stays empty until it has been read below; IsRemote is asked without it.
    TSessionInfo session{options.protocol, options.server, options.user, QString(), options.company};
    // A remote application server has a database of its own: only a local one must be here.
    const bool remote = TServerAccess::IsRemote(session);
    const bool sqlite = !remote && options.protocol.compare(u"SQLITE", Qt::CaseInsensitive) == 0;
    if (sqlite && QFileInfo(options.server).isDir()) {
        PrintLine(stderr, QCoreApplication::translate("brovan", "brovan: %1 is a folder, not a database file")
                              .arg(options.server));
        return ExitError;
    }
    // Checked before the password is asked for, so nobody types one in vain. An empty server is
    // refused for every local protocol, but only SQLite's is looked up as a file: for another
    // protocol the text is a connection string and names no file to test.
    if (!remote && (options.server.isEmpty() || (sqlite && !QFileInfo::exists(options.server)))) {
        PrintLine(stderr, QCoreApplication::translate(
                              "brovan", "brovan: no database at %1; create one with --create-database FILE --demo")
                              .arg(options.server));
        return ExitError;
    }
    bool found = false;
    const QString password = ReadPassword(options,
                                          QCoreApplication::translate("brovan", "Password for %1: ").arg(options.user),
                                          found);
    if (!found) {
        PrintLine(stderr, QCoreApplication::translate(
                              "brovan", "brovan: no password: give --password-file FILE, set %1 or run on a terminal")
                              .arg(QLatin1String(TPasswordSource::EnvironmentVariable)));
        return ExitUsage;
    }

    session.password = password;
    TServerAccess::TSignedIn signedIn;
    try {
        signedIn = TServerAccess::SignIn(session);
    } catch (const std::exception &error) {
        PrintLine(stderr, QCoreApplication::translate("brovan", "brovan: sign-in refused for %1: %2")
                              .arg(options.user, QString::fromUtf8(error.what())));
        return ExitSignInRefused;
    }
    // From here on the company is the one the server returned, not options.company: a 0 on the
    // command line has become the user's own company.
    const int company = signedIn.company;
    // The globals and the Tag are filled before the module is loaded, so they are in place when
    // its code starts to run.
    gStCodiUsua = options.user;
    gStPassUsua = password;
    gStCodiEmpr = QString::number(company);
    gStTipoUsuario = signedIn.userType;
    TApplication::Instance()->Tag = company;

    // Must be declared before module: locals are destroyed in reverse order, so however Run is
    // left, the module is unloaded while the window that holds its form still exists.
    TMainWindow window;
    const bool interactive = options.screenshot.isEmpty();
    // Comes before the module is opened, so that messages raised during its loading already go to
    // standard error when a screenshot is wanted.
    InstallDisplays(interactive);

    TModuleLibrary module(options.module);
    if (!module.Open()) {
        PrintLine(stderr,
                  QCoreApplication::translate("brovan", "brovan: cannot load the module: ") + module.ErrorString());
        return ExitError;
    }
    QWidget *form = nullptr;
    try {
        // The company is the one from the sign-in, passed as text. The last field joins the
        // application version and today's date in ISO form with a semicolon.
        form = module.Load({options.protocol, QStringLiteral("DBBrovan"), options.server, options.user, password,
                            QString::number(company), options.parameters,
                            QStringLiteral("%1;%2").arg(QCoreApplication::applicationVersion(),
                                                        QDate::currentDate().toString(Qt::ISODate))});
    } catch (const std::exception &error) {
        PrintLine(stderr, QCoreApplication::translate("brovan", "brovan: the module could not open: ") +
                              QString::fromUtf8(error.what()));
        return ExitError;
    }
    // The load can return without an exception and still give a handle that belongs to no widget
    // here. Returning is enough to clean up, as the destructor of module unloads it.
    if (!form) {
        PrintLine(stderr, QCoreApplication::translate("brovan", "brovan: the module returned no window"));
        return ExitError;
    }
    TServerAccess::WatchProgramRequests(form);
    window.Embed(form);
    // Set before show(), because Qt holds back the resize event of a hidden window until it is
    // shown; this way the module also hears of the opening size.
    window.OnFormResize = [&module](int width, int height) { module.Resize(width, height); };
    window.show();

    // quit() makes exec() return 0, so a failed save is remembered here and takes precedence over
    // the loop's own result at the end.
    int status = ExitOk;
    if (!interactive) {
        // Once the events of the show have run (the layouts, the first paint, what the form
        // leaves for the event loop), the window is as a clerk first sees it.
        QTimer::singleShot(0, &window, [&] {
            if (!window.grab().save(options.screenshot, "PNG")) {
                PrintLine(stderr,
                          QCoreApplication::translate("brovan", "brovan: cannot write %1").arg(options.screenshot));
                status = ExitError;
            }
            qtApp.quit();
        });
    }
    const int loopStatus = qtApp.exec();
    // The handler refers to module, so it is taken away before the unload: a late resize of the
    // window then reaches nothing.
    window.OnFormResize = nullptr;
    // Has to run while window is alive, since the form is its child. The destructor's own Unload
    // afterwards finds nothing left to do.
    module.Unload();
    return status != ExitOk ? status : loopStatus;
}

// Creating, upgrading or backing up a database and printing the help need no display: they run
// without the GUI.
bool NeedsGui(int argc, char **argv)
{
    // Reads the raw arguments because the kind of application object must be chosen before Parse
    // can run on Qt's argument list.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // The prefix tests also match an option and its value in one argument, such as
        // --backup=FILE.
        if (argument == "--help" || argument == "-h" || argument == "--version" ||
            argument.startsWith("--create-database") || argument.startsWith("--upgrade-database") ||
            argument.startsWith("--backup"))
            return false;
    }
    return true;
}

// Rendering off screen, Qt's offscreen platform says on every window what it cannot do (raise,
// size hints, keyboard grabs): nothing a user can act on, so those lines are left out.
QtMessageHandler g_previousHandler = nullptr;

void QuietOffscreenPlatform(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Both conditions must hold: a message of another type, or a warning that begins differently,
    // is passed on.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    // Without an earlier handler the message is formatted here, so it is not lost.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fputs((qFormatLogMessage(type, context, message) + u'\n').toLocal8Bit().constData(), stderr);
}

// Only helps to choose the platform; the file to write comes from the parsed options.
bool WantsScreenshot(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--screenshot"))
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    KeepLocalTimeZone();
    // Lives in main, so the application object outlasts the window and the module, which are
    // locals of Run.
    std::unique_ptr<QCoreApplication> qtApp;
    if (NeedsGui(argc, argv)) {
        // QT_QPA_PLATFORM counts as a display: a platform the user has chosen is left as it is,
        // even with neither display variable set.
        const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                                qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
        // A screenshot needs no screen: it is drawn off screen when there is none.
        if (!hasDisplay && WantsScreenshot(argc, argv))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        else if (!hasDisplay) {
            // An application object without a GUI is enough for a translated message; a
            // QApplication with no display to connect to would end the process with Qt's own
            // error.
            QCoreApplication noWindows(argc, argv);
            PrintLine(stderr, QCoreApplication::translate("brovan", "brovan: no display (neither DISPLAY nor "
                                                                    "WAYLAND_DISPLAY is set); --screenshot FILE "
                                                                    "renders the window off screen"));
            return ExitError;
        }
        // Holds for the platform set just above as well as for one the user set. Installed before
        // the QApplication is made, so that messages from its start are filtered too.
        if (qEnvironmentVariable("QT_QPA_PLATFORM") == u"offscreen")
            g_previousHandler = qInstallMessageHandler(QuietOffscreenPlatform);
        qtApp = std::make_unique<QApplication>(argc, argv);
    } else {
        qtApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("brovan"));
    // Must be set before Run, which hands the version to the module.
    QCoreApplication::setApplicationVersion(QStringLiteral("20.0.3.1"));

    TBrovanOptions options;
    QString usageError;
    // Options that Qt itself handles, such as -platform, are already gone from arguments(), so
    // Parse does not have to know them.
    if (!options.Parse(QCoreApplication::arguments(), usageError)) {
        PrintLine(stderr, QStringLiteral("brovan: ") + usageError);
        return ExitUsage;
    }
    if (options.helpShown)
        return ExitOk;
    // Catches what Run lets through, such as a refused password file or a failed creation, upgrade
    // or backup, and turns it into a message and an exit code.
    try {
        return Run(*qtApp, options);
    } catch (const std::exception &error) {
        PrintLine(stderr, QStringLiteral("brovan: ") + QString::fromUtf8(error.what()));
        return ExitError;
    }
}
