/*
 * Runs database work on a fixed set of threads, each with its own TDataAccess. Submit hands a job
 * straight to an idle worker or else queues it, and the outcome, an exception included, comes back
 * through a future. One mutex guards the queue, the idle list, the stop flag and each worker's job
 * slot. On destruction new work is refused, but queued jobs are still taken before the threads are
 * joined.
 */
#include "TWorkerPool.h"

#include "Exceptions.h"
#include "TCallScope.h"

#include <algorithm>

namespace {
// The connections of the worker this thread is, opened on first use; null off the workers.
thread_local std::unique_ptr<TDataAccess> *tWorkerAccess = nullptr;
} // namespace

TWorkerPool::TWorkerPool(const TDatabaseSettings &settings, int workers) : m_settings(settings)
{
    for (int i = 0; i < workers; ++i) {
        // Held by pointer, so a worker's address stays valid for its thread while the vector
        // grows.
        m_workers.push_back(std::make_unique<TWorker>());
        TWorker &worker = *m_workers.back();
        worker.thread = std::thread([this, &worker] { Work(worker); });
    }
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto &worker : m_workers)
            worker->wake.notify_one();
    }
    for (const auto &worker : m_workers)
        worker->thread.join();
}

std::future<void> TWorkerPool::Submit(const std::function<void()> &work, const std::function<bool()> &abandoned)
{
    // Shared with the worker: it may still hold the job when the caller has its answer.
    auto job = std::make_shared<TJob>(TJob{work, abandoned, {}});
    std::future<void> done = job->done.get_future();
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        throw EDatabaseError(QStringLiteral("El servidor de aplicaciones se está deteniendo"));
    // Work is queued only when no worker is idle. The most recently idle one is taken first, and
    // the job goes into its own slot so that no other worker can pick it up.
    if (m_idle.empty()) {
        m_queue.push_back(std::move(job));
    } else {
        TWorker *worker = m_idle.back();
        m_idle.pop_back();
        worker->job = std::move(job);
        worker->wake.notify_one();
    }
    return done;
}

// Blocks until the work is done and rethrows its exception. Work already on a worker must not call
// it: with a single worker it would wait for itself.
void TWorkerPool::Run(const std::function<void()> &work, const std::function<bool()> &abandoned)
{
    Submit(work, abandoned).get();
}

void TWorkerPool::Check()
{
    Run([this] { Access().Writer(); }, [] { return false; });
}

TDataAccess &TWorkerPool::Access()
{
    if (!tWorkerAccess)
        throw EDatabaseError(QStringLiteral("Error interno: trabajo de base de datos fuera de los hilos del servidor"));
    // If opening fails the pointer stays empty, so the next job on this thread tries again.
    if (!*tWorkerAccess)
        *tWorkerAccess = std::make_unique<TDataAccess>(m_settings.Connection());
    return **tWorkerAccess;
}

void TWorkerPool::Work(TWorker &self)
{
    std::unique_ptr<TDataAccess> access;
    tWorkerAccess = &access;
    while (true) {
        std::shared_ptr<TJob> job;
        {
            std::unique_lock lock(m_mutex);
            // A job in the worker's own slot comes before the queue.
            if (!self.job && !m_queue.empty()) {
                self.job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (!self.job) {
                if (m_stopping)
                    break;
                // Done under the same lock as the look at the queue, so no job can slip in between
                // unnoticed.
                m_idle.push_back(&self);
                self.wake.wait(lock, [&] { return self.job || m_stopping; });
                if (!self.job) {
                    m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), &self), m_idle.end());
                    continue; // stopping: the queue may still hold work
                }
            }
            job = std::move(self.job);
        }
        try {
            // The job may have waited in the queue, so its caller is asked once more before any
            // work starts.
            if (job->abandoned && job->abandoned())
                throw EDatabaseError(QStringLiteral("La llamada se canceló antes de empezar; no se hizo nada"));
            TCallScope scope(job->abandoned);
            job->work();
            job->done.set_value();
        } catch (...) {
            // Keeps the exception from ending the thread, and with it the process.
            job->done.set_exception(std::current_exception());
        }
    }
    // The connections close on the thread that opened them.
    access.reset();
    tWorkerAccess = nullptr;
}
