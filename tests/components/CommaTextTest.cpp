/*
 * Checks how comma text is split into items and that a list written as comma text reads back
 * unchanged. A table fixes the parser's rules case by case, chosen lists try the writer, and
 * seeded random input mixes separators, quotes and NUL in ways the table does not list.
 */
#include "CommaText.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

struct CommaCase {
    const char *text;
    QStringList items;
};

class CommaTextParse : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextParse, GivesTheItems)
{
    const CommaCase &c = GetParam();
    EXPECT_EQ(ParseCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}

// Blanks and control characters separate items as commas do, and blanks around a comma add none:
// "a , b" gives two. A final comma adds an empty item, but not when a blank follows it. A quote
// opens a quoted item only at its start; inside one, a doubled quote stands for one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextParse,
    ::testing::Values(
        CommaCase{"a,b", {"a", "b"}}, CommaCase{"a b", {"a", "b"}}, CommaCase{"a\tb\nc", {"a", "b", "c"}},
        CommaCase{"\"a b\",c", {"a b", "c"}}, CommaCase{"\"a,b\"", {"a,b"}}, CommaCase{"\"a\"\"b\"", {"a\"b"}},
        CommaCase{"\"\"\"\"", {"\""}}, CommaCase{"", {}}, CommaCase{"   ", {}}, CommaCase{"  a", {"a"}},
        CommaCase{"a,,b", {"a", "", "b"}}, CommaCase{",", {"", ""}}, CommaCase{",a", {"", "a"}},
        CommaCase{"a,", {"a", ""}}, CommaCase{"a, ", {"a"}}, CommaCase{"a , b", {"a", "b"}},
        CommaCase{"\"unterminated", {"unterminated"}}, CommaCase{"\"un\"\"ter", {"un\"ter"}}, CommaCase{"\"", {""}},
        CommaCase{"\"\"", {""}}, CommaCase{"\"a\"b,c", {"a", "b", "c"}}, CommaCase{"a\"b", {"a\"b"}},
        CommaCase{"\"C:\\Program Files\\KBiEmple.exe\",Otro", {"C:\\Program Files\\KBiEmple.exe", "Otro"}},
        CommaCase{"Nómina Empleados", {"Nómina", "Empleados"}}));

TEST(CommaText, WritesWhatItReadsBack)
{
    // {} and {""} must be written differently: an empty text reads as no items, a pair of quotes
    // as one empty item.
    const QList<QStringList> lists = {
        {}, {""}, {"", ""}, {"a"}, {"a", ""}, {"a b", "c,d", "e\"f", ""}, {"\"", " ", ","}, {QString(QChar(0)), "x"}};
    for (const QStringList &items : lists)
        EXPECT_EQ(ParseCommaText(ToCommaText(items)), items) << ToCommaText(items).toStdString();
    EXPECT_EQ(ToCommaText({"a b", "c"}), "\"a b\",c");
    EXPECT_EQ(ToCommaText({"a", "", "b"}), "a,,b");
}

// Any text of the characters that matter ends in a list, and any list survives a round trip.
TEST(CommaText, ArbitraryTextsAndLists)
{
    // QStringLiteral takes its length from the literal, so the NUL in the middle does not cut it
    // short: seven characters.
    const QString alphabet = QStringLiteral("a\", \t\0b");
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    QRandomGenerator random(20130);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        const QStringList items = ParseCommaText(text);
        // Each character ends at most one item: "," has one character and gives two items, exactly
        // the limit.
        EXPECT_LE(items.size(), text.size() + 1);
        // Compares items, not texts: "a b" may come back as "a,b".
        EXPECT_EQ(ParseCommaText(ToCommaText(items)), items) << text.toStdString();

        QStringList list;
        // Up to three items of up to three characters, so empty lists and empty items turn up
        // often.
        const int count = random.bounded(4);
        for (int i = 0; i < count; ++i) {
            QString item;
            const int itemLength = random.bounded(4);
            for (int j = 0; j < itemLength; ++j)
                item += alphabet.at(random.bounded(alphabet.size()));
            list.append(item);
        }
        EXPECT_EQ(ParseCommaText(ToCommaText(list)), list) << ToCommaText(list).toStdString();
    }
}

} // namespace
