// The employee lookup button: the statement of the current company, the real lookup dialog
// (driven from inside its modal loop), and the chosen employee, internal code and contract
// written into the record.

#include "FormFixture.h"

#include "DLLUFORM.h"
#include "DNmDlict.h"
#include "DemoData.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"
#include "TKNavegador.h"
#include "TKPField.h"
#include "UNmDlict.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the lookup dialog from handlers that must be set before the click: the click does not
// return until the dialog has closed. WillChoose or WillCancel prepares the handler, ClickLookup
// opens the dialog and checks that it appeared exactly once.
class EmployeeSelectionTest : public FormTest {
protected:
    // The next lookup picks the row of employee `code` with contract `contract` and accepts it.
    void WillChoose(double code, const QString &contract)
    {
        // Code and contract are captured by value, since the handler runs after this function has
        // returned.
        modal.On<TCaptura>([this, code, contract](TCaptura *dialog) {
            ++m_lookups;
            SClientDataSet *rows = dialog->CdsTmp;
            // Leaves the dataset standing on the matching row, which is the one the accept button
            // takes. Both code and contract are compared because an employee can have several
            // contracts, each with its own row. Running to Eof means there was no match.
            for (rows->First(); !rows->Eof(); rows->Next())
                if (rows->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat() == code &&
                    rows->FieldByName(QStringLiteral("NRO_CONT"))->AsString().trimmed() == contract.trimmed())
                    break;
            ASSERT_FALSE(rows->Eof()) << "no row for " << code << " " << contract.toStdString();
            QTest::mouseClick(dialog->BitBtnAceptar, Qt::LeftButton);
        });
    }
    void WillCancel()
    {
        modal.On<TCaptura>([this](TCaptura *dialog) {
            ++m_lookups;
            // Keeps the statement as it stands while the dialog is open, for the test to compare
            // after the click.
            m_sql = frmNmDlict->KPFldCodEmpl->SQL();
            dialog->reject();
        });
    }
    void ClickLookup()
    {
        QTest::mouseClick(frmNmDlict->KPFldCodEmpl, Qt::LeftButton);
        // Reads the counter and resets it in one step, so each click is judged alone: 0 means that
        // no dialog opened, 2 that it opened twice.
        EXPECT_EQ(std::exchange(m_lookups, 0), 1);
    }
    // Expects one contract per employee and state. The result is trimmed, so blanks padding the
    // stored number do not matter in comparisons.
    QString ContractInState(int code, const char *state) const
    {
        return Scalar(QStringLiteral(
                          "SELECT NRO_CONT FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = %1 AND IND_ACTI = '%2'")
                          .arg(code)
                          .arg(QLatin1String(state)))
            .toString()
            .trimmed();
    }
    QString InternalCode(int code) const
    {
        return Scalar(QStringLiteral("SELECT COD_INTE FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = %1").arg(code))
            .toString();
    }

    // Dialogs handled since the last ClickLookup, which sets it back to zero.
    int m_lookups = 0;
    QStringList m_sql;
};

const int kTwoContracts = DemoCodes::kEmployeeActiveAndRetired; // contracts in states A and R

