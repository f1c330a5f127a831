// The rights of a session as the application server keeps them: the companies granted to the
// user at sign-in and at every change of company, a consultation user who reads only, and posts
// that must keep to the session's company and name the session's user as a new record's
// creator, whatever the client sends.

#include "RightsFixture.h"

#include "DemoData.h"
#include "SchemaVersions.h"
#include "TSqlConnection.h"
#include "UserAdmin.h"

#include <QVariantMap>

namespace {

QVariant Call(IAppServer &server, const QString &method, QVariantList args = {}) { return server.Invoke(method, args); }

QList<int> CompanyCodes(IAppServer &server)
{
    QList<int> codes;
    // Each entry of the answer is itself a list with the company code first. The server's order is
    // kept, so the tests that compare with {1, 2, 12} check the order as well as the codes.
    for (const QVariant &company : Call(server, QStringLiteral("ListarEmpresas")).toList())
        codes << company.toList().value(0).toInt();
    return codes;
}

// The companies of the rows a provider reads with `statement` (its own when empty).
QList<int> CompaniesRead(IAppServer &server, const char *provider, const QString &statement)
{
    const TDataPacket packet = server.Provider(QLatin1String(provider))->Fetch(statement, {});
    const int column = ColumnIndex(packet, QStringLiteral("COD_EMPR"));
    // Each company is kept once, in the order its first row appears. No rows give an empty list,
    // so a comparison with {2} proves two things: that something was read, and that none of it
    // belonged to another company.
    QList<int> companies;
    for (const QVariantList &row : packet.rows) {
        if (!companies.contains(row[column].toInt()))
            companies << row[column].toInt();
    }
    return companies;
}

// A record of company `company` created by `user`, as a client would post it.
QVariantHash RecordOf(int company, const QString &user)
{
    // Insert replaces the value a key already has, so the record keeps the usual test values
    // except for its company and its user.
    QVariantHash values = NewRecordValues();
    values.insert(QStringLiteral("COD_EMPR"), company);
    values.insert(QStringLiteral("ACT_USUA"), user);
    return values;
}

// It names no company on purpose: whatever narrowing shows in the result was done by the server.
const QString kReadRecords = QStringLiteral("SELECT * FROM NM_DLICT");

} // namespace

TEST_P(RightsTest, SignInNeedsACompanyThatExistsAndIsGrantedToTheUser)
{
    struct Case {
        const char *user;
        int company;
        const char *refusal; // null: signed in, to `session`
        int session;
    };
    // Company 0 asks for none in particular: DEMO then lands in 1, CONSULTA and OTRO in 2. A
    // company that does not exist gets a different message from one that exists but is not
    // granted, so 99 and 1 must not be answered alike. The lower-case "demo" must sign in as well.
    const Case cases[] = {
        {"DEMO", 0, nullptr, 1},
        {"DEMO", 12, nullptr, 12},
        {"demo", 2, nullptr, 2},
        {"CONSULTA", 0, nullptr, 2},
        {"OTRO", 0, nullptr, 2},
        {"DEMO", 99, "La empresa 99 no existe", 0},
        {"DEMO", -3, "La empresa -3 no existe", 0},
        {"CONSULTA", 1, "El usuario CONSULTA no tiene acceso a la empresa 1", 0},
        {"OTRO", 12, "El usuario OTRO no tiene acceso a la empresa 12", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.company));
        if (c.refusal) {
            EXPECT_EQ(Refusal([&] { SignIn(QLatin1String(c.user), c.company); }, "sign-in"),
                      QString::fromUtf8(c.refusal));
            continue;
        }
        auto server = SignIn(QLatin1String(c.user), c.company);
        // The company is checked twice, as the session reports it and as the rows show it, since a
        // session could name one company and read another.
        EXPECT_EQ(Call(*server, QStringLiteral("ValidarUsuario")).toMap().value(QStringLiteral("empresa")).toInt(),
                  c.session);
        EXPECT_EQ(CompaniesRead(*server, "DtsPNmDlict", QString()), QList<int>{c.session});
    }
    // A wrong password is refused before any company is looked at.
    EXPECT_EQ(Refusal([&] { db->OpenServer(db->SessionFor(QStringLiteral("CONSULTA"), TestDemoPassword() + "x", 1)); },
                      "a wrong password"),
              QStringLiteral("Usuario o clave no válidos"));
}

