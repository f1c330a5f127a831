#include "TChangeHistory.h"

#include "Exceptions.h"
#include "TValueCodec.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

const QString TChangeHistory::kTable = QStringLiteral("GN_CAMBI");

namespace {

const QString kAction = QStringLiteral("guardar la historia de cambios");

bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

QJsonValue Json(const QVariant &text) { return text.isNull() ? QJsonValue() : QJsonValue(text.toString()); }

// The key as one text: its values' texts as a JSON array, in the table's key order.
QString KeyText(const QVariantList &texts)
{
    QJsonArray parts;
    for (const QVariant &text : texts)
        parts.append(Json(text));
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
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
    QMap<QString, const TDeltaItem *> items;
    for (const TDeltaItem &item : delta.items)
        items.insert(item.name.trimmed().toUpper(), &item);
    QVariantList oldKey, newKey;
    for (const QString &name : table.primaryKey) {
        const TColumnSpec *column = table.FindColumn(name);
        const TDeltaItem *item = items.value(name.toUpper());
        oldKey << (item ? ValueText(item->oldValue, *column) : QVariant());
        newKey << (item ? ValueText(item->newValue, *column) : QVariant());
    }
    QJsonArray changes;
    for (const TColumnSpec &column : table.columns) {
        const TDeltaItem *item = items.value(column.name.toUpper());
        if (!item)
            continue;
        const QVariant before = delta.kind == TDelta::Kind::Insert ? QVariant() : ValueText(item->oldValue, column);
        const QVariant after = delta.kind == TDelta::Kind::Delete ? QVariant() : ValueText(item->newValue, column);
        // An insert names what it wrote, a delete what was there, a change what it changed.
        if (SameValue(before, after))
            continue;
        if (delta.kind == TDelta::Kind::Modify && !(item->flags & pfInUpdate))
            continue;
        changes.append(QJsonArray{column.name, Json(before), Json(after)});
    }
    if (delta.kind == TDelta::Kind::Modify && changes.isEmpty())
        return; // nothing was written
    const QString action = delta.kind == TDelta::Kind::Insert   ? QStringLiteral("I")
                           : delta.kind == TDelta::Kind::Modify ? QStringLiteral("M")
                                                                : QStringLiteral("B");
    const QString before = KeyText(delta.kind == TDelta::Kind::Insert ? newKey : oldKey);
    const QString after = KeyText(delta.kind == TDelta::Kind::Delete ? oldKey : newKey);
    QSqlQuery &query = connection.Prepared(
        QStringLiteral("INSERT INTO GN_CAMBI (COD_EMPR, NOM_TABL, VAL_LLAV, LLA_NUEV, ACC_CAMB, COD_USUA, FEC_CAMB, "
                       "DET_CAMB) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const QVariantList values{company,
                              table.name,
                              before,
                              after,
                              action,
                              user,
                              TValueCodec::DateTimeText(QDateTime::currentDateTime()),
                              QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact))};
    for (int i = 0; i < values.size(); ++i) {
        TValueCodec::RefuseNulText(values[i], connection.Dialect(), QStringLiteral("DET_CAMB"));
        query.bindValue(i, values[i]);
    }
    if (!query.exec())
        connection.Fail(query.lastError(), kAction);
    query.finish();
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
