/*
 * Drives the base form from outside, as a clerk or a host would: building it, changing company,
 * browsing, filtering, exporting and closing. A test makes a TTestForm over a sample data set,
 * usually runs AfterConstruction, and then works the widgets. The form reaches TCompaniesServer
 * through the name the fixture registers, so that class's static members are how a test steers the
 * replies and reads back the requests. Those statics and the application's Tag are shared by the
 * whole process, so the fixture sets them before each test and restores the Tag afterwards.
 * ModalDriver handlers answer the dialogs, and MessageRecorder collects the errors shown.
 */
#include "SampleData.h"
#include "TestSupport.h"

#include "IAppServer.h"
#include "SDCOMConnection.h"
#include "TBrovanDBgrid.h"
#include "TDBEdit.h"
#include "TDataSetModel.h"
#include "TKNavegador.h"
#include "TProgresoExportar.h"
#include "TfrmFormaMaestro.h"

#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The registration, the form's connection and the unregistration must all use this same name, or
// the form would not find the server the fixture set up.
const QString kServerName = QStringLiteral("Widgets.TestServer");

// The application server as far as the base form uses it: who is signed in, the list of
// companies and the company changes, which it records and may refuse.
class TCompaniesServer : public IAppServer {
public:
    // The state is static because the registry's factory creates the server and a test never holds
    // the instance. Companies is a list of rows, each a list of code and name.
    static inline QVariant Companies;
    static inline bool Fail = false;      // the list of companies fails
    static inline QString Type = "A";     // the signed-in user's type
    static inline int SessionCompany = 2; // the company the session signed in to
    static inline QList<int> Refused;     // companies a change to is refused
    static inline QList<int> Changes;     // the changes asked for, in order

    // The form's records come from the data set the test hands over, so a request for a provider
    // is unexpected and throws.
    IProvider *Provider(const QString &name) override
    {
        throw EDatabaseError(QStringLiteral("Unknown provider %1").arg(name));
    }
    // Answers by method name. A name it does not know throws instead of giving an empty value, so
    // a new request from the form is not answered silently.
    QVariant Invoke(const QString &method, QVariantList &args) override
    {
        // The consultation flag is derived from Type: "A" gives false and "C" gives true.
        if (method == "ValidarUsuario")
            return QVariantMap{{"usuario", "USR1"},
                               {"tipo", Type},
                               {"empresa", SessionCompany},
                               {"soloConsulta", Type == "C"}};
        if (method == "CambiarEmpresa") {
            // The request is recorded before the refusal is checked, so a refused change is listed
            // too: with Refused holding 2, asking for 2 leaves 2 in Changes and then throws.
            // value(0) gives an invalid variant, read as 0, if no argument came.
            Changes << args.value(0).toInt();
            if (Refused.contains(args.value(0).toInt()))
                throw EDatabaseError(
                    QStringLiteral("El usuario USR1 no tiene acceso a la empresa %1").arg(args.value(0).toInt()));
            return true;
        }
        if (method != "ListarEmpresas")
            throw EDatabaseError(QStringLiteral("Unknown method %1").arg(method));
        // Fail concerns the company list alone; signing in and changing company still work while
        // it is set.
        if (Fail)
            throw EDatabaseError("Servidor no disponible");
        return Companies;
    }
};

// A derived form as a module writes one: it takes over the company change, calling the base.
class TTestForm : public TfrmFormaMaestro {
public:
    // The records are only kept here and get attached in FormCreate. The server name is set before
    // AfterConstruction, so the form's start-up requests go to the registered server.
    explicit TTestForm(TDataSet *records)
    {
        m_records = records;
        DCOMCnction->ServerName = kServerName;
    }
    void FormCreate(QObject *Sender) override
    {
        // Attached first, so that the base handler already finds the records on dtsFrm.
        dtsFrm->SetDataSet(m_records);
        TfrmFormaMaestro::FormCreate(Sender);
    }
    void cmbEmpresaChange(QObject *Sender) override
    {
        // The base goes first, so the Tag noted below is the one it leaves behind. If the base
        // throws, nothing is noted.
        TfrmFormaMaestro::cmbEmpresaChange(Sender);
        tagsSeen << TApplication::Instance()->Tag;
    }
    // One entry for each company change that ran to its end, in order.
    QList<int> tagsSeen;

private:
    // Not owned: the data set belongs to the test or its fixture and is declared before the form,
    // so it outlives it.
    TDataSet *m_records;
};

