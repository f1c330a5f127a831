#include "TWireStatus.h"

#include <algorithm>

namespace {

std::string KindOf(const Exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return "EAbort";
    if (dynamic_cast<const EConvertError *>(&error))
        return "EConvertError";
    if (dynamic_cast<const ERangeError *>(&error))
        return "ERangeError";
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
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, error.Message().toStdString(),
                        kDelayed + std::to_string(std::max<qint64>(0, milliseconds)));
}

qint64 DelayOf(const grpc::Status &status)
{
    const std::string &details = status.error_details();
    if (status.error_code() != grpc::StatusCode::UNAVAILABLE || details.rfind(kDelayed, 0) != 0)
        return -1;
    bool ok = false;
    const qint64 milliseconds = QByteArray::fromStdString(details.substr(sizeof(kDelayed) - 1)).toLongLong(&ok);
    return ok && milliseconds >= 0 ? milliseconds : -1;
}

void ThrowError(const grpc::Status &status)
{
    const QString message = QString::fromStdString(status.error_message());
    const std::string &kind = status.error_details();
    if (kind == "EAbort")
        throw EAbort();
    if (kind == "EConvertError")
        throw EConvertError(message);
    if (kind == "ERangeError")
        throw ERangeError(message);
    throw EDatabaseError(message);
}

} // namespace TWireStatus
