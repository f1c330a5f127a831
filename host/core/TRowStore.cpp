/*
 * Stores table rows compactly, each in one block of bytes reached through a pointer in m_rows.
 * With column kinds set by Reset, a block holds fixed-width values, a flags byte, two-bit tags and
 * then a tail of texts and QVariants in slot order; without kinds it is a count followed by
 * QVariants. Rows are encoded in m_scratch, by BeginRow, one Add call per slot and EndRow, or by
 * EncodeRow from a list, and Place copies them into a shared chunk or a block of their own. A view
 * narrows m_rows while m_held keeps every block, so changes made during a view must reach both
 * lists.
 */
#include "TRowStore.h"

#include "DataPacket.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Tags, two bits a slot.
enum : quint8 { kTagNull = 0, kTagNative = 1, kTagOther = 2 };
// Flags of a block.
enum : quint8 { kOwnBlock = 1, kHasOthers = 2 };

constexpr qint64 kMsecsPerDay = 86400000;
// Appended rows share chunks that start small (most reads are a row or a few: a lookup) and
// double up to a size large enough to come straight from the system and go back to it when the
// rows are let go.
constexpr size_t kFirstChunkBytes = 1024;
constexpr size_t kChunkBytes = 256 * 1024;
// Reaching this many empties the whole cache of LocalDateTime, which bounds its memory.
constexpr int kCachedDateTimes = 4096;

