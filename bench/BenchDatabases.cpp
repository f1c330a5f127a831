/*
 * Sets up databases for benchmarks, supplies rows to insert and reports how measured times compare
 * with a baseline. A BenchDatabase creates an SQLite file or a PostgreSQL cluster, fills it and,
 * on request, starts a BenchAppServer in front of it; its destructor takes these down in the
 * reverse order. The row helpers share one list of values in the column order of NmDlictTable, so
 * the same record can go in as a delta or by raw SQL. RatioReporter gathers the fastest time of
 * each benchmark while they run, so its print methods are of use only afterwards.
 */
#include "BenchDatabases.h"

#include "DemoData.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "Schema.h"
#include "TApplication.h"
#include "TPostgresSecurity.h"
#include "TSqlConnection.h"
#include "TValueCodec.h"
#include "UserAdmin.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <vector>

namespace {

// Gives each BenchDatabase a password of its own: "B-" and a random 64-bit number in hexadecimal,
// without blanks and without leading zeros.
QString RandomText() { return QStringLiteral("B-%1").arg(QRandomGenerator::system()->generate64(), 0, 16); }

// Blocks until the script has ended, for two minutes at most. A script that cannot be started,
// takes longer or ends with a status other than 0 becomes an EDatabaseError.
void RunClusterScript(const QString &action, const QString &dir)
{
    QProcess process;
    // The script writes straight to this program's own output streams. The exception below names
    // only the action, so this is where the reason for a failure can be read.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(BROVAN_SOURCE_DIR "/scripts/pg-cluster"), {action, dir});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw EDatabaseError(QStringLiteral("pg-cluster %1 failed").arg(action));
}

} // namespace

// Gives one value for each column of NmDlictTable, in that order, which is what allows binding by
// position. The index i tells records apart within a pass, and the pass moves the dates: i = 5
// gives 30000005 and "P5", pass 0 is 1 January 2030 and pass 31 is 1 February. The same pass and
// index give the same record again.
QVariantList BenchRecordValues(int pass, int i, const QString &user)
{
    QVariantList values;
    const QDateTime recognition(QDate(2030, 1, 1).addDays(pass), QTime(0, 0));
    for (const TColumnSpec &column : NmDlictTable().columns) {
        // Columns known by name are settled before the tests by type, so the company stays 1
        // whatever its type is. For the rest, i = 9 gives 2 in a Smallint and 2.25 in a Float
        // column, and other types get a null.
        const QString &name = column.name;
        if (name == QLatin1String("ACT_USUA"))
            values << user;
        else if (name == QLatin1String("ACT_HORA"))
            values << recognition;
        else if (name == QLatin1String("ACT_ESTA"))
            values << QStringLiteral("A");
        else if (name == QLatin1String("COD_EMPR"))
            values << 1;
        else if (name == QLatin1String("COD_EMPL"))
            values << double(30000000 + i);
        else if (name == QLatin1String("NRO_CONT"))
            values << QStringLiteral("P%1").arg(i);
        else if (name == QLatin1String("FEC_RECO") || name == QLatin1String("FEC_PAGO"))
            values << recognition;
        else if (name == QLatin1String("TIP_REGI"))
            values << QStringLiteral("C");
        else if (name == QLatin1String("EST_REGI"))
            values << QStringLiteral("L");
        else if (column.type == TFieldType::Smallint)
            values << (i % 7);
        else if (column.type == TFieldType::Float)
            values << (i * 0.25);
        else
            values << QVariant();
    }
    return values;
}

