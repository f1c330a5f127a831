#pragma once

#include "AppServer.pb.h"
#include "DataPacket.h"
#include "IAppServer.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace pb = brovan::wire;

// The requests of the protocol in their Qt form, as the server decodes them and the client
// encodes them. Decoding refuses what a request cannot mean with EMalformedMessage.
struct TSignInCall {
    QString serverName;
    QString user;
    QString password;
    int company = 0;
};

struct TFetchCall {
    QString provider;
    QString commandText;
    QList<TParamValue> params;
};

struct TApplyCall {
    QString provider;
    QList<TDelta> deltas;
};

struct TInvokeCall {
    QString method;
    QVariantList args;
};

namespace TWireRequests {

TSignInCall Decode(const pb::SignInRequest &request);
TFetchCall Decode(const pb::FetchRequest &request);
TApplyCall Decode(const pb::ApplyRequest &request);
TInvokeCall Decode(const pb::InvokeRequest &request);

void Encode(const TSignInCall &call, pb::SignInRequest *request);
void Encode(const TFetchCall &call, pb::FetchRequest *request);
void Encode(const TApplyCall &call, pb::ApplyRequest *request);
void Encode(const TInvokeCall &call, pb::InvokeRequest *request);

} // namespace TWireRequests
