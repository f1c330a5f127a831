/*
 * Turns one posted record into one INSERT, UPDATE or DELETE. Apply first has Resolve match the
 * record's fields to the table's columns, then picks the statement by the delta's kind; the
 * builders gather text and values side by side and hand both to Run, which executes them.
 * Placeholders are positional, so each value must be appended in the order its "?" appears in the
 * text. The cache of INSERT texts is shared state that changes even through const methods.
 */
#include "TDeltaWriter.h"

#include "Exceptions.h"
#include "TValueCodec.h"

#include <QCoreApplication>
#include <QVarLengthArray>
#include <algorithm>

namespace {

// Two nulls count as equal and a null differs from any non-null value. The nulls are settled first
// because Qt holds a null string equal to an empty one, so clearing a field from "" to NULL would
// otherwise pass as no change.
bool SameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// A value of `column` ready to bind on `dialect`.
QVariant Bindable(const QVariant &value, const TColumnSpec &column, TSqlDialect dialect)
{
    // Both checks look at the converted value, the one that will really be bound, so the
    // conversion has to come first.
    const QVariant bound = TValueCodec::ToDatabase(value, column.type, column.name);
    TValueCodec::RefuseTooLong(bound, column);
    TValueCodec::RefuseNulText(bound, dialect, column.name);
    return bound;
}

} // namespace

