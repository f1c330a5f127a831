/*
 * Replays what the clerks reported against the rows they left, raises test failures where the two
 * disagree and returns counts that sum up the run. Posts that began without telling their end are
 * first completed as uncertain, then all lines are sorted by operation, outcome and row key. For
 * each stored row the posts are linked into a chain: the DES_OBSE tag that one post wrote is the
 * tag the next one read. The walk along that chain ends at the value the row should hold, which is
 * then compared with the stored one.
 */
#include "ClerkAudit.h"

#include "ClerkRecord.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace ClerkAudit {

namespace {

std::string Text(const QJsonObject &line) { return QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString(); }

QString Who(const QJsonObject &line)
{
    // Identifies one post by clerk and sequence number: clerk 3 with seq 12 gives "3/12". A
    // posting line and the line that tells its end must carry the same pair, or the post counts as
    // cut short.
    return QStringLiteral("%1/%2").arg(line.value("clerk").toInt()).arg(line.value("seq").toInt());
}

using TLinesByKey = QHash<QString, QList<QJsonObject>>;

// Of the posts of uncertain end in `candidates`, the one that the row went on from: its value is
// the stored one, or an edit (accepted or uncertain) starts from it.
const QJsonObject *OneGoneOnFrom(const QList<QJsonObject> &candidates, const QString &storedTag,
                                 const QHash<QString, QJsonObject> &acceptedByOld, const TLinesByKey &uncertainByOld)
{
    // The first match wins. The result points into the list's elements; callers pass the copy that
    // QHash::value returns, which shares its elements with the list in the hash, so the pointer
    // holds as long as that hash is not modified.
    for (const QJsonObject &candidate : candidates) {
        const QString tag = candidate.value("new").toString();
        if (tag == storedTag || acceptedByOld.contains(tag) || uncertainByOld.contains(tag))
            return &candidate;
    }
    return nullptr;
}

} // namespace

