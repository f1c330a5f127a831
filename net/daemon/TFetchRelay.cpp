/*
 * Sends a read's rows on the reading thread when a single short batch holds them all, and
 * otherwise on a second thread, which End joins.
 */
#include "TFetchRelay.h"

TFetchRelay::TFetchRelay(std::function<grpc::Status(TFetchStream &)> send) : m_send(std::move(send)) {}

TFetchRelay::~TFetchRelay()
{
    if (m_sender.joinable()) {
        m_stream.GiveUp();
        m_stream.Finish();
        m_sender.join();
    }
}

void TFetchRelay::Columns(const QList<TColumnDef> &columns) { m_stream.Columns(columns); }

void TFetchRelay::StartSending()
{
    m_sender = std::thread([this] {
        m_sent = m_send(m_stream);
        if (!m_sent.ok())
            m_stream.GiveUp(); // the read stops at its next batch
    });
}

void TFetchRelay::Rows(QList<QVariantList> &&rows)
{
    // A second batch starts the thread even if both are short, and before it is queued: with
    // nobody taking batches, a full stream would block this thread for good.
    if (!m_sender.joinable() && (m_holding || rows.size() >= kFullBatch))
        StartSending();
    m_holding = true;
    m_stream.Rows(std::move(rows));
}

grpc::Status TFetchRelay::End()
{
    if (m_ended)
        return m_sent;
    m_ended = true;
    m_stream.Finish();
    if (m_sender.joinable())
        m_sender.join();
    else
        m_sent = m_send(m_stream);
    return m_sent;
}
