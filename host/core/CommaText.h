#pragma once

#include "BrovanHostGlobal.h"

#include <QString>
#include <QStringList>

// The class library's comma text of a string list.
//
// Items are separated by commas and also by blanks (characters up to U+0020) that stand outside
// double quotes. An item in double quotes may hold commas and blanks; two double quotes inside it
// stand for one, and a quote without its partner takes the rest of the text. Leading blanks are
// skipped; an empty text gives an empty list; an empty item between two commas is kept, and a
// comma that ends the text adds one empty item.
BROVANHOST_EXPORT QStringList ParseCommaText(const QString &text);

// The comma text of `items`: each item quoted when it holds a blank, a comma or a double quote
// (and an empty list of one empty item as ""), so that ParseCommaText gives the items back.
BROVANHOST_EXPORT QString ToCommaText(const QStringList &items);
