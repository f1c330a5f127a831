// A lookup from start to end: the empty opening, the date format, the ways a lookup ends and
// what reaches the caller's result list.

#include "LookupFixture.h"

#include "DLLUFORM.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TBrovanDBgrid.h"
#include "TField.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKSDBQbeDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

struct WhereCase {
    const char *name;
    QStringList sql;
    int tag;
    const char *emptyOpening;
};

const QList<WhereCase> &WhereCases()
{
    static const QList<WhereCase> cases = {
        {"no condition", {"SELECT COD_EMPL, NOM_EMPL", "FROM BI_EMPLE"}, 0, " WHERE 1=0"},
        {"upper case", {"SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE", "WHERE COD_EMPR = 1"}, 1, " AND 1=0"},
        {"lower case", {"select cod_empl, nom_empl from bi_emple", "where cod_empr = 1"}, 1, " AND 1=0"},
        {"mixed case on one line", {"SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WhErE COD_EMPR = 1"}, 1, " AND 1=0"},
        {"on a later line", {"SELECT COD_EMPL,", "NOM_EMPL", "FROM BI_EMPLE", "  where COD_EMPR = 2"}, 1, " AND 1=0"},
        {"the employee selection",
         {"SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT", "FROM BI_EMPLE BE, NM_CONTR CN",
          "WHERE BE.COD_EMPR = CN.COD_EMPR", "  AND BE.COD_EMPL = CN.COD_EMPL", "  AND BE.COD_EMPR = 1",
          "  AND CN.IND_ACTI IN ('R','A','I')"},
         1,
         " AND 1=0"},
    };
    return cases;
}

} // namespace

