#include "TChangeHistory.h"

#include "Exceptions.h"
#include "TValueCodec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>

const QString TChangeHistory::kTable = QStringLiteral("GN_CAMBI");

namespace {

const QString kAction = QStringLiteral("guardar la historia de cambios");

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// JSON written straight into the text, as QJsonDocument's compact form writes it, so that every
// row of the history reads alike whichever way it was written (a post would spend most of its
// time building QJsonArray values otherwise). Written unit by unit into room made beforehand: a
// post writes some thousand of them.
class TJsonText {
public:
    explicit TJsonText(qsizetype capacity) : m_text(capacity, Qt::Uninitialized)
    {
        m_begin = m_out = reinterpret_cast<char16_t *>(m_text.data());
        m_end = m_begin + capacity;
    }

    qsizetype Size() const { return m_out - m_begin; }
    QStringView Part(qsizetype from, qsizetype to) const { return QStringView(m_begin + from, m_begin + to); }

    void Char(char16_t unit)
    {
        Room(1);
        *m_out++ = unit;
    }
    void Raw(QStringView text)
    {
        Room(text.size());
        std::copy(text.utf16(), text.utf16() + text.size(), m_out);
        m_out += text.size();
    }
    void Null() { Raw(u"null"); }

    // A text, quoted and escaped.
    void Text(QStringView text)
    {
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        Room(2 + 6 * text.size());
        char16_t *out = m_out;
        *out++ = u'"';
        const char16_t *in = text.utf16();
        const char16_t *const end = in + text.size();
        while (in < end) {
            const char16_t unit = *in++;
            if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !QChar::isSurrogate(unit)) {
                *out++ = unit;
                continue;
            }
            if (QChar::isHighSurrogate(unit) && in < end && QChar::isLowSurrogate(*in)) {
                *out++ = unit;
                *out++ = *in++;
                continue;
            }
            *out++ = u'\\';
            switch (unit) {
            case u'"':
            case u'\\':
                *out++ = unit;
                break;
            case u'\b':
                *out++ = u'b';
                break;
            case u'\f':
                *out++ = u'f';
                break;
            case u'\n':
                *out++ = u'n';
                break;
            case u'\r':
                *out++ = u'r';
                break;
            case u'\t':
                *out++ = u't';
                break;
            default: // another control character, or a lone half of a pair (it has no UTF-8 form)
                *out++ = u'u';
                for (int shift = 12; shift >= 0; shift -= 4)
                    *out++ = kHex[(unit >> shift) & 0xf];
                break;
            }
        }
        *out++ = u'"';
        m_out = out;
    }

    // A value's text as ValueText gives it (null for none).
    void TextOrNull(const QVariant &text)
    {
        if (text.isNull())
            Null();
        else
            Text(text.toString());
    }

    // The text the history keeps of a value of `column` in the database's form, as a writer bound
    // it: what ValueText gives for the value it was converted from.
    void Stored(const QVariant &value, const TColumnSpec &column)
    {
        if (value.isNull()) {
            Null();
            return;
        }
        char digits[TValueCodec::kDoubleTextSize];
        auto integer = [&](auto number) {
            return int(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
        };
        // A text, a fixed-width one without its padding.
        auto quoted = [&](QStringView text) {
            Text(column.type == TFieldType::String && column.fixed ? WithoutPadding(text) : text);
        };
        int size = 0;
        switch (value.typeId()) {
        case QMetaType::Int:
            size = integer(*static_cast<const int *>(value.constData()));
            break;
        case QMetaType::LongLong:
            size = integer(*static_cast<const qlonglong *>(value.constData()));
            break;
        case QMetaType::Double:
            size = TValueCodec::DoubleText(*static_cast<const double *>(value.constData()), digits);
            break;
        case QMetaType::Bool:
            Raw(*static_cast<const bool *>(value.constData()) ? QStringView(u"\"true\"") : QStringView(u"\"false\""));
            return;
        case QMetaType::QString:
            quoted(*static_cast<const QString *>(value.constData()));
            return;
        default:
            quoted(value.toString());
            return;
        }
        Room(2 + size);
        *m_out++ = u'"';
        for (int i = 0; i < size; ++i)
            *m_out++ = char16_t(uchar(digits[i]));
        *m_out++ = u'"';
    }

    QString Take() &&
    {
        m_text.truncate(Size());
        return std::move(m_text);
    }

    // A fixed-width text without the blanks that fill it.
    static QStringView WithoutPadding(QStringView text)
    {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        return text.first(end);
    }

private:
    void Room(qsizetype units)
    {
        if (m_end - m_out >= units)
            return;
        const qsizetype used = Size();
        m_text.resize(std::max(2 * m_text.size(), used + units));
        m_begin = reinterpret_cast<char16_t *>(m_text.data());
        m_out = m_begin + used;
        m_end = m_begin + m_text.size();
    }

    QString m_text;
    char16_t *m_begin;
    char16_t *m_out;
    char16_t *m_end;
};

// The key as one text: its values' texts as a JSON array, in the table's key order.
QString KeyText(const QVariantList &texts)
{
    TJsonText text(2 + 24 * texts.size());
    text.Char(u'[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            text.Char(u',');
        text.TextOrNull(texts[i]);
    }
    text.Char(u']');
    return std::move(text).Take();
}

} // namespace

