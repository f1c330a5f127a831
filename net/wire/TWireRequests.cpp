/*
 * Turns the four protocol requests into plain Qt structs on the server and back into protobuf
 * messages on the client. Every Decode has an Encode that must mirror it field by field, and
 * TWireCodec does the nested values. Names of servers, providers and methods go as UTF-8 strings,
 * while user text goes through the codec's own byte form.
 */
#include "TWireRequests.h"

#include "TWireCodec.h"

namespace TWireRequests {

TSignInCall Decode(const pb::SignInRequest &request)
{
    TSignInCall call;
    call.serverName = QString::fromStdString(request.server_name());
    // TextFromWire throws EMalformedMessage for an odd number of bytes, so a bad user or password
    // ends the decoding and no half-filled call is returned.
    call.user = TWireCodec::TextFromWire(request.user());
    call.password = TWireCodec::TextFromWire(request.password());
    call.company = request.company();
    return call;
}

TFetchCall Decode(const pb::FetchRequest &request)
{
    TFetchCall call;
    call.provider = QString::fromStdString(request.provider());
    call.commandText = TWireCodec::TextFromWire(request.command_text());
    call.params.reserve(request.params_size());
    for (const pb::Param &param : request.params())
        call.params.append(TWireCodec::ParamFromWire(param));
    return call;
}

TApplyCall Decode(const pb::ApplyRequest &request)
{
    TApplyCall call;
    call.provider = QString::fromStdString(request.provider());
    call.deltas.reserve(request.deltas_size());
    for (const pb::Delta &delta : request.deltas())
        call.deltas.append(TWireCodec::DeltaFromWire(delta));
    return call;
}

TInvokeCall Decode(const pb::InvokeRequest &request)
{
    TInvokeCall call;
    call.method = QString::fromStdString(request.method());
    call.args = TWireCodec::ValuesFromWire(request.args());
    return call;
}

void Encode(const TSignInCall &call, pb::SignInRequest *request)
{
    request->set_server_name(call.serverName.toStdString());
    TWireCodec::TextToWire(call.user, request->mutable_user());
    TWireCodec::TextToWire(call.password, request->mutable_password());
    request->set_company(call.company);
}

// The parameters are appended to those the request already holds, so pass a freshly made one;
// their order is kept, and Decode restores it.
void Encode(const TFetchCall &call, pb::FetchRequest *request)
{
    request->set_provider(call.provider.toStdString());
    TWireCodec::TextToWire(call.commandText, request->mutable_command_text());
    for (const TParamValue &param : call.params)
        TWireCodec::ParamToWire(param, request->add_params());
}

void Encode(const TApplyCall &call, pb::ApplyRequest *request)
{
    request->set_provider(call.provider.toStdString());
    for (const TDelta &delta : call.deltas)
        TWireCodec::DeltaToWire(delta, request->add_deltas());
}

void Encode(const TInvokeCall &call, pb::InvokeRequest *request)
{
    request->set_method(call.method.toStdString());
    TWireCodec::ValuesToWire(call.args, request->mutable_args());
}

} // namespace TWireRequests
