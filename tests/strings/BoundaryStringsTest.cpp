/*
 * Checks two kinds of string against QString: the BSTR, which keeps a 32-bit byte count just
 * before its text, and the runtime string, which keeps a reference-counted header there. The
 * parameterized tests send each sample text through both kinds and back, reading the memory in
 * front of the pointer directly as well as through the accessors. The other tests cover embedded
 * NULs, null pointers, a refused length, reallocation and reference counting. The pointers are
 * raw, so a test that gets a string must free it itself.
 */
#include "BoundaryStrings.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstring>

namespace {

struct TextCase {
    const char *name;
    QString text;
};

// Texts that must come back unchanged from either string kind.
const TextCase textCases[] = {
    {"empty", QString()},
    {"ascii", QStringLiteral("Casino")},
    {"accented", QStringLiteral("Raci\u00f3n de madrugada, Pe\u00f1a, Mar\u00eda \u00c1lvarez")},
    {"surrogate pair", QString::fromUtf8("vale \xF0\x9F\x8D\xBD fin")},
    {"leading byte order mark", QString(QChar(0xFEFF)) + QStringLiteral("x")},
};

// gtest takes only letters, digits and underscores in the name of a parameterized case, so
// "surrogate pair" becomes surrogate_pair.
std::string CaseName(const testing::TestParamInfo<TextCase> &info)
{
    std::string name = info.param.name;
    for (char &c : name)
        if (c == ' ')
            c = '_';
    return name;
}

// Reads the four bytes in front of the text without SysStringLen, so that the stored count is
// checked independently. It counts bytes and leaves out the terminator: five units give 10. The
// pointer must not be null.
uint32_t BytePrefix(const char16_t *bstr)
{
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char *>(bstr) - sizeof prefix, sizeof prefix);
    return prefix;
}

class RoundTrip : public testing::TestWithParam<TextCase> {};

// The surrogate pair text has 11 UTF-16 units, the pair counting as two, so its length is 11 and
// its prefix 22. The empty text must still give an allocated string, with prefix 0.
TEST_P(RoundTrip, BStrKeepsTextLengthPrefixAndTerminator)
{
    const QString &text = GetParam().text;
    char16_t *bstr = QStringToBStr(text);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), uint32_t(text.size()));
    EXPECT_EQ(BytePrefix(bstr), uint32_t(text.size() * 2));
    EXPECT_EQ(bstr[text.size()], u'\0');
    EXPECT_EQ(BStrToQString(bstr), text);
    // This reads up to the terminator instead of the stored length; both agree here because no
    // sample text contains a NUL.
    EXPECT_EQ(WideToQString(bstr), text);
    SysFreeString(bstr);
}

// In this kind an empty text is the null pointer, so there is no header to inspect and nothing to
// release.
TEST_P(RoundTrip, RuntimeStringKeepsTextAndHeader)
{
    const QString &text = GetParam().text;
    char16_t *str = RtlNewString(text);
    if (text.isEmpty()) {
        EXPECT_EQ(str, nullptr);
        return;
    }
    ASSERT_NE(str, nullptr);
    // The header ends where the text begins, so one RtlStringHeader back from the text pointer
    // reaches it. Its length counts units, unlike the BSTR's byte prefix.
    const auto *header = reinterpret_cast<const RtlStringHeader *>(str) - 1;
    EXPECT_EQ(header->codePage, 1200);
    EXPECT_EQ(header->elemSize, 2);
    EXPECT_EQ(header->refCnt, 1);
    EXPECT_EQ(header->length, text.size());
    EXPECT_EQ(str[text.size()], u'\0');
    EXPECT_EQ(RtlStringLength(str), text.size());
    EXPECT_EQ(RtlToQString(str), text);
    RtlRelease(str);
}

INSTANTIATE_TEST_SUITE_P(Texts, RoundTrip, testing::ValuesIn(textCases), CaseName);

