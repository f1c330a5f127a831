// The load sequence seen from inside the module: its globals, the order of creation and what a
// failed construction leaves behind.

#include "DLLUFORM.h"
#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TestSupport.h"
#include "UCrearPrograma.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"

#include <QCloseEvent>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// What the application's creation hook saw, and which class it makes fail.
struct HookState {
    // Names are added before a requested failure is thrown, so the failing class is listed too.
    QStringList created;
    QString failing;
    // Starts false, so a load that never reaches the form cannot pass the check.
    bool dataModuleBeforeForm = false;
    // Starts true and is combined with &=, so a single null variable turns it false for the rest
    // of the load.
    bool variableSetDuringConstruction = true;
};
// The hook is a plain function pointer and cannot capture the fixture, so it reaches the state
// through this global. It is set for the span of one test, from SetUp to TearDown.
HookState *gHook = nullptr;

void RecordingHook(const char *className)
{
    const QString name = QString::fromLatin1(className);
    gHook->created << name;
    // The variable refers to the object before its constructor runs.
    if (name == u"TDtmNmDlict")
        gHook->variableSetDuringConstruction &= DtmNmDlict != nullptr;
    if (name == u"TfrmNmDlict") {
        gHook->variableSetDuringConstruction &= frmNmDlict != nullptr;
        // Looks at the data module's variable at the moment the form is about to be constructed,
        // which proves the order independently of the list of names.
        gHook->dataModuleBeforeForm = DtmNmDlict != nullptr;
    }
    if (name == u"TCaptura")
        gHook->variableSetDuringConstruction &= Captura != nullptr;
    // An empty `failing`, the default, matches no class name, so nothing is thrown. With
    // "TfrmNmDlict" the data module is already built when the exception leaves the hook.
    if (name == gHook->failing)
        throw EDatabaseError(QStringLiteral("construction of %1 failed").arg(name));
}

class CrearFormasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the hook is installed, since RecordingHook dereferences it on its first call.
        gHook = &m_hook;
        TApplication::Instance()->OnCreateForm = &RecordingHook;
    }
    void TearDown() override
    {
        // Also runs after tests that have already unloaded the module, so KOpUnLoadDll has to
        // accept a second call with nothing loaded.
        KOpUnLoadDll();
        // The hook is taken out before its state pointer is cleared, so it can never run with a
        // null gHook.
        TApplication::Instance()->OnCreateForm = nullptr;
        gHook = nullptr;
    }
    // Gives back the main form's window handle. When a construction fails there is no return
    // value: the EDatabaseError passes through to the test.
    static WId Load()
    {
        return KOpLoadDllW(nullptr, u"SQLITE", u"DBBrovan", u"", u"demo", u"", u"1", u"", u"20.0;2024-05-01");
    }

    MessageRecorder m_recorder;
    HookState m_hook;
};

TEST_F(CrearFormasTest, CreatesDataModuleFormAndDialogInOrder)
{
    const WId handle = Load();
    EXPECT_EQ(m_hook.created, (QStringList{"TDtmNmDlict", "TfrmNmDlict", "TCaptura"}));
    EXPECT_TRUE(m_hook.dataModuleBeforeForm);
    EXPECT_TRUE(m_hook.variableSetDuringConstruction);

    ASSERT_NE(frmNmDlict, nullptr);
    EXPECT_EQ(gFrmActivo, frmNmDlict);
    EXPECT_EQ(handle, frmNmDlict->winId());
    auto *app = TApplication::Instance();
    // Ownership lies with the application object for all three, while the global variables only
    // refer to them.
    EXPECT_TRUE(app->Owns(DtmNmDlict));
    EXPECT_TRUE(app->Owns(frmNmDlict));
    EXPECT_TRUE(app->Owns(Captura));
    EXPECT_EQ(gStNombProg, QStringLiteral("KNmDlict"));
}