// Expects values in the column order of NmDlictTable, such as those from BenchRecordValues, and no
// more of them than there are columns: the name and type of each item are looked up at the index
// of its value.
TDelta BenchInsertDelta(const QVariantList &values)
{
    const QStringList key = NmDlictTable().primaryKey;
    TDelta delta;
    delta.kind = TDelta::Kind::Insert;
    delta.table = QStringLiteral("NM_DLICT");
    for (int c = 0; c < values.size(); ++c) {
        const TColumnSpec &column = NmDlictTable().columns[c];
        TDeltaItem item;
        item.name = column.name;
        item.type = column.type;
        item.flags = pfInUpdate | pfInWhere | (key.contains(column.name) ? pfInKey : 0u);
        item.newValue = values[c];
        // Set for null values too, so the delta carries the full list of columns and not just the
        // filled ones.
        item.changed = true;
        delta.items.append(item);
    }
    return delta;
}

// The placeholders follow the order of the list that BenchHistoryRow returns, and BenchRawInsert
// binds by position. A change to the columns here has to be made there as well.
const QString kBenchHistoryInsert = QStringLiteral(
    "INSERT INTO GN_CAMBI (COD_EMPR, NOM_TABL, VAL_LLAV, LLA_NUEV, ACC_CAMB, COD_USUA, FEC_CAMB, DET_CAMB) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");

// Builds the history row of an insert by joining text. The fields become a list such as
// [["COD_EMPR",null,"1"],...] with null values left out, and the key a plain list of quoted texts.
// Nothing is escaped, so the values must not contain quotation marks or backslashes.
QVariantList BenchHistoryRow(const QVariantList &values, int company, const QString &user)
{
    const QList<TColumnSpec> &columns = NmDlictTable().columns;
    // One place per column, left empty for nulls. The key below picks its parts from here by
    // column index, so each value is turned into text only once.
    QStringList texts(columns.size());
    QString fields(1, u'[');
    fields.reserve(2048);
    for (int c = 0; c < values.size(); ++c) {
        if (values[c].isNull())
            continue;
        texts[c] = columns[c].type == TFieldType::DateTime ? TValueCodec::DateTimeText(values[c].toDateTime())
                                                           : values[c].toString().trimmed();
        // The size is 1 while only the opening bracket is there. This puts a comma before each
        // entry except the first one written, even when the leading columns are null and skipped.
        if (fields.size() > 1)
            fields += u',';
        fields += u"[\"";
        fields += columns[c].name;
        fields += u"\",null,\"";
        fields += texts[c];
        fields += u"\"]";
    }
    fields += u']';
    // Worked out on the first call and kept for the rest of the run. FindColumn gives a pointer
    // into the column list, and subtracting the start of that list turns it into an index, so the
    // key names must exist in the table.
    static const QList<qsizetype> keyColumns = [&] {
        QList<qsizetype> places;
        for (const QString &name : NmDlictTable().primaryKey)
            places << NmDlictTable().FindColumn(name) - columns.constData();
        return places;
    }();
    QString key(1, u'[');
    for (const qsizetype c : keyColumns) {
        if (key.size() > 1)
            key += u',';
        key += u'"';
        key += texts[c];
        key += u'"';
    }
    key += u']';
    return {company,
            NmDlictTable().name,
            key,
            key,
            QStringLiteral("I"),
            user,
            TValueCodec::DateTimeText(QDateTime::currentDateTime()),
            fields};
}

// Both queries must come prepared, with placeholders in the order of the columns and of
// kBenchHistoryInsert. On failure the benchmark is marked with SkipWithError, which does not leave
// the caller's loop, so the caller has to stop when it gets false.
bool BenchRawInsert(benchmark::State &state, QSqlQuery &insert, QSqlQuery *history, const QVariantList &values)
{
    for (int c = 0; c < values.size(); ++c) {
        const TColumnSpec &column = NmDlictTable().columns[c];
        // Dates are bound as the text TValueCodec makes of them, the same form the history row
        // uses; a null date is bound as null and not converted.
        insert.bindValue(c, column.type == TFieldType::DateTime && !values[c].isNull()
                                ? QVariant(TValueCodec::DateTimeText(values[c].toDateTime()))
                                : values[c]);
    }
    if (!insert.exec()) {
        state.SkipWithError(insert.lastError().text().toUtf8().constData());
        return false;
    }
    // Without a history query only the bare insert is done, so the cost of keeping the history can
    // be told apart.
    if (!history)
        return true;
    const QVariantList row = BenchHistoryRow(values, 1, QStringLiteral("BENCH"));
    for (int c = 0; c < row.size(); ++c)
        history->bindValue(c, row[c]);
    if (!history->exec()) {
        state.SkipWithError(history->lastError().text().toUtf8().constData());
        return false;
    }
    return true;
}

