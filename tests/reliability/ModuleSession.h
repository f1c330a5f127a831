#pragma once

#include "IAppServer.h"
#include "TestSupport.h"

#include <QString>
#include <memory>

class TDtmNmDlict;
class SClientDataSet;

// The data module and the main form of one session, built as the module's load builds them
// (CreateForm of DtmNmDlict, then of frmNmDlict), company 1, user DEMO; errors and message boxes
// are recorded. Freed again on destruction.
class ModuleSession {
public:
    explicit ModuleSession(const TSessionInfo &session);
    ~ModuleSession();
    ModuleSession(const ModuleSession &) = delete;
    ModuleSession &operator=(const ModuleSession &) = delete;

    TDtmNmDlict *dm = nullptr;
    SClientDataSet *records = nullptr;
    MessageRecorder recorder;

    // Starts a new record of `employee` on `day` of March 2030, type "B", state "A", note `note`.
    void StartRecord(int employee, int day, const QString &note);
    // The message of the exception `action` throws; an empty text when it throws none.
    static QString ErrorOf(const std::function<void()> &action);
};
