#include "FormFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TBrovanDBgrid.h"
#include "TfrmLoteNmDlict.h"
#include "UNmDlict.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

const QString kBatchDay = QStringLiteral("FEC_RECO = '2031-03-01 00:00:00'");

class BulkEntryOnTheForm : public FormTest {
protected:
    // Runs the bulk entry window with `work` done in it as a clerk would.
    void InTheWindow(const std::function<void(TfrmLoteNmDlict *)> &work)
    {
        bool shown = false;
        modal.On<TfrmLoteNmDlict>([&](TfrmLoteNmDlict *window) {
            shown = true;
            window->cmbTipo->setCurrentIndex(0);   // Comisariato
            window->cmbEstado->setCurrentIndex(0); // Liquidado
            window->edtFecha->setDate(QDate(2031, 3, 1));
            window->edtFechaPago->setDate(QDate(2031, 3, 15));
            window->findChild<QSpinBox *>(QStringLiteral("edtCMS_EMPL"))->setValue(2);
            window->findChild<QSpinBox *>(QStringLiteral("edtCMS_FAMI"))->setValue(1);
            window->findChild<QDoubleSpinBox *>(QStringLiteral("edtCMS_VALR"))->setValue(10.5);
            work(window);
            window->reject();
        });
        frmNmDlict->findChild<QAction *>(QStringLiteral("actLote"))->trigger();
        modal.Off<TfrmLoteNmDlict>();
        EXPECT_TRUE(shown);
    }
    static QStringList Reasons(const TfrmLoteNmDlict *window)
    {
        QStringList reasons;
        for (const TRegistroLote &row : window->Registros())
            reasons << (row.Valido() ? QStringLiteral("ok %1").arg(row.contrato) : row.motivo);
        return reasons;
    }
};

TEST_F(BulkEntryOnTheForm, ThePreviewMarksWhatCannotBePostedAndThePostWritesTheRestTogether)
{
    const int history = Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_CAMBI")).toInt();
    recorder->Answer = TApplication::mrYes;
    InTheWindow([&](TfrmLoteNmDlict *window) {
        // Codes as a spreadsheet's column pastes them: carriage returns, blanks, an empty line.
        window->memCodigos->setPlainText(
            QStringLiteral("10010000\r\n\r\n 10010004 \r\nabc\r\n12.5\r\n10010003\r\n10010000\r\n10010010"));
        QTest::mouseClick(window->btnVistaPrevia, Qt::LeftButton);
        const QStringList reasons = Reasons(window);
        ASSERT_EQ(reasons.size(), 7) << reasons.join("; ").toStdString();
        EXPECT_EQ(reasons[0], "ok C01-0000-1") << "the contract in state A";
        EXPECT_EQ(reasons[1], "ok C01-0004-1");
        EXPECT_TRUE(reasons[2].startsWith("Línea 4:")) << reasons[2].toStdString();
        EXPECT_TRUE(reasons[3].startsWith("Línea 5:") && reasons[3].contains("entero")) << reasons[3].toStdString();
        EXPECT_TRUE(reasons[4].contains("contrato")) << reasons[4].toStdString();
        EXPECT_TRUE(reasons[5].contains("fila 1")) << reasons[5].toStdString();
        EXPECT_EQ(reasons[6], "ok C01-0010-1");
        EXPECT_FALSE(window->Registros()[0].apellidos.isEmpty());
        EXPECT_EQ(window->grdVistaPrevia->rowCount(), 7);
        EXPECT_TRUE(window->grdVistaPrevia->item(2, 5)->text().contains("Línea 4"));

        QTest::mouseClick(window->btnRegistrar, Qt::LeftButton);
        EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join("; ").toStdString();
    });
    EXPECT_EQ(CountRows(kBatchDay), 3);
    // The rules' amounts: 2 + 1 rations of 10.5, the other groups at zero.
    EXPECT_EQ(CountRows(kBatchDay + QStringLiteral(" AND CMS_CTOT = 3 AND CMS_TOTA = 31.5 AND TIQ_TOTA = 0 AND "
                                                   "ACT_USUA = 'DEMO'")),
              3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM GN_CAMBI")).toInt(), history + 3);
    EXPECT_EQ(Records()->RecordCount(), Scalar(QStringLiteral("SELECT COUNT(*) FROM NM_DLICT WHERE COD_EMPR = 1")))
        << "the list shows the new records";

    // Asked again for the same employees, each already has that record.
    InTheWindow([&](TfrmLoteNmDlict *window) {
        window->memCodigos->setPlainText(QStringLiteral("10010000\n10010004"));
        window->VistaPrevia();
        for (const QString &reason : Reasons(window))
            EXPECT_TRUE(reason.startsWith("Ya tiene un registro")) << reason.toStdString();
    });
}

// Between the preview and the post another clerk posts one of the records: the server refuses it,
// the others are not written either, and the outcome names the employee.
TEST_F(BulkEntryOnTheForm, ARowRefusedByTheServerRollsBackTheRestAndIsNamed)
{
    recorder->Answer = TApplication::mrYes;
    InTheWindow([&](TfrmLoteNmDlict *window) {
        window->memCodigos->setPlainText(QStringLiteral("10010000\n10010004\n10010007"));
        window->VistaPrevia();
        ASSERT_EQ(window->Registros().size(), 3);
        auto otherClerk = database->OpenServer();
        otherClerk->Provider(QStringLiteral("DtsPNmDlict"))->ApplyUpdates({window->Registros()[1].cambio});
        recorder->Clear();
        window->Registrar();
    });
    EXPECT_EQ(CountRows(kBatchDay), 1) << "only the other clerk's record";
    const QString outcome = recorder->messages.join("\n");
    EXPECT_TRUE(outcome.contains("10010004")) << outcome.toStdString();
    EXPECT_FALSE(outcome.contains("10010007")) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains("Ya existe un registro")) << outcome.toStdString();
}

