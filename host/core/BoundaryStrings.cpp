#include "BoundaryStrings.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// ---- COM wide strings ----

using BStrPrefix = uint32_t;

// The most characters whose byte length fits the prefix.
constexpr uint32_t MaxBStrChars = std::numeric_limits<BStrPrefix>::max() / sizeof(char16_t);

BStrPrefix *BStrPrefixOf(const char16_t *bstr)
{
    return reinterpret_cast<BStrPrefix *>(reinterpret_cast<char *>(const_cast<char16_t *>(bstr)) - sizeof(BStrPrefix));
}

// ---- runtime strings ----

// The header counts characters in 32 bits.
constexpr qsizetype MaxRtlChars = std::numeric_limits<int32_t>::max();

RtlStringHeader *HeaderOf(const char16_t *str)
{
    return reinterpret_cast<RtlStringHeader *>(reinterpret_cast<char *>(const_cast<char16_t *>(str)) -
                                               sizeof(RtlStringHeader));
}

} // namespace

extern "C" {

char16_t *SysAllocStringLen(const char16_t *text, uint32_t length)
{
    if (length > MaxBStrChars)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(char16_t);
    // malloc's alignment keeps the prefix aligned, and the characters after it too.
    auto *block = static_cast<char *>(std::malloc(sizeof(BStrPrefix) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    const BStrPrefix prefix = static_cast<BStrPrefix>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    auto *chars = reinterpret_cast<char16_t *>(block + sizeof(BStrPrefix));
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = u'\0';
    return chars;
}

void SysFreeString(char16_t *bstr)
{
    if (bstr)
        std::free(BStrPrefixOf(bstr));
}

uint32_t SysStringLen(const char16_t *bstr) { return bstr ? *BStrPrefixOf(bstr) / sizeof(char16_t) : 0; }

int SysReAllocStringLen(char16_t **bstr, const char16_t *text, uint32_t length)
{
    if (!bstr)
        return 0;
    // Allocate before freeing: the new text may be part of the old string.
    char16_t *replacement = SysAllocStringLen(text, length);
    if (!replacement)
        return 0;
    SysFreeString(*bstr);
    *bstr = replacement;
    return 1;
}

} // extern "C"

QString BStrToQString(const char16_t *bstr)
{
    if (!bstr)
        return QString();
    // The stored length, not the first NUL: the text may contain NULs.
    return QString(reinterpret_cast<const QChar *>(bstr), qsizetype(SysStringLen(bstr)));
}

char16_t *QStringToBStr(const QString &text)
{
    if (text.size() > qsizetype(MaxBStrChars))
        throw ERangeError(QCoreApplication::translate("BoundaryStrings", "Text of %1 characters is too long to pass on")
                              .arg(text.size()));
    char16_t *bstr = SysAllocStringLen(reinterpret_cast<const char16_t *>(text.constData()),
                                       static_cast<uint32_t>(text.size()));
    if (!bstr)
        throw std::bad_alloc();
    return bstr;
}

QString WideToQString(const char16_t *zeroTerminated)
{
    if (!zeroTerminated)
        return QString();
    // Copied as it stands (QString::fromUtf16 would drop a leading byte order mark).
    return QString(reinterpret_cast<const QChar *>(zeroTerminated),
                   qsizetype(std::char_traits<char16_t>::length(zeroTerminated)));
}

char16_t *RtlNewString(const QString &text)
{
    if (text.isEmpty())
        return nullptr;
    if (text.size() > MaxRtlChars)
        throw ERangeError(QCoreApplication::translate("BoundaryStrings", "Text of %1 characters is too long to pass on")
                              .arg(text.size()));
    const std::size_t bytes = std::size_t(text.size()) * sizeof(char16_t);
    // malloc's alignment suits the header; the characters follow it at a multiple of four.
    auto *header = static_cast<RtlStringHeader *>(std::malloc(sizeof(RtlStringHeader) + bytes + sizeof(char16_t)));
    if (!header)
        throw std::bad_alloc();
    header->codePage = RtlCodePageUtf16;
    header->elemSize = sizeof(char16_t);
    header->refCnt = 1;
    header->length = static_cast<int32_t>(text.size());
    auto *chars = reinterpret_cast<char16_t *>(header + 1);
    std::memcpy(chars, text.constData(), bytes);
    chars[text.size()] = u'\0';
    return chars;
}

void RtlAddRef(char16_t *str)
{
    if (!str)
        return;
    std::atomic_ref<int32_t> count(HeaderOf(str)->refCnt);
    // A constant may live in read-only memory: it must not even be written to.
    if (count.load(std::memory_order_relaxed) < 0)
        return;
    count.fetch_add(1, std::memory_order_relaxed);
}

void RtlRelease(char16_t *str)
{
    if (!str)
        return;
    RtlStringHeader *header = HeaderOf(str);
    std::atomic_ref<int32_t> count(header->refCnt);
    if (count.load(std::memory_order_relaxed) < 0)
        return;
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(header);
}

int RtlStringLength(const char16_t *str) { return str ? HeaderOf(str)->length : 0; }

int RtlRefCount(const char16_t *str)
{
    return str ? std::atomic_ref<int32_t>(HeaderOf(str)->refCnt).load(std::memory_order_relaxed) : 0;
}

QString RtlToQString(const char16_t *str)
{
    if (!str)
        return QString();
    return QString(reinterpret_cast<const QChar *>(str), qsizetype(HeaderOf(str)->length));
}
