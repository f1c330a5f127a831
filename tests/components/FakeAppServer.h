#pragma once

#include "IAppServer.h"
#include "SDCOMConnection.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

// An application server for the component tests: its provider "DtsPTemporal" runs each statement
// it receives, with the bound parameters, on a small SQLite database held in memory, and records
// both; its remote methods LeerNotas and GuardarNotas keep notes in memory.
class FakeAppServer : public IAppServer {
public:
    static const QString ServerName;

    struct Fetched {
        QString statement;
        QList<TParamValue> params;
    };
    static QList<Fetched> fetched;
    static QHash<QString, QString> notes; // "forma|campo|llave" -> text
    static QString failSavingFor;         // GuardarNotas fails for this form

    // Registers the server and creates the tables with their rows (again, from scratch).
    static void Install();
    static int RowCount(const QString &table);

    IProvider *Provider(const QString &name) override;
    QVariant Invoke(const QString &method, QVariantList &args) override;
};

// A connection to the fake server, known as "DBBrovan" while it lives.
struct FakeConnection {
    FakeConnection();
    ~FakeConnection();
    SDCOMConnection connection;
};