// Gives each test a registered server, a known company and fresh recorders. A test that needs
// other replies changes the statics before it builds its form.
class BaseForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory makes a new server for each request, but they all share the static state, so
        // the replies do not depend on which instance is asked.
        TAppServerRegistry::Register(kServerName,
                                     [](const TSessionInfo &) { return std::make_unique<TCompaniesServer>(); });
        // The session's company is the second entry, so a form that merely left the combo on its
        // first entry would be noticed.
        TCompaniesServer::Companies = QVariantList{QVariantList{1, "Alimentos del Valle"},
                                                   QVariantList{2, "Comercial Andina"}};
        TCompaniesServer::Fail = false;
        TCompaniesServer::Type = "A";
        TCompaniesServer::SessionCompany = 2;
        TCompaniesServer::Refused.clear();
        TCompaniesServer::Changes.clear();
        // Read before it is overwritten, so TearDown can put back what was there.
        savedTag = TApplication::Instance()->Tag;
        // Equal to SessionCompany, so by default the form has no company change to ask the server
        // for at the start.
        TApplication::Instance()->Tag = 2;
    }
    void TearDown() override
    {
        TApplication::Instance()->Tag = savedTag;
        TAppServerRegistry::Unregister(kServerName);
    }

    MessageRecorder recorder;
    ModalDriver modal;
    TSampleData data;
    int savedTag = 0;
};

// findChild goes by type and object name, so a control renamed or moved out of the form comes back
// null. The parent checks then fix the nesting: PnlFrmPrncpal holds Panel2, which holds PnlGrdFrm,
// which holds ScBFrm.
TEST_F(BaseForm, BuildsTheComponentChainByName)
{
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    auto parentName = [](QWidget *w) { return w->parentWidget()->objectName().toStdString(); };
    for (const char *name : {"PnlMenu", "spbReporte", "spbPreview", "NotasBrovan", "KNvgdrFrm", "KSDBQbeFrm",
                             "cmbEmpresa", "PnlFrmPrncpal", "Panel2", "PnlGrdFrm", "ScBFrm", "dbgFrm", "pnlAuditor",
                             "DBEUsuario", "GridPanel1", "PnlBrovaN", "ImgBrovan"})
        EXPECT_NE(form.findChild<QWidget *>(name), nullptr) << name;
    EXPECT_NE(form.findChild<QObject *>("dtsFrm"), nullptr);
    EXPECT_NE(form.findChild<QObject *>("DCOMCnction"), nullptr);
    EXPECT_EQ(parentName(form.Panel2), "PnlFrmPrncpal");
    EXPECT_EQ(parentName(form.PnlGrdFrm), "Panel2");
    EXPECT_EQ(parentName(form.ScBFrm), "PnlGrdFrm");
    EXPECT_EQ(form.ScBFrm->widget(), form.ScBFrmContents());
    EXPECT_GE(form.ScBFrmContents()->minimumWidth(), 790);
    EXPECT_FALSE(form.ImgBrovan->pixmap().isNull());
    for (const char *name : {"spbReporte", "spbPreview", "KNvgdrFrm", "cmbEmpresa"})
        EXPECT_EQ(parentName(form.findChild<QWidget *>(name)), "PnlMenu") << name;

    // Controls placed beyond the design size widen the surface, so they can be scrolled to.
    auto *far = new QLabel("lejos", form.ScBFrmContents());
    // The far corner is at 900 + 60 = 960 and 500 + 20 = 520, which are the minimum sizes expected
    // once the form is shown. Before that only 790 of width is required.
    far->setGeometry(900, 500, 60, 20);
    form.show();
    EXPECT_GE(form.ScBFrmContents()->minimumWidth(), 960);
    EXPECT_GE(form.ScBFrmContents()->minimumHeight(), 520);
}