QStringList TChangeHistory::SchemaStatements(TSqlDialect dialect)
{
    const QString key = dialect == TSqlDialect::PostgreSQL ? QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY")
                                                           : QStringLiteral("INTEGER");
    return {QStringLiteral("CREATE TABLE GN_CAMBI (\n"
                           "  NUM_CAMB %1 PRIMARY KEY,\n"
                           "  COD_EMPR SMALLINT NOT NULL,\n"
                           "  NOM_TABL VARCHAR(30) NOT NULL,\n"
                           "  VAL_LLAV VARCHAR(500) NOT NULL,\n"
                           "  LLA_NUEV VARCHAR(500) NOT NULL,\n"
                           "  ACC_CAMB CHAR(1) NOT NULL,\n"
                           "  COD_USUA VARCHAR(20) NOT NULL,\n"
                           "  FEC_CAMB TIMESTAMP NOT NULL,\n"
                           "  DET_CAMB TEXT NOT NULL\n"
                           ")")
                .arg(key),
            QStringLiteral("CREATE INDEX GN_CAMBI_LLAV ON GN_CAMBI (NOM_TABL, COD_EMPR, VAL_LLAV)"),
            QStringLiteral("CREATE INDEX GN_CAMBI_NUEV ON GN_CAMBI (NOM_TABL, COD_EMPR, LLA_NUEV)")};
}

QVariant TChangeHistory::ValueText(const QVariant &value, const TColumnSpec &column)
{
    if (value.isNull())
        return QVariant();
    // The common kinds straight away: their database form is the value's own text.
    if (column.type == TFieldType::String && !column.fixed && value.typeId() == QMetaType::QString)
        return value;
    if (column.type == TFieldType::Integer && value.typeId() == QMetaType::Int)
        return QString::number(value.toInt());
    QString text = TValueCodec::ToDatabase(value, column.type, column.name).toString();
    if (column.type == TFieldType::String && column.fixed)
        text.truncate(TJsonText::WithoutPadding(text).size());
    return text;
}

TChangeHistory::TChangeHistory(const TTableSpec &table) : m_table(table)
{
    for (const TColumnSpec &column : table.columns) {
        TJsonText name(2 + 6 * column.name.size());
        name.Char(u'[');
        name.Text(column.name);
        name.Char(u',');
        m_names << std::move(name).Take();
        m_inserted << m_names.back() + QStringLiteral("null,");
    }
    for (const QString &name : table.primaryKey) {
        // The key names the table's own columns as the table names them.
        qsizetype c = 0;
        while (c < table.columns.size() && table.columns[c].name != name)
            ++c;
        if (c == table.columns.size()) {
            const TColumnSpec *column = table.FindColumn(name);
            c = column ? column - table.columns.constData() : -1;
        }
        m_keyColumns << c;
    }
}

