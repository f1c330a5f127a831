#pragma once

#include "ModuleSession.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

class SClientDataSet;
class TDtmNmDlict;

// The data module and the main form over a fresh demo database, created as the module's load
// creates them, company 1, user DEMO: on SQLite, or in DataModuleBackendTest on every backend.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual TTestBackend Backend() const { return TTestBackend::SQLite; }

    // Number of times QryGeneral opened since the last call.
    int TakeGeneralOpens();
    // The SQL lines of every statement QryGeneral opened since the last call.
    QList<QStringList> TakeGeneralStatements() { return std::exchange(m_generalStatements, {}); }
    // Changes the session's company as the company selector does: the application's Tag and
    // the server's session.
    void ChangeCompany(int company);
    // Inserts a record of employee `code` with every mandatory value but the type and state given.
    void InsertRecord(int code, const QString &type, const QString &state, int day = 1);
    // The count of rows of NM_DLICT that match `where` (plain SQL of the test's own).
    int CountRows(const QString &where);
    QVariant Scalar(const QString &sql);

    TDtmNmDlict *dm = nullptr;
    SClientDataSet *records = nullptr;
    std::unique_ptr<MessageRecorder> recorder;

private:
    std::unique_ptr<TestDemoDatabase> m_database;
    std::unique_ptr<ModuleSession> m_session;
    int m_generalOpens = 0;
    QList<QStringList> m_generalStatements;
};

// The same, once on every backend of the table (BROVAN_INSTANTIATE_PER_BACKEND).
class DataModuleBackendTest : public DataModuleTest, public ::testing::WithParamInterface<TTestBackend> {
protected:
    TTestBackend Backend() const override { return GetParam(); }
};
