/*
 * Checks that TRowStore gives values back as they were stored, whichever way they were written: as
 * whole rows, cell by cell, or by replacing and inserting. Cells() supplies the sample row,
 * KindsOf and ValuesOf split it into the store's layout and its contents, and ExpectRow reads it
 * back through Row, Value and IsNull. Same is the strict comparison behind these checks. The later
 * tests cover texts read without conversion, views that show some of the held rows, rows without
 * declared kinds, and the mapping from column types to kinds.
 */
#include "DataPacket.h"
#include "TRowStore.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

using Kind = TRowStore::Kind;

// Same type, value and nullness, a null text still null and a date-time on its own clock (local, UTC or an offset).
bool Same(const QVariant &a, const QVariant &b)
{
    // QVariant's own == is too lenient here: an int 5 equals a 64-bit 5, a null QString equals an
    // empty one, and date-times on different clocks are equal when they name the same instant. The
    // extra conditions catch a store that loses those differences.
    return a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b &&
           (a.metaType().id() != QMetaType::QString || a.toString().isNull() == b.toString().isNull()) &&
           (a.metaType().id() != QMetaType::QDateTime || a.toDateTime().timeSpec() == b.toDateTime().timeSpec());
}

// The kind is what the slot is declared to hold, and the value may deliberately be of another
// type. The name appears in failure messages.
struct Cell {
    const char *what;
    Kind kind;
    QVariant value;
};

// Every kind with a value of its own, its edges, a null of each sort and values of other kinds.
std::vector<Cell> Cells()
{
    // Longer than 65535 characters, so a length kept in 16 bits would not be enough.
    const QString longText(70000, QLatin1Char('y'));
    // Values that do not suit their slot must keep both value and type. 70000 in a 16-bit slot
    // must not wrap to 4464, and a 64-bit 5 must not come back as a plain int although it would
    // fit. A null QString in a QVariant and a typed null are separate cases: isNull() is false for
    // the first and true for the second.
    return {
        {"16-bit", Kind::Int16, QVariant(-32768)},
        {"16-bit top", Kind::Int16, QVariant(32767)},
        {"16-bit slot, wider integer", Kind::Int16, QVariant(70000)},
        {"16-bit slot, large integer", Kind::Int16, QVariant(qlonglong(5))},
        {"32-bit", Kind::Int32, QVariant(-2147483647 - 1)},
        {"64-bit", Kind::Int64, QVariant(qlonglong(1) << 62)},
        {"double", Kind::Double, QVariant(-0.1)},
        {"double slot, text", Kind::Double, QVariant(QStringLiteral("12,5"))},
        {"bool", Kind::Bool, QVariant(true)},
        {"bool false", Kind::Bool, QVariant(false)},
        {"local date-time", Kind::DateTime, QVariant(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59, 999)))},
        {"date before the epoch", Kind::DateTime, QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))},
        {"UTC date-time", Kind::DateTime, QVariant(QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC))},
        {"invalid date-time", Kind::DateTime, QVariant(QDateTime())},
        {"date-time slot, text", Kind::DateTime, QVariant(QStringLiteral("no es fecha"))},
        {"ASCII text", Kind::String, QVariant(QStringLiteral("B00000012"))},
        {"Latin-1 text", Kind::String, QVariant(QStringLiteral("Peña Ñandú"))},
        {"wide text", Kind::String, QVariant(QStringLiteral("Ωmega \U0001F600"))},
        {"empty text", Kind::String, QVariant(QStringLiteral(""))},
        {"null text", Kind::String, QVariant(QString())},
        {"text with a NUL", Kind::String, QVariant(QString(QStringLiteral("a\0b")))},
        {"long text", Kind::String, QVariant(longText)},
        {"text slot, number", Kind::String, QVariant(42)},
        {"blob", Kind::Variant, QVariant(QByteArray("\0\1\2", 3))},
        {"list", Kind::Variant, QVariant(QStringList{QStringLiteral("a")})},
        {"null", Kind::Int32, QVariant()},
        {"typed null", Kind::String, QVariant(QMetaType::fromType<QString>())},
        {"typed null integer", Kind::Int32, QVariant(QMetaType::fromType<int>())},
    };
}

std::vector<Kind> KindsOf(const std::vector<Cell> &cells)
{
    // Keeps the order of the cells, as ValuesOf does, so slot n of a row built from both belongs
    // to cells[n].
    std::vector<Kind> kinds;
    for (const Cell &cell : cells)
        kinds.push_back(cell.kind);
    return kinds;
}

QVariantList ValuesOf(const std::vector<Cell> &cells)
{
    QVariantList values;
    for (const Cell &cell : cells)
        values.append(cell.value);
    return values;
}

