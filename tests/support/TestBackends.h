#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// The backends that the suites run on, in one table. A suite that runs on every backend is a
// ::testing::TestWithParam<TTestBackend> instantiated with BROVAN_INSTANTIATE_PER_BACKEND; each
// test then makes its database and session with TestDemoDatabase(GetParam()) and reaches it
// through TestDemoDatabase::OpenServer or a ModuleSession. A new way of reaching a database is
// one more enumerator and one more row here; a backend whose tests need the throwaway
// PostgreSQL cluster is also named in BROVAN_POSTGRES_BACKENDS (tests/CMakeLists.txt).
enum class TTestBackend { SQLite, PostgreSQL, RemoteSQLite, RemotePostgreSQL };

// The database that holds a backend's demo data.
enum class TTestDatabase { SQLite, PostgreSQL };

struct TTestBackendInfo {
    TTestBackend backend;
    const char *name; // the last part of a test's name: Backends/Suite.Test/<name>
    TTestDatabase database;
    // Reached through a real brovan-server on loopback (its own process, with certificates of
    // the test run): the client holds only the user's sign-in; else the server is in process.
    bool remote;
};

// Every backend, once.
const std::vector<TTestBackendInfo> &TestBackendTable();
const TTestBackendInfo &BackendInfo(TTestBackend backend);
const char *BackendName(TTestBackend backend);
inline TTestDatabase DatabaseOf(TTestBackend backend) { return BackendInfo(backend).database; }
inline bool IsRemote(TTestBackend backend) { return BackendInfo(backend).remote; }
// How GoogleTest shows the backend of a parameterised test.
void PrintTo(TTestBackend backend, std::ostream *out);

// The parameters and names of a suite run on every backend of the table.
std::vector<TTestBackend> TestBackends();
std::string BackendTestName(const ::testing::TestParamInfo<TTestBackend> &info);

#define BROVAN_INSTANTIATE_PER_BACKEND(suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::ValuesIn(TestBackends()), BackendTestName)
