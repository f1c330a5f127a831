// Text entry of every field kind but dates (see FuzzDateText.cpp): sized and fixed-width text,
// 16-bit counts, integers, large integers, floating point numbers and booleans. The second
// byte of the input chooses the field; the rest is the text a user typed.

#include "FieldDataSet.h"

#include <cmath>

namespace {

// Each run types one text into one field of a record shared by all runs, then checks the value the
// field holds. The first byte selects the field and the remaining bytes become the text. The
// record stays in insert state and keeps values from earlier inputs, so a stored value is examined
// only after Enter has accepted the new text. A refused integer is checked the other way round:
// its text must not be a number within the field's limits.
struct Fields {
    TMemoryDataSet set;
    TStringField *text = new TStringField(&set, QStringLiteral("TEXTO"), 10);
    TStringField *fixed = new TStringField(&set, QStringLiteral("FIJO"), 3);
    TSmallintField *count = new TSmallintField(&set, QStringLiteral("CANTIDAD"));
    TIntegerField *integer = new TIntegerField(&set, QStringLiteral("ENTERO"));
    TLargeintField *large = new TLargeintField(&set, QStringLiteral("GRANDE"));
    TFloatField *real = new TFloatField(&set, QStringLiteral("VALOR"));
    TBooleanField *flag = new TBooleanField(&set, QStringLiteral("MARCA"));

    // The fields must already be attached here, because OpenForInsert builds the column list from
    // the dataset's fields before opening it.
    Fields()
    {
        fixed->FixedChar = true;
        real->Currency = true;
        fuzz::OpenForInsert(set);
    }
};

Fields &Record()
{
    // Built on the first call and deliberately never deleted; the static pointer keeps it
    // reachable, so a leak checker does not report it.
    static Fields *fields = new Fields;
    return *fields;
}

void CheckString(const TStringField *field, const QString &text)
{
    const QVariant value = field->Value();
    if (text.isEmpty()) {
        fuzz::Check(value.isNull(), "empty text clears a text field");
        return;
    }
    const QString stored = value.toString();
    fuzz::Check(stored.size() <= field->Size, "a text field holds at most its size");
    // A prefix test rather than equality, so cutting is allowed: "abcdefghijkl" in the field of
    // size 10 may be held as "abcdefghij".
    fuzz::Check(text.startsWith(stored), "a text field keeps the beginning of the text");
    if (field->FixedChar)
        fuzz::Check(!stored.endsWith(QLatin1Char(' ')), "a fixed-width field holds no padding");
}

void CheckInteger(const TIntegerField *field, const QString &text)
{
    const QVariant value = field->Value();
    if (text.trimmed().isEmpty()) {
        fuzz::Check(value.isNull(), "blank text clears a number field");
        return;
    }
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    fuzz::Check(ok, "a number field holds a number");
    fuzz::Check(number >= field->MinValue && number <= field->MaxValue,
                "an accepted number is within the field's range");
    // Unparsable text reads as 0 here, so if such text were accepted, the check would fail unless
    // the field held 0.
    fuzz::Check(number == text.trimmed().toLongLong(), "the number is the one typed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    Fields &record = Record();
    // Bytes 9, 0, '4', '2' give 9 % 7 = 2, the count field; the 0 then selects UTF-8 and the text
    // is "42".
    const unsigned choice = data[0] % 7;
    const QString text = fuzz::Text(data + 1, size - 1);
    switch (choice) {
    case 0:
    case 1: {
        TStringField *field = choice == 0 ? record.text : record.fixed;
        if (fuzz::Enter(field, text))
            CheckString(field, text);
        break;
    }
    case 2:
    case 3:
    case 4: {
        TIntegerField *field = choice == 2 ? record.count : choice == 3 ? record.integer : record.large;
        if (fuzz::Enter(field, text)) {
            CheckInteger(field, text);
        } else {
            // A count refused for its range was still a number: the range error names the limits.
            bool ok = false;
            const qint64 number = text.trimmed().toLongLong(&ok);
            // Text that is no number, or overflows 64 bits, leaves ok false and may be refused;
            // 70000 may be refused by the 16-bit count but not by the integer field.
            fuzz::Check(!ok || number < field->MinValue || number > field->MaxValue,
                        "a number within the range is accepted");
        }
        break;
    }
    case 5:
        if (fuzz::Enter(record.real, text) && !text.trimmed().isEmpty()) {
            const double value = record.real->Value().toDouble();
            fuzz::Check(std::isfinite(value), "a floating point field holds a finite number");
            fuzz::Check(!record.real->DisplayText().isEmpty(), "a number has a display text");
            // The edit text keeps 15 significant digits: entered again it gives the same text.
            const QString edit = record.real->Text();
            // Texts are compared, not doubles, since rounding can change the value:
            // 0.30000000000000004 shows as 0.3. Enter must run first, so that Text() reads the
            // re-entered value.
            fuzz::Check(fuzz::Enter(record.real, edit) && record.real->Text() == edit,
                        "the edit text of a number enters again as the same number");
        }
        break;
    case 6:
        // The exact type is tested, so a string or integer that merely converts to a boolean
        // fails.
        if (fuzz::Enter(record.flag, text) && !text.trimmed().isEmpty())
            fuzz::Check(record.flag->Value().metaType().id() == QMetaType::Bool, "a boolean field holds a boolean");
        break;
    }
    return 0;
}
