// Time to the first screen: the host application brovan from its start to its main window
// painted with the records open (`--screenshot`: the window is drawn and written to a picture as
// soon as it has been shown and its first events have run, then the program ends), against the
// same sign-in and the same open of the records by the data module in a process without any
// window (this program run again with --open-only). Both are whole processes, timed from their
// start to their end by this one.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 100000 records).
#include "BenchDatabases.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "Ugnnorma.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kRuns = 5; // the fastest counts: the machine may be busy with other work

// The child without a window: signs in as brovan does, then the data module opens its records.
int OpenOnly(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 64;
    QFile secret(QString::fromLocal8Bit(argv[5]));
    if (!secret.open(QIODevice::ReadOnly))
        return 1;
    TSessionInfo session;
    session.protocol = QString::fromLocal8Bit(argv[2]);
    session.server = QString::fromLocal8Bit(argv[3]);
    session.user = QString::fromLocal8Bit(argv[4]);
    session.password = QString::fromUtf8(secret.readLine()).trimmed();
    try {
        RegisterKNmDlictServer();
        {
            SDCOMConnection signIn;
            signIn.ServerName = KNmDlictDmr::ServerName;
            signIn.SetSession(session);
            signIn.Open();
            signIn.Invoke(QStringLiteral("ValidarUsuario"));
        }
        gStProtocolo = session.protocol;
        gStParSrv = session.server;
        gStParUsu = session.user;
        gStParPas = session.password;
        gStCodiUsua = session.user;
        gStPassUsua = session.password;
        TApplication::Instance()->Tag = 1;
        SDCOMConnection connection;
        connection.ServerName = KNmDlictDmr::ServerName;
        connection.SetSession(session);
        TApplication::Instance()->CreateForm(DtmNmDlict);
        DtmNmDlict->ResolverServidorRemoto(&connection);
        DtmNmDlict->QryNmDlict->Open();
        std::printf("%d\n", DtmNmDlict->QryNmDlict->RecordCount());
        TApplication::Instance()->Release(DtmNmDlict);
        delete DtmNmDlict;
        DtmNmDlict = nullptr;
    } catch (const Exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

// Milliseconds from the start of `program` to its end, the fastest of kRuns; -1 when it fails.
double ProcessMillis(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                     QByteArray *output = nullptr)
{
    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
            return -1;
        }
        const double millis = timer.nsecsElapsed() / 1e6;
        best = best < 0 ? millis : std::min(best, millis);
        if (output)
            *output = process.readAllStandardOutput();
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--open-only") == 0)
        return OpenOnly(argc, argv);

    QCoreApplication app(argc, argv);
    const int rows = BenchRows(argc, argv, 100000);
    const QString brovan = QStringLiteral(BROVAN_PROGRAM_FILE);
    bool ok = true;
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        try {
            BenchDatabase db(backend, rows);
            const TSessionInfo session = db.Session();
            QTemporaryDir home;
            QFile secret(home.filePath(QStringLiteral("password")));
            if (!secret.open(QIODevice::WriteOnly))
                return 1;
            // brovan reads a password file that only its owner may read.
            secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            secret.write(session.password.toUtf8() + "\n");
            secret.close();
            // A settings and data home of its own, away from the user's.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
            environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
            if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
                environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

            QByteArray opened;
            const double baseline = ProcessMillis(QCoreApplication::applicationFilePath(),
                                                  {QStringLiteral("--open-only"), session.protocol, session.server,
                                                   session.user, secret.fileName()},
                                                  environment, &opened);
            const double own = ProcessMillis(brovan,
                                             {QStringLiteral("--protocol"), session.protocol,
                                              QStringLiteral("--server"), session.server, QStringLiteral("--user"),
                                              session.user, QStringLiteral("--password-file"), secret.fileName(),
                                              QStringLiteral("--company"), QStringLiteral("1"),
                                              QStringLiteral("--screenshot"),
                                              home.filePath(QStringLiteral("window.png"))},
                                             environment);
            if (baseline <= 0 || own <= 0 || opened.trimmed().toInt() != rows) {
                std::fprintf(stderr, "%s: the runs failed (records opened: %s)\n", name.c_str(),
                             opened.trimmed().constData());
                ok = false;
                continue;
            }
            PrintResult("brovan to its painted window, " + std::to_string(rows) + " records", name, baseline, own, "ms",
                        1.2);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return 1;
        }
    }
    return ok ? 0 : 1;
}
