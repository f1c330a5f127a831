// The two code conversions of a benefit record over both code tables: entry gives a null text
// or the one-character code of an entry; display gives an empty text or the label of an entry.

#include "CodigosNmDlict.h"
#include "FuzzInput.h"
#include "RuntimeText.h"

namespace {

bool IsCode(std::span<const TCodigoEtiqueta> table, const QString &code)
{
    if (code.size() != 1)
        return false;
    for (const TCodigoEtiqueta &entry : table)
        if (entry.codigo == code.front().unicode())
            return true;
    return false;
}

void CheckTable(std::span<const TCodigoEtiqueta> table, const QString &text)
{
    const QString code = CodigoDeEtiqueta(table, text);
    fuzz::Check(code.isNull() || IsCode(table, code), "entry gives null or a code of the table");
    if (!code.isNull())
        fuzz::Check(EtiquetaDeCodigo(table, code).toUpper() == Trim(text).toUpper(),
                    "the code's label is the text entered");

    const QString label = EtiquetaDeCodigo(table, text);
    fuzz::Check(label.isEmpty() || Etiquetas(table).contains(label), "display gives empty or a label of the table");
    if (!label.isEmpty())
        fuzz::Check(IsCode(table, CodigoDeEtiqueta(table, label)), "a shown label enters as a code");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::Text(data, size);
    CheckTable(TiposBeneficio, text);
    CheckTable(EstadosRegistro, text);
    return 0;
}
