/*
 * Answers the service's calls, from admission to the final status. Every call except Ping first
 * takes a ticket; BeginStop ends the supply, and WaitForCalls waits until those given out are
 * back. Fetch, ApplyUpdates and Invoke then go through WithSession, which finds the session of the
 * token and lets Guarded turn what the body throws into a status. Database work runs in the pool
 * with the session's `calls` mutex held, so calls of one session follow one another while
 * different sessions overlap. SignIn puts the session in the table, and SignOut takes it out.
 */
#include "TAppService.h"

#include "Exceptions.h"
#include "KNmDlictDmr.h"
#include "ServerLog.h"
#include "TFetchRelay.h"
#include "TFetchStream.h"
#include "TRowChunks.h"
#include "TSignInThrottle.h"
#include "TWireCodec.h"
#include "TWireRequests.h"
#include "TWireStatus.h"

#include <QVariantMap>

namespace pb = brovan::wire;

namespace {

const QString kStoppingMessage = QStringLiteral(
    "El servidor de aplicaciones se está deteniendo; la operación no se realizó. Vuelva a intentarlo en unos momentos.");

// Shares UNAVAILABLE with Full; the third argument, the status's details, is what tells the two
// apart.
grpc::Status Stopping()
{
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, kStoppingMessage.toStdString(), TWireStatus::kStopping);
}

grpc::Status Full(int sessions)
{
    return grpc::Status(grpc::StatusCode::UNAVAILABLE,
                        QStringLiteral("El servidor de aplicaciones atiende ya el máximo de %1 sesiones; la sesión no "
                                       "se abrió. Vuelva a intentarlo cuando otro usuario haya salido.")
                            .arg(sessions)
                            .toStdString(),
                        TWireStatus::kFull);
}

// Returned before the body of a call runs, so the client may sign in again and repeat the call
// without doing its work twice.
grpc::Status SessionUnknown()
{
    return grpc::Status(grpc::StatusCode::UNAUTHENTICATED,
                        "La sesión ya no existe en el servidor de aplicaciones: terminó o el servidor se reinició",
                        TWireStatus::kSessionUnknown);
}

// "ipv4:10.0.0.5:51234" → "10.0.0.5", "ipv6:[::1]:51234" → "::1": the client's address.
QString PeerAddress(const std::string &peer)
{
    QString text = QString::fromStdString(peer);
    const qsizetype scheme = text.indexOf(QLatin1Char(':'));
    if (scheme >= 0 && (text.startsWith(QLatin1String("ipv4:")) || text.startsWith(QLatin1String("ipv6:"))))
        text = text.mid(scheme + 1);
    // An IPv6 host has colons of its own, so the brackets mark its end: in "[::1]:51234" the
    // closing one is at 4, and the 3 characters from 1 are "::1".
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        return close > 0 ? text.mid(1, close - 1) : text;
    }
    const qsizetype port = text.lastIndexOf(QLatin1Char(':'));
    return port > 0 ? text.left(port) : text;
}

QString Who(const TServerSession &session)
{
    return QStringLiteral("session %1 (%2 from %3)").arg(session.number).arg(ServerLogText(session.user), session.peer);
}

// A session counted as in a call, so that it is never ended as idle meanwhile.
struct TInCall {
    explicit TInCall(TServerSession &session) : m_session(session) { ++m_session.inCall; }
    ~TInCall() { --m_session.inCall; }
    TServerSession &m_session;
};

} // namespace

// A call in flight: refused once the server is stopping.
class TAppService::TTicket {
public:
    explicit TTicket(TAppService &service) : m_service(service), m_admitted(service.Enter()) {}
    ~TTicket()
    {
        // A refused ticket was never counted: giving it back would lower the count for another
        // call and could end WaitForCalls early.
        if (m_admitted)
            m_service.Leave();
    }
    explicit operator bool() const { return m_admitted; }

private:
    TAppService &m_service;
    bool m_admitted;
};

TAppService::TAppService(TConnectionPool &pool, TSessionTable &sessions, const TServerConfig &config)
    : m_pool(pool), m_sessions(sessions), m_config(config)
{
}

// The flag and the count share one mutex, so a call is either counted before BeginStop or refused
// after it, with no gap in which WaitForCalls could miss it.
bool TAppService::Enter()
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    ++m_inFlight;
    return true;
}

