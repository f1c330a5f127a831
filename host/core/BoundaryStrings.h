#pragma once

#include "BrovanHostGlobal.h"

#include <QString>
#include <cstddef>
#include <cstdint>

// The two text kinds that cross the module's export boundary, laid out as the callers of the
// exports expect them. Inside the framework every text is a QString; these are only for the
// edge.

// ---- COM wide strings ----------------------------------------------------------------------
// A pointer to the first UTF-16 character; the four bytes before it hold the length in bytes,
// and a NUL character follows the text. The text may contain NULs of its own: its length is
// the stored one. A host releases what the module hands out, so the allocator lives here.

extern "C" {
// A new string of `length` characters copied from `text`, or zeroed when `text` is null.
// Null when the memory cannot be had.
BROVANHOST_EXPORT char16_t *SysAllocStringLen(const char16_t *text, uint32_t length);
BROVANHOST_EXPORT void SysFreeString(char16_t *bstr);
// The length in characters; 0 for null.
BROVANHOST_EXPORT uint32_t SysStringLen(const char16_t *bstr);
// Replaces *bstr by a new string of `text` (which may point into the old one) and frees the
// old one. Returns 1, or 0 (leaving *bstr as it was) when the new one cannot be allocated.
BROVANHOST_EXPORT int SysReAllocStringLen(char16_t **bstr, const char16_t *text, uint32_t length);
}

// Null gives an empty text.
BROVANHOST_EXPORT QString BStrToQString(const char16_t *bstr);
// The caller frees the result with SysFreeString.
BROVANHOST_EXPORT char16_t *QStringToBStr(const QString &text);
// A NUL-terminated UTF-16 text; null gives an empty text.
BROVANHOST_EXPORT QString WideToQString(const char16_t *zeroTerminated);

// ---- Runtime strings -----------------------------------------------------------------------
// The shared runtime's layout: this header immediately before the UTF-16 characters, a NUL
// after them. The runtime represents the empty string by null. A reference count of -1 marks
// a constant that lives in a library's image: never freed, never counted.

struct RtlStringHeader {
    uint16_t codePage;
    uint16_t elemSize;
    int32_t refCnt;
    int32_t length;
};
static_assert(sizeof(RtlStringHeader) == 12 && alignof(RtlStringHeader) == 4);

inline constexpr uint16_t RtlCodePageUtf16 = 1200;
inline constexpr int32_t RtlConstantRefCount = -1;

// A new string with reference count 1; an empty text gives null.
BROVANHOST_EXPORT char16_t *RtlNewString(const QString &text);
BROVANHOST_EXPORT void RtlAddRef(char16_t *str);
// Frees the string when its count reaches zero. Null and constants are left alone.
BROVANHOST_EXPORT void RtlRelease(char16_t *str);
// 0 for null.
BROVANHOST_EXPORT int RtlStringLength(const char16_t *str);
// 0 for null, -1 for a constant.
BROVANHOST_EXPORT int RtlRefCount(const char16_t *str);
// Null gives an empty text.
BROVANHOST_EXPORT QString RtlToQString(const char16_t *str);

// A constant runtime string laid out in static storage, for texts a library hands out from
// its own image:
//     static constexpr RtlConstString kTitle(u"Detalle de beneficios");
//     return kTitle.Data();
template <std::size_t N> struct RtlConstString {
    static_assert(N >= 1, "a string literal includes its NUL");

    RtlStringHeader header;
    char16_t text[N];

    constexpr RtlConstString(const char16_t (&literal)[N])
        : header{RtlCodePageUtf16, sizeof(char16_t), RtlConstantRefCount, static_cast<int32_t>(N - 1)}, text{}
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }

    // The string as the runtime passes it: a pointer to its first character; null when empty.
    // Its count of -1 keeps every add-ref and release from writing to it.
    char16_t *Data() const { return N > 1 ? const_cast<char16_t *>(text) : nullptr; }
};
static_assert(offsetof(RtlConstString<2>, text) == sizeof(RtlStringHeader),
              "the characters follow the header directly");
