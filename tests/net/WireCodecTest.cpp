// The protocol's codec: every kind of value a provider or a remote method uses comes back exactly
// as it was sent, chunks of rows come back as the rows they were made from, and messages that do
// not hold what they say are refused.
#include "Exceptions.h"
#include "TRowChunks.h"
#include "TWireCodec.h"
#include "TWireRequests.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Equal values of equal types, nulls of equal types, nested.
bool Same(const QVariant &a, const QVariant &b)
{
    // Types are compared first because QVariant's own == converts between numeric types: an int 7
    // and a qlonglong 7 would count as equal, hiding a value that came back as another kind.
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    // Both are null and of the same type by now, so there is no value left to compare.
    if (a.isNull())
        return true;
    if (a.typeId() == QMetaType::QDateTime) {
        // QDateTime's == compares moments only: 12:30 UTC equals 07:30 at five hours behind it.
        // Here the time spec, the date and time as written, and the offset must all agree. The
        // offset is compared only for valid values.
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x.isValid() == y.isValid() && x.timeSpec() == y.timeSpec() && x.date() == y.date() &&
               x.time() == y.time() && (!x.isValid() || x.offsetFromUtc() == y.offsetFromUtc());
    }
    if (a.typeId() == QMetaType::QVariantList) {
        // Elements go through Same again, so a changed type or a lost null type is noticed at any
        // depth, which comparing whole lists with == would let pass.
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!Same(x[i], y[i]))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QMap gives its keys in order, so equal key lists mean equal sets of keys, and the lookup
        // in y below always finds its entry.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!Same(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    // Text lists end here too, and for QString a null and an empty string are equal, so an element
    // QString() may come back as either.
    return a == b;
}

// Goes through the serialized bytes and a second message, so what is tested is what would travel
// and not just the object in memory. It uses EXPECT because ASSERT cannot be used in a function
// that returns a value.
QVariant RoundTrip(const QVariant &value)
{
    pb::Value wire;
    TWireCodec::ValueToWire(value, &wire);
    pb::Value parsed;
    EXPECT_TRUE(parsed.ParseFromString(wire.SerializeAsString()));
    return TWireCodec::ValueFromWire(parsed);
}

// Text that breaks shortcuts: the NUL would cut off a C string, and a lone surrogate has no valid
// UTF-8 form, so a conversion through UTF-8 would replace it. It survives only if the 16-bit units
// are carried as they are.
QString OddText()
{
    QString text = QStringLiteral("ñandú \u20ac 日本");
    text += QChar(0);                // a NUL inside
    text += QChar(char16_t(0xd800)); // a lone surrogate
    text += QStringLiteral("'; DROP TABLE X --");
    return text;
}

// A value with the label that SCOPED_TRACE prints when it fails.
struct TValueCase {
    const char *name;
    QVariant value;
};

