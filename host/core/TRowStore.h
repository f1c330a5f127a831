#pragma once

#include "BrovanHostGlobal.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <QVariantList>
#include <initializer_list>
#include <vector>

enum class TFieldType;

// Rows of values in compact blocks: how a read travels from a provider to a dataset, and how the
// dataset keeps its records. Laid out for kinds (one per slot, from the columns' types), a row is
// one block: the values of fixed size in place at their own size (2 bytes for a 16-bit integer, 4
// for a 32-bit one, 8 for a double, a large integer or a date-time, 1 for a boolean), two bits per
// slot telling null, of the slot's kind or of another, and after them the texts (one byte a
// character when all are Latin-1, else two) and the values of another kind, kept as QVariant.
// Without kinds (rows written by hand) every value is kept as its QVariant. Either way a value reads
// back as the QVariant that was stored: the same type, value and nullness.
//
// Rows appended go into large shared chunks; a row replaced with a longer one or inserted in the
// middle gets a block of its own. Not for readers on several threads at once (the date-times read
// are kept in a small cache).
class BROVANHOST_EXPORT TRowStore {
public:
    enum class Kind : quint8 { Int16, Int32, Int64, Double, DateTime, Bool, String, Variant };
    // The kind a column of `type` is laid out in.
    static Kind KindOf(TFieldType type);

    TRowStore() = default;
    explicit TRowStore(const std::vector<Kind> &kinds) { Reset(kinds); }
    TRowStore(std::initializer_list<QVariantList> rows);
    TRowStore(const TRowStore &other);
    TRowStore(TRowStore &&other) noexcept;
    TRowStore &operator=(const TRowStore &other);
    TRowStore &operator=(TRowStore &&other) noexcept;
    TRowStore &operator=(std::initializer_list<QVariantList> rows);
    ~TRowStore();

    // Drops every row and lays rows out for values of these kinds, one per slot (none: by hand).
    void Reset(const std::vector<Kind> &kinds);
    const std::vector<Kind> &Kinds() const { return m_kinds; }

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool empty() const { return m_rows.empty(); }
    bool isEmpty() const { return m_rows.empty(); }
    void clear();
    void reserve(qsizetype count) { m_rows.reserve(size_t(count)); }
    void shrink_to_fit() { m_rows.shrink_to_fit(); }

    QVariant Value(qsizetype row, int slot) const;
    bool IsNull(qsizetype row, int slot) const;
    // Whether any value of the row is of another kind than its slot's.
    bool HasOtherKinds(qsizetype row) const;
    QVariantList Row(qsizetype row) const;
    // Every row as its values.
    QList<QVariantList> Rows() const;
    const QVariantList operator[](qsizetype row) const { return Row(row); }
    const QVariantList front() const { return Row(0); }

    // A stored text without a copy: its Latin-1 bytes or its UTF-16 characters.
    struct TextView {
        QLatin1StringView narrow;
        QStringView wide;
        bool isWide = false;
        qsizetype size() const { return isWide ? wide.size() : narrow.size(); }
        QChar back() const { return isWide ? wide.back() : QChar(narrow.back()); }
        bool startsWith(const QString &text, Qt::CaseSensitivity cs) const
        {
            return isWide ? wide.startsWith(text, cs) : narrow.startsWith(text, cs);
        }
        int compare(const QString &text, Qt::CaseSensitivity cs) const
        {
            return isWide ? wide.compare(text, cs) : narrow.compare(text, cs);
        }
    };
    // The text of a slot held as a text of the slot's own kind; false otherwise.
    bool Text(qsizetype row, int slot, TextView &text) const;

    void Set(qsizetype row, const QVariantList &values);
    void SetValue(qsizetype row, int slot, const QVariant &value);
    void Insert(qsizetype row, const QVariantList &values);
    void Append(const QVariantList &values);
    void append(const QVariantList &values) { Append(values); }
    TRowStore &operator<<(const QVariantList &values)
    {
        Append(values);
        return *this;
    }
    void Erase(qsizetype row);