// The condition of the empty opening follows the WHERE test on the statement's lines; the query-by-
// example window, opened first for a Tag other than 0, sees that opening.
TEST_F(LookupTest, EmptyOpeningFollowsWhereDetection)
{
    for (const WhereCase &c : WhereCases()) {
        SCOPED_TRACE(c.name);
        TKPField field;
        field.DataBaseName = QStringLiteral("DBBrovan");
        field.Tag = 1;
        field.SQL() = c.sql;
        QString seen;
        int rowsSeen = -1;
        OnQbeWindow([&](TKSDBQbeDialog *) {
            seen = Captura->CdsTmp->CommandText();
            rowsSeen = Captura->CdsTmp->RecordCount();
        });
        RunField([&](TCaptura *dialog) { dialog->BitBtn2->click(); }, field);
        EXPECT_EQ(Captura->KSDBQbe1->Tag, c.tag);
        EXPECT_EQ(seen, c.sql.join(u'\n') + u'\n' + QString::fromLatin1(c.emptyOpening));
        EXPECT_EQ(rowsSeen, 0);
        EXPECT_FALSE(Captura->CdsTmp->Active());
    }
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// "WHERE" inside a longer word or a quoted constant counts as a WHERE: a statement without a real
// one is then opened with " AND 1=0", which the server refuses; the error reaches the caller
// and the result list is not touched.
TEST_F(LookupTest, WhereInsideWordOrConstantCountsAsWhere)
{
    const QList<QStringList> statements = {
        {"SELECT COD_EMPL, NOM_EMPL AS NOWHERE_NAME", "FROM BI_EMPLE"},
        {"SELECT COD_EMPL, 'somewhere' AS LUGAR FROM BI_EMPLE"},
    };
    for (const QStringList &sql : statements) {
        SCOPED_TRACE(sql.join(u' ').toStdString());
        QStringList result = {QStringLiteral("previo")};
        EXPECT_THROW(Run([](TCaptura *) {}, sql, {QStringLiteral("COD_EMPL")}, result), EDatabaseError);
        EXPECT_EQ(Captura->KSDBQbe1->Tag, 1);
        EXPECT_TRUE(Captura->CdsTmp->CommandText().endsWith(QStringLiteral("\n AND 1=0")));
        EXPECT_EQ(result, QStringList{QStringLiteral("previo")});
        EXPECT_EQ(shows, 0);
    }
}

// A blank short date format becomes "dd/MM/yyyy" for the whole process; another one stays.
TEST_F(LookupTest, BlankShortDateFormatBecomesDayMonthYearAndStays)
{
    const struct {
        QString before;
        QString after;
    } cases[] = {
        {QString(), QStringLiteral("dd/MM/yyyy")},
        {QStringLiteral("   "), QStringLiteral("dd/MM/yyyy")},
        {QStringLiteral("\t "), QStringLiteral("dd/MM/yyyy")},
        {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-dd")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        FormatSettings::Instance().ShortDateFormat = c.before;
        QStringList result;
        QString inside;
        Run(
            [&](TCaptura *dialog) {
                inside = FormatSettings::Instance().ShortDateFormat;
                EXPECT_EQ(dialog->KSDBQbe1->DateFormat, c.after);
                EXPECT_TRUE(dialog->KSDBQbe1->UsarFormatoFecha);
                dialog->BitBtn2->click();
            },
            CompanyEmployees(), {}, result);
        EXPECT_EQ(inside, c.after);
        EXPECT_EQ(FormatSettings::Instance().ShortDateFormat, c.after);
    }
}

// Each way of ending a lookup: its result and what the caller's result list holds afterwards.
TEST_F(LookupTest, EndingsGiveResultAndResultList)
{
    const QString chosen = QString::number(10010002);
    const struct {
        const char *name;
        std::function<void(TCaptura *)> end;
        bool result;
        QStringList list;
    } cases[] = {
        {"Cancel button", [](TCaptura *d) { d->BitBtn2->click(); }, false, {"previo"}},
        {"Escape in the search box",
         [](TCaptura *d) { QTest::keyClick(d->edtBusqueda, Qt::Key_Escape); },
         false,
         {"previo"}},
        {"Escape in the grid", [](TCaptura *d) { QTest::keyClick(d->DBGrid1, Qt::Key_Escape); }, false, {"previo"}},
        {"Accept button", [](TCaptura *d) { d->BitBtnAceptar->click(); }, true, {chosen, "José Luis"}},
        {"Enter in the grid",
         [](TCaptura *d) { QTest::keyClick(d->DBGrid1, Qt::Key_Return); },
         true,
         {chosen, "José Luis"}},
        {"Enter in the search box",
         [](TCaptura *d) { QTest::keyClick(d->edtBusqueda, Qt::Key_Enter); },
         true,
         {chosen, "José Luis"}},
        {"double click on the row", [](TCaptura *d) { DoubleClickRow(d, 2); }, true, {chosen, "José Luis"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList result = {QStringLiteral("previo")};
        const bool accepted = Run(
            [&](TCaptura *dialog) {
                dialog->CdsTmp->SetRecNo(3);
                c.end(dialog);
                EXPECT_FALSE(dialog->isVisible());
            },
            CompanyEmployees(), {QStringLiteral("cod_empl"), QStringLiteral("nom_empl")}, result);
        EXPECT_EQ(accepted, c.result);
        EXPECT_EQ(result, c.list);
        EXPECT_FALSE(Captura->CdsTmp->Active());
    }
    EXPECT_EQ(shows, 7);
    EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
}

// A double click whose Accept fails keeps the dialog open with what was collected; cancelling
// then returns false, and the values collected replace the result list all the same. Through
// the button the same failure closes the dialog as accepted.
TEST_F(LookupTest, FailedAcceptKeepsCollectedValues)
{
    const QStringList variables = {QStringLiteral("cod_empl"), QStringLiteral("no_existe"), QStringLiteral("nom_empl")};
    QStringList result = {QStringLiteral("previo")};
    bool accepted = Run(
        [&](TCaptura *dialog) {
            DoubleClickRow(dialog, 1);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(recorder->errors, QStringList{QStringLiteral("No se encontró el campo 'NO_EXISTE'")});
            EXPECT_EQ(dialog->Valores(), QStringList{QStringLiteral("10010001")});
            dialog->BitBtn2->click();
        },
        CompanyEmployees(), variables, result);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(gBoDobleClick);
    EXPECT_EQ(result, QStringList{QStringLiteral("10010001")});

    recorder->Clear();
    result = QStringList{QStringLiteral("previo")};
    accepted = Run(
        [&](TCaptura *dialog) {
            dialog->CdsTmp->SetRecNo(5);
            dialog->BitBtnAceptar->click();
        },
        CompanyEmployees(), variables, result);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(recorder->errors, QStringList{QStringLiteral("No se encontró el campo 'NO_EXISTE'")});
    EXPECT_EQ(result, QStringList{QStringLiteral("10010004")});
}

// Tag 0 of the lookup button runs the statement at once; any other Tag opens the query-by-example
// window first, whose criteria narrow the statement.
TEST_F(LookupTest, FieldTagChoosesImmediateRowsOrQueryByExample)
{
    for (int tag : {0, 1, -1, 7}) {
        SCOPED_TRACE(tag);
        qbeWindows = 0;
        TKPField field;
        field.DataBaseName = QStringLiteral("DBBrovan");
        field.Tag = tag;
        field.SQL() = EmployeeQuery();
        field.Variables = {QStringLiteral("cod_empl"), QStringLiteral("cod_inte"), QStringLiteral("nro_cont")};
        field.Titulos = EmployeeTitles();
        field.Titulo = QStringLiteral("Lista de Empleados");
        OnQbeWindow([](TKSDBQbeDialog *qbe) {
            ASSERT_TRUE(
                qbe->SetCriterio({QStringLiteral("NOM_EMPL"), TQbeOperador::EmpiezaPor, QStringLiteral("glo"), {}}));
            EXPECT_TRUE(qbe->Aceptar());
        });
        int rows = -1;
        const bool accepted = RunField(
            [&](TCaptura *dialog) {
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Lista de Empleados"));
                rows = dialog->CdsTmp->RecordCount();
                dialog->BitBtnAceptar->click();
            },
            field);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(Captura->BoAbrir(), tag == 0);
        EXPECT_EQ(qbeWindows, tag == 0 ? 0 : 1);
        // Company 1 has twenty active, retired or inactive contracts; one of them is Gloria Inés'.
        EXPECT_EQ(rows, tag == 0 ? 20 : 1);
        if (tag != 0) {
            EXPECT_EQ(field.Valores(), (QStringList{"10010019", "E10019", "C01-0019-1"}));
        } else {
            EXPECT_EQ(field.Valores().size(), 3);
        }
    }
    EXPECT_TRUE(recorder->messages.isEmpty()) << recorder->messages.join(u'\n').toStdString();
}

// MostrarCaptura by itself keeps the opening mode that the last lookup button left.
TEST_F(LookupTest, PlainLookupKeepsLastOpeningMode)
{
    delete Captura;
    Captura = new TCaptura();
    QStringList result;
    Run([](TCaptura *dialog) { dialog->BitBtn2->click(); }, CompanyEmployees(), {}, result);
    EXPECT_FALSE(Captura->BoAbrir());
    EXPECT_EQ(qbeWindows, 1); // a new dialog asks for criteria first

    TKPField field;
    field.DataBaseName = QStringLiteral("DBBrovan");
    field.SQL() = CompanyEmployees();
    RunField([](TCaptura *dialog) { dialog->BitBtn2->click(); }, field);
    EXPECT_TRUE(Captura->BoAbrir());
    int rows = -1;
    Run(
        [&](TCaptura *dialog) {
            rows = dialog->CdsTmp->RecordCount();
            dialog->BitBtn2->click();
        },
        CompanyEmployees(), {}, result);
    EXPECT_EQ(qbeWindows, 1);
    EXPECT_EQ(rows, kCompanyEmployees);
}

// A lookup button whose database name is not known fails before anything is shown.
TEST_F(LookupTest, UnknownDatabaseNameFailsClearly)
{
    TKPField field;
    field.DataBaseName = QStringLiteral("OTRA");
    field.SQL() = CompanyEmployees();
    field.Valores() = {QStringLiteral("previo")};
    try {
        RunField([](TCaptura *) {}, field);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Base de datos 'OTRA' no definida"));
    }
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(field.Valores(), QStringList{QStringLiteral("previo")});
}

// Between lookups the dataset is closed and the titles stay referenced; the next lookup starts
// with new variables and values.
TEST_F(LookupTest, NextLookupStartsAfresh)
{
    const QStringList titles = {QStringLiteral("Código"), QStringLiteral("Nombres"), QStringLiteral("Apellidos"),
                                QStringLiteral("Interno")};
    QStringList result;
    Run([](TCaptura *dialog) { dialog->BitBtnAceptar->click(); }, CompanyEmployees(), {QStringLiteral(" cod_empl ")},
        result, titles);
    EXPECT_EQ(gSlTitulos, &titles);
    EXPECT_FALSE(Captura->CdsTmp->Active());
    EXPECT_EQ(Captura->Variables(), QStringList{QStringLiteral("COD_EMPL")});
    EXPECT_EQ(result, QStringList{QStringLiteral("10010000")});

    const QStringList none;
    Run(
        [](TCaptura *dialog) {
            EXPECT_TRUE(dialog->Valores().isEmpty());
            EXPECT_EQ(dialog->Variables(), QStringList{QStringLiteral("nom_empl")});
            dialog->BitBtn2->click();
        },
        CompanyEmployees(), {QStringLiteral("nom_empl")}, result, none);
    EXPECT_EQ(gSlTitulos, &none);
    EXPECT_EQ(result, QStringList{QStringLiteral("10010000")});
}

// With multiple selection the rows selected with Ctrl come back, each with the button's variables;
// the button's single-row lookup afterwards is as it always was: one row, no multiple selection.
TEST_F(LookupTest, MultipleSelectionGivesEverySelectedRowAndLeavesTheSingleLookupAlone)
{
    TKPField field;
    field.DataBaseName = QStringLiteral("DBBrovan");
    field.SQL() = EmployeeQuery();
    field.Variables = {QStringLiteral("cod_empl"), QStringLiteral("cod_inte"), QStringLiteral("nro_cont")};
    field.Titulos = EmployeeTitles();
    field.Titulo = QStringLiteral("Lista de Empleados");
    QStringList expected;
    QList<QStringList> rows;
    const bool chosen = RunFieldMany(
        [&](TCaptura *dialog) {
            TBrovanDBgrid *grid = dialog->DBGrid1;
            EXPECT_TRUE(grid->Options() & dgMultiSelect);
            const auto cell = [grid](int row) { return grid->visualRect(grid->model()->index(row, 1)).center(); };
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(1));
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(4));
            for (int row : {1, 4})
                expected
                    << dialog->CdsTmp->ValueAt(row, dialog->CdsTmp->FieldByName(QStringLiteral("COD_EMPL"))).toString();
            dialog->BitBtnAceptar->click();
        },
        field, rows);
    EXPECT_TRUE(chosen);
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].size(), 3);
        EXPECT_EQ(rows[i].value(0).toDouble(), expected.value(i).toDouble());
        EXPECT_TRUE(rows[i].value(2).startsWith(QStringLiteral("C01-"))) << rows[i].join(',').toStdString();
    }

    bool single = false;
    const bool accepted = RunField(
        [&](TCaptura *dialog) {
            single = !(dialog->DBGrid1->Options() & dgMultiSelect);
            dialog->BitBtnAceptar->click();
        },
        field);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(single);
    EXPECT_EQ(field.Valores().size(), 3);
    EXPECT_TRUE(Captura->FilasElegidas().isEmpty());
}
