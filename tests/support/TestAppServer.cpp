/*
 * Runs a real brovan-server process for tests and gives them a private client configuration.
 * Construction takes the certificates shared by the whole test process, trusts their CA, then
 * writes the configuration and starts the server, whose port is read from its standard output. The
 * other methods stop, kill, pause or resume that process, and Start may be called again after it
 * has ended. Failures of setup are reported through gtest, not thrown.
 */
#include "TestAppServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr int kStartMs = 60000;

// Permissions are narrowed to the owner before the text is written, so the content is never in the
// file under wider ones. A short write counts as failure.
bool WritePrivate(const QString &file, const QByteArray &text)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return out.write(text) == text.size();
}

} // namespace

// The paths and ok are set only after the tool has ended normally with code 0, so a caller must
// check ok before using the paths.
TestTlsFolder::TestTlsFolder(const QString &folder)
{
    QProcess tool;
    tool.start(QStringLiteral(BROVAN_SERVER_PROGRAM), {QStringLiteral("--init-tls"), folder});
    if (!tool.waitForFinished(kStartMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "brovan-server --init-tls failed: " << tool.readAllStandardError().toStdString();
        return;
    }
    caFile = folder + QStringLiteral("/ca.pem");
    certificateFile = folder + QStringLiteral("/server.pem");
    keyFile = folder + QStringLiteral("/server.key");
    ok = true;
}

// Certificates are made on the first call and reused by every later server. dir is declared first,
// so it outlives tls and its folder is removed when the process exits.
const TestTlsFolder &TestTls()
{
    static QTemporaryDir dir;
    static const TestTlsFolder tls(dir.filePath(QStringLiteral("tls")));
    return tls;
}

// On an early return m_config stays empty, which makes any later Start return false.
TestAppServer::TestAppServer(const TSessionInfo &database, const TOptions &options)
    : m_database(database), m_options(options)
{
    const TestTlsFolder &tls = TestTls();
    if (!tls.ok || !m_dir.isValid()) {
        ADD_FAILURE() << "no certificates or no folder for the test server";
        return;
    }
    TAppServerRegistry::SetTrustedCa(tls.caFile);
    m_config = m_dir.filePath(QStringLiteral("server.conf"));
    m_log = m_dir.filePath(QStringLiteral("server.log"));
    Start();
}

// A paused process does not act on SIGTERM until it is continued, so it is resumed first;
// otherwise Stop would wait out its whole limit and kill it.
TestAppServer::~TestAppServer()
{
    if (Running()) {
        Resume();
        Stop();
    }
}

// Optional limits are written only when above 0, leaving the server's own defaults otherwise.
// Position decides the section: max_sessions is inserted just before [limits] and so falls under
// [sessions], while the other two are appended at the end and fall under [limits].
void TestAppServer::WriteConfig()
{
    const TestTlsFolder &tls = TestTls();
    QString text = QStringLiteral("[database]\nprotocol = %1\nserver = %2\nconnections = %3\n"
                                  "[listen]\naddress = 127.0.0.1:%4\n"
                                  "[tls]\ncertificate = %5\nkey = %6\n"
                                  "[sessions]\nidle_timeout = %7\n"
                                  "[limits]\ncall_timeout = %8\ndrain_timeout = %9\n")
                       .arg(m_database.protocol, m_database.server)
                       .arg(m_options.connections)
                       .arg(m_port)
                       .arg(tls.certificateFile, tls.keyFile)
                       .arg(m_options.idleTimeoutSeconds)
                       .arg(m_options.callTimeoutSeconds)
                       .arg(m_options.drainTimeoutSeconds);
    if (m_options.maxSessions > 0)
        text.replace(QStringLiteral("[limits]\n"),
                     QStringLiteral("max_sessions = %1\n[limits]\n").arg(m_options.maxSessions));
    if (m_options.maxMessageBytes > 0)
        text += QStringLiteral("max_message_bytes = %1\n").arg(m_options.maxMessageBytes);
    if (m_options.chunkBytes > 0)
        text += QStringLiteral("chunk_bytes = %1\n").arg(m_options.chunkBytes);
    if (!WritePrivate(m_config, text.toUtf8()))
        ADD_FAILURE() << "cannot write " << m_config.toStdString();
}

// The file is written anew on each start with the current m_port. Once a start has stored the port
// it found, a restart asks for the same one, so Address() stays valid for clients that already
// hold it.
bool TestAppServer::Start()
{
    if (m_config.isEmpty())
        return false;
    WriteConfig();
    m_process = std::make_unique<QProcess>();
    // Appending keeps the log of earlier runs, so LogText covers all starts of this object.
    m_process->setStandardErrorFile(m_log, QIODevice::Append);
    m_process->start(QStringLiteral(BROVAN_SERVER_PROGRAM), {QStringLiteral("--config"), m_config});
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        // Output can arrive in pieces, so it is gathered and searched again after each read. A
        // false result means the time ran out or the process ended, and both lead to the failure
        // below.
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        output += m_process->readAllStandardOutput();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
    }
    ADD_FAILURE() << "brovan-server did not start: " << output.toStdString() << LogText().toStdString();
    return false;
}