void ExpectRow(const TRowStore &store, qsizetype row, const std::vector<Cell> &cells, const char *when)
{
    const QVariantList values = store.Row(row);
    // A wrong width ends this helper before the loop can index past the list. ASSERT_EQ leaves
    // only the helper, so the calling test carries on.
    ASSERT_EQ(values.size(), qsizetype(cells.size())) << when;
    for (size_t slot = 0; slot < cells.size(); ++slot) {
        // The same cell is read alone and as part of the whole row, since both ways must agree.
        EXPECT_TRUE(Same(store.Value(row, int(slot)), cells[slot].value)) << cells[slot].what << ", " << when;
        EXPECT_TRUE(Same(values[qsizetype(slot)], cells[slot].value)) << cells[slot].what << ", " << when;
        EXPECT_EQ(store.IsNull(row, int(slot)), cells[slot].value.isNull()) << cells[slot].what << ", " << when;
    }
}

} // namespace

TEST(RowStore, ValuesOfEveryKindComeBackAsTheyWentIn)
{
    const std::vector<Cell> cells = Cells();
    TRowStore store(KindsOf(cells));
    const QVariantList values = ValuesOf(cells);
    for (int i = 0; i < 3; ++i)
        store.Append(values);
    ASSERT_EQ(store.size(), 3);
    for (qsizetype row = 0; row < store.size(); ++row)
        ExpectRow(store, row, cells, "appended");

    // Copies and moves keep every value, the other kinds' included, after the source is gone.
    auto copy = std::make_unique<TRowStore>(store);
    // Emptying the source before the copy is read shows that the copy does not lean on the
    // source's storage.
    store.clear();
    EXPECT_TRUE(store.isEmpty());
    ExpectRow(*copy, 2, cells, "copied");
    TRowStore moved(std::move(*copy));
    // The moved-from store is destroyed before the new one is read, so nothing in the new one may
    // still belong to it.
    copy.reset();
    ExpectRow(moved, 0, cells, "moved");
    TRowStore assigned;
    // The target was built without kinds, so assignment must bring over the layout needed to read
    // the cells as well as the rows.
    assigned = moved;
    ExpectRow(assigned, 1, cells, "assigned");
}

TEST(RowStore, RowsWrittenCellByCellAreTheRowsOfTheirValues)
{
    // What each Add stores is what storing the QVariant of the value stores.
    const std::vector<Kind> kinds = {Kind::Int16,    Kind::Int16,  Kind::Int32,  Kind::Int64,  Kind::Double,
                                     Kind::Bool,     Kind::String, Kind::String, Kind::String, Kind::String,
                                     Kind::DateTime, Kind::Int32,  Kind::String, Kind::Double, Kind::String};
    const QDate date(2024, 2, 29);
    const QTime time(13, 45, 10, 500);
    // Most values suit their slot. The exceptions are 70000 in a 16-bit slot, a text in an Int32
    // slot, a date-time in a Double slot and a number in the last String slot; cell-by-cell
    // writing must keep these as faithfully as Append does.
    const QVariantList expected = {12,
                                   70000,
                                   -7,
                                   qlonglong(9000000000LL),
                                   2.75,
                                   true,
                                   QStringLiteral("C01-0000-1"),
                                   QStringLiteral("Peña"),
                                   QStringLiteral("Ωmega"),
                                   QStringLiteral(""),
                                   QDateTime(date, time),
                                   QStringLiteral("text in a number slot"),
                                   QVariant(),
                                   QDateTime(date, time),
                                   QVariant(1.5)};
    TRowStore store(kinds);
    // The Add calls name no slot: their order decides it. There is one call for each of the
    // fifteen kinds between BeginRow and EndRow, with AddNull filling the slot that has no value.
    store.BeginRow();
    store.AddInt(12);
    store.AddInt(70000);
    store.AddInt(-7);
    store.AddLongLong(9000000000LL);
    store.AddDouble(2.75);
    store.AddBool(true);
    store.AddLatin1("C01-0000-1", 10);
    const QByteArray pena = QStringLiteral("Peña").toUtf8();
    // The length is in bytes, not characters: "Peña" has four characters but five bytes in UTF-8.
    store.AddUtf8(pena.constData(), pena.size());
    const QByteArray omega = QStringLiteral("Ωmega").toUtf8();
    store.AddUtf8(omega.constData(), omega.size());
    // A length of zero must give an empty text, not a null one; Same tells the two apart.
    store.AddLatin1("", 0);
    store.AddLocalDateTime(date, time);
    store.AddText(QStringLiteral("text in a number slot"));
    store.AddNull();
    store.AddLocalDateTime(date, time);
    store.AddDouble(1.5);
    store.EndRow();
    // Row 1 holds the same values stored as QVariants, so the loop below checks both writing
    // routes against one list.
    store.Append(expected);
    ASSERT_EQ(store.size(), 2);
    for (int slot = 0; slot < int(kinds.size()); ++slot) {
        EXPECT_TRUE(Same(store.Value(0, slot), expected[slot]))
            << "slot " << slot << ": " << qPrintable(store.Value(0, slot).toString());
        EXPECT_TRUE(Same(store.Value(1, slot), expected[slot])) << "slot " << slot;
    }
    // Row 0 has values foreign to their slots, such as the text in the Int32 slot. The plain store
    // is the counterexample, with an int in an int slot.
    EXPECT_TRUE(store.HasOtherKinds(0));
    TRowStore plain({Kind::Int32});
    plain.Append({1});
    EXPECT_FALSE(plain.HasOtherKinds(0));
}

