#pragma once

#include "Exceptions.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <functional>

// Slows down guessing passwords: failed sign-ins of one user, or from one address, make the
// next attempt of that user or from that address wait, longer after each failure (doubling from
// kFirstDelayMs after kFreeFailures free ones, up to kMaxDelayMs), counted from the last failure.
// A success forgets the user's and the address's failures, and so does a quiet period of
// kQuietPeriodMs without any.
//
// Only failures count: attempts in progress do not, so that clerks signing in at once from one
// address are not slowed down. Guesses sent at once are bounded all the same: the password
// checks run on the server's fixed pool of connections, and each asks for its wait just before it
// checks, when the failures of those before it are counted. The in-process address "local" is
// not counted: there is only one desk behind it; its users are.
//
// One per process, shared by all sessions and threads.
class TSignInThrottle {
public:
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kMaxDelayMs = 30000;
    static constexpr qint64 kQuietPeriodMs = 15 * 60 * 1000;

    static TSignInThrottle &Instance();

    // How long the attempt after `failures` recent failed ones is delayed.
    static qint64 DelayFor(int failures);

    struct TWait {
        qint64 delay = 0;     // the delay earned by the failures
        qint64 remaining = 0; // what is left of it now
    };
    // What an attempt of `user` from `peer` must still wait before its password is checked.
    TWait WaitBefore(const QString &user, const QString &peer);
    void Failed(const QString &user, const QString &peer);
    void Succeeded(const QString &user, const QString &peer);

    // The milliseconds clock; tests replace it. A null clock is the steady clock.
    void SetClock(std::function<qint64()> clock);
    void Clear();

private:
    struct TRecord {
        int failures = 0;
        qint64 last = 0; // of the last failure
    };
    QStringList Keys(const QString &user, const QString &peer) const;
    qint64 Now() const;

    mutable QMutex m_mutex;
    QHash<QString, TRecord> m_records;
    std::function<qint64()> m_clock;
};

// A password check that brovan-server does not make yet: the client is to try again after
// `Milliseconds()`. The server never waits itself, so that a guesser holds none of its threads.
class ESignInDelayed : public EDatabaseError {
public:
    explicit ESignInDelayed(qint64 milliseconds);
    qint64 Milliseconds() const { return m_milliseconds; }

private:
    qint64 m_milliseconds;
};