// The inner block ends the form's life, so the second lookup shows that the name is given up with
// it and no pointer to a destroyed connection stays behind.
TEST_F(BaseForm, RegistersItsConnectionAsTheSessionDatabase)
{
    {
        TTestForm form(&data.dataSet);
        EXPECT_EQ(SDCOMConnection::FindDatabaseName("DBBrovan"), form.DCOMCnction);
    }
    EXPECT_EQ(SDCOMConnection::FindDatabaseName("DBBrovan"), nullptr);
}

// Selecting company 2 at the start must count as one change and one read: a second pass would show
// as another entry in tagsSeen or a fetchCount of 2.
TEST_F(BaseForm, StartsOnTheSessionCompanyWithTheRecordsOpen)
{
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    ASSERT_EQ(form.cmbEmpresa->count(), 2);
    EXPECT_EQ(form.cmbEmpresa->currentText(), "Comercial Andina");
    EXPECT_EQ(form.tagsSeen, QList<int>{2}) << "the change runs once at the start";
    EXPECT_TRUE(data.dataSet.Active());
    EXPECT_EQ(data.dataSet.fetchCount, 1);
    EXPECT_EQ(form.DBEUsuario->text(), "USR1");
    EXPECT_TRUE(form.DBEUsuario->isReadOnly());
    EXPECT_EQ(form.DBEUsuario->Color(), QColor(191, 205, 219));
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
}

TEST_F(BaseForm, PickingACompanySetsTheTagAndRereadsTheRecords)
{
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    // Leaves the first record, so that RecNo 1 at the end can only come from reading again.
    data.dataSet.Last();
    form.cmbEmpresa->setCurrentIndex(0);
    // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so the
    // test emits it itself.
    emit form.cmbEmpresa->activated(0);
    EXPECT_EQ(TApplication::Instance()->Tag, 1);
    EXPECT_EQ(form.tagsSeen, (QList<int>{2, 1}));
    EXPECT_EQ(data.dataSet.fetchCount, 2);
    EXPECT_EQ(data.dataSet.RecNo(), 1);
}

TEST_F(BaseForm, TellsTheServerOfACompanyChangeBeforeReadingAgain)
{
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    EXPECT_TRUE(TCompaniesServer::Changes.isEmpty()) << "the server knows the session's company already";
    QList<int> changesAtRead;
    // Notes how many changes the server had received when a read begins: 1 means it was told
    // first, 0 would mean the read came too early. It is set after the start, so the first read is
    // not counted.
    data.dataSet.BeforeOpen = [&](TDataSet *) { changesAtRead << int(TCompaniesServer::Changes.size()); };
    // Only the signal is sent; the combo still stands on entry 1. The check for index 0 further
    // down therefore shows that the form places the combo itself.
    emit form.cmbEmpresa->activated(0);
    EXPECT_EQ(TCompaniesServer::Changes, QList<int>{1});
    EXPECT_EQ(changesAtRead, QList<int>{1}) << "told before the records were read again";

    // The server refuses company 2 now: the form stays on company 1 with its records.
    TCompaniesServer::Refused = {2};
    recorder.Clear();
    emit form.cmbEmpresa->activated(1);
    EXPECT_EQ(recorder.errors, QStringList{"El usuario USR1 no tiene acceso a la empresa 2"});
    EXPECT_EQ(TApplication::Instance()->Tag, 1);
    EXPECT_EQ(form.cmbEmpresa->currentIndex(), 0);
    EXPECT_EQ(form.tagsSeen, (QList<int>{2, 1}));
    EXPECT_EQ(changesAtRead, QList<int>{1}) << "nothing read for the refused company";
    EXPECT_TRUE(data.dataSet.Active());
}

