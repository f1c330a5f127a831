#pragma once

#include "IAppServer.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

class TSqlConnection;

// Fixtures with the demo database of the application server, for tests of every area.
enum class TTestBackend { SQLite, PostgreSQL };

const char *BackendName(TTestBackend backend);
// How GoogleTest names the backend of a parameterised test.
void PrintTo(TTestBackend backend, std::ostream *out);

// Registers KNmDlictDmr in TAppServerRegistry (once per process).
void EnsureKNmDlictServerRegistered();

// The demo users' password of this test run: made up at random, never written anywhere.
const QString &TestDemoPassword();

// A fresh demo database for one fixture: an SQLite file in a temporary folder, or a new database
// (t_<random>) on the PostgreSQL test cluster, dropped again on destruction. Construction fails
// the calling test (and IsReady() is false) when the database cannot be made.
class TestDemoDatabase {
public:
    explicit TestDemoDatabase(TTestBackend backend = TTestBackend::SQLite);
    ~TestDemoDatabase();
    TestDemoDatabase(const TestDemoDatabase &) = delete;
    TestDemoDatabase &operator=(const TestDemoDatabase &) = delete;

    bool IsReady() const { return m_ready; }
    TTestBackend Backend() const { return m_backend; }
    // The session of the demo user DEMO (type "A", company 1).
    TSessionInfo Session() const { return SessionFor(QStringLiteral("DEMO"), TestDemoPassword()); }
    TSessionInfo SessionFor(const QString &user, const QString &password) const;
    // A direct connection to the same database, for checks that go around the server.
    std::unique_ptr<TSqlConnection> Connect() const;

private:
    TTestBackend m_backend;
    bool m_ready = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_server;       // SQLite file or PostgreSQL conninfo
    QString m_databaseName; // PostgreSQL
    QString m_clusterConnInfo;
};