void TAppService::Leave()
{
    std::lock_guard lock(m_mutex);
    if (--m_inFlight == 0)
        m_idle.notify_all();
}

void TAppService::BeginStop()
{
    std::lock_guard lock(m_mutex);
    m_stopping = true;
}

// Meant to follow BeginStop: until then new calls can keep the count above zero. With nothing in
// flight it returns true at once, as the condition is tested before any wait.
bool TAppService::WaitForCalls(std::chrono::seconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_inFlight == 0; });
}

int TAppService::CallsInFlight()
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

// The limit is fixed here, not at each question, and the earlier one wins: with 20 s left to the
// client and a call timeout of 60 s, it is 20 s from now. Callers hold the session already, so
// waiting for its previous call does not use up the server's timeout, while waiting for a free set
// does. The result keeps the bare context pointer and must not outlive the call.
std::function<bool()> TAppService::Abandoned(grpc::ServerContext *context) const
{
    const auto limit = std::min(context->deadline(),
                                std::chrono::system_clock::now() + std::chrono::seconds(m_config.callTimeoutSeconds));
    return [context, limit] { return context->IsCancelled() || std::chrono::system_clock::now() > limit; };
}

void TAppService::RunInSession(TServerSession &session, grpc::ServerContext *context, const std::function<void()> &work,
                               bool writes)
{
    // The session is locked before the pool is asked for a set: the other way round, calls queued
    // behind one session would each hold connections that other sessions could use.
    std::lock_guard lock(session.calls);
    TInCall inCall(session);
    if (writes)
        m_pool.RunWrite(work, Abandoned(context));
    else
        m_pool.Run(work, Abandoned(context));
}

grpc::Status TAppService::Guarded(const char *call, const QString &target, const TServerSession *session,
                                  grpc::ServerContext *context, const std::function<grpc::Status()> &body)
{
    // Made only for a line of the log: most calls end well and log nothing.
    auto who = [&] { return session ? Who(*session) : QStringLiteral("peer %1").arg(PeerAddress(context->peer())); };
    auto what = [&] {
        return target.isEmpty() ? QString::fromLatin1(call)
                                : QStringLiteral("%1 %2").arg(QLatin1String(call), ServerLogText(target));
    };
    // Handlers are tried in order, so the two kinds with a status of their own stand before
    // Exception. The text of a plain std::exception goes to the log alone, and the client gets a
    // general message.
    try {
        return body();
    } catch (const ESignInDelayed &error) {
        return TWireStatus::Delayed(error, error.Milliseconds());
    } catch (const EMalformedMessage &error) {
        qCWarning(lcServer).noquote()
            << QStringLiteral("%1: refused a malformed %2: %3").arg(who(), what(), ServerLogText(error.Message()));
        return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, error.Message().toStdString());
    } catch (const Exception &error) {
        if (context->IsCancelled())
            qCInfo(lcServer).noquote()
                << QStringLiteral("%1: %2 abandoned by the client; nothing was committed").arg(who(), what());
        else
            qCInfo(lcServer).noquote()
                << QStringLiteral("%1: %2 failed: %3").arg(who(), what(), ServerLogText(error.Message()));
        return TWireStatus::FromError(error);
    } catch (const std::exception &error) {
        qCWarning(lcServer).noquote() << QStringLiteral("%1: %2 failed inside the server: %3")
                                             .arg(who(), what(), ServerLogText(QString::fromUtf8(error.what())));
        return grpc::Status(grpc::StatusCode::INTERNAL, "Error interno del servidor de aplicaciones");
    }
}

grpc::Status TAppService::WithSession(const char *call, const std::string &name, const std::string &token,
                                      grpc::ServerContext *context,
                                      const std::function<grpc::Status(TServerSession &)> &body)
{
    TTicket ticket(*this);
    if (!ticket)
        return Stopping();
    // The shared_ptr is held until the body returns, so a sign-out on another thread can take the
    // session out of the table without destroying it under this call.
    const std::shared_ptr<TServerSession> session = m_sessions.Find(token);
    if (!session)
        return SessionUnknown();
    return Guarded(call, QString::fromStdString(name), session.get(), context, [&] { return body(*session); });
}

