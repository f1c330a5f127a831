/*
 * Loads the real module against a fresh demo database for each test and unloads it afterwards.
 * SetUp prepares the format settings, the database, the message recorder and the session globals,
 * and then calls the module's entry point, which creates the form and data module the helpers
 * reach through globals. The helpers therefore work only between a successful load and TearDown.
 * They act on the form as a user would, or query the database directly to check what was really
 * stored.
 */
#include "FormFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TBrovanDBgrid.h"
#include "TField.h"
#include "UCrearPrograma.h"
#include "UNmDlict.h"
#include "Ugnnorma.h"
#include "UserSettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace {
// Gives a view into the string's own buffer, without a copy: the QString must outlive the pointer
// and stay unchanged meanwhile.
const char16_t *Wide(const QString &text) { return reinterpret_cast<const char16_t *>(text.utf16()); }
} // namespace

void FormTest::SetUp()
{
    // The format settings are shared by the whole process, so TearDown puts this copy back.
    m_savedSettings = FormatSettings::Instance();
    FormatSettings::Instance().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    database = std::make_unique<TestDemoDatabase>();
    ASSERT_TRUE(database->IsReady());
    recorder = std::make_unique<MessageRecorder>();
    if (!m_keepSettings)
        OpenUserSettings()->clear(); // the window's place and the columns of an earlier test go

    // What the host application sets after its sign-in, before it loads the module.
    const TSessionInfo session = database->Session();
    // Set before the load because opening the form already sends these values to the application
    // server.
    gStCodiUsua = session.user;
    gStPassUsua = session.password;
    gStCodiEmpr = QStringLiteral("1");
    gStTipoUsuario = QStringLiteral("A");
    TApplication::Instance()->Tag = 1;
    // The session is a named local, so the pointers into its strings hold for the whole call.
    // Company "1" here agrees with gStCodiEmpr and the Tag.
    const WId handle = KOpLoadDllW(nullptr, Wide(session.protocol), u"DBBrovan", Wide(session.server),
                                   Wide(session.user), Wide(session.password), u"1", u"", u"20.0;2026-01-01");
    ASSERT_NE(frmNmDlict, nullptr);
    ASSERT_EQ(handle, frmNmDlict->winId());
    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();

    EXPECT_EQ(frmNmDlict->height(), 534);
    frmNmDlict->show();
    QApplication::setActiveWindow(frmNmDlict);
    // Widgets get keyboard focus only in an active window, and EnterAndLeave depends on that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmNmDlict));
}

void FormTest::TearDown()
{
    // A record left open is dropped without asking.
    if (DtmNmDlict && DtmNmDlict->QryNmDlict->IsEditing())
        DtmNmDlict->QryNmDlict->Cancel();
    // The module goes first, while the database and the recorder it may still use are alive.
    KOpUnLoadDll();
    recorder.reset();
    database.reset();
    FormatSettings::Instance() = m_savedSettings;
}

QWidget *FormTest::Widget(const char *name) const
{
    return frmNmDlict->findChild<QWidget *>(QString::fromLatin1(name));
}

TField *FormTest::Field(const char *name) const
{
    return DtmNmDlict->QryNmDlict->FieldByName(QString::fromLatin1(name));
}

SClientDataSet *FormTest::Records() const { return DtmNmDlict->QryNmDlict; }

bool FormTest::LocateType(const QString &type) { return Records()->Locate(QStringLiteral("TIP_REGI"), type, 0); }

void FormTest::SelectCompany(int code)
{
    QComboBox *companies = frmNmDlict->cmbEmpresa;
    const int index = companies->findData(code);
    ASSERT_GE(index, 0) << "company " << code << " is not offered";
    companies->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand.
    emit companies->activated(index);
}

void FormTest::EnterAndLeave(QWidget *widget)
{
    widget->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(widget->hasFocus()) << widget->objectName().toStdString();
    // The navigator's buttons take no focus; the record grid does.
    frmNmDlict->dbgFrm->setFocus(Qt::MouseFocusReason);
}

// Opens the list and clicks the item with real mouse events, so the combo emits its own signals,
// unlike in SelectCompany.
void FormTest::ChooseWithMouse(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *list = combo->view();
    ASSERT_TRUE(list->isVisible());
    const QRect item = list->visualRect(list->model()->index(index, 0));
    // The list ignores a release until the mouse has moved away from where the click opened it,
    // as a hand does: over both ends of the list, then onto the item.
    const QRect area = list->viewport()->rect().adjusted(2, 2, -2, -2);
    QTest::mouseMove(list->viewport(), area.topLeft());
    QTest::mouseMove(list->viewport(), area.bottomRight());
    QTest::mouseMove(list->viewport(), item.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(list->isVisible());
}

QVariant FormTest::Scalar(const QString &sql) const { return database->Scalar(sql); }

int FormTest::CountRows(const QString &where) const
{
    // The condition is appended as it stands, so it must be a complete SQL expression. All
    // companies are counted unless it names one.
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE ") + where).toInt();
}

void FormTest::Execute(const QString &sql) const { database->Execute(sql); }
