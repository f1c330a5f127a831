#pragma once

#include "TConnectionSource.h"
#include "TDatabaseSettings.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The pool of database connections shared by the sessions: a fixed number of sets of connections
// (each a writer and a reader, as TDataAccess opens them), opened on first use and reopened after
// a loss. A call's database work runs on the thread that received the call, with a free set lent
// to it for the call's time, one call per set at a time: a post is one call, one set, one
// transaction. Calls beyond the sets wait for one to be free. The set given back last is lent
// next, so that few do most of the work with warm caches.
//
// SQLite lets one connection write at a time, and one that finds the file locked sleeps and tries
// again (its busy handler, in steps of milliseconds): with many sessions posting at once most of
// the time went to those sleeps, the lock free meanwhile. The posts of this server's sessions
// therefore take turns here instead (RunWrite), each woken as the one before it ends; the busy
// handler still waits for writers of other processes.
//
// As the sessions' connection source, Access() is the set lent to the calling thread.
class TConnectionPool : public TConnectionSource {
public:
    TConnectionPool(const TDatabaseSettings &settings, int connections);
    ~TConnectionPool() override;

    int Size() const { return int(m_sets.size()); }

    // Runs `work` on this thread with a set of connections. `abandoned` is asked before the work
    // starts and before every commit (TCallScope): when it answers true, the work does not start,
    // or its transaction rolls back. Rethrows what the work throws.
    void Run(const std::function<void()> &work, const std::function<bool()> &abandoned);
    // The same for work that writes: on SQLite, one such call at a time.
    void RunWrite(const std::function<void()> &work, const std::function<bool()> &abandoned);

    // Opens the connections of one set: EDatabaseError when the database cannot be reached.
    void Check();

    TDataAccess &Access() override;

private:
    struct TSet {
        std::unique_ptr<TDataAccess> access; // opened on first use
    };
    class TLoan;

    TDatabaseSettings m_settings;
    const bool m_writesTakeTurns;
    std::timed_mutex m_writeTurn;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<TSet>> m_sets;
    std::vector<TSet *> m_free; // the one given back last at the back
};