bool TestAppServer::Running() const { return m_process && m_process->state() != QProcess::NotRunning; }

qint64 TestAppServer::Pid() const { return m_process ? m_process->processId() : 0; }

// True only for a running server that ends by itself with code 0; one that had already ended gives
// false.
bool TestAppServer::Stop()
{
    if (!Running())
        return false;
    Terminate();
    return WaitForEnd();
}

void TestAppServer::Terminate()
{
    if (Running())
        ::kill(pid_t(m_process->processId()), SIGTERM);
}

bool TestAppServer::WaitForEnd()
{
    if (!m_process)
        return false;
    // waitForFinished also returns false for a process that has already ended, so Running() tells
    // that case from a real timeout. Only a timeout leads to the kill, and it is reported as false
    // even though the process is then gone.
    if (!m_process->waitForFinished(kStartMs) && Running()) {
        m_process->kill();
        m_process->waitForFinished(kStartMs);
        return false;
    }
    return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

// SIGKILL gives the server no chance to drain or clean up, and it works on a paused process too.
void TestAppServer::Kill()
{
    if (!Running())
        return;
    m_process->kill();
    m_process->waitForFinished(kStartMs);
}

namespace {

// Whether every thread of process `pid` is stopped (state T in /proc), as a signal leaves it.
bool Stopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        // A thread may end between the listing and this read; it is skipped, not counted as still
        // running.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The state follows the thread name, which stands in parentheses and may itself contain
        // some. Searching from the end finds the right one: in "41 (a) b) T 1" the state is two
        // places after the last ')'.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size() || text[close + 2] != 'T')
            return false;
    }
    // A process that is gone lists no threads and counts as not stopped, so waiting for a resume
    // then ends at once.
    return !threads.isEmpty();
}

// Waits until the process is (or is no longer) stopped: a signal takes effect a little later.
void WaitStopped(qint64 pid, bool stopped)
{
    const QDeadlineTimer limit(kStartMs);
    while (Stopped(pid) != stopped && !limit.hasExpired())
        QThread::msleep(5);
}

} // namespace

// Returns once every thread is seen stopped or the time limit passes, so a test can rely on a
// silent server whose connections remain open.
void TestAppServer::Pause()
{
    if (!Running())
        return;
    ::kill(pid_t(m_process->processId()), SIGSTOP);
    WaitStopped(m_process->processId(), true);
}

void TestAppServer::Resume()
{
    if (!Running())
        return;
    ::kill(pid_t(m_process->processId()), SIGCONT);
    WaitStopped(m_process->processId(), false);
}

QString TestAppServer::Address() const { return QStringLiteral("brovan://127.0.0.1:%1").arg(m_port); }

TSessionInfo TestAppServer::SessionFor(const QString &user, const QString &password, int company) const
{
    TSessionInfo session;
    session.server = Address();
    session.user = user;
    session.password = password;
    session.company = company;
    return session;
}

QString TestAppServer::LogText() const
{
    QFile file(m_log);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Points both XDG variables into a temporary folder, so lookups find the given servers.conf and
// not the user's own. The system folder stays empty. The old values are read in the initializer
// list, before they are replaced. The environment belongs to the whole process, so two such
// objects must be destroyed in reverse order of creation.
TPrivateConfiguration::TPrivateConfiguration(const QString &serversConf)
    : m_savedHome(qgetenv("XDG_CONFIG_HOME")), m_savedDirs(qgetenv("XDG_CONFIG_DIRS"))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("home/brovan"));
    QDir(m_dir.path()).mkpath(QStringLiteral("system"));
    QFile file(m_dir.filePath(QStringLiteral("home/brovan/servers.conf")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(serversConf.toUtf8());
    file.close();
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("system")).toLocal8Bit());
}

TPrivateConfiguration::~TPrivateConfiguration()
{
    qputenv("XDG_CONFIG_HOME", m_savedHome);
    qputenv("XDG_CONFIG_DIRS", m_savedDirs);
}
