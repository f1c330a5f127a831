// The page shown for each benefit type, the two combo boxes, the recomputation on leaving an
// amount box and the company accessor.

#include "FormFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TDBComboBox.h"
#include "TDBEdit.h"
#include "TField.h"
#include "TKNavegador.h"
#include "UNmDlict.h"

#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Every page stays in the tab control and only the visibility of its tab changes, so the tests
// look at the visible tabs as well as at the current page.
class PagesTest : public FormTest {
protected:
    // The names of the pages whose tab is visible.
    QStringList VisiblePages() const
    {
        QStringList visible;
        QTabWidget *pages = frmNmDlict->PageControl1;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                visible << pages->widget(i)->objectName();
        return visible;
    }
    QString ShownPage() const { return frmNmDlict->PageControl1->currentWidget()->objectName(); }
    // Checks three things: a single visible tab, that same page as the current one, and the page
    // really on screen. The last one fails too if the form itself is not shown.
    void ExpectOnly(const QString &page)
    {
        EXPECT_EQ(VisiblePages(), QStringList{page});
        EXPECT_EQ(ShownPage(), page);
        EXPECT_TRUE(frmNmDlict->PageControl1->currentWidget()->isVisible());
    }
};

TEST_F(PagesTest, EachTypeShowsOnlyItsPage)
{
    // The code must match exactly: lower case, a leading blank, two letters or an empty text all
    // lead to tbTipo. The closing "C" shows that a known type gets its page back after unknown
    // ones.
    const QList<std::pair<QString, QString>> cases = {
        {"C", "tbComisariato"}, {"B", "tbBono"}, {"J", "tbJornada"},     {"H", "tbTarifa"},
        {"c", "tbTipo"},        {"", "tbTipo"},  {"X", "tbTipo"},        {" C", "tbTipo"},
        {"CB", "tbTipo"},       {"h", "tbTipo"}, {"C", "tbComisariato"},
    };
    for (const auto &[type, page] : cases) {
        SCOPED_TRACE(type.toStdString());
        frmNmDlict->ActivarTipoBeneficio(type);
        ExpectOnly(page);
    }
}

TEST_F(PagesTest, TheCurrentRecordChoosesThePage)
{
    const QList<std::pair<QString, QString>> cases = {{"C", "tbComisariato"},
                                                      {"B", "tbBono"},
                                                      {"J", "tbJornada"},
                                                      {"H", "tbTarifa"}};
    for (const auto &[type, page] : cases) {
        SCOPED_TRACE(type.toStdString());
        // Moving to a record is enough to switch the page; nothing here calls
        // ActivarTipoBeneficio.
        ASSERT_TRUE(LocateType(type));
        ExpectOnly(page);
    }
    // A stored lower-case code is shown as its label but is no known type for the page.
    Records()->Edit();
    Field("TIP_REGI")->SetAsString(QStringLiteral("c"));
    // Writing the field does not move to another record, so the scroll handler is called by hand
    // to choose the page again.
    DtmNmDlict->QryNmDlictAfterScroll(Records());
    ExpectOnly(QStringLiteral("tbTipo"));
    EXPECT_EQ(Field("TIP_REGI")->Text(), QStringLiteral("Comisariato"));
}

TEST_F(PagesTest, ANewRecordShowsTheNoticeThatNoTypeIsDefined)
{
    ASSERT_TRUE(LocateType(QStringLiteral("B")));
    // The insert starts from a "B" record, so the page has to change from tbBono and cannot be
    // right by chance.
    QTest::mouseClick(frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbInsert), Qt::LeftButton);
    ASSERT_EQ(Records()->State(), TDataSetState::dsInsert);
    ExpectOnly(QStringLiteral("tbTipo"));
    EXPECT_EQ(Control<QLabel>("Label1")->text(), QStringLiteral("Tipo de Beneficio no Definido"));
    EXPECT_TRUE(Control<QLabel>("Label1")->isVisible());
    // An index of -1 is Qt's value for no chosen item, which matches a type that is still empty.
    EXPECT_EQ(frmNmDlict->dbcboTipoBeneficio->currentIndex(), -1);
}