grpc::Status TAppService::SignIn(grpc::ServerContext *context, const pb::SignInRequest *request, pb::SignInReply *reply)
{
    TTicket ticket(*this);
    if (!ticket)
        return Stopping();
    const QString peer = PeerAddress(context->peer());
    QString user;
    return Guarded("SignIn", QString(), nullptr, context, [&]() -> grpc::Status {
        TSignInCall call = TWireRequests::Decode(*request);
        auto refuseFull = [&] {
            qCWarning(lcServer).noquote() << QStringLiteral("sign-in refused: user %1 from %2: already %3 sessions")
                                                 .arg(ServerLogText(call.user), peer)
                                                 .arg(m_sessions.MaxSessions());
            return Full(m_sessions.MaxSessions());
        };
        // Before the password is checked, so that a full server does no work for a sign-in.
        if (!m_sessions.HasRoom())
            return refuseFull();
        if (call.serverName.trimmed().compare(KNmDlictDmr::ServerName, Qt::CaseInsensitive) != 0)
            throw EDatabaseError(QStringLiteral("Este servidor de aplicaciones no ofrece '%1' (ofrece %2)")
                                     .arg(ServerLogText(call.serverName), KNmDlictDmr::ServerName));
        TSessionInfo info;
        info.user = call.user;
        info.password = std::exchange(call.password, QString());
        info.company = call.company;
        info.peer = peer;
        user = info.user;

        auto session = std::make_shared<TServerSession>();
        session->peer = peer;
        session->company = info.company;
        try {
            RunInSession(*session, context, [&] {
                auto server = std::make_unique<KNmDlictDmr>(info, m_pool);
                QVariantList none;
                const QVariantMap account = server->Invoke(QStringLiteral("ValidarUsuario"), none).toMap();
                // An answer without `usuario` keeps the name the client sent; one that is not a
                // map becomes an empty map and ends the same way.
                session->user = account.value(QStringLiteral("usuario"), info.user).toString();
                session->type = account.value(QStringLiteral("tipo")).toString();
                session->server = std::move(server);
            });
        } catch (const ESignInDelayed &error) {
            return TWireStatus::Delayed(error, error.Milliseconds());
        } catch (const Exception &error) {
            qCInfo(lcServer).noquote() << QStringLiteral("sign-in refused: user %1 from %2: %3")
                                              .arg(ServerLogText(user), peer, ServerLogText(error.Message()));
            return TWireStatus::SignInRefused(error);
        }
        // HasRoom reserved nothing: with one place left, two sign-ins can both pass it, and the
        // one that adds second gets an empty token.
        const std::string token = m_sessions.Add(session);
        if (token.empty())
            return refuseFull(); // others signed in meanwhile
        reply->set_session(token);
        reply->set_idle_timeout_seconds(uint32_t(m_config.idleTimeoutSeconds));
        qCInfo(lcServer).noquote() << QStringLiteral("sign-in: %1, type %2, company %3")
                                          .arg(Who(*session), ServerLogText(session->type))
                                          .arg(session->company);
        return grpc::Status::OK;
    });
}

// Does not go through WithSession, because an unknown token is no error here: the session is gone
// either way, and the answer is OK.
grpc::Status TAppService::SignOut(grpc::ServerContext *, const pb::SignOutRequest *request, pb::SignOutReply *)
{
    TTicket ticket(*this);
    if (!ticket)
        return Stopping();
    // Removed before the wait below, so that new calls no longer find the session while an earlier
    // one ends.
    if (const std::shared_ptr<TServerSession> session = m_sessions.Remove(request->session())) {
        // Waits for a call of the session still running on another thread.
        std::lock_guard lock(session->calls);
        qCInfo(lcServer).noquote() << QStringLiteral("%1 signed out").arg(Who(*session));
    }
    return grpc::Status::OK;
}

grpc::Status TAppService::Fetch(grpc::ServerContext *context, const pb::FetchRequest *request,
                                grpc::ServerWriter<pb::FetchChunk> *writer)
{
    return WithSession("Fetch", request->provider(), request->session(), context, [&](TServerSession &session) {
        const TFetchCall call = TWireRequests::Decode(*request);
        // Locks the session itself instead of using RunInSession, because the lock must also cover
        // End, which may still be sending after the read. The connections go back sooner, when
        // m_pool.Run returns, so a slow client does not hold them through the last chunks.
        std::lock_guard lock(session.calls);
        TInCall inCall(session);
        // Written by SendRows, perhaps on the relay's thread, and read only after End has joined
        // it. Declared before the relay, whose destructor may still wait for that thread.
        pb::FetchChunk last;
        TFetchRelay relay([&](TFetchStream &stream) { return SendRows(stream, writer, last); });
        std::exception_ptr readError;
        try {
            m_pool.Run(
                [&] { session.server->Provider(call.provider)->FetchInto(call.commandText, call.params, relay); },
                Abandoned(context));
        } catch (...) {
            // Kept for later: End must run first, to finish the stream and let the sending side
            // come to its end.
            readError = std::current_exception();
        }
        const grpc::Status sent = relay.End();
        // A failed send goes before the read's error: once the sending side gives up, the read is
        // stopped with EAbort, which is only a consequence.
        if (!sent.ok())
            return sent;
        if (readError)
            std::rethrow_exception(readError); // the read's own error
        // The last chunk goes with the call's status, in one message.
        writer->WriteLast(last, grpc::WriteOptions());
        return sent;
    });
}

