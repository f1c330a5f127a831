#include "TSqlProvider.h"

#include "Exceptions.h"
#include "TChangeHistory.h"

TSqlProvider::TSqlProvider(const QString &name, TConnectionSource &connections, const TSessionRights &rights,
                           const QString &statement, const TTableSpec *updateTable)
    : m_name(name), m_connections(connections), m_rights(rights), m_statement(statement), m_table(updateTable)
{
    if (updateTable)
        m_writer.emplace(*updateTable);
}

const QString &TSqlProvider::Statement(const QString &commandText) const
{
    const QString &statement = commandText.trimmed().isEmpty() ? m_statement : commandText;
    if (statement.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("El proveedor %1 no recibió una instrucción SQL").arg(m_name));
    return statement;
}

TDataPacket TSqlProvider::Fetch(const QString &commandText, const QList<TParamValue> &params)
{
    return m_connections.Access().ReadOnlyFetch(Statement(commandText), params, m_rights.company);
}

void TSqlProvider::FetchInto(const QString &commandText, const QList<TParamValue> &params, IFetchSink &sink)
{
    m_connections.Access().ReadOnlyFetchInto(Statement(commandText), params, m_rights.company, sink);
}

void TSqlProvider::ApplyUpdates(const QList<TDelta> &deltas)
{
    if (!m_writer)
        throw EDatabaseError(QStringLiteral("El proveedor %1 es de solo lectura").arg(m_name));
    if (deltas.isEmpty())
        return;
    m_rights.RequireWrite();
    for (const TDelta &delta : deltas)
        m_rights.CheckDelta(*m_table, delta);
    std::optional<TDeltaWriter::TRowScope> scope;
    if (!m_table->companyColumn.isEmpty())
        scope = TDeltaWriter::TRowScope{m_table->companyColumn, m_rights.company};
    TSqlConnection &connection = m_connections.Access().Writer();
    const auto waiting = connection.Waiting();
    TTransactionGuard transaction(connection);
    for (const TDelta &delta : deltas) {
        m_writer->Apply(connection, delta, scope ? &*scope : nullptr);
        TChangeHistory::Record(connection, *m_table, delta, m_rights.user, m_rights.company);
    }
    transaction.Commit();
}
