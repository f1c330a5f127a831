#pragma once

#include "ModuleSession.h"
#include "TestSupport.h"

#include <QString>
#include <functional>

// A module session whose errors and message boxes are recorded, from before its objects are
// made, with the record that the reliability tests post.
class RecordingSession {
public:
    explicit RecordingSession(const TSessionInfo &session);

    MessageRecorder recorder; // first: what the objects' creation shows is recorded too
    ModuleSession module;
    TDtmNmDlict *dm;
    SClientDataSet *records;

    // Starts a new record of `employee` on `day` of March 2030, type "B", state "A", note `note`.
    void StartRecord(int employee, int day, const QString &note);
    // The message of the exception `action` throws; an empty text when it throws none.
    static QString ErrorOf(const std::function<void()> &action);
};
