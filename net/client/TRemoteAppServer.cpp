#include "TRemoteAppServer.h"

#include "Exceptions.h"
#include "TGrpcRuntime.h"
#include "TRowChunks.h"
#include "TWireCodec.h"
#include "TWireRequests.h"
#include "TWireStatus.h"

#include <QFile>
#include <algorithm>
#include <chrono>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <thread>

namespace {

std::chrono::system_clock::time_point After(int seconds)
{
    return std::chrono::system_clock::now() + std::chrono::seconds(seconds);
}

QString ReadCa(const QString &file)
{
    QFile ca(file);
    if (!ca.open(QIODevice::ReadOnly))
        throw EDatabaseError(
            QStringLiteral("No se pudo leer el certificado de la autoridad (CA) %1: %2").arg(file, ca.errorString()));
    const QByteArray pem = ca.readAll();
    if (!pem.contains("-----BEGIN CERTIFICATE-----"))
        throw EDatabaseError(QStringLiteral("%1 no es un certificado PEM de una autoridad (CA)").arg(file));
    return QString::fromLatin1(pem);
}

} // namespace

// A provider of the remote server: every call goes to the server by the provider's name.
class TRemoteProvider : public IProvider {
public:
    TRemoteProvider(TRemoteAppServer &server, const QString &name) : m_server(server), m_name(name) {}
    const QString &Name() const { return m_name; }
    TDataPacket Fetch(const QString &commandText, const QList<TParamValue> &params) override
    {
        return m_server.Fetch(m_name, commandText, params);
    }
    void ApplyUpdates(const QList<TDelta> &deltas) override { m_server.ApplyUpdates(m_name, deltas); }

private:
    TRemoteAppServer &m_server;
    QString m_name;
};

TRemoteAppServer::TRemoteAppServer(const TRemoteEndpoint &endpoint, const QString &serverName,
                                   const TSessionInfo &session)
    : m_endpoint(endpoint), m_serverName(serverName), m_session(session)
{
    TGrpcRuntime::Prepare();
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = ReadCa(endpoint.caFile).toStdString();
    grpc::ChannelArguments arguments;
    const int messageBytes = int(qMin<qint64>(endpoint.maxMessageBytes, std::numeric_limits<int>::max()));
    arguments.SetMaxReceiveMessageSize(messageBytes);
    arguments.SetMaxSendMessageSize(messageBytes);
    // A connection of its own per session, kept alive and checked while idle, so that a dead
    // server or network shows at once; reconnecting soon after the server is back.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    // (gRPC takes its minimum reconnect backoff as the time an attempt may take: left alone.)
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 2000);
    // No retry layer that keeps a copy of each request: a call is repeated here, where it is
    // known to be safe. (The bandwidth probe stays: without it the windows of a large read stay
    // small and the read waits for each one.)
    arguments.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
    m_channel = grpc::CreateCustomChannel(endpoint.address.toStdString(), grpc::SslCredentials(tls), arguments);
    m_stub = brovan::wire::AppServer::NewStub(m_channel);
    SignIn(CallDeadline());
}

TRemoteAppServer::~TRemoteAppServer()
{
    if (m_token.empty())
        return;
    brovan::wire::SignOutRequest request;
    request.set_session(m_token);
    brovan::wire::SignOutReply reply;
    const auto context = NewContext(After(2));
    m_stub->SignOut(context.get(), request, &reply); // a server that is gone forgets the session itself
}

TRemoteAppServer::TDeadline TRemoteAppServer::CallDeadline() const { return After(m_endpoint.deadlineSeconds); }

std::unique_ptr<grpc::ClientContext> TRemoteAppServer::NewContext(TDeadline deadline)
{
    auto context = std::make_unique<grpc::ClientContext>();
    context->set_deadline(deadline);
    return context;
}

void TRemoteAppServer::WaitUntilReachable(bool justFailed, TDeadline callDeadline)
{
    // Waits for a connection; when an attempt fails (refused, a failed handshake) the call goes
    // ahead and fails at once with the reason. Only a peer that never completes an attempt is
    // waited for until the connect timeout.
    grpc_connectivity_state state = m_channel->GetState(true);
    if (state == GRPC_CHANNEL_READY)
        return;
    const auto deadline = std::min(After(m_endpoint.connectTimeoutSeconds), callDeadline);
    // A failure that was there already may be old (the server has come back since): waited
    // through. One that follows a change seen here, or a call that just failed, is a new one.
    bool changed = justFailed;
    while (state != GRPC_CHANNEL_READY) {
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE && changed)
            return;
        if (!m_channel->WaitForStateChange(state, deadline)) {
            if (state == GRPC_CHANNEL_TRANSIENT_FAILURE)
                return;
            throw EDatabaseError(QStringLiteral("El servidor de aplicaciones %1 no respondió en %2 s: revise que esté "
                                                "en marcha y que la red llegue a él")
                                     .arg(m_endpoint.address)
                                     .arg(m_endpoint.connectTimeoutSeconds));
        }
        changed = true;
        state = m_channel->GetState(true);
    }
}