TEST(BStr, EmbeddedNulsSurviveByStoredLength)
{
    const char16_t raw[] = {u'a', u'\0', u'\u00f1', u'\0', u'b'};
    char16_t *bstr = SysAllocStringLen(raw, 5);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 5u);
    EXPECT_EQ(BytePrefix(bstr), 10u);
    const QString text = BStrToQString(bstr);
    EXPECT_EQ(text, QString(reinterpret_cast<const QChar *>(raw), 5));
    // A NUL-terminated reading stops at the first NUL, as it should.
    EXPECT_EQ(WideToQString(bstr), QStringLiteral("a"));

    char16_t *back = QStringToBStr(text);
    EXPECT_EQ(SysStringLen(back), 5u);
    // Compares all 10 bytes, since a NUL-terminated comparison would end after the first unit.
    EXPECT_EQ(std::memcmp(back, raw, sizeof raw), 0);
    SysFreeString(back);
    SysFreeString(bstr);
}

TEST(BStr, NullTextGivesZeroedStringOfThatLength)
{
    char16_t *bstr = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(bstr, nullptr);
    EXPECT_EQ(SysStringLen(bstr), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(bstr[i], u'\0') << "at " << i;
    SysFreeString(bstr);

    char16_t *empty = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);
}

// 0x80000000 units of two bytes make 2^32 bytes, one more than a 32-bit prefix can hold; cut to 32
// bits, the count would be 0.
TEST(BStr, LengthWhoseBytesDoNotFitThePrefixIsRefused) { EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr); }

TEST(BStr, NullPointersAreHarmless)
{
    SysFreeString(nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(BStrToQString(nullptr).isEmpty());
    EXPECT_TRUE(WideToQString(nullptr).isEmpty());
    EXPECT_EQ(SysReAllocStringLen(nullptr, u"x", 1), 0);
}

TEST(BStr, ReAllocReplacesEvenFromItsOwnText)
{
    char16_t *bstr = nullptr;
    EXPECT_EQ(SysReAllocStringLen(&bstr, u"Comisariato", 11), 1);
    EXPECT_EQ(BStrToQString(bstr), QStringLiteral("Comisariato"));

    // The new text is the tail of the old string, which the call frees.
    EXPECT_EQ(SysReAllocStringLen(&bstr, bstr + 7, 4), 1);
    EXPECT_EQ(BStrToQString(bstr), QStringLiteral("iato"));
    EXPECT_EQ(BytePrefix(bstr), 8u);
    SysFreeString(bstr);
}

TEST(RuntimeString, ReferenceCountingFreesAtZero)
{
    char16_t *str = RtlNewString(QStringLiteral("Vale de alimentaci\u00f3n"));
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(RtlRefCount(str), 1);
    RtlAddRef(str);
    RtlAddRef(str);
    EXPECT_EQ(RtlRefCount(str), 3);
    RtlRelease(str);
    RtlRelease(str);
    EXPECT_EQ(RtlRefCount(str), 1);
    EXPECT_EQ(RtlToQString(str), QStringLiteral("Vale de alimentaci\u00f3n"));
    // The last release frees it; the sanitizer and valgrind runs report a leak or double free.
    RtlRelease(str);
}

// A count of -1 marks a constant. One added reference and three releases would use up an ordinary
// count, but here they must leave both the count and the text as they were.
TEST(RuntimeString, ConstantIsNeverCountedNorFreed)
{
    static constexpr RtlConstString constant(u"Raci\u00f3n");
    char16_t *str = constant.Data();
    ASSERT_EQ(reinterpret_cast<const void *>(str), reinterpret_cast<const void *>(constant.text));
    EXPECT_EQ(RtlRefCount(str), -1);
    EXPECT_EQ(RtlStringLength(str), 6);
    EXPECT_EQ(str[6], u'\0');
    const auto *header = reinterpret_cast<const RtlStringHeader *>(str) - 1;
    EXPECT_EQ(header->codePage, 1200);
    EXPECT_EQ(header->elemSize, 2);

    RtlAddRef(str);
    for (int i = 0; i < 3; ++i)
        RtlRelease(str);
    EXPECT_EQ(RtlRefCount(str), -1);
    EXPECT_EQ(RtlToQString(str), QStringLiteral("Raci\u00f3n"));
}

TEST(RuntimeString, EmptyConstantIsNull)
{
    static constexpr RtlConstString empty(u"");
    EXPECT_EQ(empty.Data(), nullptr);
}

TEST(RuntimeString, NullPointersAreHarmless)
{
    RtlAddRef(nullptr);
    RtlRelease(nullptr);
    EXPECT_EQ(RtlStringLength(nullptr), 0);
    EXPECT_EQ(RtlRefCount(nullptr), 0);
    EXPECT_TRUE(RtlToQString(nullptr).isEmpty());
}

} // namespace