// Holds a null of several types beside an invalid or empty value of the same type. In Qt 6 a
// QVariant holding an invalid QDateTime is not null, so "null date and time" and "invalid date and
// time" are different values and must remain so.
QList<TValueCase> ValueCases()
{
    const QDate day(2026, 2, 28);
    // The 123 milliseconds show whether the fraction of a second is kept.
    const QTime noon(12, 30, 45, 123);
    QVariantMap nested;
    nested.insert(QStringLiteral("usuario"), QStringLiteral("DEMO"));
    nested.insert(QStringLiteral("empresa"), 1);
    nested.insert(QStringLiteral("lista"), QVariantList{1, QStringLiteral("dos"), QVariant()});
    // An empty key, and bytes given with their length because the literal begins with a NUL.
    nested.insert(QString(), QVariantMap{{QStringLiteral("x"), QByteArray("\0\1", 2)}});
    // The lowest int and int64 are written as a subtraction because their positive counterparts,
    // such as 2147483648, do not fit the type. The PNG bytes have an explicit length of 7 since a
    // NUL stands in the middle.
    return {
        {"plain null", QVariant()},
        {"null text", QVariant(QMetaType::fromType<QString>())},
        {"null integer", QVariant(QMetaType::fromType<int>())},
        {"null date and time", QVariant(QMetaType::fromType<QDateTime>())},
        {"null bytes", QVariant(QMetaType::fromType<QByteArray>())},
        {"true", QVariant(true)},
        {"false", QVariant(false)},
        {"int", QVariant(-2147483647 - 1)},
        {"int64", QVariant(qlonglong(-9223372036854775807LL - 1))},
        {"double", QVariant(-1234.5678e200)},
        {"empty text", QVariant(QString(QLatin1String("")))},
        {"odd text", QVariant(OddText())},
        {"bytes", QVariant(QByteArray("\x89PNG\0\r\n", 7))},
        {"empty bytes", QVariant(QByteArray(""))},
        {"local date and time", QVariant(QDateTime(day, noon))},
        {"UTC date and time", QVariant(QDateTime(day, noon, Qt::UTC))},
        {"offset date and time", QVariant(QDateTime(day, noon, Qt::OffsetFromUTC, -5 * 3600))},
        {"invalid date and time", QVariant(QDateTime())},
        {"date", QVariant(day)},
        {"invalid date", QVariant(QDate())},
        {"list", QVariant(QVariantList{QStringLiteral("\"KBiEmple\""), 2, QVariant(), QVariantList{3.5}})},
        {"empty list", QVariant(QVariantList())},
        {"text list", QVariant(QStringList{QStringLiteral("a"), QString(), OddText()})},
        {"map", QVariant(nested)},
    };
}

} // namespace

TEST(WireCodecTest, EveryKindOfValueComesBackExactly)
{
    const QList<TValueCase> cases = ValueCases();
    QSet<int> kinds;
    for (const TValueCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant back = RoundTrip(c.value);
        EXPECT_TRUE(Same(back, c.value)) << back.typeName() << " " << back.toString().toStdString();
        // Only the outer type is counted: an int inside the nested map does not stand for the int
        // kind in the check below.
        kinds.insert(c.value.typeId());
    }
    // Every kind the methods use is in the table.
    for (const int kind : {int(QMetaType::UnknownType), int(QMetaType::Bool), int(QMetaType::Int),
                           int(QMetaType::LongLong), int(QMetaType::Double), int(QMetaType::QString),
                           int(QMetaType::QByteArray), int(QMetaType::QDateTime), int(QMetaType::QDate),
                           int(QMetaType::QVariantList), int(QMetaType::QStringList), int(QMetaType::QVariantMap)})
        EXPECT_TRUE(kinds.contains(kind)) << QMetaType(kind).name();
}

TEST(WireCodecTest, NarrowKindsTravelAsTheWideOnesAndOthersAreRefusedByName)
{
    // The expected values have the wide types, and Same insists on them. 4000000000 is above the
    // int maximum of 2147483647, so it needs the 64-bit kind; 1.5 is exact in binary, so widening
    // it from float changes nothing.
    EXPECT_TRUE(Same(RoundTrip(QVariant::fromValue<short>(-7)), QVariant(-7)));
    EXPECT_TRUE(Same(RoundTrip(QVariant(4000000000u)), QVariant(qlonglong(4000000000LL))));
    EXPECT_TRUE(Same(RoundTrip(QVariant(1.5f)), QVariant(1.5)));
    pb::Value wire;
    try {
        // A try block instead of EXPECT_THROW, because the message is examined too: it must name
        // the type that cannot be sent. ADD_FAILURE is reached only if nothing was thrown.
        TWireCodec::ValueToWire(QVariant(QTime(1, 2)), &wire);
        ADD_FAILURE() << "a time of day was sent";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String("QTime"))) << error.Message().toStdString();
    }
    // This is 18446744073709551615, beyond the 9223372036854775807 that a signed 64-bit integer
    // can hold, so it must be refused and not come back as -1.
    EXPECT_THROW(TWireCodec::ValueToWire(QVariant(qulonglong(-1)), &wire), EDatabaseError);
}

