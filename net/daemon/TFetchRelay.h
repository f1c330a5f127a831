#pragma once

#include "TFetchStream.h"

#include <functional>
#include <grpcpp/support/status.h>
#include <thread>

// The rows of a read on their way out, read by the call's own thread. Most reads are one batch or
// less (a lookup, a record): they are sent by the same thread once read, with nothing handed to
// another. A read that fills a batch is large: a thread of its own starts sending then, while
// this one reads on, so that reading and sending overlap.
class TFetchRelay : public IFetchSink {
public:
    // `send` sends what the stream holds until it ends (the sending side of TFetchStream).
    explicit TFetchRelay(std::function<grpc::Status(TFetchStream &)> send);
    ~TFetchRelay() override; // gives up and waits for the sending thread, if End was not called

    void Columns(const QList<TColumnDef> &columns) override;
    void Rows(QList<QVariantList> &&rows) override; // EAbort once the sending side gave up

    // After the read, whether it worked or not: the sending ends, and this is its status.
    grpc::Status End();

private:
    static constexpr qsizetype kFullBatch = 2048; // as the reads of TDataAccess hand them over
    void StartSending();

    std::function<grpc::Status(TFetchStream &)> m_send;
    TFetchStream m_stream;
    bool m_holding = false; // a batch is in the stream, not sent yet
    std::thread m_sender;
    grpc::Status m_sent;
    bool m_ended = false;
};