TEST(RowStore, TextsAreReadInPlaceInTheirOwnWidth)
{
    TRowStore store({Kind::String, Kind::Int32, Kind::String, Kind::String});
    store.Append({QStringLiteral("García"), 3, QStringLiteral("Ωmega"), QVariant(7)});
    TRowStore::TextView text;
    ASSERT_TRUE(store.Text(0, 0, text));
    // "García" fits in Latin-1 and is kept narrow, while the Ω of "Ωmega" does not fit and makes
    // that text wide. Comparisons against a QString must work for both widths.
    EXPECT_FALSE(text.isWide);
    EXPECT_EQ(text.compare(QStringLiteral("garcía"), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Gar"), Qt::CaseSensitive));
    ASSERT_TRUE(store.Text(0, 2, text));
    EXPECT_TRUE(text.isWide);
    // The size counts characters, not bytes: five for "Ωmega".
    EXPECT_EQ(text.size(), 5);
    EXPECT_EQ(text.back(), QLatin1Char('a'));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ωm"), Qt::CaseSensitive));
    EXPECT_FALSE(store.Text(0, 1, text)) << "not a text slot";
    // The declared kind alone does not decide: the cell itself must hold text. A caller that gets
    // false has to read the cell through Value instead.
    EXPECT_FALSE(store.Text(0, 3, text)) << "a number in a text slot";
}

TEST(RowStore, RowsAreReplacedInsertedAndErasedInPlace)
{
    TRowStore store({Kind::Int32, Kind::String, Kind::Variant});
    for (int i = 0; i < 5; ++i)
        store.Append({i, QStringLiteral("fila %1").arg(i), QVariant(QByteArray(size_t(i), 'b'))});
    // Shorter and longer replacements, in the row's block and in one of its own.
    store.Set(1, {10, QStringLiteral("x"), QVariant()});
    store.Set(2, {20, QString(500, QLatin1Char('z')), QVariant(QStringList{QStringLiteral("l")})});
    // Changes one slot, so the number 3 and the three-byte blob beside it must survive.
    store.SetValue(3, 1, QStringLiteral("Ñ"));
    store.Insert(0, {-1, QStringLiteral("primera"), QVariant()});
    // The insertion at the front moved the old row 4 to index 5, so this removes the row with key
    // 4 and leaves five rows.
    store.Erase(5);
    // Row 0 was given a blob of zero bytes, which equals a default QByteArray; Same separates null
    // from empty for texts but not for blobs.
    const QVariantList expected[] = {
        {-1, QStringLiteral("primera"), QVariant()},
        {0, QStringLiteral("fila 0"), QVariant(QByteArray())},
        {10, QStringLiteral("x"), QVariant()},
        {20, QString(500, QLatin1Char('z')), QVariant(QStringList{QStringLiteral("l")})},
        {3, QStringLiteral("Ñ"), QVariant(QByteArray(3, 'b'))},
    };
    ASSERT_EQ(store.size(), 5);
    for (qsizetype row = 0; row < store.size(); ++row)
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_TRUE(Same(store.Value(row, slot), expected[row][slot])) << "row " << row << " slot " << slot;
}

TEST(RowStore, AViewFollowsItsRowsThroughReplacementsInsertionsAndErasures)
{
    TRowStore store({Kind::Int32, Kind::String});
    for (int i = 0; i < 6; ++i)
        store.Append({i, QStringLiteral("fila %1").arg(i)});
    // From here on row numbers mean places in the view, in the order given: shown row 0 is held
    // row 4, row 1 is held row 1 and row 2 is held row 3.
    store.ShowHeld({4, 1, 3});
    store.Append({6, QStringLiteral("nueva")}); // shown last, held last
    // Longer texts move rows into blocks of their own: a shown old row and the new one.
    store.Set(1, {10, QString(300, QLatin1Char('x'))});
    // Shown row 3 is the row just appended, which is held row 6.
    store.Set(3, {60, QString(300, QLatin1Char('y'))});
    // Erasing through the view removes the row from the store too, so held rows after place 4 move
    // down by one.
    store.Erase(0); // held row 4
    const int shownKeys[] = {10, 3, 60};
    // The first two places lie before the erased row and stay the same. The appended row moves
    // from 6 to 5, and the view has to follow it.
    const qsizetype heldPlaces[] = {1, 3, 5};
    ASSERT_EQ(store.size(), 3);
    ASSERT_EQ(store.HeldCount(), 6);
    for (qsizetype row = 0; row < store.size(); ++row) {
        EXPECT_EQ(store.Value(row, 0).toInt(), shownKeys[row]) << "row " << row;
        EXPECT_EQ(store.HeldIndexOf(row), heldPlaces[row]) << "row " << row;
    }
    // Brings back the rows the view left out, in held order rather than view order. Key 4 stays
    // gone, and the replaced rows show their new keys 10 and 60.
    store.ShowAll();
    const int heldKeys[] = {0, 10, 2, 3, 5, 60};
    ASSERT_EQ(store.size(), 6);
    for (qsizetype row = 0; row < store.size(); ++row)
        EXPECT_EQ(store.Value(row, 0).toInt(), heldKeys[row]) << "row " << row;
    EXPECT_EQ(store.Value(5, 1).toString(), QString(300, QLatin1Char('y')));
}

TEST(RowStore, RowsWrittenByHandKeepTheirValuesAndWidths)
{
    // Without kinds, as tests and hand-made packets write them: any width, any value.
    TRowStore store = {{1, QStringLiteral("a")}, {2}, {}};
    // Adds a fourth row, wider than the others and starting with a null.
    store << QVariantList{QVariant(), 3.5, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)};
    ASSERT_EQ(store.size(), 4);
    EXPECT_EQ(store[0], (QVariantList{1, QStringLiteral("a")}));
    EXPECT_EQ(store.Row(1), QVariantList{2});
    EXPECT_TRUE(store.Row(2).isEmpty());
    EXPECT_FALSE(store.Value(1, 1).isValid()) << "a value past a short row is null";
    EXPECT_TRUE(Same(store.Value(3, 2), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)));
    // Writing past the end of a row widens it: row 1 had one value, so slot 1 is filled with a
    // null and slot 2 gets the text.
    store.SetValue(1, 2, QStringLiteral("c"));
    EXPECT_EQ(store.Row(1), (QVariantList{2, QVariant(), QStringLiteral("c")}));
    // Counting the passes proves that iteration visits each of the four rows, the empty one
    // included; the loop's comparisons alone would also pass if it stopped early.
    int rows = 0;
    for (const QVariantList &row : store) {
        EXPECT_EQ(row, store.Row(rows));
        ++rows;
    }
    EXPECT_EQ(rows, 4);
    // Copied before the clear, so the check after it shows that rows without kinds are copied
    // independently too.
    const TRowStore copy = store;
    store.clear();
    EXPECT_EQ(copy.Row(0), (QVariantList{1, QStringLiteral("a")}));
}

