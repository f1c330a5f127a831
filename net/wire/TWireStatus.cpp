/*
 * Carries exceptions across gRPC: the status message holds the user's text and the error details
 * hold a short kind name. On the server KindOf picks that name; on the client ThrowError compares
 * it and throws the matching class again. Password delays use the details for a number instead,
 * written by Delayed and read by DelayOf.
 */
#include "TWireStatus.h"

#include "AppServer.pb.h"
#include "TWireCodec.h"

#include <algorithm>

namespace {

// The newline ends the kind name; the serialized list follows it as raw bytes in the same details
// string.
constexpr const char kRefusedDeltas[] = "EDeltasRefused\n";

std::string KindOf(const Exception &error)
{
    if (const auto *refused = dynamic_cast<const EDeltasRefused *>(&error)) {
        brovan::wire::RefusedDeltas list;
        for (const EDeltasRefused::TRefusal &refusal : refused->Refusals()) {
            brovan::wire::RefusedDelta *entry = list.add_deltas();
            entry->set_delta(uint32_t(refusal.delta));
            TWireCodec::TextToWire(refusal.message, entry->mutable_message());
        }
        return kRefusedDeltas + list.SerializeAsString();
    }
    if (dynamic_cast<const EAbort *>(&error))
        return "EAbort";
    if (dynamic_cast<const EConvertError *>(&error))
        return "EConvertError";
    if (dynamic_cast<const ERangeError *>(&error))
        return "ERangeError";
    // Any other class, EMalformedMessage included, arrives at the client as a plain
    // EDatabaseError.
    return "EDatabaseError";
}

} // namespace

namespace TWireStatus {

grpc::Status FromError(const Exception &error)
{
    return grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, error.Message().toStdString(), KindOf(error));
}

grpc::Status SignInRefused(const Exception &error)
{
    return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, error.Message().toStdString(), KindOf(error));
}

grpc::Status Delayed(const Exception &error, qint64 milliseconds)
{
    // A negative wait is sent as 0, because DelayOf takes a negative number for no delay at all.
    // 1500 travels as "delayed 1500".
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, error.Message().toStdString(),
                        kDelayed + std::to_string(std::max<qint64>(0, milliseconds)));
}

qint64 DelayOf(const grpc::Status &status)
{
    const std::string &details = status.error_details();
    if (status.error_code() != grpc::StatusCode::UNAVAILABLE || details.rfind(kDelayed, 0) != 0)
        return -1;
    bool ok = false;
    // sizeof counts the closing NUL, so 9 - 1 skips the eight characters of the prefix.
    const qint64 milliseconds = QByteArray::fromStdString(details.substr(sizeof(kDelayed) - 1)).toLongLong(&ok);
    return ok && milliseconds >= 0 ? milliseconds : -1;
}

void ThrowError(const grpc::Status &status)
{
    const QString message = QString::fromStdString(status.error_message());
    const std::string &kind = status.error_details();
    if (kind.rfind(kRefusedDeltas, 0) == 0) {
        brovan::wire::RefusedDeltas list;
        if (!list.ParseFromString(kind.substr(sizeof(kRefusedDeltas) - 1)))
            throw EMalformedMessage(QStringLiteral("El servidor de aplicaciones devolvió una lista de registros "
                                                   "rechazados que no se puede leer"));
        QList<EDeltasRefused::TRefusal> refusals;
        for (const brovan::wire::RefusedDelta &entry : list.deltas())
            refusals.append({int(entry.delta()), TWireCodec::TextFromWire(entry.message())});
        throw EDeltasRefused(message, std::move(refusals));
    }
    // EAbort carries no text, so the status message is dropped here.
    if (kind == "EAbort")
        throw EAbort();
    if (kind == "EConvertError")
        throw EConvertError(message);
    if (kind == "ERangeError")
        throw ERangeError(message);
    // Unknown or empty details also end here, so the function never returns.
    throw EDatabaseError(message);
}

} // namespace TWireStatus