TEST_F(PagesTest, CommissaryAndFixedRatePagesEditTheSameFields)
{
    ASSERT_TRUE(LocateType(QStringLiteral("C")));
    ExpectOnly(QStringLiteral("tbComisariato"));
    auto *counts = Control<TDBEdit>("DBEdit7");
    counts->setFocus(Qt::MouseFocusReason);
    // With the old text selected, the typed digit replaces it instead of being added to it.
    counts->selectAll();
    QTest::keyClicks(counts, "3");
    QTest::keyClick(counts, Qt::Key_Tab);
    EXPECT_EQ(Field("CMS_EMPL")->AsInteger(), 3);

    // Changing the type keeps the record in edit, so the 3 entered on the commissary page must
    // appear in the other page's box.
    ChooseWithMouse(frmNmDlict->dbcboTipoBeneficio, QStringLiteral("Comisariato Tarifa Fija"));
    ExpectOnly(QStringLiteral("tbTarifa"));
    EXPECT_EQ(Field("TIP_REGI")->AsString(), QStringLiteral("H"));
    auto *fixedRate = Control<TDBEdit>("DBEdit33");
    EXPECT_EQ(fixedRate->text(), QStringLiteral("3"));
    fixedRate->setFocus(Qt::MouseFocusReason);
    fixedRate->selectAll();
    QTest::keyClicks(fixedRate, "4");
    QTest::keyClick(fixedRate, Qt::Key_Tab);
    EXPECT_EQ(Field("CMS_EMPL")->AsInteger(), 4);
    // The total is the employee's count plus the family's, so it must follow the new 4 without
    // CMS_FAMI being touched.
    EXPECT_EQ(Field("CMS_CTOT")->AsInteger(), 4 + Field("CMS_FAMI")->AsInteger());
    // Both boxes show the same total field, although only one of the two pages is visible now.
    EXPECT_EQ(Control<TDBEdit>("DBEdit36")->text(), Field("CMS_CTOT")->Text());
    EXPECT_EQ(Control<TDBEdit>("DBEdit10")->text(), Field("CMS_CTOT")->Text());
}

TEST_F(PagesTest, TypingIntoEitherComboBoxChangesNothing)
{
    ASSERT_TRUE(LocateType(QStringLiteral("J")));
    const QVariant type = Field("TIP_REGI")->Value();
    const QVariant state = Field("EST_REGI")->Value();
    for (const char *name : {"dbcboTipoBeneficio", "DBComboBox2"}) {
        SCOPED_TRACE(name);
        auto *combo = Control<TDBComboBox>(name);
        const int index = combo->currentIndex();
        combo->setFocus(Qt::MouseFocusReason);
        // A Qt combo box normally jumps to an item as its text is typed. Here neither whole labels
        // nor single letters may move the index, and the data set must not even enter edit state.
        QTest::keyClicks(combo, "Bono Comisariato Liquidado Enviado cbjhlaeirdjsfvwx");
        EXPECT_EQ(combo->currentIndex(), index);
        EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Field("TIP_REGI")->Value(), type);
        EXPECT_EQ(Field("EST_REGI")->Value(), state);
        ExpectOnly(QStringLiteral("tbJornada"));
    }
}

TEST_F(PagesTest, ChoosingWithTheMouseWritesTheFieldAndSwitchesThePage)
{
    ASSERT_TRUE(LocateType(QStringLiteral("C")));
    // The list starts with a type other than the record's own "C" and ends with "C", so each
    // choice is a real change and the record finishes on the commissary page.
    const QList<std::tuple<QString, QString, QString>> types = {{"Bono", "B", "tbBono"},
                                                                {"Jornada Anticipada", "J", "tbJornada"},
                                                                {"Comisariato Tarifa Fija", "H", "tbTarifa"},
                                                                {"Comisariato", "C", "tbComisariato"}};
    for (const auto &[label, code, page] : types) {
        SCOPED_TRACE(label.toStdString());
        ChooseWithMouse(frmNmDlict->dbcboTipoBeneficio, label);
        EXPECT_EQ(Field("TIP_REGI")->AsString(), code);
        ExpectOnly(page);
    }
    // The choices put the record in edit and nothing posts it between them.
    EXPECT_EQ(Records()->State(), TDataSetState::dsEdit);

    ChooseWithMouse(frmNmDlict->DBComboBox2, QStringLiteral("Enviado Integracion Descuento"));
    EXPECT_EQ(Field("EST_REGI")->AsString(), QStringLiteral("X"));
    ChooseWithMouse(frmNmDlict->DBComboBox2, QStringLiteral("Liquidado Integracion"));
    // "J" is also the type code of tbJornada, but here it is a state: only TIP_REGI chooses the
    // page, so tbComisariato stays.
    EXPECT_EQ(Field("EST_REGI")->AsString(), QStringLiteral("J"));
    ExpectOnly(QStringLiteral("tbComisariato"));
}

// The benefit type whose page holds `control` ("" for the employee and dates groups).
QString TypeOfPage(QWidget *control)
{
    // Climbs from the control itself through its parents, so nesting inside a page does not
    // matter. The loop ends at the top-level window, whose parent is null.
    for (QWidget *w = control; w; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (name == u"tbComisariato")
            return QStringLiteral("C");
        if (name == u"tbBono")
            return QStringLiteral("B");
        if (name == u"tbJornada")
            return QStringLiteral("J");
        if (name == u"tbTarifa")
            return QStringLiteral("H");
    }
    // Passed on to ActivarTipoBeneficio, the empty type shows tbTipo.
    return QString();
}

