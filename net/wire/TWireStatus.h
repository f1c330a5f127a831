#pragma once

#include "Exceptions.h"

#include <grpcpp/support/status.h>
#include <string>

// How errors travel in gRPC statuses (see AppServer.proto).
namespace TWireStatus {

// The details of an UNAUTHENTICATED status for a session the server does not know (ended, or
// the server restarted): the client signs in again and repeats the call once.
inline constexpr const char kSessionUnknown[] = "session";
// The details of an UNAVAILABLE status of a server that is stopping: the message is for the user.
inline constexpr const char kStopping[] = "stopping";

// The details of an UNAVAILABLE status of a server that has as many sessions as it may: the
// message is for the user.
inline constexpr const char kFull[] = "full";
// The details of an UNAVAILABLE status of a password check that the server does not make yet,
// after repeated failures: "delayed MILLISECONDS". The client waits that long and asks again.
inline constexpr const char kDelayed[] = "delayed ";

// An error of the server's own (a refused post, a statement the database rejected ...) as a
// FAILED_PRECONDITION status: the message is the user's text, the details name its kind.
grpc::Status FromError(const Exception &error);
// A refused sign-in: UNAUTHENTICATED with the server's message.
grpc::Status SignInRefused(const Exception &error);

// A password check put off for `milliseconds`, with the message for the user.
grpc::Status Delayed(const Exception &error, qint64 milliseconds);
// The milliseconds of a status made by Delayed; -1 for any other status.
qint64 DelayOf(const grpc::Status &status);

// The exception of a status made by FromError or SignInRefused, of the kind it names.
[[noreturn]] void ThrowError(const grpc::Status &status);

} // namespace TWireStatus
