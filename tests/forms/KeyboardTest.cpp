// The form as a clerk drives it from the keyboard alone: the frame's keys, the Tab chain, the
// mnemonics of the labels, the prompt before closing, and what the audit line says.

#include "FormFixture.h"

#include "DNmDlict.h"
#include "DemoData.h"
#include "SClientDataSet.h"
#include "TBrovanDBgrid.h"
#include "TDBComboBox.h"
#include "TDBEdit.h"
#include "TField.h"
#include "TKNavegador.h"
#include "TKNotas.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKSDBQbeDialog.h"
#include "TKsFecha.h"
#include "UNmDlict.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

class KeyboardTest : public FormTest {
protected:
    static QWidget *Focused() { return QApplication::focusWidget(); }
    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = Focused() ? Focused() : frmNmDlict;
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    static void Type(const QString &text)
    {
        QTest::keyClicks(Focused(), text);
        QCoreApplication::processEvents();
    }
    // Tab, and the name of the control that has the focus then.
    static QString Tab()
    {
        Key(Qt::Key_Tab);
        return Focused() ? Focused()->objectName() : QString();
    }
    // Picks the item `text` of the focused combo box with the arrow keys.
    void ChooseWithKeys(const QString &text)
    {
        auto *combo = qobject_cast<QComboBox *>(Focused());
        ASSERT_NE(combo, nullptr);
        const int wanted = combo->findText(text);
        ASSERT_GE(wanted, 0) << text.toStdString();
        while (combo->currentIndex() != wanted)
            Key(combo->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
    // The focus somewhere in the form, as after the window opened.
    void StartInTheGrid()
    {
        frmNmDlict->dbgFrm->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_EQ(Focused(), frmNmDlict->dbgFrm);
    }

    static constexpr int kEmployee = DemoCodes::kEmployeeActiveAndRetired;
};

// A whole record without a mouse event: new, employee, type, amounts, dates, state, save.
TEST_F(KeyboardTest, AWholeRecordIsEnteredWithTheKeyboardOnly)
{
    StartInTheGrid();
    const int before = Records()->RecordCount();
    Key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Records()->State(), TDataSetState::dsInsert);

    Key(Qt::Key_I, Qt::AltModifier); // "&Identificación"
    ASSERT_EQ(Focused(), Widget("DBEdit1"));
    Type(QString::number(kEmployee));
    // The names, contract and internal code are no Tab stops: the next stop is the date.
    EXPECT_EQ(Tab(), QStringLiteral("DBEdit5"));
    EXPECT_FALSE(Control<TDBEdit>("DBEdit2")->text().isEmpty());
    Type(QStringLiteral("1/4/2031"));
    EXPECT_EQ(Tab(), QStringLiteral("dbcboTipoBeneficio"));
    ChooseWithKeys(QStringLiteral("Bono"));
    EXPECT_EQ(Field("TIP_REGI")->AsString(), QStringLiteral("B"));
    EXPECT_EQ(frmNmDlict->PageControl1->currentWidget(), frmNmDlict->tbBono);
    EXPECT_EQ(Tab(), QStringLiteral("DBComboBox2"));
    ChooseWithKeys(QStringLiteral("Enviado"));
    EXPECT_EQ(Field("EST_REGI")->AsString(), QStringLiteral("E"));
    EXPECT_EQ(Tab(), QStringLiteral("DBEdit6"));
    Type(QStringLiteral("15/04/2031"));
    EXPECT_EQ(Tab(), QStringLiteral("DBEdit29"));
    // The page's tab is no stop either: on to the voucher grid.
    EXPECT_EQ(Tab(), QStringLiteral("DBEdit14"));
    Type(QStringLiteral("5"));
    EXPECT_EQ(Tab(), QStringLiteral("DBEdit15"));
    Type(QStringLiteral("2"));
    EXPECT_EQ(Tab(), QStringLiteral("DBEdit12")); // past the computed "Paga"
    EXPECT_EQ(Control<TDBEdit>("DBEdit13")->text(), QStringLiteral("3"));
    // Entered by Tab the box's text is selected: the typing replaces the "0" shown there.
    EXPECT_EQ(Control<TDBEdit>("DBEdit12")->selectedText(), Control<TDBEdit>("DBEdit12")->text());
    Type(QStringLiteral("4500"));
    Key(Qt::Key_S, Qt::ControlModifier);

    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Records()->RecordCount(), before + 1);
    EXPECT_EQ(CountRows(QStringLiteral("COD_EMPL = %1 AND TIP_REGI = 'B' AND EST_REGI = 'E' AND DES_CTOT = 5 "
                                       "AND DES_PAGA = 3 AND DES_VALR = 4500 AND FEC_RECO LIKE '2031-04-01%' "
                                       "AND FEC_PAGO LIKE '2031-04-15%'")
                            .arg(kEmployee)),
              1);
    // The audit line says so, and names the signed-in user apart from the record's modifier.
    EXPECT_TRUE(frmNmDlict->lblEstado->text().contains(QStringLiteral("Registro guardado")))
        << frmNmDlict->lblEstado->text().toStdString();
    EXPECT_EQ(frmNmDlict->lblUsuario->text(), QStringLiteral("Usuario: DEMO"));
    EXPECT_EQ(frmNmDlict->DBEUsuario->text(), QStringLiteral("DEMO"));
    // The next change of the record ends the notice.
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(frmNmDlict->lblEstado->text().contains(QStringLiteral("Registro guardado")));
    Key(Qt::Key_Escape);
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
}

