// brovan-server: the application server KNmDlict.KNmDlictDmr as a network service over TLS.
//
//   brovan-server --config FILE          serves as the configuration file says (TServerConfig)
//   brovan-server --config FILE --upgrade-database   brings the database to the current schema
//   brovan-server --init-tls DIR [--name NAME]...   makes a private CA and a server certificate
//
// Once listening it prints one line on standard output, "brovan-server: listening on HOST:PORT"
// (the port picked when the configuration asks for port 0); the log goes to standard error.
// SIGTERM or SIGINT drain it: new calls are refused with a message for the clerks, calls in
// flight finish (at most drain_timeout seconds), and it exits with status 0.

#include "DatabaseMaintenance.h"
#include "Exceptions.h"
#include "LocalTimeZone.h"
#include "ServerLog.h"
#include "TAppService.h"
#include "TConnectionPool.h"
#include "TGrpcRuntime.h"
#include "TServerConfig.h"
#include "TSessionTable.h"
#include "TTlsFiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

enum ExitCode { ExitOk = 0, ExitError = 1, ExitUsage = 64 };

void PrintLine(FILE *stream, const QString &text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

std::string ReadText(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1 cannot be read: %2").arg(file, in.errorString()));
    return in.readAll().toStdString();
}

int InitTls(const QString &folder, const QStringList &names)
{
    const TTlsFiles::TResult result = TTlsFiles::Create(folder, names);
    for (const QString &file : result.files)
        PrintLine(stdout, QStringLiteral("wrote %1").arg(file));
    PrintLine(stdout,
              QStringLiteral("the server certificate is valid for %1").arg(result.names.join(QStringLiteral(", "))));
    PrintLine(stdout, result.newCa ? QStringLiteral("clients trust ca.pem; keep ca.key away from the clients")
                                   : QStringLiteral("signed with the CA already in %1").arg(folder));
    return ExitOk;
}

// Ends sessions unused for longer than the idle timeout, until told to stop.
class TIdleSessions {
public:
    TIdleSessions(TSessionTable &sessions, std::chrono::seconds timeout)
        : m_sessions(sessions),
          m_period(std::clamp<std::chrono::seconds>(timeout / 4, std::chrono::seconds(1), std::chrono::seconds(60))),
          m_thread([this] { Run(); })
    {
    }
    ~TIdleSessions()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, m_period, [this] { return m_stop; })) {
            lock.unlock();
            for (const auto &session : m_sessions.TakeIdle())
                qCInfo(lcServer).noquote()
                    << QStringLiteral("session %1 (%2) ended after being idle").arg(session->number).arg(session->user);
            lock.lock();
        }
    }

    TSessionTable &m_sessions;
    std::chrono::seconds m_period;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

int UpgradeDatabase(const QString &configFile)
{
    const TServerConfig config = TServerConfig::Load(configFile);
    const TSchemaUpgrade upgrade = DatabaseMaintenance::Upgrade(config.database.Connection());
    if (upgrade.applied.isEmpty()) {
        PrintLine(stdout, QStringLiteral("brovan-server: the database is at schema version %1 already: nothing to do")
                              .arg(upgrade.to));
        return ExitOk;
    }
    for (const QString &step : upgrade.applied)
        PrintLine(stdout, QStringLiteral("brovan-server: applied step %1").arg(step));
    PrintLine(stdout, QStringLiteral("brovan-server: the database went from schema version %1 to %2")
                          .arg(upgrade.from)
                          .arg(upgrade.to));
    return ExitOk;
}