TEST_P(RightsTest, TheCompanyListHoldsTheGrantedCompaniesOnly)
{
    auto demo = SignIn(QStringLiteral("DEMO"));
    auto consulta = SignIn(QStringLiteral("CONSULTA"));
    // DEMO and CONSULTA keep their sessions open in variables, and CONSULTA's is asked again
    // below. OTRO's lasts only for its one question.
    EXPECT_EQ(CompanyCodes(*demo), (QList<int>{1, 2, 12}));
    EXPECT_EQ(CompanyCodes(*consulta), QList<int>{2});
    EXPECT_EQ(CompanyCodes(*SignIn(QStringLiteral("OTRO"))), QList<int>{2});

    // Grants given and taken while the user is signed in count from the next question on.
    auto connection = db->Connect();
    // The name is given in lower case here and in capitals for the revocation; both must reach the
    // same user. The session opened before the grant is the one asked, so a list remembered from
    // sign-in would fail: it has to go from {2} to {2, 12} and back to {2}.
    EXPECT_TRUE(GrantCompany(connection->Database(), QStringLiteral("consulta"), 12));
    EXPECT_EQ(CompanyCodes(*consulta), (QList<int>{2, 12}));
    EXPECT_TRUE(RevokeCompany(connection->Database(), QStringLiteral("CONSULTA"), 12));
    EXPECT_EQ(CompanyCodes(*consulta), QList<int>{2});
}

TEST_P(RightsTest, ACompanyChangeIsCheckedAgainstTheGrantsAndNarrowsEveryRead)
{
    auto demo = SignIn(QStringLiteral("DEMO"));
    // Counted around the server, so the expected number does not depend on the narrowing under
    // test.
    const int ownRecords = Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1"));
    EXPECT_EQ(int(demo->Provider(QStringLiteral("DtsPNmDlict"))->Fetch(QString(), {}).rows.size()), ownRecords);

    EXPECT_EQ(Call(*demo, QStringLiteral("CambiarEmpresa"), {12}).toBool(), true);
    EXPECT_EQ(Call(*demo, QStringLiteral("ValidarUsuario")).toMap().value(QStringLiteral("empresa")).toInt(), 12);
    // The change is made once on the session, and all four providers must follow it. DtsPNmDlict
    // has already read company 1's rows above, so it would show whether an earlier company lingers
    // in a provider.
    for (const char *provider : {"DtsPNmDlict", "DtsPGeneral", "DtsPTemporal", "DtsPEmpresa"}) {
        SCOPED_TRACE(provider);
        EXPECT_EQ(CompaniesRead(*demo, provider, kReadRecords), QList<int>{12});
        EXPECT_EQ(CompaniesRead(*demo, provider, QStringLiteral("SELECT * FROM BI_EMPLE")), QList<int>{12});
    }

    auto consulta = SignIn(QStringLiteral("CONSULTA"));
    struct Case {
        QVariant company;
        const char *refusal;
    };
    // Two kinds of refusal meet here. 1, 12 and 99 are taken as codes and then fail on the grant
    // or on the company's existence, while 0, 2.5, the text and 40000 are turned down as codes.
    // The text begins with a digit, so a lenient conversion that stopped at the first blank would
    // take it for company 1 and give the wrong message.
    const Case refused[] = {
        {1, "El usuario CONSULTA no tiene acceso a la empresa 1"},
        {12, "El usuario CONSULTA no tiene acceso a la empresa 12"},
        {99, "La empresa 99 no existe"},
        {0, "El código de empresa \"0\" no es válido"},
        {2.5, "El código de empresa \"2.5\" no es válido"},
        {QStringLiteral("1 OR 1=1"), "El código de empresa \"1 OR 1=1\" no es válido"},
        {40000, "El código de empresa \"40000\" no es válido"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.company.toString().toStdString());
        EXPECT_EQ(Refusal([&] { Call(*consulta, QStringLiteral("CambiarEmpresa"), {c.company}); }, "the change"),
                  QString::fromUtf8(c.refusal));
        // Read again after every refusal: a change that set the company first and checked it
        // afterwards would be refused too, yet leave the session in the wrong company.
        EXPECT_EQ(CompaniesRead(*consulta, "DtsPGeneral", kReadRecords), QList<int>{2})
            << "the session keeps its company";
    }
    // With no argument at all only the refusal itself matters here, so its wording is left open.
    EXPECT_FALSE(Refusal([&] { Call(*consulta, QStringLiteral("CambiarEmpresa")); }, "no argument").isEmpty());

    // A grant taken away while signed in: the session may not change to it any more.
    auto connection = db->Connect();
    // DEMO's session is in company 12 at this point and the grant taken away is the one for 2, so
    // the move to 2 must fail while the reads of 12 go on.
    ASSERT_TRUE(RevokeCompany(connection->Database(), QStringLiteral("DEMO"), 2));
    EXPECT_EQ(Refusal([&] { Call(*demo, QStringLiteral("CambiarEmpresa"), {2}); }, "a revoked company"),
              QStringLiteral("El usuario DEMO no tiene acceso a la empresa 2"));
    EXPECT_EQ(CompaniesRead(*demo, "DtsPNmDlict", QString()), QList<int>{12});
}

