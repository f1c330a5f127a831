// brovan-server's pool of connections on a real SQLite file: the posts of its sessions take turns
// (SQLite lets one connection write at a time, and its busy handler would sleep), while reads run
// side by side.
#include "DemoData.h"
#include "TConnectionPool.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kCalls = 4;

class ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_settings.protocol = QStringLiteral("SQLITE");
        m_settings.server = m_dir.filePath(QStringLiteral("pool.sqlite"));
        CreateEmptyDatabase(m_settings.server);
    }

    // Runs kCalls calls at once, each on a thread of its own as gRPC runs them, and returns the
    // most that were inside their work at one time.
    int MostAtOnce(bool writes)
    {
        TConnectionPool pool(m_settings, kCalls);
        std::atomic<int> inside{0};
        std::atomic<int> most{0};
        std::mutex mutex;
        std::condition_variable arrived;
        int arrivals = 0;
        auto work = [&] {
            const int now = ++inside;
            most = std::max(most.load(), now);
            // Waits a little for the others to come in too: reads do, posts cannot.
            std::unique_lock lock(mutex);
            ++arrivals;
            arrived.notify_all();
            arrived.wait_for(lock, std::chrono::milliseconds(writes ? 50 : 5000), [&] { return arrivals >= kCalls; });
            --inside;
        };
        std::vector<std::thread> calls;
        for (int i = 0; i < kCalls; ++i)
            calls.emplace_back([&] { writes ? pool.RunWrite(work, nullptr) : pool.Run(work, nullptr); });
        for (std::thread &call : calls)
            call.join();
        return most;
    }

    QTemporaryDir m_dir;
    TDatabaseSettings m_settings;
};

TEST_F(ConnectionPoolTest, PostsTakeTurnsOnSqliteWhileReadsRunSideBySide)
{
    EXPECT_EQ(MostAtOnce(true), 1);
    EXPECT_EQ(MostAtOnce(false), kCalls);
}

TEST_F(ConnectionPoolTest, APostInsideACallThatHasItsConnectionsRunsAtOnce)
{
    // A sign-in's first method runs inside the sign-in's own call: it must not wait for a turn
    // (or a set) that it holds itself.
    TConnectionPool pool(m_settings, 1);
    bool ran = false;
    pool.RunWrite([&] { pool.RunWrite([&] { ran = true; }, nullptr); }, nullptr);
    EXPECT_TRUE(ran);
}

} // namespace
