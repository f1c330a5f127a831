// The server's decoding of what a client sends (sign-in, read, post, remote method), and the
// client's decoding of the chunks of a read: any bytes either decode or are refused with
// EMalformedMessage or EDatabaseError, never a crash, a hang or a leak; what decoded encodes to
// a request that decodes to the very same call.
//
// The first byte chooses the message: 0 sign-in, 1 read, 2 post, 3 remote method, 4 a chunk of
// a read (its second byte the number of columns); the rest is the message as it travels.

#include "FuzzInput.h"
#include "TRowChunks.h"
#include "TWireCodec.h"
#include "TWireRequests.h"

#include <string>

namespace {

template <typename Request> void RoundTrip(const uint8_t *data, size_t size)
{
    Request request;
    if (!request.ParseFromArray(data, int(size)))
        return;
    try {
        const auto call = TWireRequests::Decode(request);
        Request once;
        TWireRequests::Encode(call, &once);
        Request parsed;
        fuzz::Check(parsed.ParseFromString(once.SerializeAsString()), "an encoded request parses");
        Request twice;
        TWireRequests::Encode(TWireRequests::Decode(parsed), &twice);
        fuzz::Check(once.SerializeAsString() == twice.SerializeAsString(),
                    "Encode(Decode(Encode(call))) is Encode(call)");
    } catch (const EDatabaseError &) {
        // Refused with a message: what the server answers as INVALID_ARGUMENT.
    }
}

void Chunk(const uint8_t *data, size_t size)
{
    if (size == 0)
        return;
    const int columns = data[0] % 64;
    pb::FetchChunk chunk;
    if (!chunk.ParseFromArray(data + 1, int(size - 1)))
        return;
    QList<QVariantList> rows;
    try {
        TChunkDecoder(columns).Decode(chunk, rows);
    } catch (const EDatabaseError &) {
        return;
    }
    fuzz::Check(rows.size() == qsizetype(chunk.rows()), "a decoded chunk has its rows");
    for (const QVariantList &row : std::as_const(rows))
        fuzz::Check(row.size() == columns, "every decoded row has every column");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t *message = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 5) {
    case 0:
        RoundTrip<pb::SignInRequest>(message, length);
        break;
    case 1:
        RoundTrip<pb::FetchRequest>(message, length);
        break;
    case 2:
        RoundTrip<pb::ApplyRequest>(message, length);
        break;
    case 3:
        RoundTrip<pb::InvokeRequest>(message, length);
        break;
    default:
        Chunk(message, length);
        break;
    }
    return 0;
}
