#pragma once

#include "BrovanHostGlobal.h"

#include <QChar>
#include <QString>

// The runtime's text functions, as the module's code expects them. A blank is every character up
// to U+0020, control characters included: QString::trimmed and QChar::isSpace would also take
// Unicode spaces and leave most control characters.

inline bool IsBlankChar(QChar c) { return c.unicode() <= 0x20; }

// The text without the blanks at both ends.
BROVANHOST_EXPORT QString Trim(const QString &text);

// True when the text holds blanks only, or nothing.
BROVANHOST_EXPORT bool IsBlank(const QString &text);

// The runtime's whole-number conversion: leading spaces, an optional sign and decimal digits,
// the whole text and within 32 bits. Anything else throws EConvertError
// "'<text>' is not a valid integer value", in the installed language.
BROVANHOST_EXPORT int StrToInt(const QString &text);
