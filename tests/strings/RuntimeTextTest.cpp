// The runtime's text functions: what counts as a blank, trimming, and the whole-number conversion.

#include "RuntimeText.h"
#include "Exceptions.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// IsBlank is checked against the same table as Trim: a text is blank exactly when nothing is left
// after trimming. Blanks inside the text stay, as in "a b".
TEST(RuntimeText, BlanksAreTheCharactersUpToTheSpace)
{
    struct Case {
        QString text;
        QString trimmed;
    };
    // QString::trimmed would strip a no-break space, so this case fails if Trim is ever built on
    // it.
    const QString nbsp(QChar(0x00A0));
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\r\n"), QString()},
        {QStringLiteral("\x01 a b \x1f"), QStringLiteral("a b")},
        {QStringLiteral("  Perez\x7f "), QStringLiteral("Perez\x7f")}, // DEL is no blank
        {nbsp + QStringLiteral("x") + nbsp, nbsp + QStringLiteral("x") + nbsp},
        {QString(QChar(0)) + QStringLiteral("AND") + QChar(0), QStringLiteral("AND")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Trim(c.text), c.trimmed);
        EXPECT_EQ(IsBlank(c.text), c.trimmed.isEmpty());
    }
    EXPECT_TRUE(IsBlankChar(QChar(0x20)));
    EXPECT_FALSE(IsBlankChar(QChar(0x21)));
}

// Leading spaces are skipped, but a trailing space or a leading tab is refused, so the conversion
// is stricter than Trim followed by a parse.
TEST(RuntimeText, StrToIntTakesWholeNumbersWithin32Bits)
{
    struct Good {
        const char *text;
        int value;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int.
    for (const Good &c : {Good{"0", 0}, Good{"  42", 42}, Good{"+7", 7}, Good{"-2147483648", -2147483647 - 1},
                          Good{"2147483647", 2147483647}, Good{"007", 7}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value);
    }
    for (const char *text : {"", " ", "-", "+", "12 ", "\t1", "1e3", "5.0", "0x10", "2147483648", "-2147483649",
                             "99999999999999999999", "1-"}) {
        SCOPED_TRACE(text);
        try {
            StrToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError &error) {
            // The message quotes the text as it was given, spaces included, so "12 " appears as
            // '12 '.
            EXPECT_EQ(error.Message(), QStringLiteral("'%1' no es un número entero válido").arg(QLatin1String(text)));
        }
    }
    // Digits of other scripts are no decimal digits here.
    EXPECT_THROW(StrToInt(QStringLiteral("\u0663")), EConvertError);
}

} // namespace
