/*
 * Scans statement texts character by character without parsing their grammar. ScanCode steps over
 * quotes and comments and hands the rest to a callback, whose returned index lets it jump past a
 * whole placeholder. RequireQuery does its own walk, because it needs only the leading blanks and
 * comments. PlaceholderNames and PositionalPlaceholders recognise a placeholder by the same rule,
 * so the list from the first can number the second; a change to that rule has to be made in both.
 */
#include "SqlText.h"

#include "Exceptions.h"

namespace {

bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Walks the text and calls `code` for every character outside quotes and comments with its index.
// The callback returns the index from which to go on (normally index + 1). A template: it is
// called for nearly every character of every new client statement.
template <class Code> void ScanCode(const QString &sql, TSqlDialect dialect, Code &&code)
{
    const bool pg = dialect == TSqlDialect::PostgreSQL;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // A null character stands in at the end of the text, so the two-character tests fail there
        // without reading past it.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // Stops on the newline itself, which then goes to the callback as ordinary white
            // space.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // PostgreSQL nests block comments; SQLite does not.
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (pg && sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') ||
                   (!pg && (c == QLatin1Char('`') || c == QLatin1Char('[')))) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // The E must stand alone to make backslash an escape: in E'a\'b' the middle quote does
            // not close the string, but an E that ends a longer word does not count.
            const bool backslash = pg && c == QLatin1Char('\'') && i > 0 &&
                                   (sql[i - 1] == QLatin1Char('E') || sql[i - 1] == QLatin1Char('e')) &&
                                   (i < 2 || !IsIdentChar(sql[i - 2]));
            ++i;
            while (i < n) {
                if (backslash && sql[i] == QLatin1Char('\\')) {
                    // May step past the end after a final backslash; the loops compare with i < n,
                    // so they simply stop.
                    i += 2;
                } else if (sql[i] == close) {
                    // A doubled quote stays inside, so 'it''s' is one string; a "]" closes at
                    // once.
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
        } else if (pg && c == QLatin1Char('$') && (i == 0 || !IsIdentChar(sql[i - 1]))) {
            // A "$" right after an identifier character belongs to that identifier and opens no
            // quote.
            int j = i + 1;
            // A digit stops the tag, so a parameter such as $1 goes to the callback as code.
            while (j < n && IsIdentChar(sql[j]) && !sql[j].isDigit())
                ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const int end = int(sql.indexOf(tag, j + 1));
                // Without a closing tag the rest of the text counts as quoted.
                i = end < 0 ? n : end + int(tag.size());
            } else {
                i = code(i);
            }
        } else {
            i = code(i);
        }
    }
}

} // namespace

namespace SqlText {

QString SingleStatement(const QString &sql, TSqlDialect dialect)
{
    int firstSemicolon = -1;
    bool codeAfter = false;
    bool anyCode = false;
    ScanCode(sql, dialect, [&](int i) {
        const QChar c = sql[i];
        if (c == QLatin1Char(';')) {
            if (firstSemicolon < 0)
                firstSemicolon = i;
        } else if (!c.isSpace()) {
            anyCode = true;
            // Further semicolons are not code, so "SELECT 1;;" passes, and so does a comment after
            // the semicolon, which the callback never sees; "SELECT 1; x" is refused.
            if (firstSemicolon >= 0)
                codeAfter = true;
        }
        return i + 1;
    });
    if (codeAfter)
        throw EDatabaseError(QStringLiteral("Solo se admite una instrucción SQL por consulta"));
    if (!anyCode)
        throw EDatabaseError(QStringLiteral("La consulta está vacía"));
    // Cutting at the first semicolon also drops any comment behind it.
    return firstSemicolon < 0 ? sql : sql.left(firstSemicolon);
}

void RequireQuery(const QString &sql, TSqlDialect dialect)
{
    const bool pg = dialect == TSqlDialect::PostgreSQL;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql[i] == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (pg && sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else {
            break;
        }
    }
    // Covers a query such as (SELECT 1) UNION (SELECT 2), which has no leading word.
    if (i < n && sql[i] == QLatin1Char('('))
        return;
    int end = i;
    while (end < n && IsIdentChar(sql[end]))
        ++end;
    // The whole word is compared, so SELECTED is refused, as is an empty text, whose word is
    // empty.
    const QString word = sql.mid(i, end - i).toUpper();
    if (word == QLatin1String("SELECT") || word == QLatin1String("WITH") || word == QLatin1String("VALUES"))
        return;
    throw EDatabaseError(QStringLiteral("Los proveedores de lectura solo admiten consultas (SELECT)"));
}

QStringList PlaceholderNames(const QString &sql, TSqlDialect dialect)
{
    QStringList names;
    const int n = int(sql.size());
    ScanCode(sql, dialect, [&](int i) {
        if (sql[i] != QLatin1Char(':'))
            return i + 1;
        if (i + 1 < n && sql[i + 1] == QLatin1Char(':'))
            return i + 2; // a cast
        int j = i + 1;
        while (j < n && IsIdentChar(sql[j]))
            ++j;
        // In ":::a" the first two colons are taken as a cast, and the third is no placeholder
        // because a colon precedes it.
        if (j > i + 1 && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!names.contains(name))
                names << name;
        }
        // Goes on after the name, or one character further when the colon has no name behind it.
        return j > i + 1 ? j : i + 1;
    });
    return names;
}

QString PositionalPlaceholders(const QString &sql, const QStringList &names)
{
    QString positional;
    positional.reserve(sql.size());
    const int n = int(sql.size());
    // Start of the source text not yet copied. With names X, Y, the text "a = :X AND b = :Y AND c
    // = :X" becomes "a = $1 AND b = $2 AND c = $1".
    int copied = 0;
    ScanCode(sql, TSqlDialect::PostgreSQL, [&](int i) {
        if (sql[i] != QLatin1Char(':'))
            return i + 1;
        if (i + 1 < n && sql[i + 1] == QLatin1Char(':'))
            return i + 2; // a cast
        int j = i + 1;
        while (j < n && IsIdentChar(sql[j]))
            ++j;
        if (j > i + 1 && (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            const qsizetype place = names.indexOf(sql.mid(i + 1, j - i - 1));
            // A name missing from the list stays as written: `copied` does not move, so the next
            // copy includes it.
            if (place >= 0) {
                positional += QStringView(sql).mid(copied, i - copied);
                positional += QLatin1Char('$') + QString::number(place + 1);
                copied = j;
            }
        }
        return j > i + 1 ? j : i + 1;
    });
    positional += QStringView(sql).mid(copied);
    return positional;
}

QString NumberedMarks(const QString &sql)
{
    QString numbered;
    numbered.reserve(sql.size() + sql.size() / 4);
    int copied = 0;
    int count = 0;
    ScanCode(sql, TSqlDialect::PostgreSQL, [&](int i) {
        if (sql[i] == QLatin1Char('?')) {
            numbered += QStringView(sql).mid(copied, i - copied);
            // Numbers by position, with no reuse: "a = ? AND b = '?' AND c = ?" gives $1 and $2,
            // and the quoted mark stays.
            numbered += QLatin1Char('$') + QString::number(++count);
            copied = i + 1;
        }
        return i + 1;
    });
    numbered += QStringView(sql).mid(copied);
    return numbered;
}

} // namespace SqlText