// As the Tag and the session disagree, the form has to ask for company 2 at the start. The refusal
// must keep the data set closed, with no read at all, rather than show the records of another
// company.
TEST_F(BaseForm, AStartingCompanyTheServerRefusesShowsNoRecords)
{
    TCompaniesServer::SessionCompany = 1; // the server's session differs from the application's Tag (2)
    TCompaniesServer::Refused = {2};
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    EXPECT_EQ(TCompaniesServer::Changes, QList<int>{2});
    EXPECT_EQ(recorder.errors, QStringList{"El usuario USR1 no tiene acceso a la empresa 2"});
    EXPECT_FALSE(data.dataSet.Active());
    EXPECT_EQ(data.dataSet.fetchCount, 0);
}

// Runs the same checks for both user types. Type is set before the form is built, so the sign-in
// already answers with it, and each case has its own data set, so nothing carries over.
TEST_F(BaseForm, AConsultationUserCanBrowseButNotInsertEditOrDelete)
{
    struct Case {
        const char *type;
        bool modifies;
    };
    for (const Case &c : {Case{"A", true}, Case{"C", false}}) {
        SCOPED_TRACE(c.type);
        TCompaniesServer::Type = QString::fromLatin1(c.type);
        TSampleData sample;
        TTestForm form(&sample.dataSet);
        form.AfterConstruction();
        form.show();
        EXPECT_EQ(form.ReadOnlySession(), !c.modifies);
        for (const char *button : {"nbInsert", "nbEdit", "nbDelete"})
            EXPECT_EQ(form.KNvgdrFrm->findChild<QToolButton *>(button)->isEnabled(), c.modifies) << button;
        for (const char *button : {"nbNext", "nbLast", "nbRefresh"})
            EXPECT_TRUE(form.KNvgdrFrm->findChild<QToolButton *>(button)->isEnabled()) << button;
        // Moving is allowed to both users: one click takes the record from 1 to 2.
        QTest::mouseClick(form.KNvgdrFrm->findChild<QToolButton *>("nbNext"), Qt::LeftButton);
        EXPECT_EQ(sample.dataSet.RecNo(), 2);
        // Nor can the record be put into edit state another way.
        if (!c.modifies) {
            // The data set itself must refuse, since disabled buttons alone would not stop code
            // that calls Edit directly.
            EXPECT_THROW(sample.dataSet.Edit(), EDatabaseError);
            EXPECT_EQ(sample.dataSet.State(), TDataSetState::dsBrowse);
        }
        EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
    }
}

TEST_F(BaseForm, ReadingTheRecordsShowsAWaitCursorAndSaysSo)
{
    TTestForm form(&data.dataSet);
    QList<QPair<bool, QString>> seen; // wait cursor on, audit line text: at each read
    // Both are sampled while the read is starting, because they are back to normal by the time the
    // call returns. overrideCursor gives null when none is set, hence the test of the pointer
    // first.
    data.dataSet.BeforeOpen = [&](TDataSet *) {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        seen.append({cursor && cursor->shape() == Qt::WaitCursor, form.lblEstado->text()});
    };
    form.AfterConstruction();
    emit form.cmbEmpresa->activated(0);
    ASSERT_EQ(seen.size(), 2) << "the first read and the one of the company change";
    for (const auto &[waiting, text] : seen) {
        EXPECT_TRUE(waiting);
        EXPECT_EQ(text, QStringLiteral("Leyendo registros…"));
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.lblEstado->text().startsWith(QStringLiteral("Registro 1 de ")));

    // A read that fails gives the cursor back too.
    data.dataSet.BeforeOpen = [](TDataSet *) { throw EDatabaseError(QStringLiteral("sin servidor")); };
    // The exception leaves the read half way. Override cursors form a stack for the whole
    // application, so one not taken back would stay on every window.
    emit form.cmbEmpresa->activated(1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form.lblEstado->text().contains(QStringLiteral("Leyendo")));
}

// The message appears once and the combo stays empty, yet the records are opened all the same.
TEST_F(BaseForm, ACompanyListThatFailsIsShownAndTheFormStillOpens)
{
    TCompaniesServer::Fail = true;
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    EXPECT_EQ(recorder.errors, QStringList{"Servidor no disponible"});
    EXPECT_EQ(form.cmbEmpresa->count(), 0);
    EXPECT_TRUE(data.dataSet.Active());
}

