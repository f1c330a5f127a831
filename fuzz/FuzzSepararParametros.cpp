// Feeds SepararParametros any UTF-16 text (two bytes of input per character) and checks what
// every split must leave: items trimmed, no "AND" item in the list, the rest empty or the first
// "AND" item.

#include "UCrearPrograma.h"
#include "Ugnnorma.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool BeginsWithAnd(const QString &text)
{
    if (text.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        char16_t c = text.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != u"AND"[i])
            return false;
    }
    return true;
}

bool Trimmed(const QString &text)
{
    return text.isEmpty() || (text.front().unicode() > 0x20 && text.back().unicode() > 0x20);
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    const qsizetype length = text.size();

    QString t = text;
    SepararParametros(t);

    Check(t.isEmpty() || BeginsWithAnd(t));
    Check(Trimmed(t));
    Check(gSlParams.size() <= length + 1);
    qsizetype characters = t.size();
    for (const QString &item : gSlParams) {
        Check(Trimmed(item));
        Check(!BeginsWithAnd(item));
        characters += item.size();
    }
    Check(characters <= length);
    return 0;
}
