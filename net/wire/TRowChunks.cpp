/*
 * Packs rows into column-wise chunk messages and unpacks them again. Encode gives each column a
 * TColumnWriter, feeds the writers row by row until the byte estimate is reached, then has each
 * one finish its column, falling back to separate values where the packing did not hold. Decode
 * works in two passes: the first checks counts, null bitmaps and lengths, the second moves one
 * TColumnCursor per column through the rows and leans on those checks. In a packed column a null
 * takes a bit in the bitmap and no slot among the values, so both sides advance only on non-null
 * cells.
 */
#include "TRowChunks.h"

#include "TWireCodec.h"

#include <QtEndian>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Kind = pb::ColumnCells::Kind;
// Packed dates are the Julian day times this plus the time of day, so writer and reader must share
// the factor.
constexpr qint64 kMsecsPerDay = 86400000;

// Ends the decoding by throwing. The checks in Decode need it not to return, since the code after
// them uses the counts and lengths as given.
[[noreturn]] void Malformed(const char *what)
{
    throw EMalformedMessage(QStringLiteral("Bloque de registros no válido: %1").arg(QLatin1String(what)));
}

// The packed kind of a non-null cell; MIXED when it has none.
Kind KindOf(const QVariant &value)
{
    // Exact types only: Add casts constData() to the type that belongs to the kind, without
    // converting. A UInt or a QDate therefore stays MIXED, although a packed kind looks close.
    switch (value.typeId()) {
    case QMetaType::Int:
        return pb::ColumnCells::INT32;
    case QMetaType::LongLong:
        return pb::ColumnCells::INT64;
    case QMetaType::Bool:
        return pb::ColumnCells::BOOLEAN;
    case QMetaType::Double:
        return pb::ColumnCells::REAL;
    case QMetaType::QString:
        return pb::ColumnCells::TEXT;
    case QMetaType::QByteArray:
        return pb::ColumnCells::BLOB;
    case QMetaType::QDateTime: {
        const QDateTime &stamp = *static_cast<const QDateTime *>(value.constData());
        // The packed integer has room for a date and a wall clock time but not for a clock type or
        // an invalid mark. UTC, offset, zoned and invalid stamps go as MIXED, where ValueToWire
        // keeps that information.
        return stamp.isValid() && stamp.timeSpec() == Qt::LocalTime ? pb::ColumnCells::DATE_TIME
                                                                    : pb::ColumnCells::MIXED;
    }
    default:
        return pb::ColumnCells::MIXED;
    }
}

// Appends the UTF-16 units of `text` in little-endian order whatever the host's order, straight
// after the texts of earlier rows. There is no separator: the lengths added beside it are what
// divides them again.
void AppendUtf16(std::string *chars, const QString &text)
{
    const size_t at = chars->size();
    chars->resize(at + size_t(text.size()) * 2);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        std::memcpy(chars->data() + at, text.utf16(), size_t(text.size()) * 2);
    else
        qToLittleEndian<char16_t>(text.utf16(), text.size(), chars->data() + at);
}

// One column of a chunk as it is written, row after row: packed in the kind of its first value
// until a cell of another kind (or a null of another type) turns it into a column of values.
class TColumnWriter {
public:
    explicit TColumnWriter(pb::ColumnCells *cells) : m_cells(cells) {}