void TChangeHistory::Record(TSqlConnection &connection, const TDelta &delta, const QString &user, int company,
                            const TDeltaWriter::TWritten *written) const
{
    const TTableSpec &table = m_table;
    // Each column's item, found by its place first: a dataset sends its fields in the table's
    // order, named as the table names them. The writer has refused any other name already.
    const qsizetype columnCount = table.columns.size();
    QVarLengthArray<const TDeltaItem *, 64> items(columnCount, nullptr);
    for (qsizetype i = 0; i < delta.items.size(); ++i) {
        const TDeltaItem &item = delta.items[i];
        const TColumnSpec *column = i < columnCount && table.columns[i].name == item.name
                                        ? &table.columns[i]
                                        : table.FindColumn(item.name.trimmed());
        if (column)
            items[column - table.columns.constData()] = &item;
    }
    const bool insert = delta.kind == TDelta::Kind::Insert;
    TJsonText changes(2 + 48 * columnCount);
    changes.Char(u'[');
    bool none = true;
    QString keyBefore, keyAfter;
    if (insert) {
        // An insert names what it wrote, each value as the writer bound it; the key's texts are
        // those of its columns' values, taken from the changes' text.
        QVarLengthArray<qsizetype, 64> from(columnCount, -1), to(columnCount, -1);
        for (qsizetype c = 0; c < columnCount; ++c) {
            const TDeltaItem *item = items[c];
            if (!item)
                continue;
            const TColumnSpec &column = table.columns[c];
            const QVariant *bound = written ? written->Of(c) : nullptr;
            QVariant text;
            if (!bound)
                text = ValueText(item->newValue, column);
            if (bound ? bound->isNull() : text.isNull())
                continue; // a null written is no change
            if (!none)
                changes.Char(u',');
            none = false;
            changes.Raw(m_inserted[c]);
            from[c] = changes.Size();
            if (bound)
                changes.Stored(*bound, column);
            else
                changes.Text(text.toString());
            to[c] = changes.Size();
            changes.Char(u']');
        }
        TJsonText key(2 + 24 * m_keyColumns.size());
        key.Char(u'[');
        for (qsizetype k = 0; k < m_keyColumns.size(); ++k) {
            if (k > 0)
                key.Char(u',');
            const qsizetype c = m_keyColumns[k];
            if (c >= 0 && from[c] >= 0)
                key.Raw(changes.Part(from[c], to[c]));
            else
                key.Null();
        }
        key.Char(u']');
        keyBefore = std::move(key).Take();
        keyAfter = keyBefore;
    } else {
        // What each column held before and, for a change, holds after, as the history keeps it.
        const bool change = delta.kind == TDelta::Kind::Modify;
        QVarLengthArray<QVariant, 64> before(columnCount), after(change ? columnCount : 0);
        for (qsizetype c = 0; c < columnCount; ++c) {
            if (const TDeltaItem *item = items[c]) {
                before[c] = ValueText(item->oldValue, table.columns[c]);
                if (change)
                    after[c] = ValueText(item->newValue, table.columns[c]);
            }
        }
        for (qsizetype c = 0; c < columnCount; ++c) {
            const TDeltaItem *item = items[c];
            if (!item)
                continue;
            // A delete names what was there, a change what it changed.
            const QVariant &old = before[c];
            const QVariant &now = change ? after[c] : QVariant();
            if (SameValue(old, now))
                continue;
            if (change && !(item->flags & pfInUpdate))
                continue;
            if (!none)
                changes.Char(u',');
            none = false;
            changes.Raw(m_names[c]);
            changes.TextOrNull(old);
            changes.Char(u',');
            changes.TextOrNull(now);
            changes.Char(u']');
        }
        if (change && none)
            return; // nothing was written
        // A delete names one key twice; a change names its key before and after.
        QVariantList oldKey, newKey;
        for (const qsizetype c : m_keyColumns) {
            oldKey << (c >= 0 ? before[c] : QVariant());
            if (change)
                newKey << (c >= 0 ? after[c] : QVariant());
        }
        keyBefore = KeyText(oldKey);
        keyAfter = change ? KeyText(newKey) : keyBefore;
    }
    changes.Char(u']');
    const QString action = insert                               ? QStringLiteral("I")
                           : delta.kind == TDelta::Kind::Modify ? QStringLiteral("M")
                                                                : QStringLiteral("B");
    // The texts of the changes and of the key escape every control character: only the user's
    // and the table's names can hold a U+0000.
    TValueCodec::RefuseNulText(table.name, connection.Dialect(), QStringLiteral("DET_CAMB"));
    TValueCodec::RefuseNulText(user, connection.Dialect(), QStringLiteral("DET_CAMB"));
    connection.ExecuteDirect(
        QStringLiteral("INSERT INTO GN_CAMBI (COD_EMPR, NOM_TABL, VAL_LLAV, LLA_NUEV, ACC_CAMB, COD_USUA, FEC_CAMB, "
                       "DET_CAMB) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {company, table.name, keyBefore, keyAfter, action, user,
         TValueCodec::DateTimeText(QDateTime::currentDateTime()), std::move(changes).Take()},
        kAction);
}

