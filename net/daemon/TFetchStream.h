#pragma once

#include "IAppServer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

// The rows of a read on their way from the thread that reads them to the one that sends them:
// a few batches at most wait in between, so a reader faster than the network waits for it (and
// a server never holds much more of a large read than it is sending). Sent batches go back to
// the reading thread, which frees them: memory is freed by the thread that took it, without contending
// with that thread's own allocations while it reads.
class TFetchStream : public IFetchSink {
public:
    // Reading side.
    void Columns(const QList<TColumnDef> &columns) override;
    void Rows(QList<QVariantList> &&rows) override; // EAbort once the sending side gave up
    void Finish();                                  // the read ended, whether it worked or not

    // Sending side. The columns, or nothing when the read ended without them.
    std::optional<QList<TColumnDef>> TakeColumns();
    // The next batch, or nothing when the read ended.
    std::optional<QList<QVariantList>> TakeRows();
    // A batch that has been sent, for the reading thread to free.
    void GiveBack(QList<QVariantList> &&rows);
    void GiveUp();

private:
    static constexpr int kWaitingBatches = 4;
    static constexpr qsizetype kFullBatch = 2048; // as the reads of TDataAccess hand them over
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<QList<TColumnDef>> m_columns;
    std::deque<QList<QVariantList>> m_batches;
    std::deque<QList<QVariantList>> m_sent;
    bool m_finished = false;
    bool m_gaveUp = false;
};
