#include "TConnectionPool.h"

#include "Exceptions.h"
#include "TCallScope.h"

#include <chrono>

namespace {
// The set lent to this thread for the call it runs; null outside the calls.
thread_local TDataAccess *tLent = nullptr;

// As long as SQLite's own busy timeout: a turn that long in coming means a post that hangs.
constexpr std::chrono::seconds kWriteTurnWait{5};
} // namespace

// A set lent to the calling thread, given back (its connections let go) however the call ends.
class TConnectionPool::TLoan {
public:
    explicit TLoan(TConnectionPool &pool) : m_pool(pool)
    {
        std::unique_lock lock(pool.m_mutex);
        pool.m_returned.wait(lock, [&] { return !pool.m_free.empty(); });
        m_set = pool.m_free.back();
        pool.m_free.pop_back();
    }
    ~TLoan()
    {
        tLent = nullptr;
        if (m_set->access)
            m_set->access->LetGo();
        {
            std::lock_guard lock(m_pool.m_mutex);
            m_pool.m_free.push_back(m_set);
        }
        m_pool.m_returned.notify_one();
    }
    TLoan(const TLoan &) = delete;
    TLoan &operator=(const TLoan &) = delete;

    // The set's connections, now this thread's: opened here when they were not yet.
    void Lend()
    {
        if (m_set->access)
            m_set->access->Adopt();
        else
            m_set->access = std::make_unique<TDataAccess>(m_pool.m_settings.Connection());
        tLent = m_set->access.get();
    }

private:
    TConnectionPool &m_pool;
    TSet *m_set = nullptr;
};

TConnectionPool::TConnectionPool(const TDatabaseSettings &settings, int connections)
    : m_settings(settings),
      m_writesTakeTurns(settings.protocol.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) == 0)
{
    for (int i = 0; i < connections; ++i) {
        m_sets.push_back(std::make_unique<TSet>());
        m_free.push_back(m_sets.back().get());
    }
}

TConnectionPool::~TConnectionPool() = default;

void TConnectionPool::Run(const std::function<void()> &work, const std::function<bool()> &abandoned)
{
    if (tLent) {
        // Work of a call that already has its set (a sign-in's first method, say).
        work();
        return;
    }
    TLoan loan(*this);
    // A call that waited for a set may have been given up meanwhile.
    if (abandoned && abandoned())
        throw EDatabaseError(QStringLiteral("La llamada se canceló antes de empezar; no se hizo nada"));
    loan.Lend();
    TCallScope scope(abandoned);
    work();
}

void TConnectionPool::RunWrite(const std::function<void()> &work, const std::function<bool()> &abandoned)
{
    if (!m_writesTakeTurns || tLent) {
        Run(work, abandoned);
        return;
    }
    std::unique_lock turn(m_writeTurn, kWriteTurnWait);
    if (!turn)
        throw EDatabaseError(QStringLiteral("La base de datos está ocupada: otra grabación no terminó en %1 s; la "
                                            "operación no se realizó. Vuelva a intentarlo.")
                                 .arg(kWriteTurnWait.count()));
    Run(work, abandoned);
}

void TConnectionPool::Check()
{
    Run([this] { Access().Writer(); }, nullptr);
}

TDataAccess &TConnectionPool::Access()
{
    if (!tLent)
        throw EDatabaseError(
            QStringLiteral("Error interno: trabajo de base de datos fuera de una llamada del servidor"));
    return *tLent;
}
