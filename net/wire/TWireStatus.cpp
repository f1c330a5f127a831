#include "TWireStatus.h"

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