// The --rows= argument wins over the environment variable, and that over the default. Text that is
// not a number reads as 0 in either place, and the lower limit turns it into 1.
int BenchRows(int &argc, char **argv, int defaultRows)
{
    int rows = qEnvironmentVariableIsSet("BROVAN_BENCH_ROWS") ? qEnvironmentVariableIntValue("BROVAN_BENCH_ROWS")
                                                              : defaultRows;
    // The next place to write, starting after the program's name. Arguments that are kept slide
    // down over the removed one: "prog --rows=5 --x" becomes "prog --x" with argc 2, so later
    // readers of the command line do not meet an option they don't know.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rows=", 7) == 0)
            rows = std::atoi(argv[i] + 7);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return std::max(rows, 1);
}

// Turns on random interleaving unless the command line mentions that flag already. Only its name
// is compared, so an explicit "=false" is respected.
void BenchInitializeInterleaved(int &argc, char **argv)
{
    static const char kInterleave[] = "--benchmark_enable_random_interleaving";
    // A writable array, because the argument list holds char pointers, and static, because a
    // pointer to it is handed on and must not dangle once this function returns.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> args(argv, argv + argc);
    if (std::none_of(args.begin(), args.end(),
                     [](const char *arg) { return std::strncmp(arg, kInterleave, sizeof kInterleave - 1) == 0; }))
        args.push_back(interleave);
    // Counted before the closing null pointer is added: argument arrays end with one by
    // convention, but it is not an argument.
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // What Initialize left of the command line, for the program's own checks.
    argc = std::min(count, argc);
    // The argument list may have been one longer than the caller's. Since argc was capped at its
    // old value, this copy stays within argv.
    for (int i = 0; i < argc; ++i)
        argv[i] = args[i];
}