// The record keys work wherever the focus is in the form, a text box included; Escape first
// undoes the typing in a box, then cancels the record; the tooltips name the keys.
TEST_F(KeyboardTest, TheFramesKeysWorkFromAnyBoxAndAreNamedInTheTooltips)
{
    ASSERT_GT(Records()->RecordCount(), 3);
    Records()->First();
    Control<TDBEdit>("DBEdit1")->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Records()->RecNo(), 2);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Records()->RecNo(), Records()->RecordCount());
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Records()->RecNo(), Records()->RecordCount() - 1);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Records()->RecNo(), 1);
    EXPECT_EQ(Focused(), Widget("DBEdit1"));

    const QString code = Field("COD_EMPL")->AsString();
    Type(QStringLiteral("99"));
    ASSERT_EQ(Records()->State(), TDataSetState::dsEdit);
    Key(Qt::Key_Escape); // the typing
    EXPECT_EQ(Control<TDBEdit>("DBEdit1")->text(), code);
    EXPECT_EQ(Records()->State(), TDataSetState::dsEdit);
    Key(Qt::Key_Escape); // the record
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
    Key(Qt::Key_Insert);
    EXPECT_EQ(Records()->State(), TDataSetState::dsInsert);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);

    // Ctrl+F: the query by example, whose window offers a way back to every record.
    int windows = 0;
    modal.On<TKSDBQbeDialog>([&](TKSDBQbeDialog *dialog) {
        ++windows;
        EXPECT_NE(dialog->btnLimpiar, nullptr);
        dialog->reject();
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    modal.Off<TKSDBQbeDialog>();
    EXPECT_EQ(windows, 1);

    const struct {
        const char *action;
        QString keys;
        QWidget *shownOn;
    } commands[] = {
        {"actNuevo", "Ctrl+N", frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbInsert)},
        {"actGuardar", "Ctrl+S", frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbPost)},
        {"actCancelar", "Esc", frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbCancel)},
        {"actRefrescar", "F5", frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbRefresh)},
        {"actPrimero", "Ctrl+Home", frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbFirst)},
        {"actConsultar", "Ctrl+F", frmNmDlict->KSDBQbeFrm},
        {"actVistaPrevia", "Ctrl+P", frmNmDlict->spbPreview},
        {"actBuscarCampo", "F4", frmNmDlict->KPFldCodEmpl},
        {"actNotas", "F2", frmNmDlict->KNotas1},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.action);
        QAction *action = frmNmDlict->Accion(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), c.keys);
        EXPECT_TRUE(c.shownOn->toolTip().contains(action->shortcut().toString(QKeySequence::NativeText)))
            << c.shownOn->toolTip().toStdString();
    }
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

// F4 in a date box opens its calendar; the day chosen with the keys is written into the field.
TEST_F(KeyboardTest, F4InADateBoxOpensItsCalendar)
{
    Records()->First();
    auto *box = Control<TDBEdit>("DBEdit6");
    box->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_F4);
    QCalendarWidget *calendar = Control<TKsFecha>("KsFechaPago")->Calendar();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->locale().language(), QLocale::Spanish);
    const QDate next = calendar->selectedDate().addDays(1);
    auto *days = calendar->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(Field("FEC_PAGO")->AsDateTime().date(), next);
    EXPECT_EQ(Records()->State(), TDataSetState::dsEdit);
    Records()->Cancel();
}

