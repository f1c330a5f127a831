/*
 * Runs one session on the application's globals: the constructor fills them and creates the data
 * module and form there, the destructor frees both, so one session must end before the next
 * begins.
 */
#include "ModuleSession.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

ModuleSession::ModuleSession(const TSessionInfo &session)
{
    RegisterKNmDlictServer();
    gStProtocolo = session.protocol;
    gStParSrv = session.server;
    gStParUsu = session.user;
    gStParPas = session.password;
    gStCodiUsua = session.user;
    TApplication::Instance()->Tag = 1;
    TApplication::Instance()->CreateForm(DtmNmDlict);
    TApplication::Instance()->CreateForm(frmNmDlict);
    dm = DtmNmDlict;
    records = dm->QryNmDlict;
    if (!records->Active())
        records->Open();
    // Drops what creation and opening reported, leaving only what the caller causes later.
    recorder.Clear();
}

ModuleSession::~ModuleSession()
{
    // Reverse order of creation: the form goes while the data module still exists.
    delete frmNmDlict;
    frmNmDlict = nullptr;
    delete DtmNmDlict;
    DtmNmDlict = nullptr;
    gStParPas.clear();
}

// Leaves the record in insert state; posting is up to the caller.
void ModuleSession::StartRecord(int employee, int day, const QString &note)
{
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(employee);
    dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(QDate(2030, 3, day), QTime(0, 0)));
    // Day 30 gives 31 March, but day 31 would give an invalid date, so `day` runs from 1 to 30.
    dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(QDate(2030, 3, day + 1), QTime(0, 0)));
    dm->QryNmDlictTIP_REGI->SetAsString(QStringLiteral("B"));
    dm->QryNmDlictEST_REGI->SetAsString(QStringLiteral("A"));
    dm->QryNmDlictDES_CTOT->SetAsInteger(20);
    dm->QryNmDlictDES_DESC->SetAsInteger(2);
    dm->QryNmDlictDES_VALR->SetAsFloat(1234.5);
    dm->QryNmDlictDES_OBSE->SetAsString(note);
}

QString ModuleSession::ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &error) {
        // An empty result means nothing was thrown, so an exception without text needs this
        // marker.
        return error.Message().isEmpty() ? QStringLiteral("<silent>") : error.Message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}
