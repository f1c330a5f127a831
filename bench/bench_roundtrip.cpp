// The cost of one call to a brovan-server on loopback, and what it leaves of the posting and name
// targets. A bare call (Ping, which the server answers at once): its time, and the processor time
// it takes on the client's side and on the server's. Then one provider post and one name lookup
// (the data module's select of an employee's names through DtsPGeneral), in process and through
// the server, and the least ratio that one round trip per operation allows: (in process + bare
// call) / in process. Every call runs one after another on one thread, as a clerk's do.
//
// Size: --rows=N or BROVAN_BENCH_ROWS (default 4000 calls of each kind).
#include "BenchDatabases.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "TRemoteAppServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

int gCalls = 4000;

const QString kNameLookup = QStringLiteral(
    "SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT FROM BI_EMPLE BE, NM_CONTR CN "
    "WHERE BE.COD_EMPR = CN.COD_EMPR AND BE.COD_EMPL = CN.COD_EMPL AND BE.COD_EMPR = :pCOD_EMPR "
    "AND BE.COD_EMPL = :pCOD_EMPL AND CN.IND_ACTI IN ('R','A','I')");

double ThreadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The processor time of process `pid` so far (user and system), in microseconds.
double ProcessCpuMicros(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Per call: wall time, this thread's processor time and the server's, in microseconds.
struct TCost {
    double wall = 0;
    double client = 0;
    double server = 0;
};

template <typename Call> TCost Measure(qint64 serverPid, Call call)
{
    for (int i = 0; i < gCalls / 10; ++i) // warm: connections, prepared statements, caches
        call(3 * gCalls + i);
    // The fastest of three runs: the machine may be busy with other work.
    TCost best;
    for (int run = 0; run < 3; ++run) {
        const double server = serverPid ? ProcessCpuMicros(serverPid) : 0;
        const double client = ThreadCpuMicros();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < gCalls; ++i)
            call(run * gCalls + i);
        TCost cost;
        cost.wall = double(clock.nsecsElapsed()) / 1e3 / gCalls;
        cost.client = (ThreadCpuMicros() - client) / gCalls;
        cost.server = serverPid ? (ProcessCpuMicros(serverPid) - server) / gCalls : 0;
        if (run == 0 || cost.wall < best.wall)
            best = cost;
    }
    return best;
}

void Print(const std::string &what, const std::string &backend, const TCost &cost)
{
    std::printf("%-34s %-10s %8.1f us per call; processor: client %7.1f us, server %7.1f us\n", what.c_str(),
                backend.c_str(), cost.wall, cost.client, cost.server);
}

int Run(const QString &backend)
{
    const std::string name = backend.toStdString();
    BenchDatabase db(backend, 2000); // employees with contracts for the name lookups
    const TSessionInfo local = db.Session();
    const TSessionInfo remote = db.RemoteSession(4);
    const qint64 serverPid = db.AppServer()->ProcessId();
    std::unique_ptr<IAppServer> inProcess = TAppServerRegistry::Create(KNmDlictDmr::ServerName, local);
    std::unique_ptr<IAppServer> throughServer = TAppServerRegistry::Create(KNmDlictDmr::ServerName, remote);

    TRemoteEndpoint endpoint;
    endpoint.address = db.AppServer()->Address().mid(QStringLiteral("brovan://").size());
    endpoint.caFile = db.AppServer()->CaFile();
    TRemoteAppServer pinger(endpoint, KNmDlictDmr::ServerName, remote);
    const TCost ping = Measure(serverPid, [&](int) { pinger.Ping(); });
    Print("bare call (Ping)", name, ping);

    auto post = [](IAppServer &server, int pass) {
        IProvider *provider = server.Provider(QStringLiteral("DtsPNmDlict"));
        return [provider, pass](int i) {
            provider->ApplyUpdates({BenchInsertDelta(BenchRecordValues(pass, i, QStringLiteral("BENCH")))});
        };
    };
    const TCost postLocal = Measure(0, post(*inProcess, 1));
    const TCost postRemote = Measure(serverPid, post(*throughServer, 2));
    Print("post in process", name, postLocal);
    Print("post through brovan-server", name, postRemote);

    auto names = [](IAppServer &server) {
        IProvider *provider = server.Provider(QStringLiteral("DtsPGeneral"));
        return [provider](int i) {
            // The generator's employees: codes from 20000000, half as many as records.
            const QList<TParamValue> params{{QStringLiteral("pCOD_EMPR"), TFieldType::Integer, 1},
                                            {QStringLiteral("pCOD_EMPL"), TFieldType::Float, 20000000.0 + i % 1000}};
            benchmark::DoNotOptimize(provider->Fetch(kNameLookup, params));
        };
    };
    const TCost namesLocal = Measure(0, names(*inProcess));
    const TCost namesRemote = Measure(serverPid, names(*throughServer));
    Print("name lookup in process", name, namesLocal);
    Print("name lookup through brovan-server", name, namesRemote);

    // Figures for information (no target of their own): the posting and name targets are judged
    // in bench_post and bench_calcnames.
    PrintResult("bare call (Ping): time per call", name, 0, ping.wall, "us", 0, true);
    PrintResult("bare call (Ping): processor, client + server", name, 0, ping.client + ping.server, "us", 0, true);
    PrintResult("provider post: brovan-server vs in process", name, postLocal.wall, postRemote.wall, "us", 0, true);
    PrintResult("provider post: least ratio at one round trip", name, postLocal.wall, postLocal.wall + ping.wall, "us",
                0, true);
    PrintResult("name lookup: brovan-server vs in process", name, namesLocal.wall, namesRemote.wall, "us", 0, true);
    PrintResult("name lookup: least ratio at one round trip", name, namesLocal.wall, namesLocal.wall + ping.wall, "us",
                0, true);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gCalls = BenchRows(argc, argv, 4000);
    for (const QString &backend : BenchBackends()) {
        try {
            if (Run(backend) != 0)
                return 1;
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(backend), error.what());
            return 1;
        }
    }
    return 0;
}