TEST(WireCodecTest, MalformedValuesAreRefused)
{
    pb::Value odd;
    // Three bytes cannot be a whole number of 16-bit units.
    odd.set_text(std::string("abc", 3));
    pb::Value unknownNull;
    // QTime is not a kind the codec carries, so a null of that type is refused as well.
    unknownNull.mutable_null()->set_type(QMetaType::QTime);
    // No kind of value is set at all. That is an error and not another way to write a null.
    pb::Value empty;
    pb::Value badDay;
    badDay.mutable_date_time()->set_valid(true);
    badDay.mutable_date_time()->set_julian_day(1);
    // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, so the last valid one is 86399999 and
    // this is the first past the end.
    badDay.mutable_date_time()->set_msecs(86400000);
    pb::Value badOffset;
    badOffset.mutable_date_time()->set_valid(true);
    badOffset.mutable_date_time()->set_julian_day(2460000);
    badOffset.mutable_date_time()->set_clock(pb::DateTimeValue::OFFSET);
    // 100000 seconds are more than 27 hours, further from UTC than any time zone.
    badOffset.mutable_date_time()->set_offset_seconds(100000);
    // The bad text again, now inside a list, to show that the elements are checked as strictly as
    // a single value.
    pb::Value nested;
    *nested.mutable_list()->add_items() = odd;
    for (const pb::Value *value : {&odd, &unknownNull, &empty, &badDay, &badOffset, &nested})
        EXPECT_THROW(TWireCodec::ValueFromWire(*value), EMalformedMessage) << value->DebugString();
    EXPECT_THROW(TWireCodec::FieldTypeFromWire(99), EMalformedMessage);
    pb::Delta delta;
    // The bit 16 is not among the flags a delta item may have.
    delta.add_items()->set_flags(16);
    EXPECT_THROW(TWireCodec::DeltaFromWire(delta), EMalformedMessage);
}

TEST(WireCodecTest, RequestsComeBackAsTheCallsTheyEncode)
{
    // The two items differ in type, flags, old and new values and the changed mark, so a field
    // that is dropped, swapped or given a fixed value shows up in at least one of them.
    TDelta delta;
    delta.kind = TDelta::Kind::Delete;
    delta.table = QStringLiteral("NM_DLICT");
    delta.items.append(
        {QStringLiteral("COD_EMPL"), TFieldType::Float, pfInWhere | pfInKey, QVariant(10010000.0), QVariant(), false});
    delta.items.append({QStringLiteral("DES_OBSE"), TFieldType::String, pfInUpdate, QVariant(OddText()),
                        QVariant(QStringLiteral("x")), true});
    pb::ApplyRequest apply;
    // Here the message is handed over in memory, without being serialized; what is tested is the
    // mapping between the calls and the messages.
    TWireRequests::Encode(TApplyCall{QStringLiteral("DtsPNmDlict"), {delta}}, &apply);
    const TApplyCall call = TWireRequests::Decode(apply);
    EXPECT_EQ(call.provider, QStringLiteral("DtsPNmDlict"));
    ASSERT_EQ(call.deltas.size(), 1);
    EXPECT_EQ(call.deltas[0].kind, TDelta::Kind::Delete);
    EXPECT_EQ(call.deltas[0].table, delta.table);
    ASSERT_EQ(call.deltas[0].items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const TDeltaItem &a = call.deltas[0].items[i], &b = delta.items[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.changed, b.changed);
        EXPECT_TRUE(Same(a.oldValue, b.oldValue));
        EXPECT_TRUE(Same(a.newValue, b.newValue));
    }

    pb::FetchRequest fetch;
    // The parameter's field type and the kind of its value are separate things: a Smallint
    // parameter holds an int, and both must return as they were.
    TWireRequests::Encode(TFetchCall{QStringLiteral("DtsPEmpresa"),
                                     OddText(),
                                     {{QStringLiteral("CODEMPR"), TFieldType::Smallint, 12}}},
                          &fetch);
    const TFetchCall read = TWireRequests::Decode(fetch);
    EXPECT_EQ(read.commandText, OddText());
    ASSERT_EQ(read.params.size(), 1);
    EXPECT_EQ(read.params[0].name, QStringLiteral("CODEMPR"));
    EXPECT_EQ(read.params[0].type, TFieldType::Smallint);
    EXPECT_TRUE(Same(read.params[0].value, QVariant(12)));

    pb::SignInRequest signIn;
    // The password is the odd text: a single altered unit would make it another password.
    TWireRequests::Encode(TSignInCall{QStringLiteral("KNmDlict.KNmDlictDmr"), QStringLiteral("DEMO"), OddText(), 2},
                          &signIn);
    const TSignInCall who = TWireRequests::Decode(signIn);
    EXPECT_EQ(who.password, OddText());
    EXPECT_EQ(who.company, 2);
}

