// The report buttons: the company row read afresh on every click, the message when there is
// nothing to print, and the report handed to the engine's preview or print.

#include "FormFixture.h"

#include "DNmDlict.h"
#include "DemoData.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TBrovanDBgrid.h"
#include "TDataSetModel.h"
#include "TField.h"
#include "TfrxPreviewForm.h"
#include "TfrxReport.h"
#include "UNmDlict.h"

#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QTest>
#include <QToolButton>

namespace {

class ReportButtonsTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        modal.On<TfrxPreviewForm>([this](TfrxPreviewForm *preview) {
            ++previews;
            pages = preview->Report()->PreparedPages().Count();
        });
        modal.On<QPrintDialog>([this](QPrintDialog *) { ++prints; }); // nothing goes to a printer
        DtmNmDlict->QryGnEmpre->AfterOpen = [this](TDataSet *dataSet) {
            ++companyOpens;
            companyCode = static_cast<SClientDataSet *>(dataSet)->Params().ParamByName(QStringLiteral("CODEMPR")).Value;
        };
    }
    void Click(QToolButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    int previews = 0;
    int prints = 0;
    int pages = 0;
    int companyOpens = 0;
    QVariant companyCode;
};

TEST_F(ReportButtonsTest, NothingToPrintShowsTheMessageAndStartsNothing)
{
    Execute(QStringLiteral("DELETE FROM NM_DLICT"));
    Records()->Refresh();
    ASSERT_TRUE(Records()->IsEmpty());
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "empty");
        if (closed)
            Records()->Close();
        for (QToolButton *button : {frmNmDlict->spbPreview, frmNmDlict->spbReporte}) {
            recorder->Clear();
            companyOpens = 0;
            Click(button);
            EXPECT_EQ(recorder->messages, QStringList{"No hay registros para visualizar"});
            EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
            // The company row is read all the same.
            EXPECT_EQ(companyOpens, 1);
        }
    }
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(prints, 0);
}

TEST_F(ReportButtonsTest, PreviewAndPrintRunTheReportWithTheCompanyOfTheMoment)
{
    Click(frmNmDlict->spbPreview);
    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_TRUE(recorder->messages.isEmpty());
    EXPECT_EQ(previews, 1);
    EXPECT_GT(pages, 0);
    EXPECT_EQ(companyCode.toInt(), 1);
    EXPECT_EQ(DtmNmDlict->QryGnEmpre->FieldByName(QStringLiteral("nom_empr"))->AsString(),
              Scalar(QStringLiteral("SELECT nom_empr FROM gn_empre WHERE cod_empr = 1")).toString());

    SelectCompany(2);
    Click(frmNmDlict->spbReporte);
    ASSERT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(companyOpens, 2);
    EXPECT_EQ(companyCode.toInt(), 2);
    EXPECT_EQ(DtmNmDlict->QryGnEmpre->FieldByName(QStringLiteral("nom_empr"))->AsString(),
              Scalar(QStringLiteral("SELECT nom_empr FROM gn_empre WHERE cod_empr = 2")).toString());

    // One report, held by the data module, answering its variables through the data module.
    TfrxReport *report = frmNmDlict->frxNmDlict();
    EXPECT_EQ(report->parent(), DtmNmDlict);
    EXPECT_EQ(report, frmNmDlict->frxNmDlict());
    QVariant value;
    report->OnGetValue(QStringLiteral("Programa"), value);
    EXPECT_EQ(value.toString(), QStringLiteral("KNmDlict"));
    SelectCompany(1);
}

} // namespace

