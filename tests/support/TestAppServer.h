#pragma once

#include "IAppServer.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// Certificates for tests, made by brovan-server --init-tls in a temporary folder: a CA and a
// server certificate for loopback.
struct TestTlsFolder {
    explicit TestTlsFolder(const QString &folder);
    bool ok = false;
    QString caFile;
    QString certificateFile;
    QString keyFile;
};

// The certificates of this test process, made once.
const TestTlsFolder &TestTls();

// A real brovan-server process on loopback serving one database, with the certificates of this
// test process (their CA is trusted for every remote address of the process). Its port is picked
// at the first start and kept, so a restarted server is found at the same address. The log goes
// to a file (LogText). Stopped with SIGTERM on destruction.
class TestAppServer {
public:
    struct TOptions {
        int connections = 4;
        int idleTimeoutSeconds = 600;
        int maxSessions = 0; // 0: the server's default
        int callTimeoutSeconds = 300;
        int drainTimeoutSeconds = 60;
        qint64 maxMessageBytes = 0; // 0: the server's default
        qint64 chunkBytes = 0;      // 0: the server's default
    };

    // `database`: its protocol and server (an SQLite file or a libpq connection string).
    TestAppServer(const TSessionInfo &database, const TOptions &options);
    explicit TestAppServer(const TSessionInfo &database) : TestAppServer(database, TOptions()) {}
    ~TestAppServer();
    TestAppServer(const TestAppServer &) = delete;
    TestAppServer &operator=(const TestAppServer &) = delete;

    // Starts the server and waits until it listens; false (with the test failed) otherwise.
    bool Start();
    // SIGTERM and the wait for its end; true when it ended by itself with status 0.
    bool Stop();
    // SIGTERM only; WaitForEnd() then waits: true when it ended by itself with status 0.
    void Terminate();
    bool WaitForEnd();
    void Kill();   // SIGKILL
    void Pause();  // SIGSTOP: the connection stays open, nothing answers
    void Resume(); // SIGCONT
    bool Running() const;
    qint64 Pid() const;

    int Port() const { return m_port; }
    QString Address() const; // "brovan://127.0.0.1:PORT"
    // The session of `user` through this server: only the user, the password and the company.
    TSessionInfo SessionFor(const QString &user, const QString &password, int company = 0) const;
    QString LogText() const;
    QString ConfigFile() const { return m_config; }

private:
    void WriteConfig();

    TSessionInfo m_database;
    TOptions m_options;
    QTemporaryDir m_dir;
    QString m_config;
    QString m_log;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// brovan/servers.conf of a private configuration folder, for the time of one test: the settings
// (deadline, connect_timeout ...) that a client in this process reads for its servers.
class TPrivateConfiguration {
public:
    explicit TPrivateConfiguration(const QString &serversConf);
    ~TPrivateConfiguration();
    TPrivateConfiguration(const TPrivateConfiguration &) = delete;
    TPrivateConfiguration &operator=(const TPrivateConfiguration &) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_savedHome;
    QByteArray m_savedDirs;
};
