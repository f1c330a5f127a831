#pragma once

#include "BrovanHostGlobal.h"
#include "TKSDBQbe.h"

#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class TField;

// The query-by-example window: one row per field (label, comparison, value, second value for
// "entre"). Aceptar checks the criteria through Validar and closes only when they are good.
class BROVANHOST_EXPORT TKSDBQbeDialog : public QDialog {
    Q_OBJECT
public:
    struct Fila {
        TField *campo = nullptr;
        QComboBox *operador = nullptr; // objectName "cmbOperador_<FIELD>"
        QLineEdit *valor = nullptr;    // "edtValor_<FIELD>"
        QLineEdit *valor2 = nullptr;   // "edtValor2_<FIELD>"
    };

    TKSDBQbeDialog(const QList<TField *> &campos, bool conLimpiar, QWidget *parent = nullptr);

    // Throws with a clear message when the criteria cannot become a condition.
    std::function<void(const QList<TQbeCriterio> &)> Validar;

    const QList<Fila> &Filas() const { return m_filas; }
    const Fila *FilaDe(const QString &fieldName) const; // case-insensitive; null when absent
    // Fills the row of a field; false when the field has no row or the comparison is not offered.
    bool SetCriterio(const TQbeCriterio &criterio);
    void SetCriterios(const QList<TQbeCriterio> &criterios);
    // The criteria of the rows that have a comparison.
    QList<TQbeCriterio> Criterios() const;
    void Limpiar();
    // Shown as the placeholder of date values.
    void SetFormatoFecha(const QString &format);
    // The accept button's work: validates and accepts; on failure shows the error and stays open.
    bool Aceptar();

    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QPushButton *btnLimpiar = nullptr; // null unless offered

private:
    QList<Fila> m_filas;
};
