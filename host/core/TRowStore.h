#pragma once

#include <QStringView>
#include <QVariant>
#include <QVariantList>
#include <vector>

// The stored rows of a dataset, each in one compact block: a tag per value (null, of its field's
// own kind, other), the values of fixed size in place (4 bytes for a 16- or 32-bit integer, 8 for
// a double, a large integer or a date-time), the texts as their UTF-16 characters after them.
// A value of another kind than its field's is kept as a QVariant in the block. Values read back
// are the same QVariant (same type, same value) that was stored.
class TRowStore {
public:
    enum class Kind : quint8 { Int32, Int64, Double, DateTime, Bool, String, Variant };

    TRowStore() = default;
    ~TRowStore() { clear(); }
    TRowStore(const TRowStore &) = delete;
    TRowStore &operator=(const TRowStore &) = delete;

    // Drops every row and lays rows out for values of these kinds, one per slot.
    void Reset(const std::vector<Kind> &kinds);
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    void clear();
    void shrink_to_fit() { m_rows.shrink_to_fit(); }
    void reserve(size_t count) { m_rows.reserve(count); }

    QVariant Value(size_t row, int slot) const;
    bool IsNull(size_t row, int slot) const;
    // The text of a slot held as a text of its own kind, without a copy; false otherwise.
    bool Text(size_t row, int slot, QStringView &text) const;
    QVariantList Row(size_t row) const;
    void Set(size_t row, const QVariantList &values);
    void Insert(size_t row, const QVariantList &values);
    void Append(const QVariantList &values) { Insert(m_rows.size(), values); }
    void Erase(size_t row);

private:
    char *Encode(const QVariantList &values) const;
    void Free(char *block) const;
    bool Native(const QVariant &value, Kind kind) const;

    std::vector<Kind> m_kinds;
    std::vector<quint32> m_offsets; // of each slot's fixed part in a block
    quint32 m_fixedEnd = 0;
    std::vector<char *> m_rows;
};
