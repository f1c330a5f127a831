/*
 * Checks the tables TiposBeneficio and EstadosRegistro, which pair a one-letter code with a label,
 * and the two fields that use them. The tables are first tested alone, for content, order and
 * conversion both ways. Then TIP_REGI and EST_REGI are tested through the data module: SetText
 * turns a typed label into the stored code, and DisplayText and Text turn the code back into its
 * label.
 */
#include "DataModuleFixture.h"

#include "CodigosNmDlict.h"
#include "DNmDlict.h"
#include "SClientDataSet.h"
#include "TField.h"

namespace {

TEST(CodeTables, HoldTheLabelsInComboOrder)
{
    EXPECT_EQ(Etiquetas(TiposBeneficio),
              QStringList({"Comisariato", "Bono", "Jornada Anticipada", "Comisariato Tarifa Fija"}));
    EXPECT_EQ(Etiquetas(EstadosRegistro),
              QStringList({"Liquidado", "Viatico Atrasado", "Enviado", "Integracion", "Integracion Ajuste",
                           "Integracion Descuento", "Liquidado Integracion", "Liquidado Integracion Ajuste",
                           "Liquidado Integracion Descuento", "Enviado Integracion", "Enviado Integracion Ajuste",
                           "Enviado Integracion Descuento"}));
    QString codes;
    for (const TCodigoEtiqueta &entry : EstadosRegistro)
        codes += QChar(entry.codigo);
    // The letters follow the order of the labels above: L is Liquidado, A is Viatico Atrasado, J
    // is Liquidado Integracion. They are the values EST_REGI stores, so changing one would orphan
    // existing rows.
    EXPECT_EQ(codes, QStringLiteral("LAEIRDJSFVWX"));
}

TEST(CodeTables, EveryLabelConvertsBothWays)
{
    // The round trip holds only while no code and no label occurs twice within a table.
    for (auto table : {TiposBeneficio, EstadosRegistro})
        for (const TCodigoEtiqueta &entry : table) {
            const QString label = QString::fromUtf16(entry.etiqueta);
            EXPECT_EQ(CodigoDeEtiqueta(table, label), QString(QChar(entry.codigo))) << label.toStdString();
            EXPECT_EQ(EtiquetaDeCodigo(table, QString(QChar(entry.codigo))), label);
        }
}

TEST_F(DataModuleTest, TypeAndStateTextConversions)
{
    struct Entry {
        TField *field;
        const char *typed;
        QVariant stored; // null: the field is cleared
    };
    TField *type = dm->QryNmDlictTIP_REGI;
    TField *state = dm->QryNmDlictEST_REGI;
    // A label must match whole, ignoring case and outer blanks: "  bono\t" gives B, while Bonos,
    // the shortened Comisariato Tarifa and the accented Integración match nothing and clear the
    // field.
    const Entry entries[] = {
        {type, "  bono\t", "B"},
        {type, "Comisariato Tarifa Fija", "H"},
        {type, "COMISARIATO", "C"},
        {type, "Bonos", QVariant()},
        {type, "Comisariato Tarifa", QVariant()},
        {type, "", QVariant()},
        {state, "liquidado integracion ajuste", "S"},
        {state, "Viatico Atrasado", "A"},
        {state, "Liquidado Integración", QVariant()},
    };
    // All the assignments below go to this one unposted record, which Cancel discards at the end.
    records->Insert();
    for (const Entry &e : entries) {
        e.field->SetAsString(QStringLiteral("X")); // a former code that an unknown label clears
        e.field->SetText(QString::fromUtf8(e.typed));
        EXPECT_EQ(e.field->Value(), e.stored) << e.typed;
    }

    struct Shown {
        TField *field;
        QVariant stored;
        const char *text;
    };
    // Codes are matched ignoring case, as the lower-case c shows. B belongs to the types alone, so
    // as a state it has no text, just like a null.
    const Shown shown[] = {
        {type, "c", "Comisariato"},
        {type, "H", "Comisariato Tarifa Fija"},
        {type, "Z", ""},
        {type, QVariant(), ""},
        {state, "B", ""},
        {state, "J", "Liquidado Integracion"},
        {state, QVariant(), ""},
    };
    for (const Shown &s : shown) {
        s.field->SetValue(s.stored);
        EXPECT_EQ(s.field->DisplayText(), QString::fromUtf8(s.text)) << s.stored.toString().toStdString();
        EXPECT_EQ(s.field->Text(), QString::fromUtf8(s.text));
    }
    records->Cancel();
}

} // namespace