// Posts are linked by tag and not by their place in `lines`, so the outputs of several clerks can
// simply be appended. They must all be there, though: an accepted edit left out would break the
// chain of its row.
TAudit Check(const QHash<QString, QJsonObject> &initial, const QList<QJsonObject> &lines,
             const QHash<QString, QVariantMap> &rows, const QSet<QString> &allowedOutcomes)
{
    TAudit audit;
    // Posts that began and never told their end: their clerk was killed during them.
    QHash<QString, QJsonObject> postings;
    QSet<QString> ended;
    for (const QJsonObject &line : lines) {
        if (line.value("op").toString() == QLatin1String("posting"))
            postings.insert(Who(line), line);
        else if (line.contains("outcome"))
            ended.insert(Who(line));
    }
    QList<QJsonObject> outcomes = lines;
    for (auto it = postings.cbegin(); it != postings.cend(); ++it) {
        if (ended.contains(it.key()))
            continue;
        QJsonObject cut = it.value();
        // The posting line names its real operation in "of"; moved to "op", the copy is sorted
        // like a reported uncertain post. It also meets the check of allowed outcomes, so a run
        // that does not allow "uncertain" fails on a post cut short.
        cut.insert("op", cut.value("of"));
        cut.insert("outcome", "uncertain");
        cut.insert("cut", true);
        outcomes << cut;
        ++audit.outcomes[QStringLiteral("posting cut short")];
    }

    TLinesByKey acceptedInserts, duplicateInserts, uncertainInserts, acceptedEdits, changedEdits, uncertainEdits;
    for (const QJsonObject &line : std::as_const(outcomes)) {
        if (!line.contains("outcome"))
            continue;
        const QString op = line.value("op").toString();
        const QString outcome = line.value("outcome").toString();
        const QString key = line.value("key").toString();
        const bool cut = line.value("cut").toBool();
        if (op != QLatin1String("insert") && op != QLatin1String("edit")) {
            // The start of a clerk: its session and its first read.
            ++audit.outcomes[op + QLatin1Char(' ') + outcome];
            if (!allowedOutcomes.contains(outcome))
                ADD_FAILURE() << "an outcome not expected here: " << Text(line);
            continue;
        }
        // A cut post was already counted above as "posting cut short". Leaving it out here keeps
        // `operations` to the ends really reported, so a caller expecting 16 clerks times 50
        // operations, 800, notices a missing one.
        if (!cut) {
            ++audit.operations;
            ++audit.outcomes[op + QLatin1Char(' ') + outcome];
        }
        if (!allowedOutcomes.contains(outcome))
            ADD_FAILURE() << "an outcome not expected here: " << Text(line);
        // Only a refusal at the post itself has a record to keep ("ms": the post was tried).
        if (outcome != QLatin1String("accepted") && line.contains("ms") && !cut) {
            EXPECT_TRUE(line.value("kept").toBool()) << "a refused post lost the clerk's values: " << Text(line);
        }
        const bool insert = op == QLatin1String("insert");
        if (outcome == QLatin1String("accepted"))
            (insert ? acceptedInserts : acceptedEdits)[key] << line;
        else if (outcome == QLatin1String("uncertain") && !key.isEmpty())
            (insert ? uncertainInserts : uncertainEdits)[key] << line;
        else if (insert && outcome == QLatin1String("duplicate"))
            duplicateInserts[key] << line;
        else if (!insert && outcome == QLatin1String("changed"))
            changedEdits[key] << line;
    }
    // Counts keys, not lines: two accepted inserts of one key add 1 here and fail the size check
    // below.
    audit.acceptedInserts = int(acceptedInserts.size());
    for (const QList<QJsonObject> &edits : std::as_const(acceptedEdits))
        audit.acceptedEdits += int(edits.size());

    // Every accepted insert is there, once, over no earlier row; a refused duplicate names a key
    // that exists.
    for (auto it = acceptedInserts.cbegin(); it != acceptedInserts.cend(); ++it) {
        EXPECT_EQ(it->size(), 1) << "two accepted inserts of " << it.key().toStdString();
        EXPECT_FALSE(initial.contains(it.key())) << "accepted insert over an existing row " << it.key().toStdString();
        EXPECT_TRUE(rows.contains(it.key())) << "accepted insert missing: " << it.key().toStdString();
    }
    // An insert of uncertain end counts as well, since it may have stored the row that the
    // duplicate ran into.
    for (auto it = duplicateInserts.cbegin(); it != duplicateInserts.cend(); ++it)
        EXPECT_TRUE(acceptedInserts.contains(it.key()) || initial.contains(it.key()) ||
                    uncertainInserts.contains(it.key()))
            << "duplicate reported for a key nobody inserted: " << it.key().toStdString();

    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        const QString &key = row.key();
        // The stored tag is where the chain must end. A null note reads as an empty tag.
        const QJsonObject stored = ClerkRecord::Values(ClerkRecord::Reader(row.value()));
        const QString storedTag = stored.value("DES_OBSE").toString();

        QHash<QString, QJsonObject> acceptedByOld;
        // Indexes the accepted edits by the tag they started from. Each tag may be left once: if
        // 'a' to 'b' and 'a' to 'c' were both accepted, the second overwrote the first unseen.
        for (const QJsonObject &edit : acceptedEdits.value(key)) {
            const QString old = edit.value("old").toString();
            if (acceptedByOld.contains(old))
                ADD_FAILURE() << "lost update on " << key.toStdString() << ": two accepted edits from '"
                              << old.toStdString() << "'";
            acceptedByOld.insert(old, edit);
        }
        // Unlike accepted edits, several uncertain ones may start from the same tag without a
        // fault, because some of them may not have been stored. Hence a list for each tag.
        TLinesByKey uncertainByOld;
        for (const QJsonObject &edit : uncertainEdits.value(key))
            uncertainByOld[edit.value("old").toString()] << edit;

        // Where the row began: its value before the clerks, an accepted insert, or one of uncertain
        // end. `exact`: `current` holds every value, not only the note.
        QJsonObject current;
        bool exact = true;
        if (acceptedInserts.contains(key)) {
            current = acceptedInserts[key].front().value("values").toObject();
        } else if (initial.contains(key)) {
            current = initial[key];
        } else if (const QJsonObject *insert = OneGoneOnFrom(uncertainInserts.value(key), storedTag, acceptedByOld,
                                                             uncertainByOld)) {
            current = QJsonObject{{"DES_OBSE", insert->value("new")}};
            exact = false;
            ++audit.uncertainStored;
        } else {
            ADD_FAILURE() << "a row nobody inserted: " << key.toStdString();
            continue;
        }

        QSet<QString> passed;
        int acceptedPassed = 0;
        QString tag = current.value("DES_OBSE").toString();
        // Follows the tags from the first value. With accepted edits 'a' to 'b' and 'c' to 'd', an
        // uncertain 'b' to 'c' and 'd' stored, the walk passes 'a', 'b', 'c' and 'd': the
        // uncertain edit is taken because an accepted one starts from 'c'. That gives two accepted
        // edits passed and one uncertain post stored. `passed` ends the loop if tags ever lead
        // back to an earlier one.
        while (!passed.contains(tag)) {
            passed.insert(tag);
            // The accepted edit goes first: once it is known to have left this tag, an uncertain
            // edit from the same tag is not taken as stored.
            if (acceptedByOld.contains(tag)) {
                const QJsonObject edit = acceptedByOld.value(tag);
                current = edit.value("values").toObject();
                // An accepted edit brings the full set of values, so the exact comparison is
                // possible again even after an uncertain step.
                exact = true;
                tag = edit.value("new").toString();
                ++acceptedPassed;
                continue;
            }
            const QJsonObject *edit = OneGoneOnFrom(uncertainByOld.value(tag), storedTag, acceptedByOld,
                                                    uncertainByOld);
            if (!edit)
                break;
            tag = edit->value("new").toString();
            current = QJsonObject{{"DES_OBSE", tag}};
            exact = false;
            ++audit.uncertainStored;
        }
        // An accepted edit that the walk did not reach started from a tag the row is not shown to
        // have held.
        EXPECT_EQ(acceptedPassed, acceptedByOld.size())
            << "accepted edits of " << key.toStdString() << " that do not follow from the row's values";
        // An uncertain edit that was not stored leaves `exact` as it was: with 'a' stored and an
        // uncertain 'a' to 'b', the walk stops at 'a' and the amounts are still compared.
        if (exact) {
            const QStringList differences = ClerkRecord::Differences(current, stored);
            EXPECT_TRUE(differences.isEmpty())
                << key.toStdString() << ": the stored row is not the last accepted post: "
                << differences.join(QStringLiteral("; ")).toStdString();
        } else {
            EXPECT_EQ(storedTag, tag) << key.toStdString() << ": the stored row is no post's";
        }
        for (const QJsonObject &refused : changedEdits.value(key)) {
            const QString old = refused.value("old").toString();
            EXPECT_TRUE(acceptedByOld.contains(old) || uncertainByOld.contains(old))
                << "refused as changed, but nobody changed " << key.toStdString() << " after '" << old.toStdString()
                << "'";
        }
        // No partial row: every row a clerk wrote keeps the record rules.
        if (acceptedInserts.contains(key) || acceptedEdits.contains(key) || uncertainInserts.contains(key) ||
            uncertainEdits.contains(key)) {
            const QStringList broken = ClerkRecord::BrokenInvariants(ClerkRecord::Reader(row.value()));
            EXPECT_TRUE(broken.isEmpty())
                << key.toStdString() << ": " << broken.join(QStringLiteral("; ")).toStdString();
        }
    }
    // The loop above visits the rows that exist, so an edited row that has vanished can be found
    // only from the side of the edits.
    for (auto it = acceptedEdits.cbegin(); it != acceptedEdits.cend(); ++it)
        EXPECT_TRUE(rows.contains(it.key())) << "edited row missing: " << it.key().toStdString();
    return audit;
}

} // namespace ClerkAudit