    // Adds the cell of row `index` of the chunk; returns the bytes it takes about.
    qsizetype Add(const QVariant &value, qsizetype index)
    {
        // A new bitmap byte starts every eight rows, for nulls and values alike, so rows must come
        // in order from index 0 without gaps.
        if (index % 8 == 0)
            m_nulls.push_back('\0');
        if (value.isNull()) {
            const int type = value.typeId();
            // The column has one null type for all its nulls, taken from the first. A null of
            // another type could not be told apart later, so it makes the column mixed.
            if (!m_anyNull)
                m_nullType = type;
            else if (type != m_nullType)
                m_mixed = true;
            m_anyNull = true;
            // Lowest bit first: row 10 of the chunk is bit 2 of byte 1, which adds 4 to that byte.
            m_nulls.back() |= char(1 << (index % 8));
            return 0;
        }
        // Finish rebuilds a mixed column from the rows, so nothing more is packed; a flat 9 bytes
        // is counted for the cell.
        if (m_mixed)
            return 9;
        const Kind kind = KindOf(value);
        // Leading nulls do not settle the kind: it comes from the first cell that has a value.
        if (!m_started) {
            m_kind = kind;
            m_started = true;
            m_cells->set_kind(kind);
        }
        // The second test matters when the first value already has no packed kind: it then equals
        // m_kind, yet the column still has to become mixed.
        if (kind != m_kind || kind == pb::ColumnCells::MIXED) {
            m_mixed = true;
            return 9;
        }
        switch (kind) {
        case pb::ColumnCells::INT32:
            m_cells->add_integers(*static_cast<const int *>(value.constData()));
            return 5;
        case pb::ColumnCells::INT64:
            m_cells->add_integers(*static_cast<const qlonglong *>(value.constData()));
            return 9;
        case pb::ColumnCells::BOOLEAN:
            m_cells->add_integers(*static_cast<const bool *>(value.constData()) ? 1 : 0);
            return 1;
        case pb::ColumnCells::DATE_TIME: {
            const QDateTime &stamp = *static_cast<const QDateTime *>(value.constData());
            // 1970-01-01 01:00 is Julian day 2440588 and 3600000 ms, packed as 2440588 * 86400000
            // + 3600000 = 210866806800000.
            m_cells->add_integers(stamp.date().toJulianDay() * kMsecsPerDay + stamp.time().msecsSinceStartOfDay());
            return 7;
        }
        case pb::ColumnCells::REAL:
            m_cells->add_reals(*static_cast<const double *>(value.constData()));
            return 8;
        case pb::ColumnCells::TEXT: {
            const QString &text = *static_cast<const QString *>(value.constData());
            AppendUtf16(m_cells->mutable_chars(), text);
            // The length counts UTF-16 units, not bytes: a text of 3 units adds 6 bytes to the
            // characters, a length of 3 and an estimate of 8. Blobs below count bytes.
            m_cells->add_lengths(uint32_t(text.size()));
            return 2 * text.size() + 2;
        }
        case pb::ColumnCells::BLOB: {
            const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
            m_cells->mutable_chars()->append(bytes.constData(), size_t(bytes.size()));
            m_cells->add_lengths(uint32_t(bytes.size()));
            return bytes.size() + 2;
        }
        default:
            return 9;
        }
    }

    // Ends the column for rows `from` to `to` of `rows`, column `c`.
    void Finish(const QList<QVariantList> &rows, qsizetype from, qsizetype to, int c)
    {
        // Clear() throws away the cells packed before the mismatch, and each row is written again
        // from `rows`, nulls included. ValueToWire may throw here for a type it cannot carry.
        if (m_mixed) {
            m_cells->Clear();
            m_cells->set_kind(pb::ColumnCells::MIXED);
            m_cells->mutable_values()->Reserve(int(to - from));
            for (qsizetype r = from; r < to; ++r)
                TWireCodec::ValueToWire(rows[r][c], m_cells->add_values());
            return;
        }
        // Any packed kind would do, since no value follows; the null type sent below is what the
        // reader restores.
        if (!m_started)
            m_cells->set_kind(pb::ColumnCells::TEXT); // nulls only
        // Without nulls the bitmap stays out of the message, and the reader takes an empty one as
        // "no nulls". The move uses up m_nulls, so a writer can be finished only once.
        if (m_anyNull) {
            m_cells->set_nulls(std::move(m_nulls));
            m_cells->set_null_type(TWireCodec::NullTypeToWire(m_nullType));
        }
    }

private:
    pb::ColumnCells *m_cells;
    Kind m_kind = pb::ColumnCells::MIXED;
    bool m_started = false;
    // Never goes back to false: from then on the packed cells are incomplete and Finish must
    // discard them.
    bool m_mixed = false;
    bool m_anyNull = false;
    // Holds a type only once m_anyNull is true.
    int m_nullType = 0;
    std::string m_nulls;
};

// Reads one column's cells row after row.
struct TColumnCursor {
    // Points into the chunk being decoded, so a cursor must not outlive it.
    const pb::ColumnCells *cells = nullptr;
    Kind kind = pb::ColumnCells::MIXED;
    QVariant null;
    int next = 0;      // the next value (integers, reals, lengths or values)
    size_t charAt = 0; // bytes of chars already read
    int values = 0;    // how many values the column has
};

