/*
 * Turns the text of a configuration file into a flat list of entries and answers lookups on it.
 * Read loads the bytes, checks their encoding and hands the text to Parse, which goes through the
 * lines once and either returns the whole result or throws at the first line it refuses. Entries
 * stay in file order with their group name and line number, so a lookup is a linear scan. HasGroup
 * and Find serve the parser's duplicate checks as well as the callers, so both follow the same
 * rule on case.
 */
#include "TIniFile.h"

#include "Exceptions.h"

#include <QFile>

TIniFile TIniFile::Read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    // Decoding replaces malformed bytes instead of failing, so the text is encoded again and
    // compared: a lone byte E9 comes back as EF BF BD and the file is refused.
    if (text.toUtf8() != bytes)
        throw Exception(QStringLiteral("%1: is not UTF-8 text").arg(path));
    return Parse(text, path);
}

TIniFile TIniFile::Parse(const QString &text, const QString &path)
{
    TIniFile ini;
    ini.m_path = path;
    QString group;
    bool inGroup = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        auto refuse = [&](const QString &why) {
            return Exception(QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(why));
        };
        // Only a whole line can be a comment. In "key = a # b" the value is "a # b".
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            // "[]" is refused here for its length; "[ ]" passes and is refused below, once its
            // name is trimmed to nothing.
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 3)
                throw refuse(QStringLiteral("a group is written [name]"));
            group = trimmed.mid(1, trimmed.size() - 2).trimmed();
            if (group.isEmpty() || group.contains(QLatin1Char('[')) || group.contains(QLatin1Char(']')))
                throw refuse(QStringLiteral("a group is written [name]"));
            // Names compare without case, so [Main] after [main] is refused too, and a group
            // cannot be continued further down.
            if (ini.HasGroup(group))
                throw refuse(QStringLiteral("the group [%1] is given twice").arg(group));
            ini.m_groups << group;
            inGroup = true;
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // The first "=" divides the line, so "a = b=c" gives the value "b=c". Position 0 means an
        // empty key, -1 no "=" at all.
        if (equals <= 0)
            throw refuse(QStringLiteral("expected key = value"));
        const QString key = trimmed.left(equals).trimmed();
        for (const QChar c : key) {
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
                throw refuse(QStringLiteral("the key \"%1\" holds a character that no key has").arg(key));
        }
        if (!inGroup)
            throw refuse(QStringLiteral("the key %1 stands before any [group]").arg(key));
        if (ini.Find(group, key))
            throw refuse(QStringLiteral("the key %1 is given twice in [%2]").arg(key, group));
        // "key =" is stored with an empty value: Has then returns true, and Value returns the
        // empty text, not the fallback.
        ini.m_entries.append({group, key, trimmed.mid(equals + 1).trimmed(), lineNumber});
    }
    return ini;
}

QStringList TIniFile::Groups() const { return m_groups; }

bool TIniFile::HasGroup(const QString &group) const
{
    for (const QString &name : m_groups) {
        if (name.compare(group, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList TIniFile::Keys(const QString &group) const
{
    QStringList keys;
    for (const TEntry &entry : m_entries) {
        if (entry.group.compare(group, Qt::CaseInsensitive) == 0)
            keys << entry.key;
    }
    return keys;
}

// The pointer leads into m_entries and holds only while that list is unchanged; the callers here
// use it at once.
const TIniFile::TEntry *TIniFile::Find(const QString &group, const QString &key) const
{
    for (const TEntry &entry : m_entries) {
        if (entry.group.compare(group, Qt::CaseInsensitive) == 0 && entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

bool TIniFile::Has(const QString &group, const QString &key) const { return Find(group, key) != nullptr; }

QString TIniFile::Value(const QString &group, const QString &key, const QString &fallback) const
{
    const TEntry *entry = Find(group, key);
    return entry ? entry->value : fallback;
}

QString TIniFile::Where(const QString &group, const QString &key) const
{
    const TEntry *entry = Find(group, key);
    return entry ? QStringLiteral("%1:%2").arg(m_path).arg(entry->line) : m_path;
}
