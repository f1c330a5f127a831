#pragma once

// The bulk entry window: one benefit record (type, state, dates, amounts) for many employees,
// picked in the employee lookup with multiple selection or pasted as a column of codes; a preview
// of the records the rules make, with a mark on those that cannot be posted, and one post of the
// others, all or nothing. And the bulk state change of the records selected in the list.

#include "TLoteNmDlict.h"

#include <QDialog>
#include <QList>
#include <QMap>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class TfrmNmDlict;

class TfrmLoteNmDlict : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoteNmDlict(TfrmNmDlict *form);
    ~TfrmLoteNmDlict() override;

    // Runs the window modally over the form's records.
    static void Mostrar(TfrmNmDlict *form);
    // Asks for the new state of the records selected in the form's grid (the current one when
    // none is) and changes it for all of them at once.
    static void CambiarEstadoSeleccion(TfrmNmDlict *form);

    // The values every record of the batch gets, by field name (type and state as codes).
    QVariantMap Plantilla() const;
    // The preview of the employees chosen and pasted, as the rules make it.
    void VistaPrevia();
    // Posts the records of the preview that can be posted (made again first when the values
    // changed since) and tells the outcome.
    void Registrar();
    // Adds the employees the clerk picks in the lookup.
    void ElegirEmpleados();

    const QList<TRegistroLote> &Registros() const { return m_registros; }

    QComboBox *cmbTipo = nullptr;
    QComboBox *cmbEstado = nullptr;
    QDateEdit *edtFecha = nullptr;
    QDateEdit *edtFechaPago = nullptr;
    QDateEdit *edtFechaNovedad = nullptr;
    QStackedWidget *pgsValores = nullptr;
    QPushButton *btnElegir = nullptr;
    QLabel *lblElegidos = nullptr;
    QPlainTextEdit *memCodigos = nullptr;
    QPushButton *btnVistaPrevia = nullptr;
    QTableWidget *grdVistaPrevia = nullptr;
    QLabel *lblResumen = nullptr;
    QPushButton *btnRegistrar = nullptr;
    QPushButton *btnCerrar = nullptr;

private:
    void Construir();
    QWidget *PaginaValores(const QList<const char *> &campos);
    void MostrarVistaPrevia();
    void Desactualizar();
    QList<TEntradaLote> Entradas() const;

    TfrmNmDlict *m_form;
    TLoteNmDlict m_lote;
    QList<TEntradaLote> m_elegidos;
    QList<TRegistroLote> m_registros;
    bool m_vigente = false;             // the preview shows the values and employees as they are now
    QMap<QString, QWidget *> m_valores; // the amount boxes by field name
};