bool IsNullRow(const pb::ColumnCells &cells, int row)
{
    // Does not check `row` against the bitmap's size; Decode has compared that size with the row
    // count before calling.
    const std::string &nulls = cells.nulls();
    return !nulls.empty() && (uchar(nulls[size_t(row / 8)]) >> (row % 8)) & 1;
}

int PopCount(const std::string &bytes)
{
    int count = 0;
    for (const char byte : bytes)
        count += qPopulationCount(uchar(byte));
    return count;
}

} // namespace

namespace TRowChunks {

qsizetype Encode(const QList<QVariantList> &rows, qsizetype from, int columns, qsizetype chunkBytes,
                 pb::FetchChunk *chunk)
{
    std::vector<TColumnWriter> writers;
    writers.reserve(size_t(columns));
    chunk->mutable_cells()->Reserve(columns);
    for (int c = 0; c < columns; ++c)
        writers.emplace_back(chunk->add_cells());
    qsizetype to = from;
    // Tested before each row, so the last one may go past the limit: with a limit of 100 and rows
    // of 40, rows go in at 0, 40 and 80 and the chunk ends at 120.
    qsizetype bytes = 0;
    // Row after row, as the rows lie in memory; at least one row, as many as fit in the bytes.
    while (to < rows.size() && (to == from || bytes < chunkBytes)) {
        const QVariantList &row = rows[to];
        // The writers index each row by column, so a row of another length is refused first. The
        // exception leaves `chunk` partly filled.
        if (row.size() != columns)
            throw EDatabaseError(
                QStringLiteral("Un registro de la lectura tiene %1 valores y no %2").arg(row.size()).arg(columns));
        for (int c = 0; c < columns; ++c)
            bytes += writers[size_t(c)].Add(row[c], to - from);
        ++to;
    }
    // The count has to be sent: the bitmap is rounded up to whole bytes and may be absent, and the
    // packed values leave out the nulls.
    chunk->set_rows(uint32_t(to - from));
    for (int c = 0; c < columns; ++c)
        writers[size_t(c)].Finish(rows, from, to, c);
    return to;
}

} // namespace TRowChunks