TEST_P(RightsTest, TwoSessionsInTwoCompaniesEachReadTheirOwnRows)
{
    // Two of the three sessions belong to the same user, so a company kept by user instead of by
    // session would mix up 1 and 12.
    auto demo = SignIn(QStringLiteral("DEMO"));
    auto twelve = SignIn(QStringLiteral("DEMO"), 12);
    auto otro = SignIn(QStringLiteral("OTRO"));
    // The sessions take turns, and from the second round on each one reads after another has read
    // in a different company. A company left behind by the previous reader would show in the next
    // one's rows.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(CompaniesRead(*demo, "DtsPGeneral", kReadRecords), QList<int>{1});
        EXPECT_EQ(CompaniesRead(*otro, "DtsPGeneral", kReadRecords), QList<int>{2});
        EXPECT_EQ(CompaniesRead(*twelve, "DtsPGeneral", kReadRecords), QList<int>{12});
    }
}

TEST_P(RightsTest, AConsultationUserReadsButCannotPostDeleteOrSaveNotes)
{
    auto consulta = SignIn(QStringLiteral("CONSULTA"));
    IProvider &records = *consulta->Provider(QStringLiteral("DtsPNmDlict"));
    const TDataPacket packet = records.Fetch(QString(), {});
    ASSERT_FALSE(packet.rows.isEmpty());
    // Counted over all companies, so a row written to the wrong one would be noticed as well.
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT"));
    const QString refusal = QStringLiteral(
        "El usuario CONSULTA es de consulta: puede leer, pero no grabar ni borrar datos");

    const QVariantList row = packet.rows.front();
    // The record is of CONSULTA's own company and in its own name, which leaves the user's type as
    // the only ground for refusing it.
    EXPECT_EQ(Refusal([&] { records.ApplyUpdates({InsertDelta(RecordOf(2, QStringLiteral("CONSULTA")))}); }, "insert"),
              refusal);
    EXPECT_EQ(Refusal(
                  [&] {
                      records.ApplyUpdates({ModifyDelta(packet, row, {{QStringLiteral("CMS_EMPL"), 9}})});
                  },
                  "modify"),
              refusal);
    EXPECT_EQ(Refusal([&] { records.ApplyUpdates({DeleteDelta(packet, row)}); }, "delete"), refusal);
    EXPECT_EQ(Refusal(
                  [&] {
                      Call(*consulta, QStringLiteral("GuardarNotas"),
                           {QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), QStringLiteral("2|10020000"),
                            QStringLiteral("una nota")});
                  },
                  "a note"),
              refusal);
    // Removing a note is a write too.
    EXPECT_EQ(Refusal(
                  [&] {
                      Call(*consulta, QStringLiteral("GuardarNotas"),
                           {QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), QStringLiteral("2|10020000"),
                            QString()});
                  },
                  "removing a note"),
              refusal);
    // Reading notes stays allowed. The answer is empty because the note sent above was never
    // stored, which the count of GN_NOTAS confirms below.
    EXPECT_EQ(Call(*consulta, QStringLiteral("LeerNotas"),
                   {QStringLiteral("frmNmDlict"), QStringLiteral("COD_EMPL"), QStringLiteral("2|10020000")})
                  .toString(),
              QString());
    EXPECT_TRUE(
        Call(*consulta, QStringLiteral("ValidarUsuario")).toMap().value(QStringLiteral("soloConsulta")).toBool());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT")), before);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS")), 0);

    // Made a type "A" user, the same session's user still reads only until it signs in again;
    // the new session writes.
    auto connection = db->Connect();
    // The type is changed straight in the database while the session is open. The post that
    // follows is the same as the first one, so the equal refusal shows that the session goes by
    // the type it had at sign-in.
    SetUserType(connection->Database(), QStringLiteral("CONSULTA"), QStringLiteral("A"));
    EXPECT_EQ(Refusal([&] { records.ApplyUpdates({InsertDelta(RecordOf(2, QStringLiteral("CONSULTA")))}); }, "insert"),
              refusal);
    auto again = SignIn(QStringLiteral("CONSULTA"));
    again->Provider(QStringLiteral("DtsPNmDlict"))
        ->ApplyUpdates({InsertDelta(RecordOf(2, QStringLiteral("CONSULTA")))});
    // Exactly one more than at the start: of all the inserts tried, only the one from the new
    // session was stored.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT")), before + 1);
}

