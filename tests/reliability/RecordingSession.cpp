/*
 * Wraps a module session with a recorder that outlives it, and offers the same record and error
 * helpers on the wrapped data module.
 */
#include "RecordingSession.h"

#include "DNmDlict.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include "TField.h"

// Members are built in declaration order, so `module` is complete before its pointers are copied;
// they are borrowed and die with it.
RecordingSession::RecordingSession(const TSessionInfo &session)
    : module(session), dm(module.dm), records(module.records)
{
    recorder.Clear();
}

void RecordingSession::StartRecord(int employee, int day, const QString &note)
{
    records->Insert();
    dm->QryNmDlictCOD_EMPL->SetAsInteger(employee);
    dm->QryNmDlictFEC_RECO->SetAsDateTime(QDateTime(QDate(2030, 3, day), QTime(0, 0)));
    dm->QryNmDlictFEC_PAGO->SetAsDateTime(QDateTime(QDate(2030, 3, day + 1), QTime(0, 0)));
    dm->QryNmDlictTIP_REGI->SetAsString(QStringLiteral("B"));
    dm->QryNmDlictEST_REGI->SetAsString(QStringLiteral("A"));
    dm->QryNmDlictDES_CTOT->SetAsInteger(20);
    dm->QryNmDlictDES_DESC->SetAsInteger(2);
    dm->QryNmDlictDES_VALR->SetAsFloat(1234.5);
    dm->QryNmDlictDES_OBSE->SetAsString(note);
}

// Exceptions of other types than these two pass through to the caller.
QString RecordingSession::ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &error) {
        return error.Message().isEmpty() ? QStringLiteral("<silent>") : error.Message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}
