#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

// What the clerks reported (tests/reliability/clerk.cpp) held against the rows they leave, with a
// test failure for each fault found:
//   - every accepted insert is there, once, and was no row before; a refused duplicate names a
//     key that exists;
//   - per row, the accepted edits form one chain from the row's first value to its stored value:
//     two accepted edits from the same value would be a lost update, a refusal as changed from a
//     value nobody moved on from would be a refusal without a change;
//   - every row written keeps the record rules (no partial row);
//   - a refused post kept the clerk's values on screen;
//   - no outcome but those allowed.
// A post whose end a clerk could not know (the server killed during the call: "uncertain"; or
// the clerk itself killed: a "posting" line without an end) may or may not be in the rows: the
// chain may pass through it, and the stored value may be its own.
namespace ClerkAudit {

struct TAudit {
    QMap<QString, int> outcomes; // "insert accepted", "edit changed", ... and "posting cut short"
    int operations = 0;          // lines with an outcome
    int acceptedInserts = 0;
    int acceptedEdits = 0;
    int uncertainStored = 0; // posts of uncertain end that the rows show were stored
};

// `initial`: the first value (ClerkRecord::Values) of every row by key; `rows`: every row the
// clerks could reach at the end, by key.
TAudit Check(const QHash<QString, QJsonObject> &initial, const QList<QJsonObject> &lines,
             const QHash<QString, QVariantMap> &rows, const QSet<QString> &allowedOutcomes);

} // namespace ClerkAudit
