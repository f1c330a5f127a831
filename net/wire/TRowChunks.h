#pragma once

#include "AppServer.pb.h"
#include "DataPacket.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>

namespace pb = brovan::wire;

// The rows of a read as chunks of the Fetch stream: each chunk holds as many whole rows as fit in
// about `chunkBytes`, column by column. A column whose cells all have one kind (and whose nulls
// one type) travels packed in that kind; any other column cell by cell as values.
namespace TRowChunks {

// Puts rows `from`, `from + 1` ... of `rows` (each `columns` values long) into `chunk`, at least
// one and as many as fit in about `chunkBytes`; returns the index after the last row put in.
qsizetype Encode(const QList<QVariantList> &rows, qsizetype from, int columns, qsizetype chunkBytes,
                 pb::FetchChunk *chunk);

} // namespace TRowChunks

// Reads the chunks of one Fetch back into rows. Dates and times repeat a lot in a read: each
// distinct one is made once.
class TChunkDecoder {
public:
    explicit TChunkDecoder(int columns) : m_columns(columns) {}
    // Appends the chunk's rows to `rows`; EMalformedMessage when the chunk does not hold what it
    // says (cells of another column count, fewer values than rows, lengths past the characters ...).
    void Decode(const pb::FetchChunk &chunk, QList<QVariantList> &rows);

private:
    int m_columns;
    QHash<qint64, QDateTime> m_dateTimes;
};