TEST_F(BaseForm, ToleratesRecordsWithoutTheAuditColumn)
{
    // One integer column and one row, so the audit box has no field to show and must stay blank
    // without an error.
    TMemoryDataSet plain;
    plain.packet.columns = {{"COD", TFieldType::Integer}};
    plain.packet.rows = {{1}};
    TTestForm form(&plain);
    form.AfterConstruction();
    EXPECT_TRUE(plain.Active());
    EXPECT_EQ(form.DBEUsuario->text(), "");
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
}

TEST_F(BaseForm, ResizesAsTheHostAsks)
{
    TTestForm form(&data.dataSet);
    form.CambiarTamano(900, 600);
    EXPECT_EQ(form.size(), QSize(900, 600));
    // Changes the height only; the width of 900 set before must remain.
    form.CambiarAltura(500);
    EXPECT_EQ(form.size(), QSize(900, 500));
}

// One way of closing with a changed record: the button answered, whether the post fails, and what
// must hold afterwards.
struct CloseCase {
    const char *name;
    QMessageBox::StandardButton answer;
    bool failPost;
    bool closes;
    // Changes written to the data set: 1 only when the save succeeds.
    int applied;
    TDataSetState stateAfter;
};

TEST_F(BaseForm, ClosingAsksAboutAModifiedRecord)
{
    // The form may close only once the change is settled. A failed save counts as not settled: the
    // form stays open with the record still in edit, just as after Cancel.
    const CloseCase cases[] = {
        {"save", QMessageBox::Save, false, true, 1, TDataSetState::dsBrowse},
        {"discard", QMessageBox::Discard, false, true, 0, TDataSetState::dsBrowse},
        {"save fails", QMessageBox::Save, true, false, 0, TDataSetState::dsEdit},
        {"cancel", QMessageBox::Cancel, false, false, 0, TDataSetState::dsEdit},
    };
    int asked = 0;
    for (const CloseCase &c : cases) {
        TSampleData sample;
        TTestForm form(&sample.dataSet);
        form.AfterConstruction();
        form.show();
        sample.dataSet.Edit();
        sample.nombre->SetAsString("Cambio");
        // Set once the form is built and the record is changed, so the failure can only meet the
        // post that closing causes.
        sample.dataSet.failWith = c.failPost ? "Key violation" : "";
        asked = 0;
        // Registered in each pass because it answers with that case's button. The counter shows
        // that the question is put exactly once.
        modal.On<QMessageBox>([&](QMessageBox *box) {
            ++asked;
            box->button(c.answer)->click();
        });
        EXPECT_EQ(form.close(), c.closes) << c.name;
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_EQ(sample.dataSet.applied.size(), c.applied) << c.name;
        EXPECT_EQ(sample.dataSet.State(), c.stateAfter) << c.name;
        // After a failed or cancelled close the record is still being edited, so the edit is
        // dropped before the form and its data go away.
        if (sample.dataSet.IsEditing())
            sample.dataSet.Cancel();
    }
    // An unmodified record is simply left.
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    form.show();
    // Enters edit state without changing a field, so there is nothing to ask about, but closing
    // must still leave edit state.
    data.dataSet.Edit();
    asked = 0;
    EXPECT_TRUE(form.close());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(data.dataSet.State(), TDataSetState::dsBrowse);
}

TEST_F(BaseForm, NavigatorAndGridWorkOnTheFormRecords)
{
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    form.show();
    // The button moves the data set, and the grid and audit box follow it. RecNo counts from 1 and
    // grid rows from 0, so record 3 is row 2.
    QTest::mouseClick(form.KNvgdrFrm->findChild<QToolButton *>("nbLast"), Qt::LeftButton);
    EXPECT_EQ(data.dataSet.RecNo(), 3);
    EXPECT_EQ(form.dbgFrm->currentIndex().row(), 2);
    EXPECT_EQ(form.DBEUsuario->text(), "USR3");
}