// The alignment must be a power of two: AlignUp(13, 8) is 20 & ~7, which is 16.
quint32 AlignUp(quint32 value, quint32 alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// Bytes a kind takes in the fixed part. Zero means the value lives in the tail, whose place is
// found by walking the tags.
quint32 FixedSize(TRowStore::Kind kind)
{
    switch (kind) {
    case TRowStore::Kind::Int64:
    case TRowStore::Kind::Double:
    case TRowStore::Kind::DateTime:
        return 8;
    case TRowStore::Kind::Int32:
        return 4;
    case TRowStore::Kind::Int16:
        return 2;
    case TRowStore::Kind::Bool:
        return 1;
    case TRowStore::Kind::String:
    case TRowStore::Kind::Variant:
        break;
    }
    return 0; // kept after the fixed part
}

// Copying the bytes reads a value from a plain char buffer without breaking the aliasing rules.
template <typename T> T Load(const char *at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <typename T> void Store(char *at, const T &value) { std::memcpy(at, &value, sizeof(T)); }

// Four slots share a byte, the lowest slot in the lowest bits: slot 5 is bits 2 and 3 of the
// second byte.
quint8 TagOf(const char *tags, int slot) { return quint8(quint8(tags[slot >> 2]) >> ((slot & 3) * 2)) & 3u; }

// A text's header: its length and whether it is held in UTF-16, as a base-128 number.
quint32 ReadHeader(const char *block, quint32 &at)
{
    // Low seven bits come first, and the top bit says that more follow. A Latin-1 text of 100
    // characters has the header 200, stored as 0xC8 0x01: 0x48 + (1 << 7) is 200, so the length is
    // 100 and the wide bit is 0.
    quint32 value = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 byte = quint8(block[at++]);
        value |= quint32(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// Where the text or other value that starts at `at` ends.
quint32 SkipTail(const char *block, quint32 at, quint8 tag)
{
    // The padding must be worked out exactly as WriteVariant and WriteText do it, counting from
    // the start of the block, or every later slot of the tail would be read from the wrong place.
    if (tag == kTagOther)
        return AlignUp(at, alignof(QVariant)) + quint32(sizeof(QVariant));
    const quint32 header = ReadHeader(block, at);
    const quint32 length = header >> 1;
    return (header & 1) ? AlignUp(at, 2) + 2 * length : at + length;
}

// Grows a list geometrically before something is made that would otherwise be lost if adding it
// to the list failed.
template <typename T> void RoomForOneMore(std::vector<T> &list)
{
    if (list.size() == list.capacity())
        list.reserve(std::max<size_t>(16, list.capacity() * 2));
}

// Milliseconds on a local calendar clock, with no time zone in them: Julian day 2 at 01:00 gives
// 172800000 + 3600000 = 176400000. LocalDateTime is the inverse.
qint64 Clock(QDate date, QTime time) { return date.toJulianDay() * kMsecsPerDay + time.msecsSinceStartOfDay(); }

bool IsNativeText(const QVariant &value)
{
    // A null QString keeps its nullness only as a QVariant.
    return value.typeId() == QMetaType::QString && !static_cast<const QString *>(value.constData())->isNull();
}

} // namespace

TRowStore::Kind TRowStore::KindOf(TFieldType type)
{
    switch (type) {
    case TFieldType::String:
        return Kind::String;
    case TFieldType::Smallint:
        return Kind::Int16;
    case TFieldType::Integer:
        return Kind::Int32;
    case TFieldType::LargeInt:
        return Kind::Int64;
    case TFieldType::Float:
        return Kind::Double;
    case TFieldType::DateTime:
        return Kind::DateTime;
    case TFieldType::Boolean:
        return Kind::Bool;
    // These have no compact form, so each non-null value is kept as a QVariant in the tail.
    case TFieldType::Blob:
    case TFieldType::Unknown:
        break;
    }
    return Kind::Variant;
}

// The result is in column order, so a slot number is also the column's index.
std::vector<TRowStore::Kind> ColumnKinds(const QList<TColumnDef> &columns)
{
    std::vector<TRowStore::Kind> kinds;
    kinds.reserve(size_t(columns.size()));
    for (const TColumnDef &column : columns)
        kinds.push_back(TRowStore::KindOf(column.type));
    return kinds;
}

TRowStore::TRowStore(std::initializer_list<QVariantList> rows)
{
    for (const QVariantList &row : rows)
        Append(row);
}

// Copies the rows shown at the moment. Rows hidden by a view in the source are not copied.
TRowStore::TRowStore(const TRowStore &other) { CopyFrom(other); }

TRowStore::TRowStore(TRowStore &&other) noexcept { MoveFrom(other); }

TRowStore &TRowStore::operator=(const TRowStore &other)
{
    if (this != &other) {
        // The copy is made in full before this store's rows are let go, so a failed allocation
        // leaves them as they were.
        TRowStore copy(other);
        clear();
        MoveFrom(copy);
    }
    return *this;
}

TRowStore &TRowStore::operator=(TRowStore &&other) noexcept
{
    if (this != &other) {
        // Must come first: MoveFrom overwrites the block and chunk pointers without freeing what
        // they point to.
        ReleaseAll();
        MoveFrom(other);
    }
    return *this;
}

TRowStore &TRowStore::operator=(std::initializer_list<QVariantList> rows)
{
    Reset({});
    for (const QVariantList &row : rows)
        Append(row);
    return *this;
}

TRowStore::~TRowStore() { ReleaseAll(); }

// Drops all rows before changing the layout, because existing blocks can be read only with the
// offsets they were written with. No kinds selects the by-hand layout, where each row carries its
// own count.
void TRowStore::Reset(const std::vector<Kind> &kinds)
{
    clear();
    m_kinds = kinds;
    m_offsets.assign(kinds.size(), 0);
    if (kinds.empty()) {
        m_flagsAt = kListFlags;
        m_fixedEnd = kListHeader;
        return;
    }
    // The fixed parts from the widest down, each at its natural alignment with no gaps; then the
    // flags and the tags.
    quint32 at = 0;
    // For Int16, String, Double, Int32 the Double goes to 0, the Int32 to 8 and the Int16 to 12.
    // The String matches no size and keeps an offset of 0 that is not used.
    for (const quint32 size : {8u, 4u, 2u, 1u}) {
        for (size_t slot = 0; slot < kinds.size(); ++slot) {
            if (FixedSize(kinds[slot]) == size) {
                m_offsets[slot] = at;
                at += size;
            }
        }
    }
    m_flagsAt = at;
    // Tag bits are rounded up to whole bytes. In the example above the flags are at 14, four slots
    // need one tag byte at 15, and the tail starts at 16.
    m_fixedEnd = at + 1 + quint32((kinds.size() * 2 + 7) / 8);
}

void TRowStore::clear()
{
    ReleaseAll();
    m_rows.clear();
    m_dateTimes.clear();
}

void TRowStore::ReleaseAll()
{
    // During a view m_rows lacks the hidden blocks. Going back to the held list releases each
    // block once, shown or not.
    if (m_viewing) {
        m_rows = std::move(m_held);
        m_held.clear();
        m_viewing = false;
    }
    for (char *block : m_rows) {
        // The QVariants go first, while the flags and tags that locate them can still be read;
        // Release then reads the flags too.
        Destroy(block);
        Release(block);
    }
    // Chunks are freed only after the loop above, since it reads the blocks inside them.
    for (char *chunk : m_chunks)
        ::operator delete(chunk);
    m_chunks.clear();
    m_rows.clear();
    m_free = m_freeEnd = nullptr;
}

// Takes over the blocks without touching them, so row identities survive the move. This store must
// hold no rows of its own by now. The source is left as an empty store in the by-hand layout and
// can be filled again.
void TRowStore::MoveFrom(TRowStore &other) noexcept
{
    m_kinds = std::move(other.m_kinds);
    m_offsets = std::move(other.m_offsets);
    m_flagsAt = other.m_flagsAt;
    m_fixedEnd = other.m_fixedEnd;
    m_rows = std::move(other.m_rows);
    m_held = std::move(other.m_held);
    m_viewing = std::exchange(other.m_viewing, false);
    m_chunks = std::move(other.m_chunks);
    m_free = std::exchange(other.m_free, nullptr);
    m_freeEnd = std::exchange(other.m_freeEnd, nullptr);
    m_lastChunkBytes = std::exchange(other.m_lastChunkBytes, 0);
    m_dateTimes = std::move(other.m_dateTimes);
    other.m_kinds.clear();
    other.m_offsets.clear();
    other.m_rows.clear();
    other.m_held.clear();
    other.m_chunks.clear();
    other.m_flagsAt = kListFlags;
    other.m_fixedEnd = kListHeader;
}

void TRowStore::CopyFrom(const TRowStore &other)
{
    Reset(other.m_kinds);
    // Room for every pointer is made first, so push_back cannot fail after a block has been
    // placed.
    m_rows.reserve(other.m_rows.size());
    for (const char *source : other.m_rows) {
        // Copied rows all go into chunks, even those that had a block of their own in the source;
        // Place rewrites the flag to match.
        char *block = Place(source, other.BlockSize(source), false);
        m_rows.push_back(block);
        if (!(quint8(block[m_flagsAt]) & kHasOthers))
            continue;
        // The bytes of the other values were copied as they are: each becomes a copy of its own.
        if (m_kinds.empty()) {
            const quint32 count = Load<quint32>(source);
            for (quint32 i = 0; i < count; ++i) {
                const quint32 at = kListHeader + i * quint32(sizeof(QVariant));
                // Constructed over the copied bytes without destroying them first: those bytes are
                // still the source's QVariant, and running a destructor on them would release what
                // the source holds.
                new (block + at) QVariant(*reinterpret_cast<const QVariant *>(source + at));
            }
            continue;
        }
        const char *tags = source + m_flagsAt + 1;
        quint32 at = m_fixedEnd;
        for (int slot = 0; slot < int(m_kinds.size()); ++slot) {
            const quint8 tag = TagOf(tags, slot);
            if (tag == kTagOther) {
                const quint32 place = AlignUp(at, alignof(QVariant));
                new (block + place) QVariant(*reinterpret_cast<const QVariant *>(source + place));
            }
            // Null and fixed-width slots take nothing in the tail, so `at` moves only past texts
            // and QVariants. BlockSize, TailOf and Destroy walk by the same rule.
            if (tag == kTagOther || (tag == kTagNative && m_kinds[size_t(slot)] == Kind::String))
                at = SkipTail(source, at, tag);
        }
    }
}

// Gives the bytes in use, not those allocated: Place rounds up to a multiple of 8, and a row
// rewritten shorter by Set counts with its new, smaller size.
quint32 TRowStore::BlockSize(const char *block) const
{
    if (m_kinds.empty())
        return kListHeader + Load<quint32>(block) * quint32(sizeof(QVariant));
    const char *tags = block + m_flagsAt + 1;
    quint32 at = m_fixedEnd;
    for (int slot = 0; slot < int(m_kinds.size()); ++slot) {
        const quint8 tag = TagOf(tags, slot);
        if (tag == kTagOther || (tag == kTagNative && m_kinds[size_t(slot)] == Kind::String))
            at = SkipTail(block, at, tag);
    }
    return at;
}

// Walks the tail entries of all earlier slots, so the cost grows with the slot number. Meaningful
// only for a slot that has a tail entry. For a text it returns the header, which may be at an odd
// place; for a QVariant it returns the aligned object.
const char *TRowStore::TailOf(const char *block, int slot) const
{
    const char *tags = block + m_flagsAt + 1;
    quint32 at = m_fixedEnd;
    for (int before = 0; before < slot; ++before) {
        const quint8 tag = TagOf(tags, before);
        if (tag == kTagOther || (tag == kTagNative && m_kinds[size_t(before)] == Kind::String))
            at = SkipTail(block, at, tag);
    }
    if (TagOf(tags, slot) == kTagOther)
        at = AlignUp(at, alignof(QVariant));
    return block + at;
}

// Runs the destructors of the QVariants in the block but frees no memory. The flag lets rows made
// only of native values skip the walk. Flags and tags stay as they were, which Release relies on.
void TRowStore::Destroy(char *block) const
{
    if (!(quint8(block[m_flagsAt]) & kHasOthers))
        return;
    if (m_kinds.empty()) {
        const quint32 count = Load<quint32>(block);
        for (quint32 i = 0; i < count; ++i)
            reinterpret_cast<QVariant *>(block + kListHeader + i * quint32(sizeof(QVariant)))->~QVariant();
        return;
    }
    const char *tags = block + m_flagsAt + 1;
    quint32 at = m_fixedEnd;
    for (int slot = 0; slot < int(m_kinds.size()); ++slot) {
        const quint8 tag = TagOf(tags, slot);
        if (tag == kTagOther)
            reinterpret_cast<QVariant *>(block + AlignUp(at, alignof(QVariant)))->~QVariant();
        if (tag == kTagOther || (tag == kTagNative && m_kinds[size_t(slot)] == Kind::String))
            at = SkipTail(block, at, tag);
    }
}

// A block inside a chunk is left where it is; its space comes back only when ReleaseAll frees the
// chunks.
void TRowStore::Release(char *block) const
{
    if (quint8(block[m_flagsAt]) & kOwnBlock)
        ::operator delete(block);
}

// Copies encoded bytes to their lasting place. Any QVariants among them move with the bytes, so
// the new block becomes their owner, except in CopyFrom, which constructs its own over them.
char *TRowStore::Place(const char *data, quint32 size, bool ownBlock)
{
    // Multiples of 8 keep the next block in the chunk aligned for its fixed values and QVariants:
    // 21 bytes take 24.
    const size_t bytes = AlignUp(std::max<quint32>(size, 8), 8);
    char *block = nullptr;
    if (ownBlock) {
        block = static_cast<char *>(::operator new(bytes));
    } else {
        if (size_t(m_freeEnd - m_free) < bytes) {
            // Chunks go 1024, 2048, 4096 and so on up to 256 KiB, and a larger row gets a chunk of
            // its own size. Whatever was left in the previous chunk stays unused.
            const size_t grown = m_chunks.empty() ? kFirstChunkBytes : std::min(kChunkBytes, m_lastChunkBytes * 2);
            const size_t chunkBytes = std::max(grown, bytes);
            m_lastChunkBytes = chunkBytes;
            RoomForOneMore(m_chunks);
            m_free = static_cast<char *>(::operator new(chunkBytes));
            m_freeEnd = m_free + chunkBytes;
            m_chunks.push_back(m_free);
        }
        block = m_free;
        m_free += bytes;
    }
    std::memcpy(block, data, size);
    // The own-block flag describes where this copy lives, so it is set here and not taken from the
    // data.
    block[m_flagsAt] = char((quint8(data[m_flagsAt]) & ~kOwnBlock) | (ownBlock ? kOwnBlock : 0));
    return block;
}

// ----- writing -------------------------------------------------------------------------------

void TRowStore::BeginRow()
{
    Q_ASSERT(!m_kinds.empty());
    // Zeroed tags mean null, so a slot that no Add call fills reads back as null.
    m_scratch.assign(m_fixedEnd, 0);
    m_nextSlot = 0;
    m_rowHasOthers = false;
}

// Only ORs bits in, so it relies on the tag still being zero: one call per slot and row.
void TRowStore::SetTag(int slot, quint8 tag)
{
    char &byte = m_scratch[m_flagsAt + 1 + size_t(slot >> 2)];
    byte = char(quint8(byte) | quint8(tag << ((slot & 3) * 2)));
}

// Appends to the tail, so slots must be written in ascending order; readers find an entry by
// passing those of the slots before it. The padding is counted from the start of the buffer and
// stays right in the block, which begins at a multiple of 8.
void TRowStore::WriteVariant(int slot, const QVariant &value)
{
    const size_t at = AlignUp(quint32(m_scratch.size()), alignof(QVariant));
    m_scratch.resize(at + sizeof(QVariant));
    // The buffer never destroys this object. Place hands its bytes to a block, and Destroy ends
    // its life there.
    new (m_scratch.data() + at) QVariant(value);
    SetTag(slot, kTagOther);
    m_rowHasOthers = true;
}

void TRowStore::WriteHeader(quint32 header)
{
    do {
        const quint8 byte = header & 0x7f;
        header >>= 7;
        m_scratch.push_back(char(header ? byte | 0x80 : byte));
    } while (header);
}

// An empty text still writes a one-byte header and a native tag, which keeps it apart from null.
void TRowStore::WriteNarrow(int slot, const char *text, qsizetype length)
{
    WriteHeader(quint32(length) << 1);
    const size_t at = m_scratch.size();
    m_scratch.resize(at + size_t(length));
    if (length > 0)
        std::memcpy(m_scratch.data() + at, text, size_t(length));
    SetTag(slot, kTagNative);
}

void TRowStore::WriteText(int slot, QStringView text)
{
    const qsizetype length = text.size();
    // One byte a character when all fit in Latin-1, otherwise two. The choice is made per text and
    // kept in the lowest bit of the header.
    if (QtPrivate::isLatin1(text)) {
        WriteHeader(quint32(length) << 1);
        const size_t at = m_scratch.size();
        m_scratch.resize(at + size_t(length));
        char *out = m_scratch.data() + at;
        const char16_t *in = text.utf16();
        for (qsizetype i = 0; i < length; ++i)
            out[i] = char(in[i]);
    } else {
        WriteHeader((quint32(length) << 1) | 1u);
        // The padding comes after the header, whose own length varies, so that the UTF-16 units
        // start at an even place.
        const size_t at = AlignUp(quint32(m_scratch.size()), 2);
        m_scratch.resize(at + 2 * size_t(length));
        std::memcpy(m_scratch.data() + at, text.utf16(), 2 * size_t(length));
    }
    SetTag(slot, kTagNative);
}

// Nothing is written, since a zero tag already means null; only the slot moves on.
void TRowStore::AddNull() { ++m_nextSlot; }

void TRowStore::AddInt(int value)
{
    const int slot = m_nextSlot++;
    const Kind kind = m_kinds[size_t(slot)];
    if (kind == Kind::Int32) {
        Store<qint32>(Fixed(slot), value);
        SetTag(slot, kTagNative);
    } else if (kind == Kind::Int16 && value >= std::numeric_limits<qint16>::min() &&
               value <= std::numeric_limits<qint16>::max()) {
        Store<qint16>(Fixed(slot), qint16(value));
        SetTag(slot, kTagNative);
    } else {
        // A number the column cannot hold is kept whole: 40000 in an Int16 column goes to the tail
        // as a QVariant and reads back as 40000.
        WriteVariant(slot, QVariant(value));
    }
}

void TRowStore::AddLongLong(qint64 value)
{
    const int slot = m_nextSlot++;
    if (m_kinds[size_t(slot)] == Kind::Int64) {
        Store<qint64>(Fixed(slot), value);
        SetTag(slot, kTagNative);
    } else {
        WriteVariant(slot, QVariant(qlonglong(value)));
    }
}

void TRowStore::AddDouble(double value)
{
    const int slot = m_nextSlot++;
    if (m_kinds[size_t(slot)] == Kind::Double) {
        Store<double>(Fixed(slot), value);
        SetTag(slot, kTagNative);
    } else {
        WriteVariant(slot, QVariant(value));
    }
}

void TRowStore::AddBool(bool value)
{
    const int slot = m_nextSlot++;
    if (m_kinds[size_t(slot)] == Kind::Bool) {
        Store<quint8>(Fixed(slot), value ? 1 : 0);
        SetTag(slot, kTagNative);
    } else {
        WriteVariant(slot, QVariant(value));
    }
}

void TRowStore::AddText(QStringView text)
{
    const int slot = m_nextSlot++;
    if (m_kinds[size_t(slot)] == Kind::String)
        WriteText(slot, text);
    else
        WriteVariant(slot, QVariant(text.toString()));
}

void TRowStore::AddLatin1(const char *text, qsizetype length)
{
    const int slot = m_nextSlot++;
    if (m_kinds[size_t(slot)] == Kind::String)
        WriteNarrow(slot, text, length);
    else
        WriteVariant(slot, QVariant(QString::fromLatin1(text, length)));
}

void TRowStore::AddUtf8(const char *text, qsizetype length)
{
    // ASCII bytes are the same in Latin-1, so they are stored without being decoded to UTF-16
    // first.
    if (QtPrivate::isAscii(QLatin1StringView(text, length))) {
        AddLatin1(text, length);
        return;
    }
    AddText(QString::fromUtf8(text, length));
}

void TRowStore::AddLocalDateTime(QDate date, QTime time)
{
    const int slot = m_nextSlot++;
    if (m_kinds[size_t(slot)] == Kind::DateTime) {
        // Stored as given, without the read-back comparison that EncodeCell makes for a QDateTime.
        Store<qint64>(Fixed(slot), Clock(date, time));
        SetTag(slot, kTagNative);
    } else {
        WriteVariant(slot, QVariant(QDateTime(date, time)));
    }
}

void TRowStore::AddVariant(const QVariant &value) { EncodeCell(m_nextSlot++, value); }

// Uses the compact form only when the QVariant has exactly the type that Value would give back, so
// a row reads back with the types it was given. Nothing is converted: a QString in an Int32 column
// stays a QString, kept in the tail.
void TRowStore::EncodeCell(int slot, const QVariant &value)
{
    if (!value.isValid())
        return; // the only null kept as a null tag
    if (value.isNull()) {
        WriteVariant(slot, value); // a typed null keeps its type and its nullness
        return;
    }
    const void *data = value.constData();
    const int type = value.typeId();
    switch (m_kinds[size_t(slot)]) {
    case Kind::Int16: {
        const int number = type == QMetaType::Int ? *static_cast<const int *>(data) : 0;
        if (type == QMetaType::Int && number >= std::numeric_limits<qint16>::min() &&
            number <= std::numeric_limits<qint16>::max()) {
            Store<qint16>(Fixed(slot), qint16(number));
            SetTag(slot, kTagNative);
            return;
        }
        break;
    }
    case Kind::Int32:
        if (type == QMetaType::Int) {
            Store<qint32>(Fixed(slot), *static_cast<const int *>(data));
            SetTag(slot, kTagNative);
            return;
        }
        break;
    case Kind::Int64:
        if (type == QMetaType::LongLong) {
            Store<qint64>(Fixed(slot), *static_cast<const qlonglong *>(data));
            SetTag(slot, kTagNative);
            return;
        }
        break;
    case Kind::Double:
        if (type == QMetaType::Double) {
            Store<double>(Fixed(slot), *static_cast<const double *>(data));
            SetTag(slot, kTagNative);
            return;
        }
        break;
    case Kind::Bool:
        if (type == QMetaType::Bool) {
            Store<quint8>(Fixed(slot), *static_cast<const bool *>(data) ? 1 : 0);
            SetTag(slot, kTagNative);
            return;
        }
        break;
    case Kind::DateTime:
        if (type == QMetaType::QDateTime) {
            // In place as the local clock when it reads back as the same date-time; any other
            // (on another clock than the local one, an invalid one, an hour that a change of clocks
            // repeats) as itself.
            const QDateTime &dateTime = *static_cast<const QDateTime *>(data);
            if (dateTime.isValid() && dateTime.timeSpec() == Qt::LocalTime) {
                const qint64 clock = Clock(dateTime.date(), dateTime.time());
                const QDateTime again = LocalDateTime(clock);
                if (again == dateTime && again.isValid()) {
                    Store<qint64>(Fixed(slot), clock);
                    SetTag(slot, kTagNative);
                    return;
                }
            }
        }
        break;
    case Kind::String:
        if (IsNativeText(value)) {
            WriteText(slot, *static_cast<const QString *>(data));
            return;
        }
        break;
    case Kind::Variant:
        break;
    }
    WriteVariant(slot, value);
}

// Leaves the encoded row in m_scratch for Place. With kinds, values past the last column are
// dropped and missing ones stay null; without kinds the row is as long as the list.
void TRowStore::EncodeRow(const QVariantList &values)
{
    if (m_kinds.empty()) {
        // By hand: the values as they are.
        const quint32 count = quint32(values.size());
        m_scratch.assign(kListHeader + count * sizeof(QVariant), 0);
        Store<quint32>(m_scratch.data(), count);
        m_scratch[m_flagsAt] = char(count > 0 ? kHasOthers : 0);
        // The buffer already has its full size, so these objects are not moved before Place copies
        // their bytes out.
        for (quint32 i = 0; i < count; ++i)
            new (m_scratch.data() + kListHeader + i * sizeof(QVariant)) QVariant(values[qsizetype(i)]);
        return;
    }
    BeginRow();
    const int count = int(m_kinds.size());
    const int given = int(std::min<qsizetype>(values.size(), count));
    for (int slot = 0; slot < given; ++slot)
        EncodeCell(slot, values[slot]);
    m_nextSlot = -1;
    if (m_rowHasOthers)
        m_scratch[m_flagsAt] = char(kHasOthers);
}

void TRowStore::EndRow()
{
    ShowAll(); // rows written after a view come after every row held
    m_nextSlot = -1;
    if (m_rowHasOthers)
        m_scratch[m_flagsAt] = char(kHasOthers);
    RoomForOneMore(m_rows);
    m_rows.push_back(Place(m_scratch.data(), quint32(m_scratch.size()), false));
}

void TRowStore::Append(const QVariantList &values)
{
    if (m_viewing) {
        // Unlike EndRow, this keeps the view: the row joins the end of both the shown and the held
        // rows.
        Insert(size(), values);
        return;
    }
    EncodeRow(values);
    RoomForOneMore(m_rows);
    m_rows.push_back(Place(m_scratch.data(), quint32(m_scratch.size()), false));
}

void TRowStore::Insert(qsizetype row, const QVariantList &values)
{
    EncodeRow(values);
    RoomForOneMore(m_rows);
    if (m_viewing)
        RoomForOneMore(m_held);
    // A block of its own gives its memory back as soon as Erase or a growing Set releases it.
    char *block = Place(m_scratch.data(), quint32(m_scratch.size()), true);
    m_rows.insert(m_rows.begin() + row, block);
    // The place asked for applies to the view only; among the held rows the new one is last.
    if (m_viewing)
        m_held.push_back(block);
}

void TRowStore::Set(qsizetype row, const QVariantList &values)
{
    // Encoded before the old block is touched, so `values` may come from the row being replaced.
    EncodeRow(values);
    char *old = m_rows[size_t(row)];
    const quint32 size = quint32(m_scratch.size());
    const quint32 room = BlockSize(old);
    Destroy(old);
    if (size <= room) {
        // In the old block's place: a record edited or normalised seldom grows.
        const bool own = quint8(old[m_flagsAt]) & kOwnBlock;
        std::memcpy(old, m_scratch.data(), size);
        // The copy has just overwritten the flags with those of the buffer, which lack the
        // own-block flag. Without putting it back, Release would not free such a block.
        old[m_flagsAt] = char((quint8(old[m_flagsAt]) & ~kOwnBlock) | (own ? kOwnBlock : 0));
        return;
    }
    m_rows[size_t(row)] = Place(m_scratch.data(), size, true);
    // The held list must drop the old pointer before it is released, or ReleaseAll would later
    // visit freed memory. A row moved this way also gets a new identity for IndexOf.
    ReplaceHeld(old, m_rows[size_t(row)]);
    Release(old);
}

// Decodes the whole row, changes one value and encodes it again. Without kinds a slot past the end
// lengthens the row with nulls; with kinds EncodeRow drops it.
void TRowStore::SetValue(qsizetype row, int slot, const QVariant &value)
{
    QVariantList values = Row(row);
    while (values.size() <= slot)
        values.append(QVariant());
    values[slot] = value;
    Set(row, values);
}

void TRowStore::Erase(qsizetype row)
{
    char *block = m_rows[size_t(row)];
    // The place is looked up while the block is still in the held list, and the row leaves both
    // lists, not just the view.
    if (m_viewing)
        m_held.erase(m_held.begin() + HeldPlace(block));
    Destroy(block);
    Release(block);
    m_rows.erase(m_rows.begin() + row);
}

void TRowStore::ReplaceHeld(const char *old, char *block)
{
    if (m_viewing)
        m_held[size_t(HeldPlace(old))] = block;
}

qsizetype TRowStore::HeldPlace(const char *block) const
{
    // From the newest: the row a post rewrites is most often the one just inserted, and the view
    // may hold a million older ones.
    const auto found = std::find(m_held.rbegin(), m_held.rend(), block);
    // Turns the reverse position into a forward index: with five held blocks the newest is found
    // at once, 5 - 0 - 1 = 4.
    return found == m_held.rend() ? -1 : qsizetype(m_held.rend() - found) - 1;
}

// Row numbers count in the full held list even when a view is already on, so a new view replaces
// the old one and does not narrow it further. Rows appear in the order given, and an index out of
// range throws from at() before m_rows changes.
void TRowStore::ShowHeld(const std::vector<qsizetype> &heldRows)
{
    if (!m_viewing) {
        m_held = m_rows;
        m_viewing = true;
    }
    std::vector<char *> shown;
    shown.reserve(heldRows.size());
    for (qsizetype row : heldRows)
        shown.push_back(m_held.at(size_t(row)));
    m_rows = std::move(shown);
}

// Brings back all rows in held order, so rows inserted during the view now stand at the end.
void TRowStore::ShowAll()
{
    if (!m_viewing)
        return;
    m_rows = std::move(m_held);
    m_held.clear();
    m_viewing = false;
}

qsizetype TRowStore::HeldIndexOf(qsizetype row) const { return m_viewing ? HeldPlace(m_rows[size_t(row)]) : row; }

// Compares block addresses without reading through them. Searches only the shown rows, so one
// hidden by a view gives -1.
qsizetype TRowStore::IndexOf(const void *identity) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), identity);
    return found == m_rows.end() ? -1 : qsizetype(found - m_rows.begin());
}

