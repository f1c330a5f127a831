// A clerk's typical request through the real form, with keyboard and mouse: insert, employee
// code, "Bono", amounts, state, dates, post; then the same record once more, refused as a
// duplicate.

#include "FormFixture.h"

#include "DNmDlict.h"
#include "DemoData.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TDBComboBox.h"
#include "TDBEdit.h"
#include "TField.h"
#include "TKNavegador.h"
#include "UNmDlict.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// The helpers act as the clerk's hands, and EnterVoucherRecord strings them together so that the
// identical request can be made twice. A failed ASSERT leaves only the helper it stands in, so the
// calling test goes on to its own checks.
class TypicalRequestTest : public FormTest {
protected:
    void Press(TKNavegador::TNavigateBtn button)
    {
        QToolButton *b = frmNmDlict->KNvgdrFrm->Button(button);
        // A click on a disabled button does nothing, which would show up only later as a wrong
        // state.
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Clicks into the box, replaces its text and leaves it with Tab.
    void TypeInto(const char *name, const QString &text)
    {
        auto *edit = Control<TDBEdit>(name);
        // A box on a page that is not shown fails here, so the type must be chosen before its
        // amounts are typed.
        ASSERT_TRUE(edit->isVisible()) << name;
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(edit->hasFocus()) << name;
        // Selecting everything makes the typed text replace the old value.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
        // Lets events still queued after leaving the box run before the caller reads any result.
        QCoreApplication::processEvents();
        EXPECT_FALSE(edit->hasFocus()) << name;
    }
    QString Shown(const char *name) { return Control<TDBEdit>(name)->text(); }

    // Steps 1 to 4 of the request, up to the post.
    void EnterVoucherRecord()
    {
        Press(TKNavegador::nbInsert);
        ASSERT_EQ(Records()->State(), TDataSetState::dsInsert);
        EXPECT_EQ(frmNmDlict->PageControl1->currentWidget(), frmNmDlict->tbTipo);

        // Leaving the employee code fills the name and the two other boxes checked below, none of
        // which is typed.
        TypeInto("DBEdit1", QString::number(kEmployee));
        EXPECT_EQ(
            Shown("DBEdit2"),
            Scalar(QStringLiteral("SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = %1").arg(kEmployee))
                .toString());
        EXPECT_FALSE(Shown("DBEdit3").isEmpty());
        EXPECT_FALSE(Shown("DBEdit4").isEmpty());

        ChooseWithMouse(frmNmDlict->dbcboTipoBeneficio, QStringLiteral("Bono"));
        EXPECT_EQ(Field("TIP_REGI")->AsString(), QStringLiteral("B"));
        EXPECT_EQ(frmNmDlict->PageControl1->currentWidget(), frmNmDlict->tbBono);

        TypeInto("DBEdit14", "5"); // breakfast: entitled
        TypeInto("DBEdit15", "2"); // discounted
        // 5 entitled less 2 discounted leaves 3, shown before anything is posted.
        EXPECT_EQ(Shown("DBEdit13"), QStringLiteral("3"));
        TypeInto("DBEdit12", "4500"); // value of a ration
        TypeInto("DBEdit18", "4");    // lunch
        // No lunch discount was typed, so it counts as none and all 4 remain.
        EXPECT_EQ(Shown("DBEdit20"), QStringLiteral("4"));
        // Built with the separator in force, so the box reads 9000.5 under any regional setting.
        TypeInto("DBEdit21",
                 QStringLiteral("9000") + FormatSettings::Instance().DecimalSeparator + u'5'); // as typed here
        TypeInto("DBEdit22", "Turno de la tarde");
        // The total is the sum of the two values, 4500 + 9000.5; the ration counts of 3 and 4 do
        // not multiply it.
        EXPECT_EQ(Field("TIQ_TOTA")->AsFloat(), 13500.5);
        EXPECT_EQ(Shown("DBEdit16"), Field("TIQ_TOTA")->DisplayText());

        ChooseWithMouse(frmNmDlict->DBComboBox2, QStringLiteral("Liquidado"));
        EXPECT_EQ(Field("EST_REGI")->AsString(), QStringLiteral("L"));
        // Dates are typed day first; neither 15 nor 31 could be a month, so a swapped order cannot
        // pass unnoticed.
        TypeInto("DBEdit5", "15/03/2031");
        TypeInto("DBEdit6", "31/03/2031");
        EXPECT_EQ(Field("FEC_RECO")->AsDateTime().date(), QDate(2031, 3, 15));
        EXPECT_EQ(Field("FEC_PAGO")->AsDateTime().date(), QDate(2031, 3, 31));
        EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    }

    static constexpr int kEmployee = DemoCodes::kEmployeeActiveAndRetired;
};

TEST_F(TypicalRequestTest, AVoucherRecordIsEnteredAndPostedAndADuplicateIsRefused)
{
    EnterVoucherRecord();
    Press(TKNavegador::nbPost);
    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);

    // The trailing % accepts a time part stored after the date.
    const QString row = QStringLiteral("COD_EMPR = 1 AND COD_EMPL = %1 AND TIP_REGI = 'B' AND EST_REGI = 'L' "
                                       "AND FEC_RECO LIKE '2031-03-15%' AND FEC_PAGO LIKE '2031-03-31%'")
                            .arg(kEmployee);
    // Exactly one match is required before single columns are read with the same condition.
    ASSERT_EQ(CountRows(row), 1);
    const QString where = QStringLiteral(" FROM NM_DLICT WHERE ") + row;
    const auto value = [&](const char *column) {
        return Scalar(QStringLiteral("SELECT %1").arg(QLatin1String(column)) + where);
    };
    EXPECT_EQ(value("DES_CTOT").toInt(), 5);
    EXPECT_EQ(value("DES_DESC").toInt(), 2);
    EXPECT_EQ(value("DES_PAGA").toInt(), 3);
    EXPECT_EQ(value("ALM_PAGA").toInt(), 4);
    EXPECT_EQ(value("TIQ_TOTA").toDouble(), 13500.5);
    EXPECT_EQ(value("ALM_OBSE").toString(), QStringLiteral("Turno de la tarde"));
    // The commissary and working-day sections were never filled in, so their totals must not pick
    // up voucher amounts. A null column would read as 0 here as well.
    EXPECT_EQ(value("CMS_TOTA").toDouble(), 0.0);
    EXPECT_EQ(value("JOR_TOTA").toDouble(), 0.0);
    // No step typed the user or this status; they are filled in on the way to the database.
    EXPECT_EQ(value("ACT_USUA").toString(), QStringLiteral("DEMO"));
    EXPECT_EQ(value("ACT_ESTA").toString(), QStringLiteral("A"));
    // Both sides are trimmed, so padding blanks around the contract number do not matter.
    EXPECT_EQ(value("NRO_CONT").toString().trimmed(), Field("NRO_CONT")->AsString().trimmed());

    // The same record again.
    EnterVoucherRecord();
    Press(TKNavegador::nbPost);
    // EnterVoucherRecord has just checked that there were no errors, so this one comes from the
    // post.
    EXPECT_EQ(recorder->errors,
              QStringList{"Ya existe un registro para el empleado en la fecha de reconocimiento y pago seleccionada"});
    // The refused record stays in insert state with its entries, such as the 5, still in place,
    // and the table still holds one matching row.
    EXPECT_EQ(Records()->State(), TDataSetState::dsInsert);
    EXPECT_EQ(Field("DES_CTOT")->AsInteger(), 5);
    EXPECT_EQ(CountRows(row), 1);
}

} // namespace
