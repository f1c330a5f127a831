#include "UCrearPrograma.h"
#include "Ugnnorma.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char *name;
    QString text;
    QStringList items;
    QString rest;
};

// Q and the blank written out keep the cases readable.
const QString Q = QStringLiteral("\"");

const std::vector<SplitCase> &SplitCases()
{
    static const std::vector<SplitCase> cases = {
        {"words", "uno dos tres", {"uno", "dos", "tres"}, ""},
        {"quoted_then_word", Q + "dos palabras" + Q + " tres", {"dos palabras", "tres"}, ""},
        {"and_items_leave_the_list",
         "a " + Q + "and b = 1" + Q + " c " + Q + "AND d" + Q + " e",
         {"a", "c", "e"},
         "and b = 1"},
        {"and_prefix_of_a_word", "andes x", {"x"}, "andes"},
        // The three letters alone are an "AND" item too, in either case, quoted or not.
        {"bare_and", "a AND b", {"a", "b"}, "AND"},
        {"bare_and_lower_case_quoted", Q + "and" + Q + " x", {"x"}, "and"},
        {"leading_blank", " a", {"", "a"}, ""},
        {"run_of_blanks", "x   y", {"x", "y"}, ""},
        {"unpaired_quote", Q + "a b", {"", "a", "b"}, ""},
        {"two_quotes", Q + Q, {""}, ""},
        {"word_right_after_quotes", Q + "a b" + Q + "c", {"a b", "c"}, ""},
        {"quoted_part_is_trimmed", Q + " a " + Q, {"a"}, ""},
        {"tab_is_not_a_separator", "a\tb c", {"a\tb", "c"}, ""},
        // Left open by the rules of the split: our choices.
        {"quote_right_after_a_word", "x=" + Q + "a b" + Q, {"x=", "a b"}, ""},
        {"quote_right_after_a_word_unpaired", "x=" + Q + "a b", {"x=", "", "a", "b"}, ""},
        // Only a to z are upper-cased for the test; other letters are left alone.
        {"and_in_mixed_case", "AnD1 zz", {"zz"}, "AnD1"},
        {"accented_is_not_and", QString::fromUtf8("ánd x"), {QString::fromUtf8("ánd"), "x"}, ""},
        {"controls_at_the_ends_are_trimmed",
         "\x01"
         "a\x02 b",
         {"a", "b"},
         ""},
    };
    return cases;
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, ItemsAndRest)
{
    const SplitCase &c = GetParam();
    gSlParams = QStringList{"left from before"};
    QString t = c.text;
    SepararParametros(t);
    EXPECT_EQ(gSlParams, c.items) << gSlParams.join(u'|').toStdString();
    EXPECT_EQ(t, c.rest);
}

INSTANTIATE_TEST_SUITE_P(SepararParametros, SplitTable, ::testing::ValuesIn(SplitCases()),
                         [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(SepararParametros, TextBeyondSixteenBitCountsIsSplitWhole)
{
    QStringList words;
    for (int i = 0; i < 9000; ++i)
        words << QStringLiteral("w%1").arg(i);
    QString t = words.join(u' ') + QStringLiteral(" \"AND last\"");
    ASSERT_GT(t.size(), 32767);
    SepararParametros(t);
    EXPECT_EQ(gSlParams, words);
    EXPECT_EQ(t, QStringLiteral("AND last"));
}

TEST(SepararParametros, BlankTextGivesAnEmptyListAndEmptyRest)
{
    // The load never splits a blank text; called directly, the run still leaves its results.
    gSlParams = QStringList{"old"};
    QString t = QStringLiteral("   ");
    SepararParametros(t);
    EXPECT_TRUE(gSlParams.isEmpty());
    EXPECT_TRUE(t.isEmpty());
}

} // namespace