int Serve(const QString &configFile)
{
    const TServerConfig config = TServerConfig::Load(configFile);

    TConnectionPool pool(config.database, config.connections);
    try {
        pool.Check();
    } catch (const Exception &error) {
        // The database may come later: the calls report it until then.
        qCWarning(lcServer).noquote() << QStringLiteral("the database cannot be reached yet: %1").arg(error.Message());
    }
    TSessionTable sessions{std::chrono::seconds(config.idleTimeoutSeconds), config.maxSessions};
    TAppService service(pool, sessions, config);

    TGrpcRuntime::Prepare();
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
    tls.pem_key_cert_pairs.push_back({ReadText(config.keyFile), ReadText(config.certificateFile)});
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort(config.listenAddress.toStdString(), grpc::SslServerCredentials(tls), &port);
    builder.RegisterService(&service);
    // The server's polling threads look for the end this often: a stop is as quick. They run the
    // calls themselves; as many wait for calls as there are sets of connections, and they stay:
    // no thread is made or ended per call.
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::CQ_TIMEOUT_MSEC, 200);
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MIN_POLLERS, std::max(2, config.connections));
    builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, 2 * config.connections + 4);
    // Two servers on one port would share its calls: the second one must fail to start instead.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.SetMaxReceiveMessageSize(int(config.maxMessageBytes));
    builder.SetMaxSendMessageSize(int(config.maxMessageBytes));
    // Idle connections are checked, so that a client that vanished ends its calls (and rolls back).
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 30000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MIN_RECV_PING_INTERVAL_WITHOUT_DATA_MS, 10000);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0)
        throw Exception(QStringLiteral("cannot listen on %1 (%2)").arg(config.listenAddress, config.file));

    const qsizetype colon = config.listenAddress.lastIndexOf(QLatin1Char(':'));
    const QString listening = QStringLiteral("%1:%2").arg(config.listenAddress.left(colon)).arg(port);
    PrintLine(stdout, QStringLiteral("brovan-server: listening on %1").arg(listening));
    qCInfo(lcServer).noquote()
        << QStringLiteral("serving KNmDlict.KNmDlictDmr on %1 over TLS: %2 database, %3 sets of connections")
               .arg(listening, config.database.protocol)
               .arg(pool.Size());

    TIdleSessions idle(sessions, std::chrono::seconds(config.idleTimeoutSeconds));
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    int signal = 0;
    sigwait(&stopSignals, &signal);

    service.BeginStop();
    qCInfo(lcServer).noquote() << QStringLiteral("stopping on %1: refusing new calls, %2 in flight")
                                      .arg(QLatin1String(strsignal(signal)))
                                      .arg(service.CallsInFlight());
    const bool drained = service.WaitForCalls(std::chrono::seconds(config.drainTimeoutSeconds));
    if (!drained)
        qCWarning(lcServer).noquote() << QStringLiteral("%1 calls still running after %2 s are cancelled")
                                             .arg(service.CallsInFlight())
                                             .arg(config.drainTimeoutSeconds);
    // Nothing of ours is left running (or the drain's time is up). The answers of the last calls
    // may still be on their way out, after their handlers returned: they get a few seconds before
    // what remains is cancelled, or a call that ran would reach its client as a lost connection.
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(drained ? 5 : 0));
    server->Wait();
    const int ended = int(sessions.TakeAll().size());
    qCInfo(lcServer).noquote() << QStringLiteral("stopped; %1 sessions ended").arg(ended);
    return ExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    KeepLocalTimeZone();
    // The stop signals are taken by sigwait only: every thread started from here on blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-warning}warning %{endif}"
                                          "%{if-critical}error %{endif}%{category}: %{message}"));
    // The service logs its sign-ins and sessions too, not only what went wrong.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("brovan.server.info=true"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brovan-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral("20.0.3.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "BrovaN application server: serves KNmDlict.KNmDlictDmr to the clients of an office over TLS.\n"
        "The database, its account and password, the address and the certificate are in the configuration "
        "file, which must be readable by its owner only."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOption(QStringLiteral("config"), QStringLiteral("Serves as FILE says."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption initTlsOption(QStringLiteral("init-tls"),
                                           QStringLiteral("Makes a private CA (unless DIR has one) and a server "
                                                          "certificate signed by it in DIR, then exits."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption nameOption(QStringLiteral("name"),
                                        QStringLiteral("With --init-tls: one more host name or address of the "
                                                       "server's certificate (repeatable)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption upgradeOption(
        QStringLiteral("upgrade-database"),
        QStringLiteral("With --config: brings the configured database to this server's schema version (its steps in "
                       "order, in one transaction), then exits. The server serves no database of another version."));
    parser.addOptions({configOption, initTlsOption, nameOption, upgradeOption});
    parser.process(app);

    try {
        if (parser.isSet(initTlsOption))
            return InitTls(parser.value(initTlsOption), parser.values(nameOption));
        if (!parser.isSet(configOption) || !parser.positionalArguments().isEmpty()) {
            PrintLine(stderr, QStringLiteral("brovan-server: give --config FILE (or --init-tls DIR); see --help"));
            return ExitUsage;
        }
        if (parser.isSet(upgradeOption))
            return UpgradeDatabase(parser.value(configOption));
        return Serve(parser.value(configOption));
    } catch (const std::exception &error) {
        PrintLine(stderr, QStringLiteral("brovan-server: ") + QString::fromUtf8(error.what()));
        return ExitError;
    }
}