QVariantList TChangeHistory::Read(TSqlConnection &connection, const TTableSpec &table, const QVariant &key, int company)
{
    QVariantList keyValues = key.toList();
    if (key.typeId() == QMetaType::QVariantMap) {
        // By name, without regard to case.
        QVariantMap byName;
        const QVariantMap given = key.toMap();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            byName.insert(it.key().trimmed().toUpper(), it.value());
        keyValues.clear();
        for (const QString &name : table.primaryKey) {
            if (!byName.contains(name.toUpper()))
                throw EDatabaseError(
                    QStringLiteral("La clave del registro de %1 no tiene el campo %2").arg(table.name, name));
            keyValues << byName.value(name.toUpper());
        }
    }
    if (keyValues.size() != table.primaryKey.size())
        throw EDatabaseError(QStringLiteral("La clave del registro de %1 debe tener %2 valores y tiene %3")
                                 .arg(table.name)
                                 .arg(table.primaryKey.size())
                                 .arg(keyValues.size()));
    QVariantList texts;
    for (int i = 0; i < keyValues.size(); ++i)
        texts << ValueText(keyValues[i], *table.FindColumn(table.primaryKey[i]));
    const QString action = QStringLiteral("leer la historia de cambios");
    // The record under each key it had: a change of its key links the key before to the one after.
    QMap<qint64, QVariantList> rows;
    QSet<QString> keys;
    QStringList pending{KeyText(texts)};
    QSqlQuery &query = connection.Prepared(
        QStringLiteral("SELECT NUM_CAMB, FEC_CAMB, COD_USUA, ACC_CAMB, DET_CAMB, VAL_LLAV, LLA_NUEV FROM GN_CAMBI "
                       "WHERE NOM_TABL = ? AND COD_EMPR = ? AND (VAL_LLAV = ? OR LLA_NUEV = ?)"));
    while (!pending.isEmpty() && keys.size() < 1000) {
        const QString key = pending.takeFirst();
        if (keys.contains(key))
            continue;
        keys.insert(key);
        const QVariantList values{table.name, company, key, key};
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values[i]);
        if (!query.exec())
            connection.Fail(query.lastError(), action);
        while (query.next()) {
            QVariantList changes;
            const QJsonArray details = QJsonDocument::fromJson(query.value(4).toString().toUtf8()).array();
            for (const QJsonValue &detail : details) {
                const QJsonArray parts = detail.toArray();
                changes << QVariant(QVariantList{parts.at(0).toString(),
                                                 parts.at(1).isNull() ? QVariant() : parts.at(1).toString(),
                                                 parts.at(2).isNull() ? QVariant() : parts.at(2).toString()});
            }
            rows.insert(query.value(0).toLongLong(),
                        QVariantList{TValueCodec::ToClient(query.value(1), TFieldType::DateTime),
                                     query.value(2).toString(), query.value(3).toString().trimmed(), changes});
            for (int column : {5, 6})
                if (!keys.contains(query.value(column).toString()))
                    pending << query.value(column).toString();
        }
        const QSqlError error = query.lastError();
        query.finish();
        if (error.isValid())
            connection.Fail(error, action);
    }
    QVariantList newestFirst;
    for (auto it = rows.constEnd(); it != rows.constBegin();) {
        --it;
        newestFirst << QVariant(it.value());
    }
    return newestFirst;
}