// What was tried from outside: signed in as CONSULTA (company 2), a client changed a company-1
// record through ApplyUpdates and left DEMO as its user. Neither that nor any variation of it
// by a user who may write (OTRO, company 2) changes anything.
TEST_P(RightsTest, APostOutsideTheSessionsCompanyOrInAnotherUsersNameIsRefused)
{
    auto demo = SignIn(QStringLiteral("DEMO"));
    TDataPacket demoPacket;
    demo->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({InsertDelta(NewRecordValues())});
    // The packet is kept along with the row because the deltas below are built from both, the
    // packet giving the columns and the row their old values. OTRO could not fetch this row
    // itself, so it is borrowed from DEMO's session.
    const QVariantList demoRow = FetchTestRecord(*demo, &demoPacket);
    ASSERT_FALSE(demoRow.isEmpty());
    // The count is 1 while the record keeps its company, its CMS_EMPL of 2 and DEMO as its user.
    // Deleting it, moving it, setting CMS_EMPL to 99 or renaming its user would each bring it to
    // 0.
    const QString untouched = QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1 AND COD_EMPL = 10010005 "
                                             "AND CMS_EMPL = 2 AND ACT_USUA = 'DEMO'");
    ASSERT_EQ(Count(untouched), 1);

    auto consulta = SignIn(QStringLiteral("CONSULTA"));
    // Two rules stand against this post, the read-only user and the foreign company. The test asks
    // only that it be refused, not which rule speaks first.
    EXPECT_FALSE(Refusal(
                     [&] {
                         consulta->Provider(QStringLiteral("DtsPNmDlict"))
                             ->ApplyUpdates({ModifyDelta(demoPacket, demoRow, {{QStringLiteral("CMS_EMPL"), 99}})});
                     },
                     "CONSULTA's change of a company-1 record")
                     .isEmpty());

    auto otro = SignIn(QStringLiteral("OTRO"));
    IProvider &records = *otro->Provider(QStringLiteral("DtsPNmDlict"));
    otro->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({InsertDelta(RecordOf(2, QStringLiteral("OTRO")))});
    // Employee 10010005 now has a record in company 1 and another in company 2. The statement
    // names no company, so getting a single row depends on the server's narrowing.
    const TDataPacket own = records.Fetch(QStringLiteral("SELECT * FROM NM_DLICT WHERE COD_EMPL = 10010005"), {});
    ASSERT_EQ(own.rows.size(), 1);
    const QVariantList ownRow = own.rows.front();

    const QString otherCompany = QStringLiteral(
        "No puede grabar datos de la empresa 1: la sesión trabaja en la empresa 2");
    // Each delta is built by a function when its case runs, which lets a case start from an
    // ordinary delta and then remove or falsify items in it.
    struct Case {
        const char *what;
        std::function<TDelta()> delta;
        QString refusal;
    };
    QVariantHash noUser = RecordOf(2, QString());
    noUser.remove(QStringLiteral("ACT_USUA"));
    const Case cases[] = {
        {"the company-1 record, its user left as DEMO",
         [&] {
             return ModifyDelta(demoPacket, demoRow, {{QStringLiteral("CMS_EMPL"), 99}});
         },
         otherCompany},
        {"the company-1 record deleted", [&] { return DeleteDelta(demoPacket, demoRow); }, otherCompany},
        {"a new record of company 1", [&] { return InsertDelta(RecordOf(1, QStringLiteral("OTRO"))); }, otherCompany},
        {"a new record in DEMO's name", [&] { return InsertDelta(RecordOf(2, QStringLiteral("DEMO"))); },
         QStringLiteral("El usuario del registro (DEMO) no es el de la sesión (OTRO)")},
        {"a new record without its user",
         [&] {
             TDelta delta = InsertDelta(noUser);
             // The value is already gone from the hash. Removing the item too makes sure the delta
             // does not mention the user at all, however InsertDelta treats a missing value.
             delta.items.removeIf([](const TDeltaItem &item) { return item.name == QLatin1String("ACT_USUA"); });
             return delta;
         },
         QStringLiteral("El usuario del registro (sin indicar) no es el de la sesión (OTRO)")},
        {"a new record without its company",
         [&] {
             TDelta delta = InsertDelta(RecordOf(2, QStringLiteral("OTRO")));
             // An insert that does not say its company is refused outright, not filled in with the
             // session's. Compare the delete without a company further down, which gets as far as
             // looking for the row.
             delta.items.removeIf([](const TDeltaItem &item) { return item.name == QLatin1String("COD_EMPR"); });
             return delta;
         },
         QStringLiteral("No puede grabar datos de la empresa (sin indicar): la sesión trabaja en la empresa 2")},
        {"its own record moved to company 1",
         [&] {
             // The old company is the session's own and only the new value is foreign, so checking
             // old values alone would let the record leave company 2.
             return ModifyDelta(own, ownRow, {{QStringLiteral("COD_EMPR"), 1}});
         },
         otherCompany},
        {"its own record put in DEMO's name",
         [&] {
             return ModifyDelta(own, ownRow, {{QStringLiteral("ACT_USUA"), QStringLiteral("DEMO")}});
         },
         QStringLiteral("El usuario del registro (DEMO) no es el de la sesión (OTRO)")},
        // Lies about the company find no row: the server adds the session's company to the search.
        {"the company-1 record claimed to be of company 2",
         [&] {
             TDelta delta = ModifyDelta(demoPacket, demoRow, {{QStringLiteral("CMS_EMPL"), 99}});
             for (TDeltaItem &item : delta.items) {
                 // Old and new value are both set to 2, so the delta claims the record was always
                 // in company 2 and shows no move. It gets past the company check and fails only
                 // because no such row is found.
                 if (item.name == QLatin1String("COD_EMPR"))
                     item.oldValue = item.newValue = 2;
             }
             return delta;
         },
         QStringLiteral("Otro usuario cambió el registro")},
        {"the company-1 record without its company",
         [&] {
             TDelta delta = DeleteDelta(demoPacket, demoRow);
             delta.items.removeIf([](const TDeltaItem &item) { return item.name == QLatin1String("COD_EMPR"); });
             return delta;
         },
         QStringLiteral("Otro usuario cambió el registro")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Refusal([&] { records.ApplyUpdates({c.delta()}); }, c.what), c.refusal);
        // A refusal alone would not prove that nothing was written, so the stored record is
        // checked after each case.
        EXPECT_EQ(Count(untouched), 1);
    }
    // One refused delta takes the others of its call with it.
    EXPECT_FALSE(Refusal(
                     [&] {
                         // The valid change goes first on purpose: by itself it would be accepted,
                         // so there is something to undo when the insert for company 1 is refused.
                         // The count of CMS_FAMI = 8 must then be 0.
                         records.ApplyUpdates({ModifyDelta(own, ownRow, {{QStringLiteral("CMS_FAMI"), 8}}),
                                               InsertDelta(RecordOf(1, QStringLiteral("OTRO")))});
                     },
                     "a mixed call")
                     .isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE CMS_FAMI = 8")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2 AND ACT_USUA = 'DEMO' AND "
                                   "COD_EMPL = 10010005")),
              0);

    // Within its own company and name everything works, and another writer of the company may
    // correct a record that DEMO created: its creator stays, as the record rules keep it.
    records.ApplyUpdates({ModifyDelta(own, ownRow, {{QStringLiteral("CMS_FAMI"), 30}})});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2 AND CMS_FAMI = 30")), 1);
    auto connection = db->Connect();
    // ANA is a writer of company 1, where DEMO's record lives. OTRO could not serve here, being
    // granted company 2 only.
    AddUser(connection->Database(), QStringLiteral("ANA"), QStringLiteral("Ana"), TestDemoPassword(),
            QStringLiteral("A"), 1);
    auto ana = SignIn(QStringLiteral("ANA"));
    // The row still carries DEMO as its user, but the delta does not change that value, so it
    // passes. Setting the user to someone else, as OTRO tried above, is what gets refused.
    ana->Provider(QStringLiteral("DtsPNmDlict"))
        ->ApplyUpdates({ModifyDelta(demoPacket, demoRow, {{QStringLiteral("CMS_FAMI"), 7}})});
    EXPECT_EQ(Count(QStringLiteral(
                  "SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1 AND CMS_FAMI = 7 AND ACT_USUA = 'DEMO'")),
              1);
}