grpc::Status TAppService::SendRows(TFetchStream &stream, grpc::ServerWriter<pb::FetchChunk> *writer,
                                   pb::FetchChunk &last) const
{
    const std::optional<QList<TColumnDef>> columns = stream.TakeColumns();
    if (!columns)
        return grpc::Status::OK; // the read failed: its error follows
    // Each chunk waits until the next one is made: the last is not sent here.
    for (const TColumnDef &column : *columns)
        TWireCodec::ColumnToWire(column, last.add_columns());
    // False until the first chunk, which is encoded into `last` itself, together with the columns.
    // For chunks A, B and C, making B writes A, making C writes B, and C stays in `last` for Fetch
    // to send.
    bool made = false;
    // One batch may take several chunks: the result is the row to go on from, or -1 when the
    // client no longer reads.
    auto make = [&](const QList<QVariantList> &rows, qsizetype from) -> qsizetype {
        pb::FetchChunk chunk;
        const qsizetype next = TRowChunks::Encode(rows, from, int(columns->size()), m_config.chunkBytes,
                                                  made ? &chunk : &last);
        pb::FetchChunk &fresh = made ? chunk : last;
        if (qint64(fresh.ByteSizeLong()) > m_config.maxMessageBytes)
            throw EDatabaseError(QStringLiteral("Un registro de la lectura supera el tamaño máximo de mensaje del "
                                                "servidor de aplicaciones (%1 bytes)")
                                     .arg(m_config.maxMessageBytes));
        if (made) {
            if (!writer->Write(last))
                return -1;
            last = std::move(chunk);
        }
        made = true;
        return next;
    };
    while (std::optional<QList<QVariantList>> rows = stream.TakeRows()) {
        for (qsizetype next = 0; next < rows->size();) {
            next = make(*rows, next);
            if (next < 0)
                return grpc::Status(grpc::StatusCode::CANCELLED, "the client stopped reading");
        }
        stream.GiveBack(std::move(*rows));
    }
    if (!made)
        make({}, 0); // no rows: the columns alone
    return grpc::Status::OK;
}

grpc::Status TAppService::ApplyUpdates(grpc::ServerContext *context, const pb::ApplyRequest *request, pb::ApplyReply *)
{
    return WithSession("ApplyUpdates", request->provider(), request->session(), context, [&](TServerSession &session) {
        const TApplyCall call = TWireRequests::Decode(*request);
        // The final `true` selects RunWrite, where on SQLite the posts of different sessions wait
        // for their turn before they take a set.
        RunInSession(
            session, context, [&] { session.server->Provider(call.provider)->ApplyUpdates(call.deltas); }, true);
        return grpc::Status::OK;
    });
}

grpc::Status TAppService::Invoke(grpc::ServerContext *context, const pb::InvokeRequest *request, pb::InvokeReply *reply)
{
    return WithSession("Invoke", request->method(), request->session(), context, [&](TServerSession &session) {
        // Not const: the method may change its arguments, and they travel back beside the result.
        TInvokeCall call = TWireRequests::Decode(*request);
        QVariant result;
        RunInSession(session, context, [&] { result = session.server->Invoke(call.method, call.args); });
        TWireCodec::ValueToWire(result, reply->mutable_result());
        TWireCodec::ValuesToWire(call.args, reply->mutable_args());
        return grpc::Status::OK;
    });
}

// Takes no ticket and looks up no session: it answers OK even while the server is stopping, and
// WaitForCalls does not count it.
grpc::Status TAppService::Ping(grpc::ServerContext *, const pb::PingRequest *, pb::PingReply *)
{
    return grpc::Status::OK;
}