TEST_F(CrearFormasTest, DataModuleDatasetsUseTheFormsConnection)
{
    Load();
    ASSERT_NE(DtmNmDlict, nullptr);
    // The connection belongs to the form, yet the data module is created first. The datasets can
    // therefore be linked to it only once the form exists, and this test looks at them after the
    // whole load.
    SDCOMConnection *connection = frmNmDlict->DCOMCnction;
    EXPECT_EQ(connection->ServerGUID, QStringLiteral("{A9AC459B-4F18-4960-B882-3B49A2FF0637}"));
    EXPECT_EQ(connection->ServerName, QStringLiteral("KNmDlict.KNmDlictDmr"));

    struct Expected {
        SClientDataSet *dataSet;
        const char *name;
        const char *provider;
    };
    for (const Expected &e : {Expected{DtmNmDlict->QryNmDlict, "QryNmDlict", "DtsPNmDlict"},
                              Expected{DtmNmDlict->QryGeneral, "QryGeneral", "DtsPGeneral"},
                              Expected{DtmNmDlict->QryGnEmpre, "QryGnEmpre", "DtsPEmpresa"}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.dataSet->objectName(), QLatin1String(e.name));
        EXPECT_EQ(e.dataSet->ProviderName, QLatin1String(e.provider));
        EXPECT_EQ(e.dataSet->RemoteServer(), connection);
        EXPECT_EQ(e.dataSet->Company, 0);
        EXPECT_FALSE(e.dataSet->SAuditFields);
    }
    EXPECT_EQ(DtmNmDlict->QryNmDlict->CommandText().trimmed(), QStringLiteral("SELECT * FROM NM_DLICT"));
    EXPECT_EQ(DtmNmDlict->QryNmDlict->SMainTable, QStringLiteral("NM_DLICT"));
    // The general dataset has a provider but no statement after the load.
    EXPECT_TRUE(DtmNmDlict->QryGeneral->CommandText().isEmpty());
    EXPECT_EQ(DtmNmDlict->QryGnEmpre->SQL(),
              (QStringList{"select nom_empr,nit_empr,bmp_repo from gn_empre", "where", "cod_empr = :CODEMPR"}));
    // The single parameter comes from the :CODEMPR marker in the last line of the statement.
    EXPECT_EQ(DtmNmDlict->QryGnEmpre->Params().Count(), 1);
    EXPECT_EQ(DtmNmDlict->QryGnEmpre->ParamByName(QStringLiteral("CODEMPR")).DataType, TFieldType::Integer);

    ASSERT_NE(Captura, nullptr);
    EXPECT_EQ(Captura->CdsTmp->ProviderName, QStringLiteral("DtsPTemporal"));
    // Unlike the three datasets above, the dialog's dataset has no server yet; MostrarCaptura
    // receives the connection as an argument of each lookup.
    EXPECT_EQ(Captura->CdsTmp->RemoteServer(), nullptr);
    EXPECT_FALSE(gBoDobleClick);
}

// A construction that fails reaches the caller; the variable of the failed object is empty and
// the objects made before it stay until the unload frees them.
TEST_F(CrearFormasTest, FailedConstructionLeavesEarlierObjectsForTheUnload)
{
    struct Case {
        const char *failing;
        bool dataModule, form, dialog;
    };
    // Each case keeps what was created before the failing class: when "TfrmNmDlict" fails, the
    // data module remains, but the form and the dialog are null.
    for (const Case &c : {Case{"TDtmNmDlict", false, false, false}, Case{"TfrmNmDlict", true, false, false},
                          Case{"TCaptura", true, true, false}}) {
        SCOPED_TRACE(c.failing);
        // Assigned in place, so gHook still points at the same object while the names and flags of
        // the previous case are dropped.
        m_hook = HookState{};
        m_hook.failing = QLatin1String(c.failing);
        try {
            Load();
            ADD_FAILURE() << "the load did not fail";
        } catch (const EDatabaseError &error) {
            EXPECT_EQ(error.Message(), QStringLiteral("construction of %1 failed").arg(c.failing));
        }
        EXPECT_EQ(DtmNmDlict != nullptr, c.dataModule);
        EXPECT_EQ(frmNmDlict != nullptr, c.form);
        EXPECT_EQ(Captura != nullptr, c.dialog);
        // Null even in the "TCaptura" case, where the form exists: a load that fails leaves no
        // active form.
        EXPECT_EQ(gFrmActivo, nullptr);

        // A QPointer becomes null when its object is destroyed, so it shows that the object was
        // really freed and not just that the global was cleared. For an object that was never made
        // it is null from the start.
        QPointer<QObject> dataModule = DtmNmDlict;
        QPointer<QObject> form = frmNmDlict;
        // Unloading inside the loop lets the next case start without objects from this one.
        KOpUnLoadDll();
        EXPECT_TRUE(dataModule.isNull());
        EXPECT_TRUE(form.isNull());
        EXPECT_EQ(DtmNmDlict, nullptr);
        EXPECT_EQ(frmNmDlict, nullptr);
    }
}

// Watches the close of the main form: what exists at that moment, and refuses the close.
class CloseWatcher : public QObject {
public:
    bool closed = false;
    bool dataModuleAlive = false;
    bool dialogGone = false;

protected:
    // Takes its snapshot when the close event arrives, before the form sees it. Returning true
    // stops the event there, and ignoring it makes the close count as refused.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            closed = true;
            dataModuleAlive = DtmNmDlict != nullptr;
            // True only if the unload has cleared the dialog's variable before closing the form.
            dialogGone = Captura == nullptr;
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(CrearFormasTest, UnloadClosesTheFormWhileTheDataModuleExistsAndFreesItAnyway)
{
    Load();
    QPointer<QObject> dataModule = DtmNmDlict;
    QPointer<QObject> form = frmNmDlict;
    QPointer<QObject> dialog = Captura;
    CloseWatcher watcher;
    // Must be installed after the load, when the form exists, and before the unload that sends the
    // close event.
    frmNmDlict->installEventFilter(&watcher);

    KOpUnLoadDll();
    EXPECT_TRUE(watcher.closed);
    // Together with the next check this fixes the unload order: the dialog goes first, then the
    // form is closed, and the data module is released after that.
    EXPECT_TRUE(watcher.dataModuleAlive);
    EXPECT_TRUE(watcher.dialogGone);
    EXPECT_TRUE(form.isNull()) << "a refused close does not keep the form";
    EXPECT_TRUE(dataModule.isNull());
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(gFrmActivo, nullptr);
    EXPECT_EQ(DtmNmDlict, nullptr);
    EXPECT_EQ(frmNmDlict, nullptr);
    EXPECT_EQ(Captura, nullptr);
}

} // namespace
