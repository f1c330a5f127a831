#pragma once

#include "IAppServer.h"
#include "Schema.h"
#include "TChangeHistory.h"
#include "TConnectionSource.h"
#include "TDeltaWriter.h"
#include "TSessionRights.h"

#include <QString>
#include <optional>

// A provider of the application server. Fetch runs the client's statement (or the provider's own
// when the client sends none) read-only, for the session's company. A provider with an update
// table applies posted records to that table only, all deltas of one call in one transaction,
// after the session's rights have passed each of them (TSessionRights); of several deltas, every
// refused one is named (EDeltasRefused) and none is applied. Without an update table it is
// read-only.
class TSqlProvider : public IProvider {
public:
    TSqlProvider(const QString &name, TConnectionSource &connections, const TSessionRights &rights,
                 const QString &statement, const TTableSpec *updateTable);

    const QString &Name() const { return m_name; }
    TDataPacket Fetch(const QString &commandText, const QList<TParamValue> &params) override;
    void FetchInto(const QString &commandText, const QList<TParamValue> &params, IFetchSink &sink) override;
    void ApplyUpdates(const QList<TDelta> &deltas) override;

private:
    const QString &Statement(const QString &commandText) const;

    QString m_name;
    TConnectionSource &m_connections;
    const TSessionRights &m_rights;
    QString m_statement;
    const TTableSpec *m_table = nullptr;
    std::optional<TDeltaWriter> m_writer;
    std::optional<TChangeHistory> m_history;
};
