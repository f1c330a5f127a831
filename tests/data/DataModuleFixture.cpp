/*
 * Builds and takes down what a data test runs in: a message recorder, a demo database on the
 * chosen backend, and a session that holds the data module and its records. SetUp also hooks the
 * open events of QryGeneral, so that tests can take and reset the count and the statements of the
 * lookups a step caused. The other helpers change company, start a record and query the database
 * directly.
 */
#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TField.h"
#include "UNmDlict.h"

void DataModuleTest::SetUp()
{
    recorder = std::make_unique<MessageRecorder>();
    m_database = std::make_unique<TestDemoDatabase>(Backend());
    // A fatal failure here leaves SetUp at once with dm and records still null, and GoogleTest
    // then skips the test body.
    ASSERT_TRUE(m_database->IsReady());
    m_session = std::make_unique<ModuleSession>(m_database->Session());
    dm = m_session->dm;
    records = m_session->records;
    dm->QryGeneral->AfterOpen = [this](TDataSet *) { ++m_generalOpens; };
    dm->QryGeneral->BeforeOpen = [this](TDataSet *) { m_generalStatements.append(dm->QryGeneral->SQL()); };
    // Drops whatever was recorded while the session started, so a test sees its own messages only.
    recorder->Clear();
}

void DataModuleTest::TearDown()
{
    // Reverse order of creation: the session was built on the database's own session, so it has to
    // go first. dm and records point into it and are not valid after this.
    m_session.reset();
    m_database.reset();
    recorder.reset();
}

void DataModuleTest::ChangeCompany(int company)
{
    QVariantList args{company};
    frmNmDlict->DCOMCnction->Invoke(QStringLiteral("CambiarEmpresa"), args);
    TApplication::Instance()->Tag = company;
}

int DataModuleTest::TakeGeneralOpens() { return std::exchange(m_generalOpens, 0); }

// Leaves the record unposted in insert state. A null type or state leaves that field unset, while
// an empty string is assigned. The payment date is the day after, so day can be 29 at most in
// November.
void DataModuleTest::InsertRecord(int code, const QString &type, const QString &state, int day)
{
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(code);
    dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(QDate(2026, 11, day), QTime(0, 0)));
    dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(QDate(2026, 11, day + 1), QTime(0, 0)));
    if (!type.isNull())
        dm->QryNmDlictTIP_REGI->SetAsString(type);
    if (!state.isNull())
        dm->QryNmDlictEST_REGI->SetAsString(state);
}

QVariant DataModuleTest::Scalar(const QString &sql) { return m_database->Scalar(sql); }

int DataModuleTest::CountRows(const QString &where)
{
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE ") + where).toInt();
}

BROVAN_INSTANTIATE_PER_BACKEND(DataModuleBackendTest);
