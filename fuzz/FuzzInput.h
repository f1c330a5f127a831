#pragma once

// Helpers shared by the fuzz targets: how an input becomes text, and a check that aborts (so
// that libFuzzer keeps the input) when an invariant breaks.

#include "LocalTimeZone.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fuzz {

// The first byte chooses the decoding of the rest: odd as UTF-16 (two bytes a character, lone
// surrogates included), even as UTF-8, which reaches digits and separators sooner.
inline QString Text(const uint8_t *data, size_t size)
{
    if (size == 0)
        return QString();
    const bool wide = data[0] & 1;
    ++data;
    --size;
    if (!wide)
        return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t i = 0; i + 1 < size; i += 2)
        text.append(QChar(char16_t(data[i] | (data[i + 1] << 8))));
    return text;
}

inline void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
