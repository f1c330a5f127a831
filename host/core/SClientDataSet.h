#pragma once

#include "BrovanHostGlobal.h"
#include "SDCOMConnection.h"
#include "TDataSet.h"

#include <QPointer>
#include <QStringList>

// The host's client dataset: reads through a named provider of the application server and posts
// each change back through it at once. SQL lines and CommandText are kept in step: the statement
// set last through either runs at the next open, with Params bound by name.
class BROVANHOST_EXPORT SClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit SClientDataSet(QObject *owner = nullptr);
    ~SClientDataSet() override;

    QString ProviderName;
    QString SMainTable;
    bool SAuditFields = false;
    int Company = 0;

    SDCOMConnection *RemoteServer() const { return m_remoteServer; }
    void SetRemoteServer(SDCOMConnection *connection) { m_remoteServer = connection; }
    // The connection input of a lookup: the same as RemoteServer.
    void SetConexion(SDCOMConnection *connection) { SetRemoteServer(connection); }

    const QStringList &SQL() const { return m_sql; }
    void SetSQL(const QStringList &lines);      // CommandText becomes the lines, each ended by "\n"
    void ClearSQL() { SetSQL({}); }
    void AddSQL(const QString &line);
    const QString &CommandText() const { return m_commandText; }
    void SetCommandText(const QString &text); // SQL becomes its lines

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
