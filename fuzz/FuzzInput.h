#pragma once

// Helpers shared by the fuzz targets: how an input becomes text, and a check that aborts (so
// that libFuzzer keeps the input) when an invariant breaks.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace fuzz {

// Without TZ, the C library looks at /etc/localtime again (a stat) on every local time
// conversion: for the date targets a system call or more an execution. Naming that same file in
// TZ keeps the machine's zone and lets the library keep what it read.
inline void KeepLocalTimeZone()
{
    if (!std::getenv("TZ")) {
        setenv("TZ", ":/etc/localtime", 1);
        tzset();
    }
}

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