TEST(RowStore, EveryColumnTypeHasItsKind)
{
    // Unknown and Blob share the Variant kind, which holds values that have no kind of their own.
    const std::pair<TFieldType, Kind> expected[] = {
        {TFieldType::Unknown, Kind::Variant},   {TFieldType::String, Kind::String},
        {TFieldType::Smallint, Kind::Int16},    {TFieldType::Integer, Kind::Int32},
        {TFieldType::LargeInt, Kind::Int64},    {TFieldType::Float, Kind::Double},
        {TFieldType::DateTime, Kind::DateTime}, {TFieldType::Blob, Kind::Variant},
        {TFieldType::Boolean, Kind::Bool},
    };
    for (const auto &[type, kind] : expected)
        EXPECT_EQ(TRowStore::KindOf(type), kind) << int(type);
    // This relies on Boolean being the last enumerator, with values counted from zero: nine rows
    // match a Boolean of 8. A type inserted before it makes the check fail until the table gets a
    // row for it.
    EXPECT_EQ(std::size(expected), size_t(TFieldType::Boolean) + 1); // every type checked
    // The kinds come out in column order, which lets a slot number double as a column number.
    EXPECT_EQ(ColumnKinds({{QStringLiteral("A"), TFieldType::Smallint}, {QStringLiteral("B"), TFieldType::Blob}}),
              (std::vector<Kind>{Kind::Int16, Kind::Variant}));
}