namespace {

// Rows of every packed kind, with nulls, plus a column whose cells differ in kind.
QList<QVariantList> SampleRows(int count)
{
    // Each row has nine cells, and the tests below pass that 9 as the column count and address
    // columns by position: 0 int, 1 text, 2 int64, 3 double, 4 local date and time, 5 logical, 6
    // bytes, 7 mixed, 8 UTC. A new column must go at the end or those positions change.
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i) {
        // Rows 3, 10, 17 and so on have nulls. Column 1 uses a null of type text and column 0 one
        // without type, and each must keep its own.
        const bool null = i % 7 == 3;
        // Column 2 passes 32 bits from row 1 on, with 3000000000. Column 6 has bytes in every
        // fifth row, of length i % 13: row 0 holds an empty array, which is not a null, and row 5
        // holds five bytes.
        rows.append(QVariantList{
            null ? QVariant() : QVariant(i),
            null ? QVariant(QMetaType::fromType<QString>()) : QVariant(QStringLiteral("fila %1 ñ").arg(i)),
            QVariant(qlonglong(i) * 3000000000LL), QVariant(i * 0.25),
            null ? QVariant() : QVariant(QDateTime(QDate(2024, 1, 1).addDays(i % 40), QTime(0, 0))),
            QVariant(i % 2 == 0), i % 5 == 0 ? QVariant(QByteArray(i % 13, char(i))) : QVariant(),
            i % 3 == 0 ? QVariant(QStringLiteral("texto")) : QVariant(i), // mixed kinds
            QVariant(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC)), // not local: cell by cell
        });
    }
    return rows;
}

} // namespace