// Both backends are used when the variable is not set. Case and empty parts do not matter:
// "SQLite,,postgresql" gives sqlite and postgresql. A variable that is set but empty gives an
// empty list, so nothing is measured.
QStringList BenchBackends()
{
    const QString text = qEnvironmentVariable("BROVAN_BENCH_BACKENDS", QStringLiteral("sqlite,postgresql"));
    return text.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Stops at the first backend that throws an Exception and leaves the later ones unmeasured; the
// false result lets the caller report failure. Exceptions of unrelated types pass through to the
// caller.
bool BenchEachBackend(const std::function<void(const QString &backend, const std::string &name)> &measure)
{
    for (const QString &backend : BenchBackends()) {
        const std::string name = backend.toStdString();
        try {
            measure(backend, name);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
            return false;
        }
    }
    return true;
}

// Both hooks write the text and return at once, so a run does not wait for someone to answer. They
// stay in place for the rest of the process, and a message box reports 0 as its answer.
void BenchMessagesToStderr()
{
    TApplication::Instance()->ErrorDisplay = [](const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    TApplication::Instance()->MessageBox = [](const QString &text, const QString &, TApplication::MessageButtons) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return 0;
    };
}

// Works in order of dependence: storage and schema, then company 1 from the demo data or the
// insert below, then the user who belongs to it, and the generated records last. One random
// password serves the benchmark user and the demo users.
BenchDatabase::BenchDatabase(const QString &backend, int records, bool demo) : m_backend(backend)
{
    RegisterKNmDlictServer();
    const QString password = RandomText();
    if (backend == QLatin1String("postgresql")) {
        // A path here is also what later tells the destructor that there is a cluster to stop; on
        // SQLite it stays empty.
        m_clusterDir = m_dir.filePath(QStringLiteral("pg"));
        RunClusterScript(QStringLiteral("start"), m_clusterDir);
        QFile conninfo(m_clusterDir + QStringLiteral("/conninfo"));
        if (!conninfo.open(QIODevice::ReadOnly))
            throw EDatabaseError(QStringLiteral("the benchmark cluster wrote no connection string"));
        // The line end has to go, since " dbname=bench" is appended to this text below.
        const QString cluster = QString::fromUtf8(conninfo.readAll()).trimmed();
        {
            // A database is created from a connection to another one. This connection ends with
            // the block, and the work goes on in the new database.
            TSqlConnection admin(TConnectionSettings::ForPostgres(cluster));
            // template0 can be copied with any encoding, whereas a copy of template1 has to keep
            // the encoding that one has.
            admin.Exec(QStringLiteral("CREATE DATABASE bench ENCODING 'UTF8' TEMPLATE template0"),
                       QStringLiteral("crear la base de datos"));
        }
        // The server member holds a connection string here and a file path on SQLite. Connect and
        // the application server's configuration both rely on that reading.
        m_session = {QStringLiteral("POSTGRESQL"),
                     cluster + QStringLiteral(" dbname=bench"),
                     QStringLiteral("BENCH"),
                     password,
                     0,
                     QStringLiteral("local")};
        TSqlConnection connection(TConnectionSettings::ForPostgres(m_session.server));
        CreateSchema(connection.Database());
        // Client statements run under the read-only role, as in an office; it logs in with the
        // password the cluster's password file gives every role (host:port:database:user:password).
        PostgresSecurity::TReader reader;
        QFile passfile(m_clusterDir + QStringLiteral("/pgpass"));
        // Takes everything after the fourth colon, so a password that contains colons itself stays
        // whole.
        if (passfile.open(QIODevice::ReadOnly))
            reader.password = QString::fromUtf8(passfile.readLine()).trimmed().section(QLatin1Char(':'), 4);
        PostgresSecurity::Secure(connection.Database(), reader);
    } else {
        m_session = {QStringLiteral("SQLITE"),
                     m_dir.filePath(QStringLiteral("bench.sqlite")),
                     QStringLiteral("BENCH"),
                     password,
                     0,
                     QStringLiteral("local")};
        CreateEmptyDatabase(m_session.server);
    }
    // A fresh connection made the same way for both backends, so the filling below needs no
    // distinction between them.
    auto connection = Connect();
    if (demo) {
        CreateDemoData(connection->Database(), password);
    } else {
        // The benchmark user's company; the generator below fills it.
        QSqlQuery company(connection->Database());
        if (!company.exec(QStringLiteral("INSERT INTO gn_empre (cod_empr, nom_empr, nit_empr) VALUES "
                                         "(1, 'Empresa de pruebas de carga', '999.999.999-9')")))
            throw EDatabaseError(QStringLiteral("the benchmark company could not be added"));
    }
    AddUser(connection->Database(), m_session.user, QStringLiteral("Benchmark"), password, QStringLiteral("A"), 1);
    // The second figure is half the records but at least 1: 5 records give 2, and 1 record gives 1
    // where the division alone would give 0.
    if (records > 0)
        GenerateBenchmarkData(connection->Database(), TBenchmarkSize{records, std::max(1, records / 2), 1});
}

// Runs the server program twice: once to write its certificates, and then as the server itself
// with a configuration that names them. The constructor returns only after the server has
// announced its address, so Address and CaFile can be used straight away.
BenchAppServer::BenchAppServer(const TSessionInfo &database, const QString &folder, int connections)
{
    QProcess tls;
    tls.start(QStringLiteral(BROVAN_SERVER_PROGRAM), {QStringLiteral("--init-tls"), folder + QStringLiteral("/tls")});
    if (!tls.waitForFinished(60000) || tls.exitCode() != 0)
        throw EDatabaseError(QStringLiteral("brovan-server --init-tls failed: ") +
                             QString::fromUtf8(tls.readAllStandardError()));
    const QString config = folder + QStringLiteral("/server.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        throw EDatabaseError(QStringLiteral("cannot write ") + config);
    // Access is narrowed to the owner before the connection string is written into the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Port 0 lets the system choose a free port, so servers of several databases can run side by
    // side. The port really taken is read from the server's output below.
    file.write(
        QStringLiteral("[database]\nprotocol = %1\nserver = %2\nconnections = %3\n[listen]\naddress = 127.0.0.1:0\n"
                       "[tls]\ncertificate = tls/server.pem\nkey = tls/server.key\n")
            .arg(database.protocol, database.server)
            .arg(connections)
            .toUtf8());
    // Closing writes out the buffered text, which has to be on disk before the server reads it.
    file.close();
    m_process = std::make_unique<QProcess>();
    // Only the error stream goes to a file; standard output stays a pipe, because the address is
    // read from it below.
    m_process->setStandardErrorFile(folder + QStringLiteral("/server.log"));
    m_process->start(QStringLiteral(BROVAN_SERVER_PROGRAM), {QStringLiteral("--config"), config});
    static const QRegularExpression listening(QStringLiteral("listening on (127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    // Output may arrive in pieces, so it is collected and searched as a whole each time. The
    // minute applies to each wait and not to the total, and the loop also ends when the process
    // does, which leads to the throw below with what was written so far.
    while (m_process->waitForReadyRead(60000)) {
        output += m_process->readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_address = QStringLiteral("brovan://") + match.captured(1);
            m_caFile = folder + QStringLiteral("/tls/ca.pem");
            TAppServerRegistry::SetTrustedCa(m_caFile);
            return;
        }
    }
    throw EDatabaseError(QStringLiteral("brovan-server did not start: ") + QString::fromUtf8(output));
}

qint64 BenchAppServer::ProcessId() const { return m_process->processId(); }

BenchAppServer::~BenchAppServer()
{
    // An ended process has the id 0, and a signal sent to 0 would go to this program's own process
    // group.
    if (m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process->processId()), SIGTERM);
    // SIGTERM gives the server a minute to close down by itself before it is killed.
    if (!m_process->waitForFinished(60000))
        m_process->kill();
    // After a kill the process still has to be waited for, or the QProcess would be destroyed
    // while it runs. If it has ended already, this returns at once.
    m_process->waitForFinished();
}

// The server is started by the first call and kept for later ones, so the number of connections
// counts only then. The session returned holds the server's address in place of the database, with
// the same user and password.
TSessionInfo BenchDatabase::RemoteSession(int connections)
{
    if (!m_appServer)
        m_appServer = std::make_unique<BenchAppServer>(m_session, m_dir.path(), connections);
    // The process trusts one authority at a time; each database's server has its own, and runs
    // of several databases may take turns.
    TAppServerRegistry::SetTrustedCa(m_appServer->CaFile());
    TSessionInfo session;
    session.server = m_appServer->Address();
    session.user = m_session.user;
    session.password = m_session.password;
    return session;
}

BenchDatabase::~BenchDatabase()
{
    // The application server works on the cluster's database, so it has to end before the cluster
    // is stopped.
    m_appServer.reset();
    if (!m_clusterDir.isEmpty()) {
        // An exception leaving a destructor would end the program, so a failed stop is only
        // printed.
        try {
            RunClusterScript(QStringLiteral("stop"), m_clusterDir);
        } catch (const Exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
}

// Each call gives a new connection owned by the caller, straight to the database and not by way of
// the application server.
std::unique_ptr<TSqlConnection> BenchDatabase::Connect() const
{
    if (m_backend == QLatin1String("postgresql"))
        return std::make_unique<TSqlConnection>(TConnectionSettings::ForPostgres(m_session.server));
    return std::make_unique<TSqlConnection>(TConnectionSettings::ForSqlite(m_session.server));
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    // The base class prints the usual table; the figures for the ratios are gathered in addition
    // to it.
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // Means, medians and other aggregates are passed over, as are failed runs: they are not
        // times of a single run and would falsify the minimum.
        if (run.run_type != Run::RT_Iteration || run.error_occurred)
            continue;
        // Milliseconds per iteration, whatever unit the benchmark prints in; of repeated runs the
        // fastest, the one least disturbed by whatever else the machine was doing.
        const double millis = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The key is the function's name without its arguments, so runs of one function with
        // different arguments compete for the same place.
        const auto known = m_millis.find(run.run_name.function_name);
        if (known == m_millis.end() || millis < known->second)
            m_millis[run.run_name.function_name] = millis;
    }
}

void RatioReporter::PrintRatio(const std::string &label, const std::string &own, const std::string &baseline) const
{
    const auto o = m_millis.find(own);
    const auto b = m_millis.find(baseline);
    // A benchmark that did not run, for example because a filter left it out, has no entry, and
    // then no line is printed. A baseline of 0 is excluded because it is the divisor.
    if (o == m_millis.end() || b == m_millis.end() || b->second <= 0)
        return;
    std::printf("%-40s baseline %10.2f ms   own %10.2f ms   ratio %.2f\n", label.c_str(), b->second, o->second,
                o->second / b->second);
}

// Looks both times up by name and passes them to the free function with atMost set, because for a
// time the lower figure is the better one. The target is thus the highest ratio of own to baseline
// that still passes.
void RatioReporter::PrintResult(const std::string &measure, const std::string &backend, const std::string &own,
                                const std::string &baseline, double target) const
{
    const double o = Millis(own);
    const double b = Millis(baseline);
    // Millis answers -1 for a benchmark without a time, so a missing figure on either side drops
    // the line.
    if (o < 0 || b <= 0)
        return;
    ::PrintResult(measure, backend, b, o, "ms", target, true);
}

double RatioReporter::Millis(const std::string &name) const
{
    const auto found = m_millis.find(name);
    return found == m_millis.end() ? -1.0 : found->second;
}

// Compares own with baseline and prints the outcome twice, as a line to read and as a record of
// separated fields. With baseline 10, own 12 and target 1.5 the ratio is 1.20, which is met when
// atMost is set and not met when it is not, as for a rate where more is better.
void PrintResult(const std::string &measure, const std::string &backend, double baseline, double own,
                 const std::string &unit, double target, bool atMost)
{
    // A baseline of 0 or less gives the ratio 0 in place of a division by it.
    const double ratio = baseline > 0 ? own / baseline : 0.0;
    const bool met = atMost ? ratio <= target : ratio >= target;
    // A target of 0 or less: a figure for information, held to no target.
    const bool judged = target > 0;
    const std::string goal = judged ? (atMost ? "<= " : ">= ") + QString::number(target, 'g', 3).toStdString() + "x"
                                    : "-";
    // Three outcomes: a dash when there is no target to judge by, otherwise yes or no.
    const char *verdict = !judged ? "-" : met ? "yes" : "no";
    std::printf("%-44s %-10s baseline %12.3f %s   own %12.3f %s   ratio %.2f (target %s: %s)\n", measure.c_str(),
                backend.c_str(), baseline, unit.c_str(), own, unit.c_str(), ratio, goal.c_str(),
                !judged ? "-"
                : met   ? "met"
                        : "NOT met");
    // Fields are separated by tabs, so a measure's name with blanks in it remains one field.
    // Whoever reads these records depends on the order of the fields and on the @result at the
    // start.
    std::printf("@result\t%s\t%s\t%.3f %s\t%.3f %s\t%.2f\t%s\t%s\n", measure.c_str(), backend.c_str(), baseline,
                unit.c_str(), own, unit.c_str(), ratio, goal.c_str(), verdict);
    // Sends the result out at once, so it is not held in the buffer while the next measurement
    // runs.
    std::fflush(stdout);
}