TEST_F(BaseForm, TheQuickFilterNarrowsAsTheClerkTypesAndEscapeClearsIt)
{
    TTestForm form(&data.dataSet);
    form.AfterConstruction();
    form.show();
    // Keyboard focus exists only within an active window; without this, focusWidget below could
    // not be the filter box.
    QApplication::setActiveWindow(&form);
    form.dbgFrm->setFocus();
    form.Accion("actFiltrar")->trigger();
    ASSERT_EQ(QApplication::focusWidget(), form.edtFiltro);
    // Only the end of the shortcut text is compared, so the check does not depend on how the
    // modifier key is written.
    EXPECT_TRUE(form.edtFiltro->toolTip().endsWith("+B)")) << form.edtFiltro->toolTip().toStdString();

    // The characters arrive one by one, as typed. The mixed case must still find USR2.
    QTest::keyClicks(form.edtFiltro, "Usr2");
    EXPECT_EQ(data.dataSet.RecordCount(), 1);
    EXPECT_EQ(form.dbgFrm->model()->rowCount(), 1);
    EXPECT_EQ(form.DBEUsuario->text(), "USR2");
    EXPECT_TRUE(form.lblEstado->text().contains("1 de 3 registros")) << form.lblEstado->text().toStdString();
    EXPECT_TRUE(form.dbgFrm->TotalsShown());
    // The footer adds up the rows shown, here the single one with 2001.
    EXPECT_EQ(form.dbgFrm->TotalText(form.dbgFrm->DataModel()->ColumnOf(data.valor)),
              data.valor->FormatValue(2001.0, true));

    // The company's records read again keep the filter.
    form.KNvgdrFrm->findChild<QToolButton *>("nbRefresh")->click();
    EXPECT_EQ(data.dataSet.RecordCount(), 1);

    QTest::keyClick(form.edtFiltro, Qt::Key_Escape);
    EXPECT_EQ(form.edtFiltro->text(), "");
    EXPECT_EQ(data.dataSet.RecordCount(), 3);
    EXPECT_EQ(form.DBEUsuario->text(), "USR2") << "the record stays current";
    // The plain status reads "Registro 2 de …", which lacks the lower-case plural, so this word
    // marks the filtered text.
    EXPECT_FALSE(form.lblEstado->text().contains("registros"));
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
}

TEST_F(BaseForm, TheExportButtonWritesTheFileChosenAndALongExportCanBeCancelled)
{
    // Enough rows for progress to be reported several times before the end, so the export can be
    // stopped in the middle.
    TSampleData many(6000);
    TTestForm form(&many.dataSet);
    form.AfterConstruction();
    form.show();
    QTemporaryDir folder;
    EXPECT_TRUE(form.spbExportar->toolTip().endsWith("+E)")) << form.spbExportar->toolTip().toStdString();

    // Cancelled part way in its progress window: no file.
    const QString path = folder.filePath("registros.xlsx");
    modal.On<QFileDialog>([&](QFileDialog *dialog) {
        dialog->selectFile(path);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        // This handler also serves the second export.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    int furthest = 0;
    modal.On<TProgresoExportar>([&](TProgresoExportar *progress) {
        // Cancels at the first report of 2000 rows or more. As furthest must end at exactly 2000,
        // no report may follow the cancel.
        QObject::connect(progress, &TProgresoExportar::progressed, progress, [&, progress](int done, int) {
            furthest = done;
            if (done >= 2000)
                progress->cancel();
        });
        progress->Run();
        return progress->result();
    });
    form.Accion("actExportar")->trigger();
    EXPECT_EQ(furthest, 2000);
    EXPECT_FALSE(QFile::exists(path));
    // Hidden files are listed as well, so a temporary file left by the cancelled export would be
    // found.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Left to run, the whole list.
    modal.On<TProgresoExportar>([&](TProgresoExportar *progress) {
        progress->Run();
        return progress->result();
    });
    // The first export went through the action, this one through the button; both must lead to the
    // same export.
    form.spbExportar->click();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(form.lblEstado->text().contains("6000 registros exportados")) << form.lblEstado->text().toStdString();
    EXPECT_TRUE(recorder.errors.isEmpty()) << recorder.errors.join('\n').toStdString();
}

} // namespace
