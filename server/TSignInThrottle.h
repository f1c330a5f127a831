#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>

// Slows down guessing passwords: failed sign-ins of one user, or from one address, make the
// next attempt of that user or from that address wait, longer after each failure (doubling from
// kFirstDelayMs after kFreeFailures free ones, up to kMaxDelayMs). A success forgets the user's
// and the address's failures, and so does a quiet period of kQuietPeriodMs without any.
//
// Every attempt counts as failed from its start until it succeeds, so attempts made at the same
// time wait one after another's count. The in-process address "local" is not counted: there is
// only one desk behind it; its users are.
//
// One per process, shared by all sessions and threads.
class TSignInThrottle {
public:
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 30000;
    static constexpr qint64 kQuietPeriodMs = 15 * 60 * 1000;

    static TSignInThrottle &Instance();

    // How long an attempt waits after `failures` recent failed ones.
    static qint64 DelayFor(int failures);

    // Starts an attempt: its wait in milliseconds, before the password is checked.
    qint64 BeginAttempt(const QString &user, const QString &peer);
    void Succeeded(const QString &user, const QString &peer);

    // The milliseconds clock; tests replace it. A null clock is the steady clock.
    void SetClock(std::function<qint64()> clock);
    void Clear();

private:
    struct TRecord {
        int failures = 0;
        qint64 last = 0;
    };
    QStringList Keys(const QString &user, const QString &peer) const;
    qint64 Now() const;

    mutable QMutex m_mutex;
    QHash<QString, TRecord> m_records;
    std::function<qint64()> m_clock;
};
