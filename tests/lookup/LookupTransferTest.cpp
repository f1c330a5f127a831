// The values of the accepted row: one per variable, normalised names, blank variables, nulls.

#include "LookupFixture.h"

#include "DLLUFORM.h"
#include "SClientDataSet.h"
#include "TBrovanDBgrid.h"
#include "TKPField.h"
#include "TKsCmbCodigo.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Accepting through the button, row 4 of the employees of company 1 (10010003, García Ramírez).
TEST_F(LookupTest, VariablesGiveValuesOfAcceptedRow)
{
    const QString blankLine2 = QStringLiteral("[Error en VARIABLES][Linea (2) vacia ]");
    const QString blankLine1 = QStringLiteral("[Error en VARIABLES][Linea (1) vacia ]");
    const struct {
        const char *name;
        QStringList variables;
        QStringList normalised; // FVariables afterwards
        QStringList values;     // FValores afterwards
        QStringList list;       // the caller's list afterwards
        QStringList messages;
    } cases[] = {
        {"three columns",
         {"cod_empl", "ape_empl", "cod_inte"},
         {"COD_EMPL", "APE_EMPL", "COD_INTE"},
         {"10010003", "García Ramírez", "E10003"},
         {"10010003", "García Ramírez", "E10003"},
         {}},
        {"blanks, tabs and case",
         {" cod_empl", "Ape_Empl\t", "\n cod_INTE \r"},
         {"COD_EMPL", "APE_EMPL", "COD_INTE"},
         {"10010003", "García Ramírez", "E10003"},
         {"10010003", "García Ramírez", "E10003"},
         {}},
        {"blank second line",
         {"cod_empl", "   ", "cod_inte"},
         {"COD_EMPL", "   ", "cod_inte"},
         {"10010003"},
         {"10010003"},
         {blankLine2}},
        {"empty second line",
         {"cod_empl", "", "no_existe"},
         {"COD_EMPL", "", "no_existe"},
         {"10010003"},
         {"10010003"},
         {blankLine2}},
        {"blank first line", {" \t", "cod_empl"}, {" \t", "cod_empl"}, {}, {"previo", "lista"}, {blankLine1}},
        {"no variables", {}, {}, {}, {"previo", "lista"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        QStringList result = {QStringLiteral("previo"), QStringLiteral("lista")};
        const QStringList callers = c.variables;
        const bool accepted = Run(
            [&](TCaptura *d) {
                d->CdsTmp->SetRecNo(kGarciaRow + 1);
                d->BitBtnAceptar->click();
            },
            CompanyEmployees(), callers, result);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(Captura->Variables(), c.normalised);
        EXPECT_EQ(Captura->Valores(), c.values);
        EXPECT_EQ(result, c.list);
        EXPECT_EQ(recorder->messages, c.messages);
        EXPECT_TRUE(recorder->errors.isEmpty()) << recorder->errors.join(u'\n').toStdString();
        EXPECT_EQ(callers, c.variables); // the caller's variables are copied, not changed
    }
}

// A blank line met by a double click still ends the lookup as accepted.
TEST_F(LookupTest, BlankVariableOnDoubleClickStillAccepts)
{
    QStringList result = {QStringLiteral("previo")};
    const bool accepted = Run([](TCaptura *d) { DoubleClickRow(d, 1); }, CompanyEmployees(),
                              {QStringLiteral("cod_empl"), QString()}, result);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(gBoDobleClick);
    EXPECT_EQ(result, QStringList{QStringLiteral("10010001")});
    EXPECT_EQ(recorder->messages, QStringList{QStringLiteral("[Error en VARIABLES][Linea (2) vacia ]")});
}

// A null value comes back as an empty text in its place.
TEST_F(LookupTest, NullValueComesBackEmpty)
{
    QStringList result;
    const bool accepted = Run(
        [](TCaptura *d) {
            ASSERT_EQ(d->CdsTmp->RecordCount(), 1);
            QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        },
        {QStringLiteral("SELECT COD_EMPL, COD_INTE, APE_EMPL FROM BI_EMPLE"),
         QStringLiteral("WHERE COD_EMPL = ") + QString::number(kGarzonCode)},
        {QStringLiteral("cod_empl"), QStringLiteral("cod_inte"), QStringLiteral("ape_empl")}, result);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(result, (QStringList{QString::number(kGarzonCode), QString(), QStringLiteral("GARZÓN TORO")}));
}

// The employee selection of the main form: the lookup button's settings and its six lines; the
// second contract of an employee with two comes back with its own number.
TEST_F(LookupTest, EmployeeSelectionHandsBackCodeInternalCodeAndContract)
{
    TKPField field;
    field.DataBaseName = QStringLiteral("DBBrovan");
    field.Variables = {QStringLiteral("cod_empl"), QStringLiteral("cod_inte"), QStringLiteral("nro_cont")};
    field.Titulos = EmployeeTitles();
    field.Titulo = QStringLiteral("Lista de Empleados");
    field.SQL() = EmployeeQuery();
    const bool accepted = RunField(
        [](TCaptura *d) {
            d->CmbCampos->setCurrentIndex(4);
            QTest::keyClicks(d->edtBusqueda, QStringLiteral("c01-0000-2"));
            EXPECT_EQ(Text(d, "NRO_CONT"), QStringLiteral("C01-0000-2"));
            QTest::keyClick(d->edtBusqueda, Qt::Key_Return);
        },
        field);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(field.Valores(), (QStringList{"10010000", "E10000", "C01-0000-2"}));
    EXPECT_TRUE(recorder->messages.isEmpty()) << recorder->messages.join(u'\n').toStdString();
}
