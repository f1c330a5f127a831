#pragma once

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// The wait of one PostgreSQL connection on its server, watched from outside. Qt's driver waits
// in libpq without a bound of its own: a server that stops answering (stopped, frozen, its host
// paused) would hold the caller for ever, since its kernel still acknowledges the traffic and no
// keepalive or TCP timeout ever fires. While the connection's owner is inside a request
// (TBusy), a watchdog thread checks how long it has waited since the last sign of progress, and
// past the limit shuts the connection's socket down: the blocked call then returns with an error
// at once, and the owner reports the cut (TimedOut) and reconnects on its next request.
class TWaitWatch {
public:
    explicit TWaitWatch(std::chrono::milliseconds limit) : m_limit(limit) {}

    // While a TBusy lives, the connection's owner waits on the server (nested scopes count once).
    class TBusy {
    public:
        explicit TBusy(TWaitWatch *watch) : m_watch(watch)
        {
            if (m_watch && m_watch->m_depth.fetch_add(1) == 0)
                m_watch->Progress();
        }
        ~TBusy()
        {
            if (m_watch)
                m_watch->m_depth.fetch_sub(1);
        }
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;

    private:
        TWaitWatch *m_watch;
    };

    // A step of the request went through (a statement starts, rows arrive): the wait starts again.
    void Progress() { m_since.store(Now(), std::memory_order_relaxed); }
    // The socket that a cut shuts down; -1 before the connection is opened and while it closes.
    void SetSocket(int socket);
    bool TimedOut() const { return m_timedOut.load(); }
    void ClearTimedOut() { m_timedOut.store(false); }
    std::chrono::milliseconds Limit() const { return m_limit; }

    // Shuts the socket down when the owner has waited past the limit. Called by the watchdog.
    void CheckAt(qint64 nowMs);

    static qint64 Now();

private:
    const std::chrono::milliseconds m_limit;
    std::atomic<int> m_depth{0};
    std::atomic<qint64> m_since{0};
    std::atomic<bool> m_timedOut{false};
    std::mutex m_socketMutex; // held while the socket is shut down or replaced
    int m_socket = -1;
};

// The one thread of the process that watches every registered wait. It runs only while some
// connection is registered, so no thread outlives the last connection (the library may be
// unloaded after that).
class TWaitWatchdog {
public:
    static void Watch(const std::shared_ptr<TWaitWatch> &watch);
    static void Forget(const std::shared_ptr<TWaitWatch> &watch);
};