// A database made before the grants existed (and before versions were recorded) is not served
// until it is upgraded; then every user keeps its own company, and only that one.
TEST(RightsOfAnEarlierDatabase, EachUserIsGrantedItsOwnCompanyByTheUpgrade)
{
    TestDemoDatabase db(TTestBackend::SQLite);
    ASSERT_TRUE(db.IsReady());
    {
        // The inner block closes this connection before the server opens the database. With
        // GN_VERSI gone there is no recorded version, and the server must take the schema for
        // version 1.
        auto connection = db.Connect();
        connection->Exec(QStringLiteral("DROP TABLE GN_CAMBI"), QStringLiteral("quitar la historia de cambios"));
        connection->Exec(QStringLiteral("DROP TABLE GN_USEMP"), QStringLiteral("quitar las empresas por usuario"));
        connection->Exec(QStringLiteral("DROP TABLE GN_VERSI"), QStringLiteral("quitar la versión del esquema"));
    }
    const QString refusal = ErrorOf([&] { db.OpenServer(db.SessionFor(QStringLiteral("DEMO"), TestDemoPassword())); });
    EXPECT_TRUE(refusal.contains(u"versión 1 del esquema")) << refusal.toStdString();
    {
        auto connection = db.Connect();
        // The upgrade reports the version it started from, which has to agree with the one the
        // refusal named.
        EXPECT_EQ(UpgradeDatabase(connection->Database()).from, 1);
    }
    auto demo = db.OpenServer(db.SessionFor(QStringLiteral("DEMO"), TestDemoPassword()));
    // The demo data had granted DEMO 1, 2 and 12, but those grants went with GN_USEMP. The upgrade
    // can only give back the user's own company, so 2 is refused below although it was granted
    // before.
    EXPECT_EQ(CompanyCodes(*demo), QList<int>{1});
    EXPECT_EQ(CompanyCodes(*db.OpenServer(db.SessionFor(QStringLiteral("CONSULTA"), TestDemoPassword()))),
              QList<int>{2});
    EXPECT_EQ(ErrorOf([&] { db.OpenServer(db.SessionFor(QStringLiteral("DEMO"), TestDemoPassword(), 2)); }),
              QStringLiteral("El usuario DEMO no tiene acceso a la empresa 2"));
}

// GoogleTest groups parameterized tests by suite, so the RightsTest case in
// HostileStatementsTest.cpp, which has no instantiation beside it, is run by this one when both
// files are linked into the same program.
BROVAN_INSTANTIATE_PER_BACKEND(RightsTest);