TEST(WireCodecTest, ChunksOfRowsComeBackAsTheRowsInOrder)
{
    // A number of rows and the size aimed at for each chunk. The cases cover no rows, a single
    // one, a limit smaller than any row, many chunks, and a limit of 1 MiB.
    struct TChunkCase {
        int rows;
        qsizetype chunkBytes;
    };
    for (const TChunkCase c : {TChunkCase{0, 1024}, TChunkCase{1, 1024}, TChunkCase{9, 1}, TChunkCase{1000, 4096},
                               TChunkCase{1000, 1 << 20}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, chunks of " << c.chunkBytes << " bytes");
        const QList<QVariantList> rows = SampleRows(c.rows);
        const int columns = 9;
        // One decoder serves all the chunks of a result, and each Decode adds its rows to those
        // already in back.
        TChunkDecoder decoder(columns);
        QList<QVariantList> back;
        qsizetype next = 0;
        int chunks = 0;
        // The body runs before the test, so a result without rows still makes one chunk, which
        // must decode to nothing.
        do {
            pb::FetchChunk chunk;
            // Encode returns the index of the first row not yet sent, which is where the next call
            // starts. It must advance every time or this loop would not end, even if a single row
            // is larger than chunkBytes.
            next = TRowChunks::Encode(rows, next, columns, c.chunkBytes, &chunk);
            pb::FetchChunk parsed;
            ASSERT_TRUE(parsed.ParseFromString(chunk.SerializeAsString()));
            decoder.Decode(parsed, back);
            ++chunks;
        } while (next < rows.size());
        // The count is asserted first because the loops index both lists with the same numbers.
        ASSERT_EQ(back.size(), rows.size());
        for (int r = 0; r < rows.size(); ++r)
            for (int i = 0; i < columns; ++i)
                ASSERT_TRUE(Same(back[r][i], rows[r][i])) << "row " << r << " column " << i;
        if (c.chunkBytes == 1) {
            EXPECT_EQ(chunks, c.rows); // one row at least per chunk
        }
        if (c.rows == 1000 && c.chunkBytes == 4096) {
            // With ten chunks or fewer, some chunk would hold at least 1000 / 10 = 100 rows,
            // leaving only about 40 of the 4096 bytes for each.
            EXPECT_GT(chunks, 10);
        }
    }
}

TEST(WireCodecTest, ChunksThatDoNotHoldWhatTheySayAreRefused)
{
    const QList<QVariantList> rows = SampleRows(20);
    pb::FetchChunk good;
    // The limit of 1 MiB is meant to take all 20 rows in one chunk, so every break below works on
    // complete columns.
    TRowChunks::Encode(rows, 0, 9, 1 << 20, &good);
    using TBreak = std::function<void(pb::FetchChunk &)>;
    // Each entry spoils one thing, in the column whose kind it needs: 0 for ints and nulls, 1 for
    // text, 5 for logical values, 7 for mixed ones. With one bit per row, 20 rows use two bytes
    // and four bits of a third, so 0x80 in the last byte marks a row that does not exist.
    const QList<QPair<const char *, TBreak>> breaks = {
        {"more rows than values", [](pb::FetchChunk &c) { c.set_rows(c.rows() + 1); }},
        {"a column too few", [](pb::FetchChunk &c) { c.mutable_cells()->RemoveLast(); }},
        {"a lost length", [](pb::FetchChunk &c) { c.mutable_cells(1)->mutable_lengths()->RemoveLast(); }},
        {"lengths past the characters", [](pb::FetchChunk &c) { c.mutable_cells(1)->set_lengths(0, 100000); }},
        {"an odd text", [](pb::FetchChunk &c) { c.mutable_cells(1)->mutable_chars()->push_back('x'); }},
        {"a null bitmap too short", [](pb::FetchChunk &c) { c.mutable_cells(0)->mutable_nulls()->pop_back(); }},
        {"nulls past the rows", [](pb::FetchChunk &c) { c.mutable_cells(0)->mutable_nulls()->back() |= char(0x80); }},
        {"an int past 32 bits", [](pb::FetchChunk &c) { c.mutable_cells(0)->set_integers(0, qint64(1) << 40); }},
        {"a logical value of 2", [](pb::FetchChunk &c) { c.mutable_cells(5)->set_integers(0, 2); }},
        {"a kind of no name", [](pb::FetchChunk &c) { c.mutable_cells(2)->set_kind(pb::ColumnCells::Kind(42)); }},
        {"a lost mixed value", [](pb::FetchChunk &c) { c.mutable_cells(7)->mutable_values()->RemoveLast(); }},
        {"a null of no type", [](pb::FetchChunk &c) { c.mutable_cells(0)->set_null_type(QMetaType::QTime); }},
    };
    for (const auto &[name, breakIt] : breaks) {
        SCOPED_TRACE(name);
        // A fresh copy each time keeps the breaks apart; otherwise a later case could be refused
        // for an earlier one's damage.
        pb::FetchChunk chunk = good;
        breakIt(chunk);
        QList<QVariantList> back;
        EXPECT_THROW(TChunkDecoder(9).Decode(chunk, back), EMalformedMessage);
    }
    // Rows without any column hold nothing to check them by: a few bytes claiming two thousand
    // million of them would have the reader make them all.
    pb::FetchChunk empty;
    empty.set_rows(std::numeric_limits<int>::max());
    QList<QVariantList> back;
    // The decoder expects no columns and the chunk has none, so the column count agrees and the
    // number of rows itself must be the reason to refuse.
    EXPECT_THROW(TChunkDecoder(0).Decode(empty, back), EMalformedMessage);
    // The refusal has to come before any row is added, not after part of them were made.
    EXPECT_TRUE(back.isEmpty());
}
