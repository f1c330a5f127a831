#include "TRowStore.h"

#include <QDateTime>
#include <QVarLengthArray>
#include <cstring>
#include <new>

namespace {

enum : quint8 { kTagNull = 0, kTagNative = 1, kTagVariant = 2 };

quint32 AlignUp(quint32 value, quint32 alignment) { return (value + alignment - 1) & ~(alignment - 1); }

quint32 FixedSize(TRowStore::Kind kind)
{
    switch (kind) {
    case TRowStore::Kind::Int32:
    case TRowStore::Kind::Bool:
    case TRowStore::Kind::String:
    case TRowStore::Kind::Variant: return 4; // the last two: the offset of their tail part
    case TRowStore::Kind::Int64:
    case TRowStore::Kind::Double:
    case TRowStore::Kind::DateTime: return 8;
    }
    return 8;
}

template<typename T> T Load(const char *at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template<typename T> void Store(char *at, const T &value) { std::memcpy(at, &value, sizeof(T)); }

} // namespace

void TRowStore::Reset(const std::vector<Kind> &kinds)
{
    clear();
    m_kinds = kinds;
    m_offsets.assign(kinds.size(), 0);
    // Block: the tags, then each slot's fixed part at its natural alignment, then the tail.
    quint32 at = quint32(kinds.size());
    for (size_t slot = 0; slot < kinds.size(); ++slot) {
        const quint32 size = FixedSize(kinds[slot]);
        at = AlignUp(at, size);
        m_offsets[slot] = at;
        at += size;
    }
    m_fixedEnd = at;
}

void TRowStore::clear()
{
    for (char *block : m_rows)
        Free(block);
    m_rows.clear();
}

bool TRowStore::Native(const QVariant &value, Kind kind) const
{
    switch (kind) {
    case Kind::Int32: return value.typeId() == QMetaType::Int;
    case Kind::Int64: return value.typeId() == QMetaType::LongLong;
    case Kind::Double: return value.typeId() == QMetaType::Double;
    case Kind::DateTime: return value.typeId() == QMetaType::QDateTime;
    case Kind::Bool: return value.typeId() == QMetaType::Bool;
    case Kind::String:
        // A null QString keeps its nullness only as a QVariant.
        return value.typeId() == QMetaType::QString && !static_cast<const QString *>(value.constData())->isNull();
    case Kind::Variant: return false;
    }
    return false;
}

char *TRowStore::Encode(const QVariantList &values) const
{
    static const QVariant none;
    const size_t count = m_kinds.size();
    QVarLengthArray<quint8, 64> tags(qsizetype(count), kTagNull);
    quint32 size = m_fixedEnd;
    for (size_t slot = 0; slot < count; ++slot) {
        const QVariant &value = slot < size_t(values.size()) ? values[qsizetype(slot)] : none;
        if (!value.isValid())
            continue;
        const bool native = Native(value, m_kinds[slot]);
        tags[qsizetype(slot)] = native ? kTagNative : kTagVariant;
        if (native) {
            if (m_kinds[slot] == Kind::String)
                size = AlignUp(size, 4) + 4 + 2 * quint32(static_cast<const QString *>(value.constData())->size());
        } else {
            size = AlignUp(size, alignof(QVariant)) + quint32(sizeof(QVariant));
        }
    }
    char *block = static_cast<char *>(::operator new(AlignUp(size, 8)));
    std::memset(block, 0, m_fixedEnd);
    quint32 tail = m_fixedEnd;
    for (size_t slot = 0; slot < count; ++slot) {
        if (tags[qsizetype(slot)] == kTagNull)
            continue; // an invalid QVariant: the only null kept as tag 0
        const QVariant &value = values[qsizetype(slot)];
        char *fixed = block + m_offsets[slot];
        if (tags[qsizetype(slot)] == kTagVariant) {
            // Here a typed null QVariant keeps its type too.
            tail = AlignUp(tail, alignof(QVariant));
            new (block + tail) QVariant(value);
            Store<quint32>(fixed, tail);
            tail += quint32(sizeof(QVariant));
            block[slot] = char(kTagVariant);
            continue;
        }
        block[slot] = char(kTagNative);
        switch (m_kinds[slot]) {
        case Kind::Int32: Store<qint32>(fixed, qint32(*static_cast<const int *>(value.constData()))); break;
        case Kind::Int64: Store<qint64>(fixed, *static_cast<const qlonglong *>(value.constData())); break;
        case Kind::Double: Store<double>(fixed, *static_cast<const double *>(value.constData())); break;
        case Kind::Bool: Store<quint32>(fixed, *static_cast<const bool *>(value.constData()) ? 1u : 0u); break;
        case Kind::DateTime: new (fixed) QDateTime(*static_cast<const QDateTime *>(value.constData())); break;
        case Kind::String: {
            const QString &text = *static_cast<const QString *>(value.constData());
            tail = AlignUp(tail, 4);
            Store<quint32>(block + tail, quint32(text.size()));
            std::memcpy(block + tail + 4, text.constData(), size_t(text.size()) * 2);
            Store<quint32>(fixed, tail);
            tail += 4 + 2 * quint32(text.size());
            break;
        }
        case Kind::Variant: break;
        }
    }
    return block;
}

void TRowStore::Free(char *block) const
{
    if (!block)
        return;
    for (size_t slot = 0; slot < m_kinds.size(); ++slot) {
        const quint8 tag = quint8(block[slot]);
        if (tag == kTagVariant)
            reinterpret_cast<QVariant *>(block + Load<quint32>(block + m_offsets[slot]))->~QVariant();
        else if (tag == kTagNative && m_kinds[slot] == Kind::DateTime)
            reinterpret_cast<QDateTime *>(block + m_offsets[slot])->~QDateTime();
    }
    ::operator delete(block);
}

QVariant TRowStore::Value(size_t row, int slot) const
{
    const char *block = m_rows[row];
    const quint8 tag = quint8(block[slot]);
    if (tag == kTagNull)
        return QVariant();
    const char *fixed = block + m_offsets[size_t(slot)];
    if (tag == kTagVariant)
        return *reinterpret_cast<const QVariant *>(block + Load<quint32>(fixed));
    switch (m_kinds[size_t(slot)]) {
    case Kind::Int32: return QVariant(int(Load<qint32>(fixed)));
    case Kind::Int64: return QVariant(qlonglong(Load<qint64>(fixed)));
    case Kind::Double: return QVariant(Load<double>(fixed));
    case Kind::Bool: return QVariant(Load<quint32>(fixed) != 0);
    case Kind::DateTime: return QVariant(*reinterpret_cast<const QDateTime *>(fixed));
    case Kind::String: {
        const quint32 at = Load<quint32>(fixed);
        return QVariant(QString(reinterpret_cast<const QChar *>(block + at + 4), qsizetype(Load<quint32>(block + at))));
    }
    case Kind::Variant: break;
    }
    return QVariant();
}

bool TRowStore::IsNull(size_t row, int slot) const
{
    const char *block = m_rows[row];
    const quint8 tag = quint8(block[slot]);
    if (tag == kTagNull)
        return true;
    if (tag == kTagVariant)
        return reinterpret_cast<const QVariant *>(block + Load<quint32>(block + m_offsets[size_t(slot)]))->isNull();
    return false;
}

bool TRowStore::Text(size_t row, int slot, QStringView &text) const
{
    const char *block = m_rows[row];
    if (quint8(block[slot]) != kTagNative || m_kinds[size_t(slot)] != Kind::String)
        return false;
    const quint32 at = Load<quint32>(block + m_offsets[size_t(slot)]);
    text = QStringView(reinterpret_cast<const QChar *>(block + at + 4), qsizetype(Load<quint32>(block + at)));
    return true;
}

QVariantList TRowStore::Row(size_t row) const
{
    QVariantList values;
    values.reserve(qsizetype(m_kinds.size()));
    for (size_t slot = 0; slot < m_kinds.size(); ++slot)
        values.append(Value(row, int(slot)));
    return values;
}

void TRowStore::Set(size_t row, const QVariantList &values)
{
    char *block = Encode(values);
    Free(m_rows[row]);
    m_rows[row] = block;
}

void TRowStore::Insert(size_t row, const QVariantList &values)
{
    char *block = Encode(values);
    try {
        m_rows.insert(m_rows.begin() + qptrdiff(row), block);
    } catch (...) {
        Free(block);
        throw;
    }
}

void TRowStore::Erase(size_t row)
{
    Free(m_rows[row]);
    m_rows.erase(m_rows.begin() + qptrdiff(row));
}