// ----- reading -------------------------------------------------------------------------------

QDateTime TRowStore::LocalDateTime(qint64 clock) const
{
    // Although const, this fills m_dateTimes, so two threads must not read dates from one store at
    // the same time.
    const auto found = m_dateTimes.constFind(clock);
    if (found != m_dateTimes.constEnd())
        return *found;
    qint64 day = clock / kMsecsPerDay;
    qint64 msecs = clock % kMsecsPerDay;
    // Division rounds toward zero, so a negative clock needs moving down a day: -1 becomes day -1
    // with 86399999 milliseconds.
    if (msecs < 0) {
        --day;
        msecs += kMsecsPerDay;
    }
    const QDateTime dateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(msecs)));
    if (m_dateTimes.size() >= kCachedDateTimes)
        m_dateTimes.clear();
    m_dateTimes.insert(clock, dateTime);
    return dateTime;
}

// An invalid QVariant stands for null and, without kinds, also for a slot past the row's own
// length. A slot that holds a QVariant in its tail gives it back whatever the column's kind.
QVariant TRowStore::Value(qsizetype row, int slot) const
{
    const char *block = m_rows[size_t(row)];
    if (m_kinds.empty()) {
        if (quint32(slot) >= Load<quint32>(block))
            return QVariant();
        return *reinterpret_cast<const QVariant *>(block + kListHeader + quint32(slot) * sizeof(QVariant));
    }
    const quint8 tag = TagOf(block + m_flagsAt + 1, slot);
    if (tag == kTagNull)
        return QVariant();
    if (tag == kTagOther)
        return *reinterpret_cast<const QVariant *>(TailOf(block, slot));
    const char *fixed = block + m_offsets[size_t(slot)];
    switch (m_kinds[size_t(slot)]) {
    case Kind::Int16:
        // Widened to int because EncodeCell accepts only an int for this kind, so the type
        // survives a round trip.
        return QVariant(int(Load<qint16>(fixed)));
    case Kind::Int32:
        return QVariant(int(Load<qint32>(fixed)));
    case Kind::Int64:
        return QVariant(qlonglong(Load<qint64>(fixed)));
    case Kind::Double:
        return QVariant(Load<double>(fixed));
    case Kind::Bool:
        return QVariant(Load<quint8>(fixed) != 0);
    case Kind::DateTime:
        return QVariant(LocalDateTime(Load<qint64>(fixed)));
    case Kind::String: {
        TextView text;
        Text(row, slot, text);
        return text.isWide ? QVariant(text.wide.toString()) : QVariant(QString(text.narrow));
    }
    case Kind::Variant:
        break;
    }
    return QVariant();
}