void TRemoteAppServer::CheckConnection(TDeadline deadline)
{
    // gRPC notices a connection that its server closed only when it uses it: a call sent on it
    // would fail although the server (restarted) is there. A pause longer than this is rare
    // between the calls of one piece of work and common between a clerk's actions.
    constexpr auto kPause = std::chrono::milliseconds(20);
    if (m_channel->GetState(true) != GRPC_CHANNEL_READY) {
        WaitUntilReachable(false, deadline); // a connection made now is fresh
        return;
    }
    if (std::chrono::steady_clock::now() - m_lastCall < kPause)
        return;
    brovan::wire::PingRequest request;
    brovan::wire::PingReply reply;
    const auto context = NewContext(std::min(After(m_endpoint.connectTimeoutSeconds), deadline));
    if (m_stub->Ping(context.get(), request, &reply).error_code() == grpc::StatusCode::UNAVAILABLE)
        WaitUntilReachable(true, deadline); // that connection was gone: a new one
    m_lastCall = std::chrono::steady_clock::now();
}

void TRemoteAppServer::SignIn(TDeadline deadline)
{
    m_token.clear();
    CheckConnection(deadline);
    brovan::wire::SignInRequest request;
    TWireRequests::Encode(TSignInCall{m_serverName, m_session.user, m_session.password, m_session.company}, &request);
    brovan::wire::SignInReply reply;
    grpc::Status status;
    // The sign-in's own deadline on the steady clock, for the waits the server asks for.
    const auto until = std::chrono::steady_clock::now() + (deadline - std::chrono::system_clock::now());
    do {
        const auto context = NewContext(deadline);
        status = m_stub->SignIn(context.get(), request, &reply);
        m_lastCall = std::chrono::steady_clock::now();
    } while (WaitAsAsked(status, until));
    // The request held the password: it goes from memory as soon as it is sent.
    request.mutable_password()->assign(request.password().size(), '\0');
    if (!status.ok())
        Fail(status);
    if (reply.session().empty())
        throw EDatabaseError(
            QStringLiteral("El servidor de aplicaciones %1 no abrió la sesión").arg(m_endpoint.address));
    m_token = reply.session();
}

bool TRemoteAppServer::WaitAsAsked(const grpc::Status &status, std::chrono::steady_clock::time_point until) const
{
    const qint64 milliseconds = TWireStatus::DelayOf(status);
    if (milliseconds < 0 || std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds) > until)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
}

template <typename Call> void TRemoteAppServer::InSession(Call call)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(m_endpoint.deadlineSeconds);
    for (int attempt = 0;; ++attempt) {
        const TDeadline deadline = CallDeadline();
        if (m_token.empty())
            SignIn(deadline);
        CheckConnection(deadline);
        grpc::Status status = call(deadline);
        m_lastCall = std::chrono::steady_clock::now();
        while (WaitAsAsked(status, until)) {
            status = call(CallDeadline());
            m_lastCall = std::chrono::steady_clock::now();
        }
        if (status.ok())
            return;
        const bool unknownSession = status.error_code() == grpc::StatusCode::UNAUTHENTICATED &&
                                    status.error_details() == TWireStatus::kSessionUnknown;
        if (!unknownSession || attempt > 0)
            Fail(status);
        m_token.clear();
    }
}

void TRemoteAppServer::Fail(const grpc::Status &status) const
{
    const QString address = m_endpoint.address;
    const QString detail = QString::fromStdString(status.error_message());
    switch (status.error_code()) {
    case grpc::StatusCode::FAILED_PRECONDITION:
    case grpc::StatusCode::UNAUTHENTICATED:
        TWireStatus::ThrowError(status);
    case grpc::StatusCode::UNAVAILABLE:
        if (status.error_details() == TWireStatus::kStopping || status.error_details() == TWireStatus::kFull ||
            TWireStatus::DelayOf(status) >= 0)
            throw EDatabaseError(detail);
        // No connection at all: nothing reached the server. A connection lost during the call:
        // the server may have done the work before it went.
        if (detail.contains(QLatin1String("failed to connect"), Qt::CaseInsensitive))
            throw EDatabaseError(
                QStringLiteral("No se pudo conectar con el servidor de aplicaciones %1; la operación no "
                               "se realizó (%2)")
                    .arg(address, detail));
        [[fallthrough]];
    case grpc::StatusCode::CANCELLED:
        // A call this client cancels (a reply it cannot read) ends with that reading's error: any
        // other cancelled call is one that its server gave up as it stopped, as if the connection
        // had been lost.
        throw EDatabaseError(QStringLiteral("Se perdió la comunicación con el servidor de aplicaciones %1 (%2); puede "
                                            "que la operación no se haya completado: revise el registro antes de "
                                            "repetirla")
                                 .arg(address, detail));
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        throw EDatabaseError(QStringLiteral("El servidor de aplicaciones %1 no respondió en %2 s; la operación no se "
                                            "completó")
                                 .arg(address)
                                 .arg(m_endpoint.deadlineSeconds));
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
        throw EDatabaseError(QStringLiteral("El mensaje supera el tamaño máximo que admite el servidor de aplicaciones "
                                            "%1; la operación no se realizó (%2)")
                                 .arg(address, detail));
    case grpc::StatusCode::INVALID_ARGUMENT:
        throw EDatabaseError(
            QStringLiteral("El servidor de aplicaciones %1 rechazó la petición: %2").arg(address, detail));
    default:
        throw EDatabaseError(QStringLiteral("Error del servidor de aplicaciones %1 (%2): %3")
                                 .arg(address)
                                 .arg(int(status.error_code()))
                                 .arg(detail));
    }
}

