#pragma once

#include "BrovanHostGlobal.h"

#include <QList>
#include <QString>
#include <QStringList>

// A configuration file of groups and keys, read strictly:
//
//   # a comment (also ';'), a blank line
//   [group]
//   key = value
//
// The value is the rest of the line without its surrounding blanks, taken as it is: no quotes, no
// escapes, no lists (a password may hold any character but a line end). A line of any other form,
// a key outside a group or a key given twice in one group is refused with Exception naming
// the file and the line. Group and key names are found without regard to case.
class BROVANHOST_EXPORT TIniFile {
public:
    TIniFile() = default;
    static TIniFile Read(const QString &path); // also Exception when the file cannot be read
    static TIniFile Parse(const QString &text, const QString &path);

    const QString &Path() const { return m_path; }
    QStringList Groups() const;
    bool HasGroup(const QString &group) const;
    QStringList Keys(const QString &group) const;
    bool Has(const QString &group, const QString &key) const;
    QString Value(const QString &group, const QString &key, const QString &fallback = QString()) const;
    // "file:line" of a key, for messages about its value.
    QString Where(const QString &group, const QString &key) const;

private:
    struct TEntry {
        QString group;
        QString key;
        QString value;
        int line = 0;
    };
    const TEntry *Find(const QString &group, const QString &key) const;

    QString m_path;
    QStringList m_groups;
    QList<TEntry> m_entries;
};
