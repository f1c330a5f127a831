/*
 * Converts between the one-character codes stored in a record and the labels shown to the user, by
 * a linear search of whichever table the caller passes. Both directions ignore case and
 * surrounding blanks, and the first matching entry wins.
 */
#include "CodigosNmDlict.h"

#include "RuntimeText.h"

namespace {

constexpr TCodigoEtiqueta kTiposBeneficio[] = {
    {u'C', u"Comisariato"},
    {u'B', u"Bono"},
    {u'J', u"Jornada Anticipada"},
    {u'H', u"Comisariato Tarifa Fija"},
};

// Codes are unique only within a table: "J" is "Liquidado Integracion" here but "Jornada
// Anticipada" among the types, so the caller must pass the right table.
constexpr TCodigoEtiqueta kEstadosRegistro[] = {
    {u'L', u"Liquidado"},
    {u'A', u"Viatico Atrasado"},
    {u'E', u"Enviado"},
    {u'I', u"Integracion"},
    {u'R', u"Integracion Ajuste"},
    {u'D', u"Integracion Descuento"},
    {u'J', u"Liquidado Integracion"},
    {u'S', u"Liquidado Integracion Ajuste"},
    {u'F', u"Liquidado Integracion Descuento"},
    {u'V', u"Enviado Integracion"},
    {u'W', u"Enviado Integracion Ajuste"},
    {u'X', u"Enviado Integracion Descuento"},
};

} // namespace

const std::span<const TCodigoEtiqueta> TiposBeneficio(kTiposBeneficio);
const std::span<const TCodigoEtiqueta> EstadosRegistro(kEstadosRegistro);

QString EtiquetaDeCodigo(std::span<const TCodigoEtiqueta> tabla, const QString &valor)
{
    // An empty value yields NUL, which is no entry's code.
    const QString normalizado = Trim(valor).toUpper();
    // Only the first character counts: " bx " becomes "BX" and finds the entry of 'B'.
    const char16_t primero = normalizado.isEmpty() ? u'\0' : normalizado.at(0).unicode();
    for (const TCodigoEtiqueta &entrada : tabla)
        if (entrada.codigo == primero)
            return QString::fromUtf16(entrada.etiqueta);
    return QString();
}

// Both sides are upper-cased, so " bono " gives "B". The whole label must match: "Integracion"
// never picks "Integracion Ajuste".
QString CodigoDeEtiqueta(std::span<const TCodigoEtiqueta> tabla, const QString &texto)
{
    const QString normalizado = Trim(texto).toUpper();
    for (const TCodigoEtiqueta &entrada : tabla)
        if (QString::fromUtf16(entrada.etiqueta).toUpper() == normalizado)
            return QString(QChar(entrada.codigo));
    return QString();
}

QStringList Etiquetas(std::span<const TCodigoEtiqueta> tabla)
{
    QStringList etiquetas;
    for (const TCodigoEtiqueta &entrada : tabla)
        etiquetas << QString::fromUtf16(entrada.etiqueta);
    return etiquetas;
}
