/*
 * Builds the sample: creates the fields, installs the label and calculation handlers, fills the
 * packet that the dataset will serve when opened, and finally connects the data source.
 */
#include "SampleData.h"

namespace {
// Each letter's position matches its label in TypeLabels(), so both must change together.
const QString kCodes = QStringLiteral("CBJ");
}

TSampleData::TSampleData(int rows)
{
    cod = new TIntegerField(&dataSet, "COD");
    cod->ProviderFlags = pfInUpdate | pfInWhere | pfInKey;
    cod->DisplayLabel = "Código";
    nombre = new TStringField(&dataSet, "NOMBRE", 20);
    valor = new TFloatField(&dataSet, "VALOR");
    valor->Currency = true;
    valor->DisplayLabel = "Valor";
    fecha = new TDateTimeField(&dataSet, "FECHA");
    tipo = new TStringField(&dataSet, "TIPO", 1);
    usuario = new TStringField(&dataSet, "ACT_USUA", 10);
    // Has no packet column, since OnCalcFields computes it.
    doble = new TFloatField(&dataSet, "doble", TFieldKind::fkCalculated);

    // The empty check is needed because indexOf finds an empty string at 0, which would show
    // "Comisariato". Unknown codes appear unchanged.
    tipo->OnGetText = [](TField *field, QString &text, bool) {
        const int at = kCodes.indexOf(field->AsString());
        text = field->AsString().isEmpty() || at < 0 ? field->AsString() : TypeLabels().at(at);
    };
    tipo->OnSetText = [](TField *field, const QString &text) {
        const int at = TypeLabels().indexOf(text);
        field->SetAsString(at < 0 ? text : QString(kCodes.at(at)));
    };
    dataSet.OnCalcFields = [this](TDataSet *) {
        ++calcCalls;
        doble->SetAsFloat(valor->AsFloat() * 2);
    };

    dataSet.packet.columns = {{"COD", TFieldType::Integer},    {"NOMBRE", TFieldType::String, 20},
                              {"VALOR", TFieldType::Float},    {"FECHA", TFieldType::DateTime},
                              {"TIPO", TFieldType::String, 1}, {"ACT_USUA", TFieldType::String, 10}};
    // Row 1 gets 1000.5, January 2 and type B; rows 2 and 3 get J and C. The modulo keeps days
    // within 1 to 28.
    for (int i = 1; i <= rows; ++i)
        dataSet.packet.rows << QVariantList{i,
                                            QString("Nombre %1").arg(i),
                                            1000.5 * i,
                                            QDateTime(QDate(2024, 1, i % 28 + 1), QTime(0, 0)),
                                            QString(kCodes.at(i % 3)),
                                            QString("USR%1").arg(i)};
    source.SetDataSet(&dataSet);
}
