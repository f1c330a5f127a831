/*
 * Watches registered waits from one background thread and cuts those that last past their limit.
 * Watch adds a wait and starts the thread if none runs; Forget removes it and joins the thread
 * once the list is empty. Every tick the thread passes the current steady-clock time to CheckAt,
 * which compares it with the last progress and shuts the socket down.
 */
#include "TWaitWatchdog.h"

#include <condition_variable>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// How often the watchdog looks: a cut comes at most this late.
constexpr auto kTick = std::chrono::milliseconds(100);

class TWatchdogThread {
public:
    ~TWatchdogThread() { Stop(); }

    void Watch(const std::shared_ptr<TWaitWatch> &watch)
    {
        const std::lock_guard lifecycle(m_lifecycle);
        {
            const std::lock_guard lock(m_mutex);
            m_watches.push_back(watch);
        }
        // After a Stop the joined thread is no longer joinable, so a later Watch starts a new one.
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { Run(); });
        }
    }

    void Forget(const std::shared_ptr<TWaitWatch> &watch)
    {
        const std::lock_guard lifecycle(m_lifecycle);
        bool last = false;
        {
            const std::lock_guard lock(m_mutex);
            std::erase(m_watches, watch);
            last = m_watches.empty();
        }
        // Stop runs with m_mutex released: Run needs that mutex to wake and leave its loop, so
        // joining while holding it would deadlock.
        if (last)
            Stop();
    }

private:
    void Stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            m_wake.wait_for(lock, kTick, [this] { return m_stop; });
            const qint64 now = TWaitWatch::Now();
            for (const std::shared_ptr<TWaitWatch> &watch : m_watches)
                watch->CheckAt(now);
        }
    }

    std::mutex m_lifecycle; // one start or stop at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<TWaitWatch>> m_watches;
    bool m_stop = false;
    std::thread m_thread;
};

TWatchdogThread &Watchdog()
{
    static TWatchdogThread watchdog;
    return watchdog;
}

} // namespace

qint64 TWaitWatch::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TWaitWatch::SetSocket(int socket)
{
    const std::lock_guard lock(m_socketMutex);
    m_socket = socket;
}

void TWaitWatch::CheckAt(qint64 nowMs)
{
    if (m_limit.count() <= 0 || m_depth.load() == 0 || m_timedOut.load())
        return;
    // With a limit of 15000 ms and progress at 1000, a check at 16000 passes and one at 16001
    // cuts.
    if (nowMs - m_since.load(std::memory_order_relaxed) <= m_limit.count())
        return;
    const std::lock_guard lock(m_socketMutex);
    if (m_socket < 0 || m_depth.load() == 0)
        return;
    // Set before the shutdown, so the owner whose blocked call returns already finds TimedOut
    // true.
    m_timedOut.store(true);
    ::shutdown(m_socket, SHUT_RDWR);
}

void TWaitWatchdog::Watch(const std::shared_ptr<TWaitWatch> &watch) { Watchdog().Watch(watch); }

void TWaitWatchdog::Forget(const std::shared_ptr<TWaitWatch> &watch) { Watchdog().Forget(watch); }
