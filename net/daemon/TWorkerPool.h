#pragma once

#include "TConnectionSource.h"
#include "TDatabaseSettings.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The pool of database connections shared by the sessions: a fixed set of worker threads, each
// owning its own connections (Qt SQL connections belong to the thread that opened them), opened
// on first use and reopened after a loss. A call's database work runs on a free worker, one call
// per worker at a time: a post is one call, one worker, one transaction. The worker that was
// free last takes the next call, so that few workers do most of the work with warm caches.
//
// As the sessions' connection source, Access() lends the connections of the worker the calling
// code runs on.
class TWorkerPool : public TConnectionSource {
public:
    TWorkerPool(const TDatabaseSettings &settings, int workers);
    ~TWorkerPool() override; // lets queued work finish, then ends the workers

    int Size() const { return int(m_workers.size()); }

    // Runs `work` on a free worker; the future has its end (and what it threw). `abandoned` is
    // asked before the work starts and before every commit (TCallScope): when it answers true,
    // the work does not start, or its transaction rolls back.
    std::future<void> Submit(const std::function<void()> &work, const std::function<bool()> &abandoned);
    // Submit and wait: rethrows what the work throws.
    void Run(const std::function<void()> &work, const std::function<bool()> &abandoned);

    // Opens the connections of one worker: EDatabaseError when the database cannot be reached.
    void Check();

    TDataAccess &Access() override;

private:
    struct TJob {
        std::function<void()> work;
        std::function<bool()> abandoned;
        std::promise<void> done;
    };
    struct TWorker {
        std::condition_variable wake;
        std::shared_ptr<TJob> job; // handed over by Submit
        std::thread thread;
    };
    void Work(TWorker &self);

    TDatabaseSettings m_settings;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<TWorker>> m_workers;
    std::vector<TWorker *> m_idle;             // the one free last at the back
    std::deque<std::shared_ptr<TJob>> m_queue; // work waiting for a free worker
    bool m_stopping = false;
};
