// Date entry of a date-time field in the process's short date format: the usual "dd/MM/yyyy"
// and two others. The second byte of the input chooses the format; the rest is the text typed.
// An accepted date has a four-digit year, and its own text enters as the same value.

#include "FieldDataSet.h"
#include "FormatSettings.h"

namespace {

struct Fields {
    TMemoryDataSet set;
    TDateTimeField *date = new TDateTimeField(&set, QStringLiteral("FECHA"));

    Fields() { fuzz::OpenForInsert(set); }
};

Fields &Record()
{
    static Fields *fields = new Fields;
    return *fields;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    KeepLocalTimeZone(); // the zone read once, as the programs do: a stat an execution otherwise
    FormatSettings::Instance().LongTimeFormat = QStringLiteral("HH:mm:ss");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QString formats[] = {QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd"),
                                      QStringLiteral("M/d/yy")};
    FormatSettings::Instance().ShortDateFormat = formats[data[0] % 3];
    TDateTimeField *field = Record().date;
    const QString text = fuzz::Text(data + 1, size - 1);
    if (!fuzz::Enter(field, text) || text.trimmed().isEmpty())
        return 0;

    const QDateTime value = field->Value().toDateTime();
    fuzz::Check(value.isValid(), "an accepted date is valid");
    fuzz::Check(value.date().year() >= 1000 && value.date().year() <= 9999, "an accepted date has a four-digit year");
    const QString shown = field->Text();
    fuzz::Check(!shown.isEmpty(), "a date has a text");
    fuzz::Check(fuzz::Enter(field, shown) && field->Value().toDateTime() == value,
                "the text of a date enters as the same date");
    return 0;
}
