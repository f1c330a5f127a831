#pragma once

// The two code tables of a benefit record: benefit type (TIP_REGI) and record state (EST_REGI).
// Each is kept here once; the form's combo boxes list their labels in this order.

#include <QString>
#include <QStringList>
#include <span>

struct TCodigoEtiqueta {
    char16_t codigo;
    const char16_t *etiqueta;
};

// Benefit types, in the order of the entry comparisons and of the type combo's items.
extern const std::span<const TCodigoEtiqueta> TiposBeneficio;
// Record states, in the order of the entry comparisons and of the state combo's items.
extern const std::span<const TCodigoEtiqueta> EstadosRegistro;

// Display conversion: the label of the stored code (blanks and control characters around it
// dropped, upper-cased, first character only), or empty text when no entry has that code.
QString EtiquetaDeCodigo(std::span<const TCodigoEtiqueta> tabla, const QString &valor);
// Entry conversion: the code of the entry whose label equals the trimmed, upper-cased text, or
// a null text when none does (the field is then cleared).
QString CodigoDeEtiqueta(std::span<const TCodigoEtiqueta> tabla, const QString &texto);
QStringList Etiquetas(std::span<const TCodigoEtiqueta> tabla);
