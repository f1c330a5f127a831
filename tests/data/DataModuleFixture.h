#pragma once

#include "TestSupport.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class SClientDataSet;
class TDtmNmDlict;

// The data module and the main form over a fresh demo database, created as the module's load
// creates them: SQLite in a temporary folder, or a new database on the PostgreSQL test cluster
// when the binary is built for it. Company 1, user DEMO.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Number of times QryGeneral opened since the last call.
    int TakeGeneralOpens();
    // The SQL lines of every statement QryGeneral opened since the last call.
    QList<QStringList> TakeGeneralStatements() { return std::exchange(m_generalStatements, {}); }
    // Inserts a record of employee `code` with every mandatory value but the type and state given.
    void InsertRecord(int code, const QString &type, const QString &state, int day = 1);
    // The count of rows of NM_DLICT that match `where` (plain SQL of the test's own).
    int CountRows(const QString &where);
    QVariant Scalar(const QString &sql);

    TDtmNmDlict *dm = nullptr;
    SClientDataSet *records = nullptr;
    std::unique_ptr<MessageRecorder> recorder;

private:
    QTemporaryDir m_dir;
    QString m_connectionName;
    QString m_pgDatabase;
    int m_generalOpens = 0;
    QList<QStringList> m_generalStatements;
};
