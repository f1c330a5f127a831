#include "TGrpcRuntime.h"

#include <absl/synchronization/mutex.h>
#include <mutex>

void TGrpcRuntime::Prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Debian's Abseil is built without NDEBUG, so every lock that gRPC takes also goes through
        // Abseil's debugging deadlock detector: a graph of all locks held, behind one lock of the
        // whole process, taken several times per call by every thread. It finds nothing a release
        // build would not, and it serialises the calls of all sessions: off.
        absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
    });
}