// Every input of the form has a label linked to it or a name of its own; the mnemonic letters of
// the labels take the focus to their box.
TEST_F(KeyboardTest, EveryInputHasALabelOrAnAccessibleName)
{
    QHash<QWidget *, QLabel *> labelOf;
    for (QLabel *label : frmNmDlict->findChildren<QLabel *>())
        if (label->buddy())
            labelOf.insert(label->buddy(), label);
    int inputs = 0;
    for (QWidget *input : frmNmDlict->findChildren<QWidget *>()) {
        if (!qobject_cast<QLineEdit *>(input) && !qobject_cast<QComboBox *>(input))
            continue;
        if (qobject_cast<QComboBox *>(input->parentWidget()))
            continue; // a combo box's own line edit
        ++inputs;
        EXPECT_TRUE(labelOf.contains(input) || !input->accessibleName().isEmpty()) << input->objectName().toStdString();
    }
    EXPECT_GE(inputs, 37);
    for (QToolButton *button : frmNmDlict->findChildren<QToolButton *>())
        EXPECT_FALSE(button->toolTip().isEmpty() && button->accessibleName().isEmpty())
            << button->objectName().toStdString();

    const struct {
        Qt::Key letter;
        const char *box;
    } mnemonics[] = {{Qt::Key_I, "DBEdit1"},     {Qt::Key_F, "DBEdit5"}, {Qt::Key_T, "dbcboTipoBeneficio"},
                     {Qt::Key_S, "DBComboBox2"}, {Qt::Key_P, "DBEdit6"}, {Qt::Key_N, "DBEdit29"},
                     {Qt::Key_E, "cmbEmpresa"}};
    frmNmDlict->dbgFrm->setFocus();
    for (const auto &m : mnemonics) {
        Key(m.letter, Qt::AltModifier);
        EXPECT_EQ(Focused(), Widget(m.box)) << m.box;
    }
}

// Closing with a change asks first, while the window is still there: "Cancelar" (or Escape) keeps
// the window and the record as typed, "Descartar" closes without it, "Guardar" saves it and closes.
TEST_F(KeyboardTest, ClosingWithAChangeAsksBeforeTheWindowGoes)
{
    const struct {
        const char *name; // the button's caption
        QMessageBox::StandardButton button;
        bool byEscape; // answered with the Escape key instead of the button
        bool closes;
        TDataSetState after;
        bool saved;
    } cases[] = {
        {"Cancelar", QMessageBox::Cancel, true, false, TDataSetState::dsEdit, false},
        {"Cancelar", QMessageBox::Cancel, false, false, TDataSetState::dsEdit, false},
        {"Descartar", QMessageBox::Discard, false, true, TDataSetState::dsBrowse, false},
        {"Guardar", QMessageBox::Save, false, true, TDataSetState::dsBrowse, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.byEscape ? " (Escape)" : ""));
        frmNmDlict->show();
        Records()->First();
        Control<TDBEdit>("DBEdit14")->isVisible();
        const QString key = Field("COD_EMPL")->AsString();
        Records()->Edit();
        Field("CMS_EMPL")->SetAsInteger(Field("CMS_EMPL")->AsInteger() + 1);
        const int typed = Field("CMS_EMPL")->AsInteger();
        QStringList asked;
        bool visibleWhileAsked = false;
        modal.On<QMessageBox>([&](QMessageBox *box) {
            asked << box->windowTitle() + u'|' + box->text();
            visibleWhileAsked = frmNmDlict->isVisible();
            EXPECT_EQ(box->objectName(), QStringLiteral("dlgCambiosSinGuardar"));
            EXPECT_EQ(box->buttons().size(), 3);
            QAbstractButton *choice = box->button(c.button);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->text().remove(u'&'), QString::fromUtf8(c.name));
            if (c.byEscape) {
                // The box takes the keyboard, as a window manager gives it to a new window.
                box->activateWindow();
                ASSERT_TRUE(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }));
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                choice->click();
            }
        });
        EXPECT_EQ(frmNmDlict->close(), c.closes);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0],
                  QStringLiteral("Cambios sin guardar|El registro tiene cambios sin guardar. ¿Desea guardarlos?"));
        EXPECT_TRUE(visibleWhileAsked);
        EXPECT_EQ(frmNmDlict->isVisible(), !c.closes);
        EXPECT_EQ(Records()->State(), c.after);
        if (c.after == TDataSetState::dsEdit) {
            EXPECT_EQ(Field("CMS_EMPL")->AsInteger(), typed);
            Records()->Cancel();
        }
        EXPECT_EQ(CountRows(QStringLiteral("COD_EMPL = %1 AND CMS_EMPL = %2").arg(key).arg(typed)) > 0, c.saved);
    }
}

} // namespace

namespace {

// The next session finds the window where the clerk left it, and the grid's columns as wide.
TEST_F(KeyboardTest, WindowPlaceAndColumnWidthsAreRememberedForTheNextSession)
{
    frmNmDlict->resize(1000, 640);
    frmNmDlict->move(40, 30);
    frmNmDlict->dbgFrm->horizontalHeader()->resizeSection(1, 173);
    ASSERT_TRUE(frmNmDlict->close());
    Reload();
    EXPECT_EQ(frmNmDlict->size(), QSize(1000, 640));
    EXPECT_EQ(frmNmDlict->dbgFrm->columnWidth(1), 173);
}

} // namespace