TEST_F(EmployeeSelectionTest, EachClickListsTheContractsOfTheCurrentCompanyAndCancelChangesNothing)
{
    const QVariant code = Field("COD_EMPL")->Value();
    // Company 12 and then 1 again: the second round would fail if the statement were built once
    // and kept. The Tag is set directly, without a company change, so the records on screen stay
    // the same and the employee code can be compared with the one read at the start.
    for (int company : {12, 1}) {
        SCOPED_TRACE(company);
        TApplication::Instance()->Tag = company;
        WillCancel();
        ClickLookup();
        EXPECT_EQ(m_sql,
                  (QStringList{"SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT",
                               "FROM BI_EMPLE BE, NM_CONTR CN", "WHERE BE.COD_EMPR = CN.COD_EMPR",
                               "  AND BE.COD_EMPL = CN.COD_EMPL", QStringLiteral("  AND BE.COD_EMPR = %1").arg(company),
                               "  AND CN.IND_ACTI IN ('R','A','I')"}));
        EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(Field("COD_EMPL")->Value(), code);
    }
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

TEST_F(EmployeeSelectionTest, OnAnEmptyDatasetTheChoiceCreatesARecord)
{
    // The rows are deleted behind the dataset's back, so it has to be closed and opened again to
    // become empty.
    Execute(QStringLiteral("DELETE FROM NM_DLICT"));
    Records()->Close();
    Records()->Open();
    ASSERT_TRUE(Records()->IsEmpty());
    const QString contract = ContractInState(kTwoContracts, "A");
    WillChoose(kTwoContracts, contract);
    ClickLookup();
    EXPECT_EQ(Records()->State(), TDataSetState::dsInsert);
    EXPECT_EQ(Field("COD_EMPL")->AsInteger(), kTwoContracts);
    EXPECT_EQ(Field("NRO_CONT")->AsString().trimmed(), contract);
    EXPECT_EQ(Field("COD_INTE")->AsString(), InternalCode(kTwoContracts));
    EXPECT_FALSE(Field("nom_empl")->IsNull());
    // The new-record defaults ran.
    EXPECT_EQ(Field("ACT_ESTA")->AsString(), QStringLiteral("A"));
    EXPECT_EQ(Field("COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(Field("CMS_TOTA")->AsFloat(), 0.0);
    // Gives pending events their turn before the controls are read. Their text is fetched as a Qt
    // property, so the test does not depend on the controls' classes.
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<QWidget>("DBEdit2")->property("text").toString(), Field("nom_empl")->AsString());
    EXPECT_EQ(Control<QWidget>("DBEdit3")->property("text").toString(), Field("ape_empl")->AsString());
}

TEST_F(EmployeeSelectionTest, InsideAnInsertTheRecordIsKeptAndTheSecondContractIsStored)
{
    const int rowsBefore = Records()->RecordCount();
    QTest::mouseClick(frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbInsert), Qt::LeftButton);
    ASSERT_EQ(Records()->State(), TDataSetState::dsInsert);
    // Filled in before the lookup, so the checks after it can tell the same record was kept from a
    // fresh one with defaults. SetText takes the label shown to the user: "Jornada Anticipada" is
    // stored as J.
    Field("FEC_RECO")->SetAsDateTime(QDateTime(QDate(2031, 5, 1), QTime(0, 0)));
    Field("FEC_PAGO")->SetAsDateTime(QDateTime(QDate(2031, 5, 20), QTime(0, 0)));
    Field("TIP_REGI")->SetText(QStringLiteral("Jornada Anticipada"));
    Field("EST_REGI")->SetText(QStringLiteral("Liquidado"));

    const QString retired = ContractInState(kTwoContracts, "R");
    // If both states gave the same contract number, the check on the picked contract would pass
    // whichever one was written.
    ASSERT_NE(retired, ContractInState(kTwoContracts, "A"));
    WillChoose(kTwoContracts, retired);
    ClickLookup();
    EXPECT_EQ(Records()->State(), TDataSetState::dsInsert);
    // The record being inserted counts before it is posted, hence one more. A second insert
    // started by the lookup would show here.
    EXPECT_EQ(Records()->RecordCount(), rowsBefore + 1);
    EXPECT_EQ(Field("FEC_RECO")->AsDateTime().date(), QDate(2031, 5, 1));
    EXPECT_EQ(Field("TIP_REGI")->AsString(), QStringLiteral("J"));
    EXPECT_EQ(Field("COD_EMPL")->AsInteger(), kTwoContracts);
    // The contract picked, not the one the employee's validation prefers.
    EXPECT_EQ(Field("NRO_CONT")->AsString().trimmed(), retired);

    QTest::mouseClick(frmNmDlict->KNvgdrFrm->Button(TKNavegador::nbPost), Qt::LeftButton);
    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
    // Counted in the database, not in the dataset, to show that the retired contract survived the
    // post.
    EXPECT_EQ(CountRows(QStringLiteral("COD_EMPL = %1 AND TRIM(NRO_CONT) = '%2' AND TIP_REGI = 'J'")
                            .arg(kTwoContracts)
                            .arg(retired)),
              1);
}

TEST_F(EmployeeSelectionTest, ACodeThatIsNoWholeNumberOf32BitsClearsTheEmployee)
{
    // Employees whose codes the record cannot hold as an integer.
    Execute(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, COD_INTE) VALUES "
                           "(1, 3000000000, 'Grande', 'Codigo', 'G-1'), (1, 1.5, 'Medio', 'Codigo', 'M-1')"));
    // The lookup joins employees with their contracts and filters by state, so without these rows
    // the two employees would not be listed.
    Execute(QStringLiteral("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES "
                           "(1, 3000000000, 'G-0001', 'A'), (1, 1.5, 'M-0001', 'A')"));
    // Both codes are exactly representable as double, which lets WillChoose find them with a plain
    // equality test.
    for (const auto &[code, contract] : {std::pair{3000000000.0, "G-0001"}, std::pair{1.5, "M-0001"}}) {
        SCOPED_TRACE(code);
        // The first round ends with the record still in edit state. Its changes are dropped so
        // that the second round starts from the stored record.
        if (Records()->IsEditing())
            Records()->Cancel();
        ASSERT_TRUE(LocateType(QStringLiteral("B")));
        // The record must have an employee to begin with, or the null checks below would pass
        // without anything having been cleared.
        ASSERT_FALSE(Field("COD_EMPL")->IsNull());
        WillChoose(code, QString::fromLatin1(contract));
        ClickLookup();
        EXPECT_EQ(Records()->State(), TDataSetState::dsEdit);
        EXPECT_TRUE(Field("COD_EMPL")->IsNull());
        EXPECT_TRUE(Field("COD_INTE")->IsNull());
        EXPECT_TRUE(Field("NRO_CONT")->IsNull());
    }
}

} // namespace
