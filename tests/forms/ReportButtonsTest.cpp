// The report buttons: the company row read afresh on every click, the message when there is
// nothing to print, and the report handed to the engine's preview or print.

#include "FormFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TField.h"
#include "TfrxPreviewForm.h"
#include "TfrxReport.h"
#include "UNmDlict.h"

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
