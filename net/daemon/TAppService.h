#pragma once

#include "AppServer.grpc.pb.h"
#include "TConnectionPool.h"
#include "TServerConfig.h"
#include "TSessionTable.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The AppServer service of brovan-server: KNmDlict.KNmDlictDmr per session, every provider call
// and remote method forwarded by name, its database work run on the thread that received the
// call with connections lent by the pool (no hand-over to another thread on the way).
//
// Each call holds a ticket while it runs; once the server is stopping, new calls (sign-ins too)
// are refused with a message for the user while those in flight finish. A call whose client is
// gone or whose deadline (the client's, at most the server's call timeout) has passed is not
// started, or rolls back instead of committing.
class TAppService final : public brovan::wire::AppServer::Service {
public:
    TAppService(TConnectionPool &pool, TSessionTable &sessions, const TServerConfig &config);

    // From now on new calls are refused.
    void BeginStop();
    // Waits until no call is in flight or `timeout` has passed; false in the second case.
    bool WaitForCalls(std::chrono::seconds timeout);
    int CallsInFlight();

    grpc::Status SignIn(grpc::ServerContext *context, const brovan::wire::SignInRequest *request,
                        brovan::wire::SignInReply *reply) override;
    grpc::Status SignOut(grpc::ServerContext *context, const brovan::wire::SignOutRequest *request,
                         brovan::wire::SignOutReply *reply) override;
    grpc::Status Fetch(grpc::ServerContext *context, const brovan::wire::FetchRequest *request,
                       grpc::ServerWriter<brovan::wire::FetchChunk> *writer) override;
    grpc::Status ApplyUpdates(grpc::ServerContext *context, const brovan::wire::ApplyRequest *request,
                              brovan::wire::ApplyReply *reply) override;
    grpc::Status Invoke(grpc::ServerContext *context, const brovan::wire::InvokeRequest *request,
                        brovan::wire::InvokeReply *reply) override;
    grpc::Status Ping(grpc::ServerContext *context, const brovan::wire::PingRequest *request,
                      brovan::wire::PingReply *reply) override;

private:
    class TTicket;
    bool Enter();
    void Leave();

    std::function<bool()> Abandoned(grpc::ServerContext *context) const;
    // The columns, then the rows in chunks, as the read hands them over; all but the `last`.
    grpc::Status SendRows(class TFetchStream &stream, grpc::ServerWriter<brovan::wire::FetchChunk> *writer,
                          brovan::wire::FetchChunk &last) const;
    // Runs `work` with the pool's connections as a call of `session`, one call of a session at a
    // time; `writes` when it is a post (see TConnectionPool::RunWrite).
    void RunInSession(TServerSession &session, grpc::ServerContext *context, const std::function<void()> &work,
                      bool writes = false);
    // The body of a call of `session` with its errors as statuses, and logged.
    grpc::Status Guarded(const char *call, const QString &target, const TServerSession *session,
                         grpc::ServerContext *context, const std::function<grpc::Status()> &body);
    // Runs `body` for the session of `token`; UNAUTHENTICATED when there is none.
    grpc::Status WithSession(const char *call, const std::string &name, const std::string &token,
                             grpc::ServerContext *context, const std::function<grpc::Status(TServerSession &)> &body);

    TConnectionPool &m_pool;
    TSessionTable &m_sessions;
    const TServerConfig &m_config;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_inFlight = 0;
    bool m_stopping = false;
};
