/*
 * Builds the module's data module and main form from a session's values and tears them down again.
 * The state lives in globals, so two sessions alive at once would share and overwrite it.
 */
#include "ModuleSession.h"

#include "DNmDlict.h"
#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

ModuleSession::ModuleSession(const TSessionInfo &session)
{
    // The static's initializer runs once per process, so later sessions do not register the server
    // again.
    static const bool registered = [] {
        RegisterKNmDlictServer();
        return true;
    }();
    (void)registered;
    gStProtocolo = session.protocol;
    gStParSrv = session.server;
    gStParUsu = session.user;
    gStParPas = session.password;
    gStCodiUsua = session.user;
    // The form's change of company sends the user's credential to the server.
    gStPassUsua = session.password;
    TApplication *application = TApplication::Instance();
    application->Tag = 1;
    try {
        application->CreateForm(DtmNmDlict);
        application->CreateForm(frmNmDlict);
        dm = DtmNmDlict;
        records = dm->QryNmDlict;
        if (!records->Active())
            records->Open();
    } catch (...) {
        // A constructor that throws never gets its destructor run, so whatever was already created
        // is freed here.
        Free();
        throw;
    }
}

ModuleSession::~ModuleSession() { Free(); }

void ModuleSession::Free()
{
    delete frmNmDlict;
    frmNmDlict = nullptr;
    delete DtmNmDlict;
    DtmNmDlict = nullptr;
    gStParPas.clear();
    gStPassUsua.clear();
}
