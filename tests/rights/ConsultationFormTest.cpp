// The module's form as each kind of user meets it, loaded through its export over a demo
// database and the real application server, on the offscreen platform: a consultation user
// browses its company's records with the navigator's insert, edit and delete buttons disabled;
// the company selector offers only the granted companies, and a change of company shows only
// that company's records, as the server narrows them too.

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TDBEdit.h"
#include "TKNavegador.h"
#include "TSqlConnection.h"
#include "TestBackends.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "UCrearPrograma.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const char16_t *Wide(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }

class ConsultationForm : public ::testing::TestWithParam<TTestBackend> {
protected:
    void SetUp() override
    {
        database = std::make_unique<TestDemoDatabase>(GetParam());
        ASSERT_TRUE(database->IsReady());
        recorder = std::make_unique<MessageRecorder>();
    }
    void TearDown() override
    {
        KOpUnLoadDll();
        recorder.reset();
        database.reset();
        TApplication::Instance()->Tag = 1;
    }
    // Loads the module as the host does after signing `user` in to `company`.
    void Load(const QString &user, const QString &type, int company)
    {
        const TSessionInfo session = database->SessionFor(user, TestDemoPassword());
        gStCodiUsua = user;
        gStPassUsua = session.password;
        gStCodiEmpr = QString::number(company);
        gStTipoUsuario = type;
        TApplication::Instance()->Tag = company;
        const QString companyText = QString::number(company);
        KOpLoadDllW(nullptr, Wide(session.protocol), u"DBBrovan", Wide(session.server), Wide(user),
                    Wide(session.password), Wide(companyText), u"", u"20.0;2026-01-01");
        ASSERT_NE(frmNmDlict, nullptr);
        ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
        frmNmDlict->show();
        QApplication::setActiveWindow(frmNmDlict);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmNmDlict));
    }
    QToolButton *Button(const char *name) const { return frmNmDlict->KNvgdrFrm->findChild<QToolButton *>(name); }
    QList<int> CompaniesShown() const
    {
        SClientDataSet *records = DtmNmDlict->QryNmDlict;
        QList<int> companies;
        for (int row = 0; row < records->RecordCount(); ++row) {
            const int company = records->ValueAt(row, DtmNmDlict->QryNmDlictCOD_EMPR).toInt();
            if (!companies.contains(company))
                companies << company;
        }
        return companies;
    }
    int Count(const QString &sql) const
    {
        auto connection = database->Connect();
        QSqlQuery query(connection->Database());
        return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
    }
    QList<int> Offered() const
    {
        QList<int> codes;
        for (int i = 0; i < frmNmDlict->cmbEmpresa->count(); ++i)
            codes << frmNmDlict->cmbEmpresa->itemData(i).toInt();
        return codes;
    }

    std::unique_ptr<TestDemoDatabase> database;
    std::unique_ptr<MessageRecorder> recorder;
};

TEST_P(ConsultationForm, AConsultationUserBrowsesWithInsertEditAndDeleteDisabled)
{
    Load(QStringLiteral("CONSULTA"), QStringLiteral("C"), 2);
    EXPECT_TRUE(frmNmDlict->ReadOnlySession());
    EXPECT_EQ(Offered(), QList<int>{2});
    SClientDataSet *records = DtmNmDlict->QryNmDlict;
    ASSERT_TRUE(records->Active());
    EXPECT_EQ(records->RecordCount(), Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 2")));
    EXPECT_EQ(CompaniesShown(), QList<int>{2});
    for (const char *name : {"nbInsert", "nbEdit", "nbDelete", "nbPost", "nbCancel"})
        EXPECT_FALSE(Button(name)->isEnabled()) << name;
    for (const char *name : {"nbNext", "nbLast", "nbRefresh"})
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
    // Nor bulk entries or bulk state changes: their buttons are disabled, and their keys open no
    // window (one would fail the test).
    for (QToolButton *bulk : {frmNmDlict->spbLote, frmNmDlict->spbEstadoLote})
        EXPECT_FALSE(bulk->isEnabled()) << bulk->objectName().toStdString();
    for (const char *action : {"actLote", "actEstadoLote"})
        frmNmDlict->findChild<QAction *>(QLatin1String(action))->trigger();
    QTest::mouseClick(Button("nbLast"), Qt::LeftButton);
    EXPECT_EQ(records->RecNo(), records->RecordCount());
    // Typing into a record box does not start an edit either.
    auto *code = frmNmDlict->findChild<TDBEdit *>(QStringLiteral("DBEdit1"));
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->isReadOnly());
    QTest::keyClicks(code, QStringLiteral("123"));
    EXPECT_EQ(records->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

TEST_P(ConsultationForm, AWriterEditsAndChangesOnlyAmongItsCompanies)
{
    Load(QStringLiteral("DEMO"), QStringLiteral("A"), 1);
    EXPECT_FALSE(frmNmDlict->ReadOnlySession());
    EXPECT_EQ(Offered(), (QList<int>{1, 2, 12}));
    for (const char *name : {"nbInsert", "nbEdit", "nbDelete"})
        EXPECT_TRUE(Button(name)->isEnabled()) << name;
    EXPECT_TRUE(frmNmDlict->spbLote->isEnabled());
    EXPECT_TRUE(frmNmDlict->spbEstadoLote->isEnabled());
    EXPECT_EQ(CompaniesShown(), QList<int>{1});

    QComboBox *companies = frmNmDlict->cmbEmpresa;
    const int twelve = companies->findData(12);
    companies->setCurrentIndex(twelve);
    emit companies->activated(twelve);
    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_EQ(TApplication::Instance()->Tag, 12);
    EXPECT_EQ(CompaniesShown(), QList<int>{12});
    EXPECT_EQ(DtmNmDlict->QryNmDlict->RecordCount(),
              Count(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 12")));
    // The record dataset asks for the company itself, with the company as a bound value.
    EXPECT_TRUE(
        DtmNmDlict->QryNmDlict->StatementToRead().endsWith(QStringLiteral("WHERE +COD_EMPR = :pCOD_EMPR_SESION")));
}

BROVAN_INSTANTIATE_PER_BACKEND(ConsultationForm);

} // namespace
