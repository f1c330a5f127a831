#pragma once

// The data module and the main form over one benchmark database, created as the module's load
// creates them (the form's creation opens the records) and freed as its unload frees them.
// Benchmarks that count what the rules do attach their counters in a class of their own.

#include "BenchDatabases.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

class TBenchModule {
public:
    explicit TBenchModule(BenchDatabase *db)
    {
        const TSessionInfo session = db->Session();
        gStProtocolo = session.protocol;
        gStParSrv = session.server;
        gStParUsu = session.user;
        gStParPas = session.password;
        gStCodiUsua = session.user;
        // The form's change of company sends the user's credential to the server.
        gStPassUsua = session.password;
        TApplication::Instance()->Tag = 1;
        TApplication::Instance()->CreateForm(DtmNmDlict);
        TApplication::Instance()->CreateForm(frmNmDlict);
        if (!DtmNmDlict->QryNmDlict->Active())
            DtmNmDlict->QryNmDlict->Open();
    }
    ~TBenchModule()
    {
        TApplication::Instance()->Release(frmNmDlict);
        delete frmNmDlict;
        frmNmDlict = nullptr;
        TApplication::Instance()->Release(DtmNmDlict);
        delete DtmNmDlict;
        DtmNmDlict = nullptr;
    }
    TBenchModule(const TBenchModule &) = delete;
    TBenchModule &operator=(const TBenchModule &) = delete;
};