    // A view of the rows: the rows shown (those that Value, Row, Set... number) are some of the
    // rows held, in an order of the caller's. HeldCount() and ShowHeld() number the rows held in
    // the order they were read (rows inserted since come last); ShowAll() ends the view. A copy
    // holds the rows shown only.
    qsizetype HeldCount() const { return qsizetype(m_viewing ? m_held.size() : m_rows.size()); }
    void ShowHeld(const std::vector<qsizetype> &heldRows);
    void ShowAll();
    bool Viewing() const { return m_viewing; }
    // The same row wherever the view puts it (for keeping the current record).
    const void *Identity(qsizetype row) const { return m_rows[size_t(row)]; }
    qsizetype IndexOf(const void *identity) const;
    // The place among the rows held of a row shown.
    qsizetype HeldIndexOf(qsizetype row) const;

    // Rows written cell by cell, in slot order, by a reader that has each value in its own kind
    // (a database's result): no QVariant per cell. Each Add stores what storing the QVariant of
    // that value would store. Laid-out stores only.
    void BeginRow();
    void AddNull();
    void AddInt(int value);
    void AddLongLong(qint64 value);
    void AddDouble(double value);
    void AddBool(bool value);
    void AddText(QStringView text);
    void AddLatin1(const char *text, qsizetype length);
    void AddUtf8(const char *text, qsizetype length);
    // The local date-time of `date` and `time`, which the caller knows to be a valid one.
    void AddLocalDateTime(QDate date, QTime time);
    void AddVariant(const QVariant &value);
    void EndRow();

    // Iteration over the rows, each as its values.
    class const_iterator {
    public:
        const_iterator(const TRowStore *store, qsizetype row) : m_store(store), m_row(row) {}
        QVariantList operator*() const { return m_store->Row(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return m_row != other.m_row; }

    private:
        const TRowStore *m_store;
        qsizetype m_row;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    void EncodeRow(const QVariantList &values);
    void EncodeCell(int slot, const QVariant &value);
    void WriteText(int slot, QStringView text);
    void WriteHeader(quint32 header);
    void WriteNarrow(int slot, const char *text, qsizetype length);
    void WriteVariant(int slot, const QVariant &value);
    void SetTag(int slot, quint8 tag);
    char *Fixed(int slot) { return m_scratch.data() + m_offsets[size_t(slot)]; }
    quint32 BlockSize(const char *block) const;
    const char *TailOf(const char *block, int slot) const;
    void Destroy(char *block) const;
    void Release(char *block) const;
    char *Place(const char *data, quint32 size, bool ownBlock);
    void CopyFrom(const TRowStore &other);
    void MoveFrom(TRowStore &other) noexcept;
    void ReleaseAll();
    QDateTime LocalDateTime(qint64 clock) const;

    // Rows written by hand: a block holds the count of its values, its flags, then the values.
    static constexpr quint32 kListFlags = 4;
    static constexpr quint32 kListHeader = 8;

    std::vector<Kind> m_kinds;        // none: rows of QVariants written by hand
    std::vector<quint32> m_offsets;   // of each slot's fixed part in a block
    quint32 m_flagsAt = kListFlags;   // the block's flags, then its tags
    quint32 m_fixedEnd = kListHeader; // where the texts and the other values start
    std::vector<char *> m_rows;
    std::vector<char *> m_held; // while viewing: every row, in the order read
    bool m_viewing = false;
    void ReplaceHeld(const char *old, char *block);
    // A block's place among the rows held, or -1.
    qsizetype HeldPlace(const char *block) const;
    std::vector<char *> m_chunks; // the shared chunks of appended rows
    char *m_free = nullptr;       // free part of the last chunk
    char *m_freeEnd = nullptr;
    size_t m_lastChunkBytes = 0;
    // The row being written cell by cell.
    std::vector<char> m_scratch;
    int m_nextSlot = -1;
    bool m_rowHasOthers = false;
    mutable QHash<qint64, QDateTime> m_dateTimes; // read lately, by their clock value
};
