// The host's client dataset reads only the records of the session's company when its main table
// has a company column: its statement goes to the provider inside a narrowing select, with the
// company as a bound value, never as text.

#include "Exceptions.h"
#include "IAppServer.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TField.h"

#include <gtest/gtest.h>

namespace {

// The registry and the connection must be given the same name, or the connection would not find
// the recording server.
const QString kServerName = QStringLiteral("Host.RecordingServer");

// Records what each read sends and answers two rows.
class TRecordingServer : public IAppServer, public IProvider {
public:
    // Static because the registry's factory makes the server and the test never holds a pointer to
    // it. Each Fetch overwrites both values, so they tell of the last read only.
    static inline QString Statement;
    static inline QList<TParamValue> Params;

    // One object plays both parts: the provider handed out is the server itself, so it lives as
    // long as the server and is not the caller's to delete.
    IProvider *Provider(const QString &) override { return this; }
    QVariant Invoke(const QString &method, QVariantList &) override
    {
        throw EDatabaseError(QStringLiteral("Unknown method %1").arg(method));
    }
    TDataPacket Fetch(const QString &commandText, const QList<TParamValue> &params) override
    {
        Statement = commandText;
        Params = params;
        TDataPacket packet;
        // The values of each row below follow the order of these columns.
        packet.columns = {{QStringLiteral("COD_EMPR"), TFieldType::Smallint},
                          {QStringLiteral("NOMBRE"), TFieldType::String, 20}};
        packet.rows = {{2, QStringLiteral("uno")}, {2, QStringLiteral("dos")}};
        return packet;
    }
    void ApplyUpdates(const QList<TDelta> &) override {}
};

class ClientDataSetCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before the connection gets its name and session, so the name can be resolved
        // from then on.
        TAppServerRegistry::Register(kServerName,
                                     [](const TSessionInfo &) { return std::make_unique<TRecordingServer>(); });
        connection.ServerName = kServerName;
        connection.SetSession(TSessionInfo());
        dataSet.ProviderName = QStringLiteral("DtsPRegistros");
        dataSet.SetRemoteServer(&connection);
        // Tag carries the session's company and belongs to the shared application object, so the
        // earlier value is kept for TearDown.
        savedTag = TApplication::Instance()->Tag;
        TApplication::Instance()->Tag = 2;
    }
    void TearDown() override
    {
        TApplication::Instance()->Tag = savedTag;
        TAppServerRegistry::Unregister(kServerName);
    }
    // Value sent under this exact name in the last read. A parameter that was not sent gives an
    // invalid QVariant, which differs from any number expected.
    QVariant Bound(const QString &name) const
    {
        for (const TParamValue &param : TRecordingServer::Params) {
            if (param.name == name)
                return param.value;
        }
        return QVariant();
    }

    // Declared before the dataset that points to it, so it is destroyed after it.
    SDCOMConnection connection;
    SClientDataSet dataSet;
    int savedTag = 0;
};

TEST_F(ClientDataSetCompany, AMainTableWithACompanyColumnIsReadForTheSessionsCompany)
{
    // The field attaches itself to the dataset given to its constructor. COD_EMPR together with
    // SMainTable is what makes the dataset narrow its reads.
    new TSmallintField(&dataSet, QStringLiteral("COD_EMPR"));
    new TStringField(&dataSet, QStringLiteral("NOMBRE"), 20);
    dataSet.SMainTable = QStringLiteral("REGISTROS");
    // The statement ends in a line comment and a semicolon, both awkward inside a subselect. In
    // the text sent the semicolon is gone and the closing parenthesis stands on a line of its own,
    // since after the two dashes it would be part of the comment.
    dataSet.SetCommandText(QStringLiteral("SELECT * FROM REGISTROS WHERE NOMBRE <> :pNOMBRE -- sin los vacíos\n;"));
    dataSet.ParamByName(QStringLiteral("pNOMBRE")).SetAsString(QStringLiteral("x"));
    dataSet.Open();
    EXPECT_EQ(TRecordingServer::Statement,
              QStringLiteral("SELECT * FROM (\nSELECT * FROM REGISTROS WHERE NOMBRE <> :pNOMBRE -- sin los vacíos\n) "
                             "AS registros WHERE +COD_EMPR = :pCOD_EMPR_SESION"));
    EXPECT_EQ(Bound(QStringLiteral("pCOD_EMPR_SESION")), QVariant(2));
    EXPECT_EQ(Bound(QStringLiteral("pNOMBRE")).toString(), QStringLiteral("x"));
    EXPECT_EQ(dataSet.RecordCount(), 2);
    // The statement the module set stays as it was.
    EXPECT_EQ(dataSet.CommandText(),
              QStringLiteral("SELECT * FROM REGISTROS WHERE NOMBRE <> :pNOMBRE -- sin los vacíos\n;"));

    // Every read takes the company of that moment; a company of its own takes precedence.
    dataSet.Close();
    TApplication::Instance()->Tag = 12;
    dataSet.Open();
    EXPECT_EQ(Bound(QStringLiteral("pCOD_EMPR_SESION")), QVariant(12));
    dataSet.Close();
    // Company is now 7 while Tag is still 12, so the 7 bound below can only come from the
    // dataset's own setting.
    dataSet.Company = 7;
    dataSet.Open();
    EXPECT_EQ(Bound(QStringLiteral("pCOD_EMPR_SESION")), QVariant(7));
}

TEST_F(ClientDataSetCompany, OtherDatasetsSendTheirStatementAsItIs)
{
    struct Case {
        const char *what;
        const char *mainTable;
        bool companyField;
    };
    // Each case lacks just one of the two conditions, which shows that neither is enough alone.
    for (const Case &c : {Case{"no main table", "", true}, Case{"no company field", "REGISTROS", false}}) {
        SCOPED_TRACE(c.what);
        // A new dataset for each case, since fields added for one would still be there in the
        // next.
        SClientDataSet plain;
        plain.ProviderName = QStringLiteral("DtsPRegistros");
        plain.SetRemoteServer(&connection);
        if (c.companyField)
            new TSmallintField(&plain, QStringLiteral("COD_EMPR"));
        new TStringField(&plain, QStringLiteral("NOMBRE"), 20);
        plain.SMainTable = QLatin1String(c.mainTable);
        plain.SetCommandText(QStringLiteral("SELECT * FROM REGISTROS"));
        EXPECT_FALSE(plain.NarrowsByCompany());
        plain.Open();
        EXPECT_EQ(TRecordingServer::Statement, QStringLiteral("SELECT * FROM REGISTROS"));
        EXPECT_TRUE(TRecordingServer::Params.isEmpty());
    }
}

} // namespace
