#pragma once

#include "IAppServer.h"
#include "TestBackends.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class TSqlConnection;
class TestAppServer;

// Fixtures with the demo database of the application server, for tests of every area.

// Registers KNmDlictDmr in TAppServerRegistry (once per process).
void EnsureKNmDlictServerRegistered();

// The application server KNmDlict for `session`, in process.
std::unique_ptr<IAppServer> OpenServer(const TSessionInfo &session);

// The demo users' password of this test run: made up at random, never written anywhere.
const QString &TestDemoPassword();

// A fresh demo database of one backend for one fixture: an SQLite file in a temporary folder, or
// a new database (t_<random>) on the PostgreSQL test cluster with its read-only role
// (t_<random>_lector), both dropped again on destruction; for a remote backend served by a
// brovan-server of its own. Construction fails the calling test (and IsReady() is false) when the
// database or its server cannot be made.
class TestDemoDatabase {
public:
    explicit TestDemoDatabase(TTestBackend backend = TTestBackend::SQLite);
    ~TestDemoDatabase();
    TestDemoDatabase(const TestDemoDatabase &) = delete;
    TestDemoDatabase &operator=(const TestDemoDatabase &) = delete;

    bool IsReady() const { return m_ready; }
    TTestBackend Backend() const { return m_backend; }
    // The brovan-server of a remote backend; null in process.
    TestAppServer *AppServer() const { return m_appServer.get(); }
    // The session of the demo user DEMO (type "A", company 1).
    TSessionInfo Session() const { return SessionFor(QStringLiteral("DEMO"), TestDemoPassword()); }
    // A session of `user`, in `company` (0: the user's own).
    TSessionInfo SessionFor(const QString &user, const QString &password, int company = 0) const;
    // The application server of this backend for `session` (one of this database's sessions).
    std::unique_ptr<IAppServer> OpenServer(const TSessionInfo &session) const;
    std::unique_ptr<IAppServer> OpenServer() const { return OpenServer(Session()); }
    // The database alone (protocol and server), as a server in process or brovan-server opens it.
    TSessionInfo DatabaseSession() const;
    // The demo user DEMO on the database through a server in process, whatever the backend: for
    // checks that read the database as it is.
    TSessionInfo LocalSession() const;
    // A direct connection to the same database, for checks that go around the server.
    std::unique_ptr<TSqlConnection> Connect() const;
    // The first value of a test statement run on that connection; a failure fails the test.
    QVariant Scalar(const QString &sql) const;
    // A test statement run on that connection; a failure fails the test.
    void Execute(const QString &sql) const;
    // The SQLite file or the PostgreSQL connection string.
    const QString &Server() const { return m_server; }

private:
    TTestBackend m_backend;
    TTestDatabase m_database;
    bool m_ready = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_server;       // SQLite file or PostgreSQL conninfo
    QString m_databaseName; // PostgreSQL
    QString m_clusterConnInfo;
    std::unique_ptr<TestAppServer> m_appServer;
};
