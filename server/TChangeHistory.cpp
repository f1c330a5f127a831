#include "TChangeHistory.h"

#include "Exceptions.h"
#include "TValueCodec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QVarLengthArray>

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
// time building QJsonArray values otherwise).
void AppendJsonText(QString &out, const QString &text)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u'"';
    const QChar *units = text.constData();
    const qsizetype size = text.size();
    qsizetype plain = 0; // the first unit not written yet
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !QChar::isSurrogate(unit))
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        out.append(units + plain, i - plain);
        plain = i + 1;
        switch (unit) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default: // another control character, or a lone half of a pair (it has no UTF-8 form)
            out += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QChar(kHex[(unit >> shift) & 0xf]);
            break;
        }
    }
    out.append(units + plain, size - plain);
    out += u'"';
}

void AppendJsonValue(QString &out, const QVariant &text)
{
    if (text.isNull())
        out += u"null";
    else
        AppendJsonText(out, text.toString());
}

// The key as one text: its values' texts as a JSON array, in the table's key order.
QString KeyText(const QVariantList &texts)
{
    QString text(1, u'[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            text += u',';
        AppendJsonValue(text, texts[i]);
    }
    text += u']';
    return text;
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
    if (column.type == TFieldType::String && column.fixed) {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == QLatin1Char(' '))
            --end;
        text.truncate(end);
    }
    return text;
}

void TChangeHistory::Record(TSqlConnection &connection, const TTableSpec &table, const TDelta &delta,
                            const QString &user, int company)
{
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
    // What each column held before and holds after, as the history keeps it.
    QVarLengthArray<QVariant, 64> before(columnCount), after(columnCount);
    for (qsizetype c = 0; c < columnCount; ++c) {
        if (const TDeltaItem *item = items[c]) {
            before[c] = ValueText(item->oldValue, table.columns[c]);
            after[c] = ValueText(item->newValue, table.columns[c]);
        }
    }
    QVariantList oldKey, newKey;
    oldKey.reserve(table.primaryKey.size());
    newKey.reserve(table.primaryKey.size());
    for (const QString &name : table.primaryKey) {
        // The key names the table's own columns as the table names them.
        qsizetype c = 0;
        while (c < columnCount && table.columns[c].name != name)
            ++c;
        if (c == columnCount)
            c = table.FindColumn(name) - table.columns.constData();
        oldKey << before[c];
        newKey << after[c];
    }
    QString changes(1, u'[');
    changes.reserve(2048);
    for (qsizetype c = 0; c < columnCount; ++c) {
        const TDeltaItem *item = items[c];
        if (!item)
            continue;
        const QVariant &old = delta.kind == TDelta::Kind::Insert ? QVariant() : before[c];
        const QVariant &now = delta.kind == TDelta::Kind::Delete ? QVariant() : after[c];
        // An insert names what it wrote, a delete what was there, a change what it changed.
        if (SameValue(old, now))
            continue;
        if (delta.kind == TDelta::Kind::Modify && !(item->flags & pfInUpdate))
            continue;
        if (changes.size() > 1)
            changes += u',';
        changes += u'[';
        AppendJsonText(changes, table.columns[c].name);
        changes += u',';
        AppendJsonValue(changes, old);
        changes += u',';
        AppendJsonValue(changes, now);
        changes += u']';
    }
    changes += u']';
    if (delta.kind == TDelta::Kind::Modify && changes.size() == 2)
        return; // nothing was written
    const QString action = delta.kind == TDelta::Kind::Insert   ? QStringLiteral("I")
                           : delta.kind == TDelta::Kind::Modify ? QStringLiteral("M")
                                                                : QStringLiteral("B");
    // An insert and a delete name one key twice; a change names its key before and after.
    const QString keyBefore = KeyText(delta.kind == TDelta::Kind::Insert ? newKey : oldKey);
    const QString keyAfter = delta.kind == TDelta::Kind::Modify ? KeyText(newKey) : keyBefore;
    const QVariantList values{
        company, table.name, keyBefore, keyAfter, action, user, TValueCodec::DateTimeText(QDateTime::currentDateTime()),
        changes};
    for (const QVariant &value : values)
        TValueCodec::RefuseNulText(value, connection.Dialect(), QStringLiteral("DET_CAMB"));
    connection.ExecuteDirect(
        QStringLiteral("INSERT INTO GN_CAMBI (COD_EMPR, NOM_TABL, VAL_LLAV, LLA_NUEV, ACC_CAMB, COD_USUA, FEC_CAMB, "
                       "DET_CAMB) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        values, kAction);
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