void TChunkDecoder::Decode(const pb::FetchChunk &chunk, QList<QVariantList> &rows)
{
    const int count = int(chunk.rows());
    if (chunk.rows() > uint32_t(std::numeric_limits<int>::max()) || chunk.cells_size() != m_columns)
        Malformed("el número de columnas no coincide");
    // A read has a column at least; rows of none would be made from nothing but their count.
    if (m_columns == 0 && count > 0)
        Malformed("registros sin columnas");
    std::vector<TColumnCursor> cursors(static_cast<size_t>(m_columns));
    for (int c = 0; c < m_columns; ++c) {
        const pb::ColumnCells &cells = chunk.cells(c);
        TColumnCursor &cursor = cursors[size_t(c)];
        cursor.cells = &cells;
        cursor.kind = cells.kind();
        // A mixed column has one value per row, nulls among them, so it needs no bitmap and its
        // cursor keeps no position.
        if (cursor.kind == pb::ColumnCells::MIXED) {
            if (cells.values_size() != count)
                Malformed("faltan valores de una columna");
            continue;
        }
        if (!cells.nulls().empty() && cells.nulls().size() != size_t((count + 7) / 8))
            Malformed("mapa de nulos de otro tamaño");
        // With 10 rows only bits 0 and 1 of the last byte stand for rows. A bit set above them
        // would be counted as a null by PopCount and make the expected number of values too small.
        if (count % 8 != 0 && !cells.nulls().empty() && (uchar(cells.nulls().back()) >> (count % 8)) != 0)
            Malformed("nulos fuera de los registros");
        cursor.null = TWireCodec::NullFromWire(cells.null_type());
        // One packed value per non-null row: 10 rows with 3 nulls must bring exactly 7.
        cursor.values = count - PopCount(cells.nulls());
        switch (cursor.kind) {
        case pb::ColumnCells::INT32:
        case pb::ColumnCells::INT64:
        case pb::ColumnCells::BOOLEAN:
        case pb::ColumnCells::DATE_TIME:
            if (cells.integers_size() != cursor.values)
                Malformed("faltan valores de una columna");
            break;
        case pb::ColumnCells::REAL:
            if (cells.reals_size() != cursor.values)
                Malformed("faltan valores de una columna");
            break;
        case pb::ColumnCells::TEXT:
        case pb::ColumnCells::BLOB: {
            if (cells.lengths_size() != cursor.values)
                Malformed("faltan valores de una columna");
            const size_t unit = cursor.kind == pb::ColumnCells::TEXT ? 2 : 1;
            // Summed in 64 bits, as the 32-bit lengths could wrap. Once the total equals the size
            // of the characters, the second pass can take each length in turn without running past
            // their end.
            quint64 total = 0;
            for (const uint32_t length : cells.lengths())
                total += quint64(length) * unit;
            if (total != cells.chars().size())
                Malformed("las longitudes no suman los caracteres");
            break;
        }
        default:
            Malformed("tipo de columna desconocido");
        }
    }

    // Values are still checked here, so a number, date or mixed value out of range throws after
    // earlier rows were appended; the caller then has part of the chunk in `rows`.
    for (int r = 0; r < count; ++r) {
        QVariantList row;
        row.reserve(m_columns);
        for (TColumnCursor &cursor : cursors) {
            const pb::ColumnCells &cells = *cursor.cells;
            if (cursor.kind == pb::ColumnCells::MIXED) {
                row.append(TWireCodec::ValueFromWire(cells.values(r)));
                continue;
            }
            if (IsNullRow(cells, r)) {
                row.append(cursor.null);
                continue;
            }
            // Advances only past the null test above: `i` counts values, while `r` counts rows.
            const int i = cursor.next++;
            switch (cursor.kind) {
            case pb::ColumnCells::INT32: {
                const qint64 number = cells.integers(i);
                // 32-bit integers travel in the same 64-bit field as the others, so the narrowing
                // has to be checked.
                if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
                    Malformed("entero fuera de rango");
                row.append(QVariant(int(number)));
                break;
            }
            case pb::ColumnCells::INT64:
                row.append(QVariant(qlonglong(cells.integers(i))));
                break;
            case pb::ColumnCells::BOOLEAN:
                if (cells.integers(i) != 0 && cells.integers(i) != 1)
                    Malformed("valor lógico fuera de rango");
                row.append(QVariant(cells.integers(i) != 0));
                break;
            case pb::ColumnCells::DATE_TIME: {
                const qint64 stamp = cells.integers(i);
                // The map lives as long as the decoder, so a stamp met in an earlier chunk is
                // found too. Only stamps with a valid date are inserted, and a hit needs no second
                // check.
                auto found = m_dateTimes.constFind(stamp);
                if (found == m_dateTimes.constEnd()) {
                    qint64 day = stamp / kMsecsPerDay;
                    qint64 msecs = stamp % kMsecsPerDay;
                    // Division rounds towards zero, but the time of day must not be negative: a
                    // stamp of -1 gives day 0 and -1 ms, corrected to day -1 and 86399999 ms.
                    if (msecs < 0) {
                        msecs += kMsecsPerDay;
                        --day;
                    }
                    const QDate date = QDate::fromJulianDay(day);
                    if (!date.isValid())
                        Malformed("fecha fuera de rango");
                    found = m_dateTimes.insert(stamp, QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs))));
                }
                row.append(QVariant(found.value()));
                break;
            }
            case pb::ColumnCells::REAL:
                row.append(QVariant(cells.reals(i)));
                break;
            case pb::ColumnCells::TEXT: {
                const qsizetype units = qsizetype(cells.lengths(i));
                const char *at = cells.chars().data() + cursor.charAt;
                QString text(units, Qt::Uninitialized);
                if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
                    std::memcpy(text.data(), at, size_t(units) * 2);
                else
                    qFromLittleEndian<char16_t>(at, units, text.data());
                cursor.charAt += size_t(units) * 2;
                row.append(QVariant(std::move(text)));
                break;
            }
            case pb::ColumnCells::BLOB: {
                const qsizetype length = qsizetype(cells.lengths(i));
                row.append(QVariant(QByteArray(cells.chars().data() + cursor.charAt, length)));
                cursor.charAt += size_t(length);
                break;
            }
            // Not reached: the first pass refuses unknown kinds, and mixed columns were dealt with
            // above.
            default:
                break;
            }
        }
        rows.append(std::move(row));
    }
}
