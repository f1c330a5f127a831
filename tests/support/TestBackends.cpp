/*
 * Turns one static table of backends into the lookups and the parameter list that parameterised
 * suites use. BackendInfo finds a backend's row, BackendName reads the name from that row, and
 * TestBackends copies out the enumerators in table order. A new row therefore reaches the lookups
 * and the suites together.
 */
#include "TestBackends.h"

#include <algorithm>
#include <cstdlib>

const std::vector<TTestBackendInfo> &TestBackendTable()
{
    // Static, because this function and BackendInfo hand out references into the table that must
    // outlive the call.
    static const std::vector<TTestBackendInfo> table = {
        {TTestBackend::SQLite, "SQLite", TTestDatabase::SQLite, false},
        {TTestBackend::PostgreSQL, "PostgreSQL", TTestDatabase::PostgreSQL, false},
        {TTestBackend::RemoteSQLite, "RemoteSQLite", TTestDatabase::SQLite, true},
        {TTestBackend::RemotePostgreSQL, "RemotePostgreSQL", TTestDatabase::PostgreSQL, true},
    };
    return table;
}

const TTestBackendInfo &BackendInfo(TTestBackend backend)
{
    const auto &table = TestBackendTable();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [backend](const TTestBackendInfo &info) { return info.backend == backend; });
    // Every enumerator has its row; a missing one is a fault of this table.
    if (row == table.end())
        std::abort();
    return *row;
}

const char *BackendName(TTestBackend backend) { return BackendInfo(backend).name; }

void PrintTo(TTestBackend backend, std::ostream *out) { *out << BackendName(backend); }

std::vector<TTestBackend> TestBackends()
{
    std::vector<TTestBackend> backends;
    for (const TTestBackendInfo &info : TestBackendTable())
        backends.push_back(info.backend);
    return backends;
}

std::string BackendTestName(const ::testing::TestParamInfo<TTestBackend> &info) { return BackendName(info.param); }
