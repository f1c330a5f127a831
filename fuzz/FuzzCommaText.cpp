// Comma text of the company change: any text parses without fault, and the comma text of what
// it parsed to reads back as the very same list.

#include "CommaText.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::Text(data, size);
    const QStringList items = ParseCommaText(text);
    fuzz::Check(items.size() <= text.size() + 1, "no more items than characters and one");
    const QString written = ToCommaText(items);
    fuzz::Check(ParseCommaText(written) == items, "ToCommaText(ParseCommaText(x)) reads back the same list");
    return 0;
}
