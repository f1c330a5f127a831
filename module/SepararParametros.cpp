// SepararParametros of unit UCrearPrograma, in a file of its own so that the fuzz target can
// build it without the module's forms.

#include "UCrearPrograma.h"

#include "RuntimeText.h"
#include "Ugnnorma.h"

namespace {

constexpr QChar kBlank = u' ';
constexpr QChar kQuote = u'"';

// Upper-cases a to z only, as the runtime's ASCII upper case does.
bool BeginsWithAnd(const QString &item)
{
    static constexpr char16_t kAnd[] = u"AND";
    if (item.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        char16_t c = item.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - (u'a' - u'A'));
        if (c != kAnd[i])
            return false;
    }
    return true;
}

} // namespace

// Items are words separated by blanks (U+0020 only) or runs enclosed in double quotes.
//
// Two cases the original counts did not provide for:
// - A double quote directly after the first characters of a word ends the word there, and the
//   quote then opens the next item: x="a b" gives "x=" and "a b". The word is at least one
//   character, so every round still shortens T.
// - A text longer than 32767 characters is split whole: QString has no 16-bit limit, and the
//   rounds end for any length since each removes at least one character.
void SepararParametros(QString &T)
{
    gSlParams = QStringList();

    while (!Trim(T).isEmpty()) {
        QString item;
        if (T.startsWith(kQuote)) {
            T.remove(0, 1);
            const qsizetype closing = T.indexOf(kQuote);
            if (closing >= 0) {
                item = Trim(T.left(closing));
                T = Trim(T.mid(closing + 1));
            } else {
                // An unpaired quote gives an empty item; the rest is split into words.
                T = Trim(T);
            }
        } else if (T.startsWith(kBlank)) {
            // Only in the first round: every round ends with T trimmed.
            T = Trim(T);
        } else {
            qsizetype end = 0;
            while (end < T.size() && T.at(end) != kBlank && T.at(end) != kQuote)
                ++end;
            item = Trim(T.left(end));
            if (end < T.size() && T.at(end) == kQuote)
                T.remove(0, end); // the quote opens the next item
            else
                T = Trim(T.mid(end));
        }
        gSlParams.append(item);
    }

    // Backwards, so that T ends up with the first "AND" item in list order and all of them leave
    // the list.
    T.clear();
    for (qsizetype i = gSlParams.size() - 1; i >= 0; --i) {
        if (BeginsWithAnd(gSlParams.at(i))) {
            T = gSlParams.at(i);
            gSlParams.removeAt(i);
        }
    }
}
