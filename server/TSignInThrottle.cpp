/*
 * Keeps a failure count and the time of the last failure under one key per user and one per remote
 * address. A sign-in asks WaitBefore first and then reports its outcome through Failed or
 * Succeeded; WaitBefore only reads and never sleeps. One mutex guards both the records and the
 * clock.
 */
#include "TSignInThrottle.h"

#include <QDeadlineTimer>

namespace {
// Unknown users and addresses come and go; the table is swept of quiet ones beyond this size.
constexpr int kSweepAbove = 10000;
} // namespace

TSignInThrottle &TSignInThrottle::Instance()
{
    static TSignInThrottle instance;
    return instance;
}

qint64 TSignInThrottle::DelayFor(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    // With the header's constants, 3 failures give 1000 ms, 5 give 4000, and 8 would give 32000
    // but are capped at 30000.
    const int doublings = failures - kFreeFailures;
    // Bounds the shift, which would be undefined for a large enough count.
    if (doublings >= 30)
        return kMaxDelayMs;
    return std::min(kMaxDelayMs, kFirstDelayMs << doublings);
}

QStringList TSignInThrottle::Keys(const QString &user, const QString &peer) const
{
    // The prefixes keep a user and an address with the same text apart; " ana" and "ANA" share one
    // record.
    QStringList keys{QStringLiteral("usuario:") + user.trimmed().toUpper()};
    const QString address = peer.trimmed();
    if (!address.isEmpty() && address != QLatin1String("local"))
        keys << QStringLiteral("dirección:") + address;
    return keys;
}

// Reads m_clock without locking, so callers must hold m_mutex.
qint64 TSignInThrottle::Now() const { return m_clock ? m_clock() : QDeadlineTimer::current().deadline(); }

TSignInThrottle::TWait TSignInThrottle::WaitBefore(const QString &user, const QString &peer)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = Now();
    TWait wait;
    for (const QString &key : Keys(user, peer)) {
        const auto found = m_records.constFind(key);
        if (found == m_records.constEnd() || now - found->last > kQuietPeriodMs)
            continue;
        const qint64 delay = DelayFor(found->failures);
        wait.delay = std::max(wait.delay, delay);
        // The longer wait of the two keys wins. A delay already over gives a negative value, which
        // the initial 0 absorbs.
        wait.remaining = std::max(wait.remaining, found->last + delay - now);
    }
    return wait;
}

void TSignInThrottle::Failed(const QString &user, const QString &peer)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = Now();
    if (m_records.size() > kSweepAbove) {
        for (auto it = m_records.begin(); it != m_records.end();)
            it = now - it->last > kQuietPeriodMs ? m_records.erase(it) : std::next(it);
    }
    for (const QString &key : Keys(user, peer)) {
        TRecord &record = m_records[key];
        // Quiet records may survive unswept, so the old count is dropped here before adding this
        // failure.
        if (now - record.last > kQuietPeriodMs)
            record.failures = 0;
        ++record.failures;
        record.last = now;
    }
}

void TSignInThrottle::Succeeded(const QString &user, const QString &peer)
{
    QMutexLocker lock(&m_mutex);
    for (const QString &key : Keys(user, peer))
        m_records.remove(key);
}

void TSignInThrottle::SetClock(std::function<qint64()> clock)
{
    QMutexLocker lock(&m_mutex);
    m_clock = std::move(clock);
}

void TSignInThrottle::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

// Rounds up to whole seconds: 1001 ms reads as 2 s, and 1 ms never as 0.
ESignInDelayed::ESignInDelayed(qint64 milliseconds)
    : EDatabaseError(QStringLiteral("Demasiados intentos fallidos de ingreso: vuelva a intentarlo en %1 s")
                         .arg((milliseconds + 999) / 1000)),
      m_milliseconds(milliseconds)
{
}
