#include "TSqlProvider.h"

#include "Exceptions.h"

#include <QSet>
#include <algorithm>
#include <utility>

TSqlProvider::TSqlProvider(const QString &name, TConnectionSource &connections, const TSessionRights &rights,
                           const QString &statement, const TTableSpec *updateTable)
    : m_name(name), m_connections(connections), m_rights(rights), m_statement(statement), m_table(updateTable)
{
    if (updateTable) {
        m_writer.emplace(*updateTable);
        m_history.emplace(*updateTable);
    }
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

namespace {

// Several changes refused: the message is the first refusal's own (so that a client that knows
// nothing of the list still says why, and a duplicate still starts with "Key violation"), then
// how many were refused of how many.
[[noreturn]] void Refuse(QList<EDeltasRefused::TRefusal> refusals, qsizetype count)
{
    const EDeltasRefused::TRefusal &first = refusals.front();
    const QString message = first.message +
                            QStringLiteral(" (registro %1 de %2; se rechazaron %3 y no se guardó ninguno)")
                                .arg(first.delta + 1)
                                .arg(count)
                                .arg(refusals.size());
    throw EDeltasRefused(message, std::move(refusals));
}

} // namespace

void TSqlProvider::ApplyUpdates(const QList<TDelta> &deltas)
{
    if (!m_writer)
        throw EDatabaseError(QStringLiteral("El proveedor %1 es de solo lectura").arg(m_name));
    if (deltas.isEmpty())
        return;
    m_rights.RequireWrite();
    const bool several = deltas.size() > 1;
    QList<EDeltasRefused::TRefusal> refusals;
    for (qsizetype i = 0; i < deltas.size(); ++i) {
        try {
            m_rights.CheckDelta(*m_table, deltas[i]);
        } catch (const EDatabaseError &error) {
            if (!several)
                throw;
            refusals.append({int(i), error.Message()});
        }
    }
    std::optional<TDeltaWriter::TRowScope> scope;
    if (!m_table->companyColumn.isEmpty())
        scope = TDeltaWriter::TRowScope{m_table->companyColumn, m_rights.company};
    TSqlConnection &connection = m_connections.Access().Writer();
    const auto waiting = connection.Waiting();
    auto apply = [&](const TDelta &delta) {
        TDeltaWriter::TWritten written;
        m_writer->Apply(connection, delta, scope ? &*scope : nullptr, &written);
        m_history->Record(connection, delta, m_rights.user, m_rights.company, &written);
    };
    if (refusals.isEmpty()) {
        TTransactionGuard transaction(connection);
        try {
            for (const TDelta &delta : deltas)
                apply(delta);
            transaction.Commit();
            return;
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &) {
            if (!several || connection.Lost())
                throw;
        }
    }
    // A change was refused and everything was rolled back (or the rights refused some before any
    // was written). To name every refused change, not only the first, all are tried in one transaction, each behind a
    // savepoint that undoes it alone; that transaction commits only if none is refused now (another clerk may have
    // moved the obstacle meanwhile), so the call stays all or nothing.
    const QList<EDeltasRefused::TRefusal> byRights = std::exchange(refusals, {});
    QSet<int> skipped;
    for (const EDeltasRefused::TRefusal &refusal : byRights)
        skipped.insert(refusal.delta);
    TTransactionGuard transaction(connection);
    const QString action = QStringLiteral("guardar los registros");
    for (qsizetype i = 0; i < deltas.size(); ++i) {
        if (skipped.contains(int(i)))
            continue;
        connection.Exec(QStringLiteral("SAVEPOINT brovan_registro"), action);
        try {
            apply(deltas[i]);
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &error) {
            if (connection.Lost())
                throw;
            refusals.append({int(i), error.Message()});
            connection.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT brovan_registro"), action);
        }
        connection.Exec(QStringLiteral("RELEASE SAVEPOINT brovan_registro"), action);
    }
    if (refusals.isEmpty() && byRights.isEmpty()) {
        transaction.Commit();
        return;
    }
    refusals += byRights;
    std::sort(refusals.begin(), refusals.end(), [](const auto &a, const auto &b) { return a.delta < b.delta; });
    Refuse(std::move(refusals), deltas.size());
}
