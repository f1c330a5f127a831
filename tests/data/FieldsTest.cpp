/*
 * Pins down the definition of the record dataset and of the two query datasets beside it.
 * kExpected lists the settings of each field in order; the first test walks it side by side with
 * the fields the module created, and the second checks provider names, statement texts and a few
 * dataset settings. Neither test changes data, and both run on the SQLite fixture only.
 */
#include "DataModuleFixture.h"

#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TField.h"

namespace {

// Short names that keep the table's rows readable. They combine with |, as in U | W | K for a key
// column, and the result is compared with ProviderFlags as one number, so an extra flag fails just
// as a missing one does.
enum Flags : unsigned { U = pfInUpdate, W = pfInWhere, K = pfInKey };

// One row per field, matched by position and not by name: a field added to the module or moved
// within it needs the same change in kExpected.
struct ExpectedField {
    // Also the tail of the object's name: COD_EMPL must belong to an object called
    // QryNmDlictCOD_EMPL.
    const char *column;
    // Compared with the name in Qt's meta-object, so it has to be the exact class and not a base
    // of it.
    const char *fieldClass;
    // The length of a text field; the rows of other classes have 0.
    int size;
    // Checked on TStringField alone; in rows of other classes the value is not looked at.
    bool fixed;
    bool required;
    bool visible;
    // The columns with K identify a record: company, employee, contract, both dates, type and
    // state. Two records may therefore share everything but one of these. The calculated names
    // have 0, which keeps them out of the statements that write to the table.
    unsigned flags;
    // True for the TFloatField rows that hold money. COD_EMPL is a TFloatField too, but it is a
    // code and stays false.
    bool currency;
    const char *label; // what titles the field: the display label, or the column name
    // True for nom_empl and ape_empl, which are looked up from the employee's code and not stored
    // with the record.
    bool calculated;
};

// The record as the benefit table defines it, in the dataset's order.
const ExpectedField kExpected[] = {
    {"ACT_USUA", "TStringField", 8, false, true, false, U | W, false, "ACT_USUA", false},
    {"ACT_HORA", "TDateTimeField", 0, false, true, false, U | W, false, "ACT_HORA", false},
    {"ACT_ESTA", "TStringField", 1, true, true, false, U | W, false, "ACT_ESTA", false},
    {"CAS_CONT", "TIntegerField", 0, false, false, false, U | W, false, "CAS_CONT", false},
    {"COD_EMPR", "TSmallintField", 0, false, true, false, U | W | K, false, "COD_EMPR", false},
    {"COD_EMPL", "TFloatField", 0, false, true, true, U | W | K, false, "Identificación Empleado", false},
    {"NRO_CONT", "TStringField", 12, true, true, true, U | W | K, false, "Número de Contrato", false},
    {"FEC_RECO", "TDateTimeField", 0, false, true, true, U | W | K, false, "Fecha", false},
    {"TIP_REGI", "TStringField", 1, true, true, true, U | W | K, false, "Tipo Beneficio", false},
    {"FEC_PAGO", "TDateTimeField", 0, false, true, true, U | W | K, false, "Fecha de Pago", false},
    {"EST_REGI", "TStringField", 1, true, true, true, U | W | K, false, "Estado Registro", false},
    {"COD_INTE", "TStringField", 20, false, false, true, U | W, false, "Código Interno", false},
    {"CMS_EMPL", "TSmallintField", 0, false, false, true, U | W, false, "Cant. Empleado", false},
    {"CMS_FAMI", "TSmallintField", 0, false, false, true, U | W, false, "Cant. Familiar", false},
    {"CMS_CTOT", "TSmallintField", 0, false, false, true, U | W, false, "Total (Empl+Fami)", false},
    {"CMS_VALR", "TFloatField", 0, false, false, true, U | W, true, "Valor Comisariato", false},
    {"CMS_TOTA", "TFloatField", 0, false, false, true, U | W, true, "Total Comisariato", false},
    {"DES_PAGA", "TSmallintField", 0, false, false, true, U | W, false, "Desayuno Paga", false},
    {"ALM_PAGA", "TSmallintField", 0, false, false, true, U | W, false, "Almuerzo Paga", false},
    {"COM_PAGA", "TSmallintField", 0, false, false, true, U | W, false, "Comida Paga", false},
    {"DES_DESC", "TSmallintField", 0, false, false, true, U | W, false, "Desayuno Descuento", false},
    {"ALM_DESC", "TSmallintField", 0, false, false, true, U | W, false, "Almuerzo Descuento", false},
    {"COM_DESC", "TSmallintField", 0, false, false, true, U | W, false, "Comida Descuento", false},
    {"DES_CTOT", "TSmallintField", 0, false, false, true, U | W, false, "Desayuno Derecho", false},
    {"ALM_CTOT", "TSmallintField", 0, false, false, true, U | W, false, "Almuerzo Derecho", false},
    {"COM_CTOT", "TSmallintField", 0, false, false, true, U | W, false, "Comida Derecho", false},
    {"DES_VALR", "TFloatField", 0, false, false, true, U | W, true, "Desayuno Valor Ración", false},
    {"ALM_VALR", "TFloatField", 0, false, false, true, U | W, true, "Almuerzo Valor Ración", false},
    {"COM_VALR", "TFloatField", 0, false, false, true, U | W, true, "Comida Valor Ración", false},
    {"TIQ_TOTA", "TFloatField", 0, false, false, true, U | W, true, "Total Bonos", false},
    {"DES_OBSE", "TStringField", 150, false, false, true, U | W, false, "Desayuno Descripción", false},
    {"ALM_OBSE", "TStringField", 150, false, false, true, U | W, false, "Almuerzo Descripción", false},
    {"COM_OBSE", "TStringField", 150, false, false, true, U | W, false, "Comida Descripción", false},
    {"nom_empl", "TStringField", 60, false, false, false, 0, false, "nom_empl", true},
    {"ape_empl", "TStringField", 60, false, false, false, 0, false, "ape_empl", true},
    {"FEC_NOVE", "TDateTimeField", 0, false, false, true, U | W, false, "Fecha Novedad", false},
    {"JOR_CANT", "TSmallintField", 0, false, false, true, U | W, false, "Cant. Racion", false},
    {"JOR_VALR", "TFloatField", 0, false, false, true, U | W, true, "Valor Racion", false},
    {"JOR_TOTA", "TFloatField", 0, false, false, true, U | W, true, "Total Jornada Anticipada", false},
};

TEST_F(DataModuleTest, EveryFieldHasTheSettingsOfTheRecordTable)
{
    const QList<TField *> &fields = records->Fields();
    // Has to be fatal: the loop uses the field's position as index into kExpected, and a field too
    // many would read past its end.
    ASSERT_EQ(fields.size(), qsizetype(std::size(kExpected)));
    for (int i = 0; i < fields.size(); ++i) {
        const ExpectedField &e = kExpected[i];
        const TField *f = fields[i];
        SCOPED_TRACE(e.column);
        // As rows are matched by position, this also fails when two fields change places. The
        // trace above adds the column to each failure message of the pass.
        EXPECT_EQ(f->FieldName(), QLatin1String(e.column));
        EXPECT_EQ(f->objectName(), QStringLiteral("QryNmDlict") + QLatin1String(e.column));
        EXPECT_STREQ(f->metaObject()->className(), e.fieldClass);
        EXPECT_EQ(f->Size, e.size);
        // The cast gives null for other classes, which have no FixedChar to compare.
        if (const auto *text = qobject_cast<const TStringField *>(f)) {
            EXPECT_EQ(text->FixedChar, e.fixed);
        }
        EXPECT_EQ(f->Required, e.required);
        EXPECT_EQ(f->Visible, e.visible);
        EXPECT_EQ(f->ProviderFlags, e.flags);
        EXPECT_EQ(f->Currency, e.currency);
        // Labels carry accents, such as Número de Contrato, and so are read as UTF-8; the column
        // names above are plain ASCII.
        EXPECT_EQ(f->DisplayName(), QString::fromUtf8(e.label));
        EXPECT_EQ(f->IsCalculated(), e.calculated);
    }
}

TEST_F(DataModuleTest, DatasetsHaveTheirProvidersAndStatements)
{
    EXPECT_EQ(records->ProviderName, QStringLiteral("DtsPNmDlict"));
    EXPECT_EQ(records->CommandText(), QStringLiteral("SELECT * FROM NM_DLICT"));
    EXPECT_EQ(records->SMainTable, QStringLiteral("NM_DLICT"));
    EXPECT_EQ(dm->QryGeneral->ProviderName, QStringLiteral("DtsPGeneral"));
    EXPECT_EQ(dm->QryGnEmpre->ProviderName, QStringLiteral("DtsPEmpresa"));
    // The statement is kept as a list of lines and compared line by line, so joining where to the
    // condition would fail although the SQL means the same. Its third line names the one parameter
    // counted below.
    EXPECT_EQ(dm->QryGnEmpre->SQL(),
              QStringList({"select nom_empr,nit_empr,bmp_repo from gn_empre", "where", "cod_empr = :CODEMPR"}));
    EXPECT_EQ(dm->QryGnEmpre->Params().Count(), 1);
    for (const SClientDataSet *set : {records, dm->QryGeneral, dm->QryGnEmpre}) {
        EXPECT_EQ(set->Company, 0);
        // Off for records as well, although a new record does get its ACT_ values: those do not
        // depend on this setting.
        EXPECT_FALSE(set->SAuditFields);
    }
}

} // namespace
