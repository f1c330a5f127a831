#pragma once

#include <QSqlDatabase>
#include <QString>

// Databases for first use, demonstrations, tests and benchmarks. Every function throws
// EDatabaseError on failure. Passwords are always given by the caller; none is built in.

// A new SQLite file with the whole schema and no rows, there complete or not at all, readable by
// its owner only (TNewSqliteFile). Refused when anything is at that name already.
void CreateEmptyDatabase(const QString &sqliteFile);

// A new SQLite file, made the same way, with the schema and the demo data (CreateDemoData).
void CreateDemoDatabase(const QString &sqliteFile, const QString &demoPassword);

// The schema and the demo data on an empty PostgreSQL database given by a libpq connection string,
// with its row security and the grants of its read-only role (the default one, created when
// missing: PostgresSecurity), which gets `readerPassword` when one is given.
void CreatePostgresDemoDatabase(const QString &conninfo, const QString &demoPassword,
                                const QString &readerPassword = QString());

// The demo rows on a database that has the schema: companies 1, 2 and 12 with their logos,
// employees with contracts in states A, R, I, X and T (some with two contracts, some with the
// same code in two companies), benefit records of every type and several states, the program
// entries of "KBiEmple" and the users DEMO (type "A", company 1, granted all three companies)
// and CONSULTA (type "C", company 2, granted only that one), both with `demoPassword`.
void CreateDemoData(QSqlDatabase &db, const QString &demoPassword);

// Large sets for benchmarks, added in one transaction: `contracts` employees with one contract
// each in `company`, and `records` benefit records spread over them.
struct TBenchmarkSize {
    int records = 100000;
    int contracts = 50000;
    int company = 1;
};
void GenerateBenchmarkData(QSqlDatabase &db, const TBenchmarkSize &size = TBenchmarkSize());

// Employee codes of the demo data worth knowing in tests.
namespace DemoCodes {
constexpr int kCompany = 1;                         // "Alimentos del Valle S.A."
constexpr int kEmployeeActiveAndRetired = 10010000; // company 1: contracts "A" and "R"
constexpr int kEmployeeRetiredOnly = 10010001;      // company 1: only "R"
constexpr int kEmployeeInactiveOnly = 10010002;     // company 1: only "I"
constexpr int kEmployeeOtherState = 10010003;       // company 1: only "X"
constexpr int kEmployeeInTwoCompanies = 10010004;   // companies 1 and 2
} // namespace DemoCodes