TEST_F(PagesTest, LeavingARecalcEditRecomputesEvenWithoutTyping)
{
    // Leaving one of these boxes must recompute the totals, while leaving one of those in the
    // second list must not.
    const QStringList recalc = {"DBEdit7",  "DBEdit8",  "DBEdit9",  "DBEdit33", "DBEdit34", "DBEdit35",
                                "DBEdit12", "DBEdit14", "DBEdit15", "DBEdit18", "DBEdit19", "DBEdit21",
                                "DBEdit23", "DBEdit24", "DBEdit26", "DBEdit30", "DBEdit31"};
    const QStringList others = {"DBEdit1",  "DBEdit5",  "DBEdit6",  "DBEdit29", "DBEdit10", "DBEdit11",
                                "DBEdit36", "DBEdit37", "DBEdit13", "DBEdit20", "DBEdit25", "DBEdit16",
                                "DBEdit17", "DBEdit22", "DBEdit27", "DBEdit32", "DBEdit2",  "DBEdit4"};
    ASSERT_TRUE(LocateType(QStringLiteral("B")));
    // The record has to be in edit, both for the field writes below and because leaving a box
    // while browsing changes nothing.
    Records()->Edit();
    for (const QStringList *names : {&recalc, &others}) {
        for (const QString &name : *names) {
            SCOPED_TRACE(name.toStdString());
            // Inputs set behind the form's back: only a recomputation brings the totals along.
            Field("JOR_CANT")->SetAsInteger(3);
            // The inputs and stale totals are set again for each box, so a result left by the
            // previous box cannot pass for this one's. A recomputation gives 3 x 2.5 = 7.5 and 5 -
            // 2 = 3; without one both totals stay 0.
            Field("JOR_VALR")->SetAsFloat(2.5);
            Field("JOR_TOTA")->SetAsFloat(0);
            Field("DES_CTOT")->SetAsInteger(5);
            Field("DES_DESC")->SetAsInteger(2);
            Field("DES_PAGA")->SetAsInteger(0);
            auto *edit = Control<TDBEdit>(name.toLatin1().constData());
            // The box's page is brought forward first, since a widget on a hidden page cannot take
            // the focus.
            frmNmDlict->ActivarTipoBeneficio(TypeOfPage(edit));
            EnterAndLeave(edit);
            // Compares the addresses of the two lists, which tells which one the box came from.
            const bool recomputed = names == &recalc;
            // 7.5 has an exact binary form, so comparing for equality is sound here.
            EXPECT_EQ(Field("JOR_TOTA")->AsFloat(), recomputed ? 7.5 : 0.0);
            EXPECT_EQ(Field("DES_PAGA")->AsInteger(), recomputed ? 3 : 0);
        }
    }
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

TEST_F(PagesTest, LeavingAnObservationEditKeepsTheNoteAndRecomputesNothing)
{
    ASSERT_TRUE(LocateType(QStringLiteral("B")));
    Records()->Edit();
    Field("ALM_CTOT")->SetAsInteger(4);
    Field("ALM_DESC")->SetAsInteger(1);
    // A recomputation would turn this 0 into 4 - 1 = 3, so the 0 found at the end proves that none
    // ran.
    Field("ALM_PAGA")->SetAsInteger(0);
    auto *note = Control<TDBEdit>("DBEdit22");
    note->setFocus(Qt::MouseFocusReason);
    note->selectAll();
    QTest::keyClicks(note, "Almuerzo en planta");
    QTest::keyClick(note, Qt::Key_Tab);
    EXPECT_EQ(Field("ALM_OBSE")->AsString(), QStringLiteral("Almuerzo en planta"));
    EXPECT_EQ(Field("ALM_PAGA")->AsInteger(), 0);
}

TEST_F(PagesTest, LeavingARecalcEditWhileBrowsingChangesNothing)
{
    ASSERT_TRUE(LocateType(QStringLiteral("C")));
    // Kept as a variant, so the comparison is made on the stored value and not on its formatted
    // text.
    const QVariant total = Field("CMS_TOTA")->Value();
    for (const char *name : {"DBEdit7", "DBEdit8", "DBEdit9"}) {
        // The same boxes recompute while editing; in browse state, leaving them must neither start
        // an edit nor mark the record as modified.
        EnterAndLeave(Control<TDBEdit>(name));
        EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
        EXPECT_FALSE(Records()->Modified());
        EXPECT_EQ(Field("CMS_TOTA")->Value(), total);
    }
}

TEST_F(PagesTest, CompanyCodeFollowsTheApplicationsTag)
{
    auto *app = TApplication::Instance();
    // The tag is read at each call, not remembered from the first one, and zero and negative
    // values come back unchanged.
    for (int tag : {1, 12, 0, -3, 32767}) {
        app->Tag = tag;
        EXPECT_EQ(frmNmDlict->getInCodEmpr(), tag);
    }
    // The application object is shared, so the tag is set back to company 1 and does not stay at
    // 32767.
    app->Tag = 1;
    EXPECT_EQ(frmNmDlict->getStCodiUsua(), QStringLiteral("DEMO"));
    EXPECT_EQ(frmNmDlict->getStNombProg(), QStringLiteral("KNmDlict"));
}

} // namespace
