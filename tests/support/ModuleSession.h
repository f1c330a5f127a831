#pragma once

#include "IAppServer.h"

class SClientDataSet;
class TDtmNmDlict;

// The data module and the main form of one session, made as the module's load makes them: the
// session globals of the host's sign-in (the session's user, company 1), then CreateForm of
// DtmNmDlict and of frmNmDlict, whose creation opens the records. Freed again, and the
// passwords forgotten, on destruction. For tests, the clerk and the benchmarks that link the
// module's sources; it records nothing and shows nothing of its own.
class ModuleSession {
public:
    explicit ModuleSession(const TSessionInfo &session);
    ~ModuleSession();
    ModuleSession(const ModuleSession &) = delete;
    ModuleSession &operator=(const ModuleSession &) = delete;

    TDtmNmDlict *dm = nullptr;
    SClientDataSet *records = nullptr;

private:
    static void Free();
};
