#pragma once

#include "BrovanHostGlobal.h"
#include "SDCOMConnection.h"
#include "TDataSet.h"

#include <QPointer>
#include <QStringList>

// The host's client dataset: reads through a named provider of the application server and posts
// each change back through it at once. SQL lines and CommandText are kept in step: the statement
// set last through either runs at the next open, with Params bound by name.
//
// A dataset with a main table whose rows carry a company (a COD_EMPR field) reads only that
// company's rows: its statement runs inside
//   SELECT * FROM (<statement>) AS registros WHERE +COD_EMPR = :pCOD_EMPR_SESION
// with the company bound, `Company` when it is set, else the session's (the application's Tag).
// The application server keeps to the session's company on its own as well.
class BROVANHOST_EXPORT SClientDataSet : public TDataSet {
    Q_OBJECT
public:
    static const QString CompanyColumn;    // "COD_EMPR"
    static const QString CompanyParameter; // "pCOD_EMPR_SESION"

    explicit SClientDataSet(QObject *owner = nullptr);
    ~SClientDataSet() override;

    QString ProviderName;
    QString SMainTable;
    bool SAuditFields = false;
    int Company = 0; // 0: the session's company

    // Whether the next read is narrowed to a company, and the statement it then sends.
    bool NarrowsByCompany() const;
    QString StatementToRead() const;

    SDCOMConnection *RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(SDCOMConnection *connection) { m_remoteServer = connection; }
    // The connection input of a lookup: the same as RemoteServer.
    void SetConexion(SDCOMConnection *connection) { SetRemoteServer(connection); }

    const QStringList &SQL() const { return m_sql; }
    void SetSQL(const QStringList &lines); // CommandText becomes the lines, each ended by "\n"
    void ClearSQL() { SetSQL({}); }
    void AddSQL(const QString &line);
    const QString &CommandText() const { return m_commandText; }
    void SetCommandText(const QString &text); // SQL becomes its lines

    // Sends `deltas` (made by PostToDelta) to the provider in one call: one transaction on the
    // server, all or nothing; several refused ones fail with EDeltasRefused naming each. The rows
    // of the dataset are not touched: read them again (Refresh) to see what was applied.
    void ApplyUpdates(const QList<TDelta> &deltas);

    TParams &Params() { return m_params; }
    const TParams &Params() const { return m_params; }
    TParam &ParamByName(const QString &name) { return m_params.ParamByName(name); }

protected:
    TDataPacket InternalFetch() override;
    void InternalApply(const TDelta &delta) override;
    QString UpdateTableName() const override { return SMainTable; }

private:
    IProvider *ResolveProvider() const;

    QPointer<SDCOMConnection> m_remoteServer;
    QStringList m_sql;
    QString m_commandText;
    TParams m_params;
};