// The records selected in the list get one new state together; a record another clerk changed
// since the list was read refuses the whole change and is named.
TEST_F(BulkEntryOnTheForm, TheSelectedRecordsChangeStateTogetherOrNotAtAll)
{
    SClientDataSet *records = Records();
    ASSERT_GT(records->RecordCount(), 3);
    TBrovanDBgrid *grid = frmNmDlict->dbgFrm;
    const auto chooseState = [&](const QString &label) {
        modal.On<QDialog>([label](QDialog *dialog) {
            auto *state = dialog->findChild<QComboBox *>(QStringLiteral("cmbEstadoNuevo"));
            state->setCurrentIndex(state->findText(label));
            return QDialog::Accepted;
        });
    };
    const auto selectFirstTwo = [&] {
        records->First();
        // Apart enough that no two clicks make a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const auto cell = [grid](int row) { return grid->visualRect(grid->model()->index(row, 1)).center(); };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(0));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(1));
    };
    selectFirstTwo();
    ASSERT_EQ(grid->SelectedRows(), (QList<int>{0, 1}));
    // Another clerk changes the second record meanwhile.
    Execute(QStringLiteral("UPDATE NM_DLICT SET DES_OBSE = 'otro' WHERE rowid = (SELECT rowid FROM NM_DLICT WHERE "
                           "COD_EMPR = 1 LIMIT 1 OFFSET 1)"));
    const QString untouched = QStringLiteral("COD_EMPR = 1 AND EST_REGI = 'X'");
    const int before = CountRows(untouched);
    chooseState(QStringLiteral("Enviado Integracion Descuento"));
    frmNmDlict->findChild<QAction *>(QStringLiteral("actEstadoLote"))->trigger();
    EXPECT_EQ(CountRows(untouched), before) << "nothing changed";
    const QString outcome = recorder->messages.join("\n");
    EXPECT_TRUE(outcome.contains(QStringLiteral("otro usuario"), Qt::CaseInsensitive)) << outcome.toStdString();

    // Read again, the same two go through. The dialogs have closed: the list's window is active
    // again, as the window manager makes it when a dialog ends.
    records->Refresh();
    QApplication::setActiveWindow(frmNmDlict);
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmNmDlict));
    selectFirstTwo();
    ASSERT_EQ(grid->SelectedRows(), (QList<int>{0, 1}));
    int already = 0;
    for (int row : {0, 1})
        already += records->ValueAt(row, Field("EST_REGI")).toString() == "X" ? 1 : 0;
    recorder->Clear();
    chooseState(QStringLiteral("Enviado Integracion Descuento"));
    frmNmDlict->findChild<QAction *>(QStringLiteral("actEstadoLote"))->trigger();
    EXPECT_EQ(CountRows(untouched), before + 2 - already) << recorder->messages.join("; ").toStdString();
}

// The record's group is as tall as the chosen type's amounts (no empty rows under the
// commissary's three), and the reasons' column fills the list after every preview, not only
// after the first one.
TEST_F(BulkEntryOnTheForm, TheAmountsAndThePreviewUseTheWindowsSpace)
{
    InTheWindow([&](TfrmLoteNmDlict *window) {
        auto *group = window->findChild<QWidget *>(QStringLiteral("grpRegistro"));
        const auto groupHeightFor = [&](const QString &type) {
            window->cmbTipo->setCurrentIndex(window->cmbTipo->findText(type));
            QTest::qWait(20);
            return group->height();
        };
        const int voucher = groupHeightFor(QStringLiteral("Bono"));
        EXPECT_LT(groupHeightFor(QStringLiteral("Comisariato")), voucher);
        EXPECT_LT(groupHeightFor(QStringLiteral("Jornada Anticipada")), voucher);

        window->memCodigos->setPlainText(QStringLiteral("10010000\nabc"));
        for (int preview = 1; preview <= 2; ++preview) {
            window->VistaPrevia();
            QTest::qWait(20);
            const QHeaderView *header = window->grdVistaPrevia->horizontalHeader();
            EXPECT_EQ(header->length(), window->grdVistaPrevia->viewport()->width()) << "preview " << preview;
        }
    });
}

} // namespace
