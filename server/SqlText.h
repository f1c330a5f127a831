#pragma once

#include "Schema.h"

#include <QString>
#include <QStringList>

// Lexical checks of statement texts sent by clients, aware of quotes and comments of the dialect
// ('...' strings, "..." identifiers, -- and /* */ comments; on PostgreSQL also E'...' strings
// and $tag$ quoting).
namespace SqlText {

// The statement without a trailing ';'. EDatabaseError when the text holds more than one
// statement (a ';' outside quotes and comments before more text) or no statement at all.
QString SingleStatement(const QString &sql, TSqlDialect dialect);

// EDatabaseError unless the statement is a query: its first word (after blanks and comments) is
// SELECT, WITH or VALUES, or it opens with a parenthesis. Client statements are read, never
// explained, set, copied or called.
void RequireQuery(const QString &sql, TSqlDialect dialect);

// The names of the ":NAME" placeholders outside quotes and comments, in order of first appearance
// (a PostgreSQL cast "::type" is not a placeholder).
QStringList PlaceholderNames(const QString &sql, TSqlDialect dialect);

// PostgreSQL: the statement with each ":NAME" placeholder (as PlaceholderNames finds them) written
// as "$k", k being the place of NAME in `names` counted from 1.
QString PositionalPlaceholders(const QString &sql, const QStringList &names);

// PostgreSQL: the statement with its "?" marks outside quotes and comments written "$1", "$2" ...
// in order, as the Qt driver numbers them when it prepares the statement.
QString NumberedMarks(const QString &sql);

} // namespace SqlText
