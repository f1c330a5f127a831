#pragma once

#include <functional>

// The network call that the current thread's database work belongs to. A call that its client
// gave up (disconnected, cancelled, past its deadline) must not commit: the check runs before
// every commit, so the transaction rolls back instead and nothing is half-written. In process
// there is no call scope and every commit goes ahead.
class TCallScope {
public:
    explicit TCallScope(std::function<bool()> abandoned);
    ~TCallScope();
    TCallScope(const TCallScope &) = delete;
    TCallScope &operator=(const TCallScope &) = delete;

    // EDatabaseError when the current thread's call has been abandoned.
    static void CheckBeforeCommit();

private:
    std::function<bool()> m_abandoned;
    TCallScope *m_outer;
};