bool TRowStore::IsNull(qsizetype row, int slot) const
{
    const char *block = m_rows[size_t(row)];
    if (m_kinds.empty())
        return Value(row, slot).isNull();
    const quint8 tag = TagOf(block + m_flagsAt + 1, slot);
    if (tag == kTagNull)
        return true;
    // A typed null is kept as a QVariant, so the tag alone does not settle it.
    if (tag == kTagOther)
        return reinterpret_cast<const QVariant *>(TailOf(block, slot))->isNull();
    return false;
}

// True when some value of the row did not go into its column's compact form, typed nulls included.
// Without kinds it is false, although every value there is a QVariant.
bool TRowStore::HasOtherKinds(qsizetype row) const
{
    return !m_kinds.empty() && (quint8(m_rows[size_t(row)][m_flagsAt]) & kHasOthers);
}

// Gives a view of the characters inside the block without copying them, good only until the row is
// rewritten or erased or the store is cleared. False means that no compact text is there: a null,
// a QVariant or a column of another kind.
bool TRowStore::Text(qsizetype row, int slot, TextView &text) const
{
    if (m_kinds.empty() || m_kinds[size_t(slot)] != Kind::String)
        return false;
    const char *block = m_rows[size_t(row)];
    if (TagOf(block + m_flagsAt + 1, slot) != kTagNative)
        return false;
    const char *entry = TailOf(block, slot);
    quint32 at = 0;
    const quint32 header = ReadHeader(entry, at);
    const qsizetype length = qsizetype(header >> 1);
    text.isWide = header & 1;
    if (text.isWide) {
        // Wide texts start at an even place of the block, and blocks at a multiple of 8.
        const char *characters = entry + at;
        characters += (quintptr(characters) & 1);
        text.wide = QStringView(reinterpret_cast<const char16_t *>(characters), length);
        text.narrow = QLatin1StringView();
    } else {
        text.narrow = QLatin1StringView(entry + at, length);
        text.wide = QStringView();
    }
    return true;
}

QList<QVariantList> TRowStore::Rows() const
{
    QList<QVariantList> rows;
    rows.reserve(size());
    for (qsizetype row = 0; row < size(); ++row)
        rows.append(Row(row));
    return rows;
}

// Copies every value out, so the list stays good after the row changes. With kinds it always has
// one value per column, nulls included.
QVariantList TRowStore::Row(qsizetype row) const
{
    QVariantList values;
    if (m_kinds.empty()) {
        const char *block = m_rows[size_t(row)];
        const quint32 count = Load<quint32>(block);
        values.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            values.append(*reinterpret_cast<const QVariant *>(block + kListHeader + i * sizeof(QVariant)));
        return values;
    }
    values.reserve(qsizetype(m_kinds.size()));
    for (int slot = 0; slot < int(m_kinds.size()); ++slot)
        values.append(Value(row, slot));
    return values;
}
