// The server as the client dataset meets it: typed fields, a post, and a refused stale post.
#include "ServerTests.h"

#include "KNmDlictDmr.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TField.h"

namespace {

// One user's client: a connection of its own and a dataset opened on it at once, so the rows it
// holds are those of the moment it was made.
struct Clerk {
    explicit Clerk(const TSessionInfo &session)
    {
        connection.ServerName = KNmDlictDmr::ServerName;
        connection.SetSession(session);
        // The dataset keeps a pointer to the member beside it, so a Clerk has to stay where it was
        // built.
        records.SetRemoteServer(&connection);
        records.ProviderName = QStringLiteral("DtsPNmDlict");
        records.SMainTable = QStringLiteral("NM_DLICT");
        records.SetCommandText(QStringLiteral("SELECT * FROM NM_DLICT WHERE COD_EMPL = 10010000 ORDER BY FEC_RECO"));
        records.Open();
    }
    // Declared before the dataset so that it is destroyed after it.
    SDCOMConnection connection;
    SClientDataSet records;
};

} // namespace

TEST_P(ServerTest, ClientDataSetPostsAndIsRefusedWhenItsRowIsStale)
{
    // Both read before either edits, which is what makes the second one's row stale later.
    Clerk first(db->Session());
    Clerk second(db->Session());
    ASSERT_GT(first.records.RecordCount(), 0);
    // Asked in lower case on purpose: field names are found whatever their case.
    EXPECT_NE(dynamic_cast<TSmallintField *>(first.records.FieldByName(QStringLiteral("cod_empr"))), nullptr);
    EXPECT_NE(dynamic_cast<TFloatField *>(first.records.FieldByName(QStringLiteral("COD_EMPL"))), nullptr);
    EXPECT_NE(dynamic_cast<TDateTimeField *>(first.records.FieldByName(QStringLiteral("FEC_RECO"))), nullptr);
    TField *contract = first.records.FieldByName(QStringLiteral("NRO_CONT"));
    EXPECT_TRUE(contract->FixedChar);
    EXPECT_EQ(contract->Size, 12);

    first.records.Edit();
    first.records.FieldByName(QStringLiteral("DES_OBSE"))->SetAsString(QStringLiteral("Cambiado por el primero"));
    first.records.Post();

    second.records.Edit();
    second.records.FieldByName(QStringLiteral("DES_OBSE"))->SetAsString(QStringLiteral("Cambiado por el segundo"));
    const QString message = ErrorOf([&] { second.records.Post(); });
    EXPECT_TRUE(message.contains(QStringLiteral("Otro usuario cambió el registro"))) << message.toStdString();
    // A refused post must leave the dataset editing with the typed text intact, so the user loses
    // nothing.
    EXPECT_TRUE(second.records.IsEditing());
    EXPECT_EQ(second.records.FieldByName(QStringLiteral("DES_OBSE"))->AsString(),
              QStringLiteral("Cambiado por el segundo"));
    second.records.Cancel();

    // A fresh read shows what the database kept: the first text.
    Clerk third(db->Session());
    EXPECT_EQ(third.records.FieldByName(QStringLiteral("DES_OBSE"))->AsString(),
              QStringLiteral("Cambiado por el primero"));
}