namespace {

// The report prints the records in the order of the list, a record just inserted in its middle
// included, and keeps each record's heading and its section together on one page.
TEST_F(ReportButtonsTest, RecordsPrintInTheListsOrderWithTheirSectionOnTheirPage)
{
    QStringList printedKeys;
    std::vector<std::pair<int, int>> splits; // (page, record) of a heading whose section went on
    modal.On<TfrxPreviewForm>([&](TfrxPreviewForm *preview) {
        ++previews;
        const TfrxPreparedPages &prepared = preview->Report()->PreparedPages();
        pages = prepared.Count();
        for (int p = 0; p < prepared.Count(); ++p) {
            const TfrxPreparedPage &page = prepared.Page(p);
            for (size_t b = 0; b < page.Bands.size(); ++b) {
                const TfrxPreparedBand &band = page.Bands[b];
                if (band.Kind != TfrxBandKind::MasterData)
                    continue;
                QString key;
                for (const TfrxPreparedObject *object : page.ObjectsOfBand(int(b)))
                    if (object->Name == u"Memo11" || object->Name == u"Memo17" || object->Name == u"Memo18")
                        key += object->Text + u'|';
                printedKeys << key;
                const bool hasSection = b + 1 < page.Bands.size() && page.Bands[b + 1].RecNo == band.RecNo;
                const bool lastOnPage = b + 1 == page.Bands.size() ||
                                        (b + 2 == page.Bands.size() &&
                                         page.Bands[b + 1].Kind == TfrxBandKind::PageFooter);
                if (!hasSection && lastOnPage && p + 1 < prepared.Count())
                    splits.emplace_back(p, band.RecNo);
            }
        }
    });

    // A new record in the middle of the list.
    Records()->SetRecNo(3);
    Records()->Insert();
    Field("COD_EMPL")->SetAsInteger(DemoCodes::kEmployeeActiveAndRetired);
    Field("TIP_REGI")->SetAsString(QStringLiteral("C"));
    Field("EST_REGI")->SetAsString(QStringLiteral("L"));
    Field("FEC_RECO")->SetAsDateTime(QDateTime(QDate(2031, 1, 2), QTime(0, 0)));
    Field("FEC_PAGO")->SetAsDateTime(QDateTime(QDate(2031, 1, 3), QTime(0, 0)));
    // Previewed while it is still being inserted: the record is posted first, where it stands.
    QStringList listed;
    TBrovanDBgrid *grid = frmNmDlict->dbgFrm;
    const auto column = [grid](const char *field) {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->DataModel()->FieldAt(c)->FieldName() == QLatin1String(field))
                return c;
        return -1;
    };
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        QString key;
        for (const char *field : {"COD_EMPL", "FEC_RECO", "FEC_PAGO"}) {
            const int c = column(field);
            key += Records()->ValueAt(row, grid->DataModel()->FieldAt(c)).isNull()
                       ? QString()
                       : Records()->DisplayTextAt(row, grid->DataModel()->FieldAt(c));
            key += u'|';
        }
        listed << key;
    }
    Click(frmNmDlict->spbPreview);
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
    EXPECT_EQ(Records()->State(), TDataSetState::dsBrowse);
    ASSERT_EQ(previews, 1);
    ASSERT_GT(pages, 1);
    EXPECT_EQ(printedKeys, listed);
    EXPECT_TRUE(splits.empty()) << "a heading without its section at the foot of page " << splits.front().first + 1;
}

} // namespace

namespace {

// The report prints the whole list, the current record only or the records selected in the grid,
// as the clerk chooses beside the buttons; the list is as it was afterwards.
TEST_F(ReportButtonsTest, PrintsTheListTheCurrentRecordOrTheSelectedRecords)
{
    int records = 0;
    QStringList employees;
    modal.On<TfrxPreviewForm>([&](TfrxPreviewForm *preview) {
        records = 0;
        employees.clear();
        const TfrxPreparedPages &prepared = preview->Report()->PreparedPages();
        for (int p = 0; p < prepared.Count(); ++p)
            for (const TfrxPreparedBand &band : prepared.Page(p).Bands)
                records += band.Kind == TfrxBandKind::MasterData ? 1 : 0;
    });
    const int all = Records()->RecordCount();
    ASSERT_GT(all, 4);
    QComboBox *scope = Control<QComboBox>("cmbAlcance");
    EXPECT_EQ(scope->currentText(), "Toda la lista");
    Click(frmNmDlict->spbPreview);
    EXPECT_EQ(records, all);

    Records()->SetRecNo(3);
    const QVariant current = Field("COD_EMPL")->Value();
    scope->setCurrentIndex(1);
    EXPECT_EQ(scope->currentText(), "Registro actual");
    Click(frmNmDlict->spbPreview);
    EXPECT_EQ(records, 1);
    EXPECT_EQ(Records()->RecordCount(), all);
    EXPECT_EQ(Records()->RecNo(), 3);

    // Rows 2 and 4 picked with Ctrl and a click.
    TBrovanDBgrid *grid = frmNmDlict->dbgFrm;
    const auto clickRow = [grid](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                          grid->visualRect(grid->model()->index(row, 0)).center());
    };
    QCoreApplication::processEvents(); // the grid lays its rows out again after the print
    QApplication::setActiveWindow(grid->window());
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    clickRow(1, {});
    clickRow(3, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows(), (QList<int>{1, 3}));
    scope->setCurrentIndex(2);
    Click(frmNmDlict->spbPreview);
    EXPECT_EQ(records, 2);
    EXPECT_EQ(Records()->RecordCount(), all);
    EXPECT_EQ(Records()->RecNo(), 4);
    EXPECT_EQ(current, Records()->ValueAt(2, Field("COD_EMPL")));
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join('\n').toStdString();
}

} // namespace