IProvider *TRemoteAppServer::Provider(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (const auto &provider : m_providers) {
        if (provider->Name().compare(trimmed, Qt::CaseInsensitive) == 0)
            return provider.get();
    }
    m_providers.push_back(std::make_unique<TRemoteProvider>(*this, trimmed));
    return m_providers.back().get();
}

QVariant TRemoteAppServer::Invoke(const QString &method, QVariantList &args)
{
    brovan::wire::InvokeRequest request;
    TWireRequests::Encode(TInvokeCall{method, args}, &request);
    brovan::wire::InvokeReply reply;
    InSession([&](TDeadline deadline) {
        request.set_session(m_token);
        reply.Clear();
        const auto context = NewContext(deadline);
        return m_stub->Invoke(context.get(), request, &reply);
    });
    QVariantList changed = TWireCodec::ValuesFromWire(reply.args());
    if (changed.size() != args.size())
        throw EMalformedMessage(
            QStringLiteral("El servidor de aplicaciones %1 devolvió %2 argumentos de %3 y no %4")
                .arg(m_endpoint.address, QString::number(changed.size()), method, QString::number(args.size())));
    const QVariant result = reply.has_result() ? TWireCodec::ValueFromWire(reply.result()) : QVariant();
    args = std::move(changed);
    return result;
}

void TRemoteAppServer::Ping()
{
    brovan::wire::PingRequest request;
    brovan::wire::PingReply reply;
    const auto context = NewContext(CallDeadline());
    const grpc::Status status = m_stub->Ping(context.get(), request, &reply);
    m_lastCall = std::chrono::steady_clock::now();
    if (!status.ok())
        Fail(status);
}

TDataPacket TRemoteAppServer::Fetch(const QString &provider, const QString &commandText,
                                    const QList<TParamValue> &params)
{
    brovan::wire::FetchRequest request;
    TWireRequests::Encode(TFetchCall{provider, commandText, params}, &request);
    TDataPacket packet;
    InSession([&](TDeadline deadline) {
        request.set_session(m_token);
        packet = TDataPacket();
        const auto context = NewContext(deadline);
        auto reader = m_stub->Fetch(context.get(), request);
        brovan::wire::FetchChunk chunk;
        std::unique_ptr<TChunkDecoder> decoder;
        QList<QVariantList> rows; // of one chunk, laid out in the packet's store as they come
        try {
            while (reader->Read(&chunk)) {
                if (!decoder) {
                    for (const brovan::wire::Column &column : chunk.columns())
                        packet.columns.append(TWireCodec::ColumnFromWire(column));
                    decoder = std::make_unique<TChunkDecoder>(int(packet.columns.size()));
                    packet.rows.Reset(ColumnKinds(packet.columns));
                } else if (chunk.columns_size() != 0) {
                    throw EMalformedMessage(QStringLiteral("columnas repetidas en la lectura"));
                }
                rows.clear();
                decoder->Decode(chunk, rows);
                for (const QVariantList &row : std::as_const(rows))
                    packet.rows.Append(row);
            }
        } catch (...) {
            context->TryCancel();
            reader->Finish();
            throw;
        }
        return reader->Finish();
    });
    return packet;
}

void TRemoteAppServer::ApplyUpdates(const QString &provider, const QList<TDelta> &deltas)
{
    brovan::wire::ApplyRequest request;
    TWireRequests::Encode(TApplyCall{provider, deltas}, &request);
    brovan::wire::ApplyReply reply;
    InSession([&](TDeadline deadline) {
        request.set_session(m_token);
        const auto context = NewContext(deadline);
        return m_stub->ApplyUpdates(context.get(), request, &reply);
    });
}
