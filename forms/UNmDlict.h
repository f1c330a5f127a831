#pragma once

// Unit UNmDlict: the module's maintenance form for the benefit settlement detail records, inside
// the host's base form.

#include "TfrmFormaMaestro.h"

#include <QChar>
#include <QString>
#include <memory>

class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;
class TDBComboBox;
class TDBEdit;
class TfrxReport;
class TKInfoAyuda;
class TKNotas;
class TKPField;

namespace Ui {
class UNmDlict;
}

// The controls come from the stored layout (UNmDlict.ui): positions, tab order, captions, the
// field of each data-aware control, shading, read-only settings and the handlers bound by name.
// Every control keeps its component name as objectName; the ones the form's code works with are
// published here as well.
class TfrmNmDlict : public TfrmFormaMaestro {
    Q_OBJECT
public:
    explicit TfrmNmDlict(QObject *owner = nullptr);
    ~TfrmNmDlict() override;

    void FormCreate(QObject *Sender) override;
    void cmbEmpresaChange(QObject *Sender) override;

    // Shows the page of benefit type pStTipo and hides the others.
    void ActivarTipoBeneficio(const QString &pStTipo);

    // Session accessors: the company code kept in the application's Tag (read afresh on every
    // call), the signed-in user's code and the program name.
    int getInCodEmpr() const;
    QString getStCodiUsua() const;
    QString getStNombProg() const;

    // Handlers bound by name in the stored layout.
    void dbcboTipoBeneficioChange(QObject *Sender);
    void dbcboTipoBeneficioKeyPress(QObject *Sender, QChar &Key);
    void DBComboBox2KeyPress(QObject *Sender, QChar &Key);
    void DBEdit7Exit(QObject *Sender);
    void KPFldCodEmplClick(QObject *Sender);
    void spbPreviewClick(QObject *Sender);
    void spbReporteClick(QObject *Sender);

    // The benefit detail report, created on first use and owned by the data module (the holder
    // of the module's reports).
    TfrxReport *frxNmDlict();

    QLabel *lblIdentificacion = nullptr;
    TKNotas *KNotas1 = nullptr;       // notes of the current record, keyed by COD_EMPL
    TKPField *KPFldCodEmpl = nullptr; // the employee lookup button
    TDBComboBox *dbcboTipoBeneficio = nullptr;
    TDBComboBox *DBComboBox2 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *tbComisariato = nullptr;
    QWidget *tbBono = nullptr;
    QWidget *tbTipo = nullptr;
    QWidget *tbJornada = nullptr;
    QWidget *tbTarifa = nullptr;
    TKInfoAyuda *KInfoAyuda1 = nullptr; // information link of lblIdentificacion
    // In the menu panel: one benefit for many employees (actLote, Ctrl+Shift+N), and a new state
    // for the records selected in the list (actEstadoLote, Ctrl+Shift+L); disabled for a
    // consultation user.
    QToolButton *spbLote = nullptr;
    QToolButton *spbEstadoLote = nullptr;

private:
    void AplicarDiseno();
    void CrearBotonesLote();
    void EnlazarEventos();
    void MostrarReporte(bool pBoPreview);

    std::unique_ptr<Ui::UNmDlict> ui;
    QWidget *m_diseno = nullptr; // the stored layout's top widget, inside ScBFrm
};

extern TfrmNmDlict *frmNmDlict;
