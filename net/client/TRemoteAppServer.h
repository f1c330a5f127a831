#pragma once

#include "AppServer.grpc.pb.h"
#include "IAppServer.h"

#include <chrono>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <memory>
#include <vector>

class TRemoteProvider;

// The application server of a brovan-server, as one more IAppServer: providers and remote
// methods are forwarded by name over gRPC with TLS, whatever they are.
//
// Opening signs in with the session's user, password and company only (the database is the
// server's own). The credentials stay in memory, so that when the server no longer knows the
// session (it restarted, or the session was idle too long) the call signs in again and runs once
// more: safe, since the server never ran it. Every call has the endpoint's deadline; a server
// that cannot be reached is an error after its connect timeout, and one that stops answering (frozen,
// say) after the deadline, never a hang. Errors are
// EDatabaseError (or the kind the server threw) with a message for the user.
class TRemoteAppServer : public IAppServer {
public:
    TRemoteAppServer(const TRemoteEndpoint &endpoint, const QString &serverName, const TSessionInfo &session);
    ~TRemoteAppServer() override; // signs out

    IProvider *Provider(const QString &name) override;
    QVariant Invoke(const QString &method, QVariantList &args) override;

    // One bare call that the server answers at once: the cost of a round trip.
    void Ping();
    TDataPacket Fetch(const QString &provider, const QString &commandText, const QList<TParamValue> &params);
    void ApplyUpdates(const QString &provider, const QList<TDelta> &deltas);

private:
    using TDeadline = std::chrono::system_clock::time_point;
    // The end of a call that starts now: the endpoint's deadline from now.
    TDeadline CallDeadline() const;
    void SignIn(TDeadline deadline);
    void WaitUntilReachable(bool justFailed, TDeadline deadline);
    // After a pause, makes sure the connection still stands (see Ping in AppServer.proto).
    void CheckConnection(TDeadline deadline);
    static std::unique_ptr<grpc::ClientContext> NewContext(TDeadline deadline);
    // Runs `call` (which takes the call's deadline and returns its status) in the session; once
    // more after signing in again when the server does not know the session. The check of the
    // connection, the sign-in and the call share one deadline, so that a server that stops
    // answering is an error after the endpoint's deadline, however far the call had gone.
    template <typename Call> void InSession(Call call);
    // Waits as the server asks of a password check it put off after repeated failures, when
    // that ends before `until`: whether the call is to be made again.
    bool WaitAsAsked(const grpc::Status &status, std::chrono::steady_clock::time_point until) const;
    [[noreturn]] void Fail(const grpc::Status &status) const;

    TRemoteEndpoint m_endpoint;
    QString m_serverName;
    TSessionInfo m_session; // the credentials, in memory only
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<brovan::wire::AppServer::Stub> m_stub;
    std::string m_token;
    std::chrono::steady_clock::time_point m_lastCall;
    std::vector<std::unique_ptr<TRemoteProvider>> m_providers;
};