QList<TDeltaWriter::TBoundItem> TDeltaWriter::Resolve(const TDelta &delta) const
{
    // The exact comparison settles the usual case cheaply; only when it fails are spaces and
    // letter case set aside, so " clientes " is accepted for a table named CLIENTES.
    if (delta.table != m_table.name && delta.table.trimmed().compare(m_table.name, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("La tabla \"%1\" no se puede actualizar por este proveedor (solo %2)")
                                 .arg(delta.table, m_table.name));
    QList<TBoundItem> items;
    items.reserve(delta.items.size());
    // Indexed by the column's place rather than by the name sent, so "Codigo" and "CODIGO " in one
    // record are caught as duplicates when both resolve to the same column.
    QVarLengthArray<bool, 64> seen(m_table.columns.size(), false);
    for (qsizetype i = 0; i < delta.items.size(); ++i) {
        const TDeltaItem &item = delta.items[i];
        // A dataset sends its fields in the table's order, named as the table names them.
        const TColumnSpec *column = i < m_table.columns.size() && m_table.columns[i].name == item.name
                                        ? &m_table.columns[i]
                                        : m_table.FindColumn(item.name.trimmed());
        if (!column)
            throw EDatabaseError(
                QStringLiteral("El campo \"%1\" no existe en la tabla %2").arg(item.name, m_table.name));
        // The subtraction is valid only while the pointer lies inside m_table.columns, so
        // FindColumn has to return an element of that same list.
        const int index = int(column - m_table.columns.constData());
        if (seen[index])
            throw EDatabaseError(QStringLiteral("El campo %1 está repetido en el registro enviado").arg(column->name));
        seen[index] = true;
        // The entry borrows pointers into the delta and the table, so both must outlive the
        // returned list.
        items.append({column, &item, index});
    }
    return items;
}

void TDeltaWriter::Apply(TSqlConnection &connection, const TDelta &delta, const TRowScope *scope,
                         TWritten *written) const
{
    // Emptied before anything can throw, so a TWritten reused from an earlier insert never shows
    // that insert's values after a failure or another kind of delta.
    if (written) {
        written->values.clear();
        written->at.clear();
    }
    const QList<TBoundItem> items = Resolve(delta);
    switch (delta.kind) {
    case TDelta::Kind::Insert:
        Insert(connection, items, written);
        break;
    case TDelta::Kind::Modify:
        Modify(connection, items, scope);
        break;
    case TDelta::Kind::Delete:
        Delete(connection, items, scope);
        break;
    }
}

void TDeltaWriter::Insert(TSqlConnection &connection, const QList<TBoundItem> &items, TWritten *written) const
{
    const TSqlDialect dialect = connection.Dialect();
    // The shape: the dialect, then the place of each column written, in the order written.
    QByteArray shape(1 + 2 * items.size(), Qt::Uninitialized);
    // The buffer has room for every item and is cut to the bytes used afterwards. Each column
    // takes two bytes, low one first: dialect 1 writing columns 0 and 300 gives 1, 0, 0, 44, 1.
    char *next = shape.data();
    *next++ = char(dialect);
    QVariantList values;
    values.reserve(items.size());
    for (const TBoundItem &bound : items) {
        // The same test filters the three loops of this method; they must agree, or the column
        // names, the bound values and the places recorded in `written` would drift apart.
        if (!(bound.item->flags & pfInUpdate))
            continue;
        *next++ = char(bound.index & 0xff);
        *next++ = char(bound.index >> 8);
        values << Bindable(bound.item->newValue, *bound.column, dialect);
    }
    shape.truncate(next - shape.constData());
    if (values.isEmpty())
        throw EDatabaseError(
            QStringLiteral("El registro enviado no tiene campos para insertar en %1").arg(m_table.name));
    // The key holds neither values nor table name: values are bound apart from the text, and a
    // writer serves a single table.
    auto text = m_insertTexts.constFind(shape);
    if (text == m_insertTexts.constEnd()) {
        QStringList names;
        QStringList marks;
        for (const TBoundItem &bound : items) {
            if (!(bound.item->flags & pfInUpdate))
                continue;
            names << QuoteIdentifier(dialect, bound.column->name);
            marks << QStringLiteral("?");
        }
        // Bounds the cache at 64 texts, since the columns a client sends vary freely. `text` is
        // assigned again from the insertion below, so the iterator invalidated here is not used.
        if (m_insertTexts.size() >= 64)
            m_insertTexts.clear();
        text = m_insertTexts.insert(shape, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(QuoteIdentifier(dialect, m_table.name),
                                                    names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    }
    // Runs before `written` is filled, so an insert that throws leaves it empty.
    Run(connection, *text, values, false);
    if (!written)
        return;
    written->at.resize(m_table.columns.size());
    std::fill(written->at.begin(), written->at.end(), qsizetype(-1));
    // Counts the bound values only. In a table of four columns, writing column 2 and then column 0
    // leaves `at` as 1, -1, 0, -1.
    qsizetype place = 0;
    for (const TBoundItem &bound : items)
        if (bound.item->flags & pfInUpdate)
            written->at[bound.index] = place++;
    written->values = std::move(values);
}

// Appends to whatever `values` already holds, so the caller must put this clause after the text
// those earlier values belong to.
QString TDeltaWriter::WhereClause(TSqlDialect dialect, const QList<TBoundItem> &items, const TRowScope *scope,
                                  QVariantList &values) const
{
    QStringList conditions;
    for (const TBoundItem &bound : items) {
        if (!(bound.item->flags & (pfInWhere | pfInKey)))
            continue;
        const QString name = QuoteIdentifier(dialect, bound.column->name);
        // In SQL "col = NULL" is never true, so a null old value needs its own form, which binds
        // nothing.
        if (bound.item->oldValue.isNull()) {
            conditions << name + QStringLiteral(" IS NULL");
        } else {
            conditions << name + QStringLiteral(" = ?");
            values << Bindable(bound.item->oldValue, *bound.column, dialect);
        }
    }
    // Without conditions the statement would reach every row of the table.
    if (conditions.isEmpty())
        throw EDatabaseError(
            QStringLiteral("El registro enviado no tiene campos para localizarlo en %1").arg(m_table.name));
    // Added after the check for emptiness on purpose: the scope alone does not identify a record,
    // and would otherwise let a delta without where items reach all the rows in it.
    if (scope) {
        const TColumnSpec *column = m_table.FindColumn(scope->column);
        if (!column)
            throw EDatabaseError(
                QStringLiteral("El campo \"%1\" no existe en la tabla %2").arg(scope->column, m_table.name));
        conditions << QuoteIdentifier(dialect, column->name) + QStringLiteral(" = ?");
        values << Bindable(scope->value, *column, dialect);
    }
    return conditions.join(QStringLiteral(" AND "));
}

void TDeltaWriter::Modify(TSqlConnection &connection, const QList<TBoundItem> &items, const TRowScope *scope) const
{
    const TSqlDialect dialect = connection.Dialect();
    QStringList assignments;
    QVariantList values;
    for (const TBoundItem &bound : items) {
        const TDeltaItem &item = *bound.item;
        // A field marked as changed is written even if its old and new values are equal; an
        // unmarked one is written only when they differ.
        if (!(item.flags & pfInUpdate) || !(item.changed || !SameValue(item.oldValue, item.newValue)))
            continue;
        assignments << QuoteIdentifier(dialect, bound.column->name) + QStringLiteral(" = ?");
        values << Bindable(item.newValue, *bound.column, dialect);
    }
    // With nothing to assign no statement is sent, so this path does not check that the row still
    // exists or belongs to the scope.
    if (assignments.isEmpty())
        return;
    // The new values are already in the list and the old ones follow them, matching SET before
    // WHERE: for "SET a = ? WHERE a = ?" the list is new, old.
    const QString where = WhereClause(dialect, items, scope, values);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(QuoteIdentifier(dialect, m_table.name), assignments.join(QStringLiteral(", ")), where);
    Run(connection, sql, values, true);
}

void TDeltaWriter::Delete(TSqlConnection &connection, const QList<TBoundItem> &items, const TRowScope *scope) const
{
    const TSqlDialect dialect = connection.Dialect();
    QVariantList values;
    // The list starts empty here, as a DELETE has no placeholders ahead of its conditions.
    const QString where = WhereClause(dialect, items, scope, values);
    Run(connection, QStringLiteral("DELETE FROM %1 WHERE %2").arg(QuoteIdentifier(dialect, m_table.name), where),
        values, true);
}

void TDeltaWriter::Run(TSqlConnection &connection, const QString &sql, const QVariantList &values,
                       bool checkOneRow) const
{
    const int affected = connection.ExecuteDirect(sql, values, QStringLiteral("guardar el registro"));
    if (!checkOneRow)
        return;
    // No row matched: it was deleted, one of its where fields changed since it was read, or it
    // lies outside the scope.
    if (affected == 0)
        throw EDatabaseError(QCoreApplication::translate("TDeltaWriter", "Record changed by another user"));
    // The statement has already touched those rows when this throws, so undoing it depends on the
    // caller rolling the transaction back.
    if (affected > 1)
        throw EDatabaseError(QStringLiteral("El registro enviado no identifica una sola fila de %1").arg(m_table.name));
}
