#include "TFetchStream.h"

#include "Exceptions.h"

void TFetchStream::Columns(const QList<TColumnDef> &columns)
{
    // Nobody is woken for the columns alone: most reads are a few rows, sent with them at once.
    std::lock_guard lock(m_mutex);
    m_columns = columns;
}

void TFetchStream::Rows(QList<QVariantList> &&rows)
{
    std::deque<QList<QVariantList>> sent; // freed here, on the reading thread, outside the lock
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_gaveUp || int(m_batches.size()) < kWaitingBatches; });
    if (m_gaveUp)
        throw EAbort();
    // A batch short of full is the last one: the end of the read wakes the sending side.
    const bool full = rows.size() >= kFullBatch;
    m_batches.push_back(std::move(rows));
    sent.swap(m_sent);
    if (full)
        m_changed.notify_all();
    lock.unlock();
}

void TFetchStream::GiveBack(QList<QVariantList> &&rows)
{
    std::lock_guard lock(m_mutex);
    if (!m_finished)
        m_sent.push_back(std::move(rows));
}

void TFetchStream::Finish()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

std::optional<QList<TColumnDef>> TFetchStream::TakeColumns()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return (m_columns.has_value() && !m_batches.empty()) || m_finished; });
    return m_columns;
}

std::optional<QList<QVariantList>> TFetchStream::TakeRows()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_batches.empty() || m_finished; });
    if (m_batches.empty())
        return std::nullopt;

    QList<QVariantList> rows = std::move(m_batches.front());
    m_batches.pop_front();
    m_changed.notify_all();
    return rows;
}

void TFetchStream::GiveUp()
{
    std::lock_guard lock(m_mutex);
    m_gaveUp = true;
    m_batches.clear();
    m_changed.notify_all();
}
