#pragma once

// Unit DLLUFORM: the lookup dialog in which users pick one row of a query run on the
// application server.

#include <QDialog>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SClientDataSet;
class SDCOMConnection;
class TBrovanDBgrid;
class TDataSource;
class TField;
class TKNavegador;
class TKPField;
class TKSDBQbe;
class TKsCmbCodigo;

namespace Ui {
class TCaptura;
}

// The lookup dialog. Its stored layout is DLLUFORM.ui; the components are reachable by their
// names. One instance (Captura) serves every lookup of the module, run through MostrarCaptura
// or MostrarCapturaCampo.
class TCaptura : public QDialog {
    Q_OBJECT
public:
    explicit TCaptura(QObject *owner = nullptr);
    ~TCaptura() override;

    // Components of the stored layout.
    QLabel *Label3 = nullptr;
    TKsCmbCodigo *CmbCampos = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *edtBusqueda = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *edtValor = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QFrame *Panel2 = nullptr;
    QPushButton *BitBtnAceptar = nullptr;
    QPushButton *BitBtn2 = nullptr;
    TKSDBQbe *KSDBQbe1 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QFrame *sistemas = nullptr;
    QLabel *ImgBrovan = nullptr;
    QLabel *LblVersion = nullptr;
    TBrovanDBgrid *DBGrid1 = nullptr;
    TKNavegador *KNavegador1 = nullptr;
    TDataSource *Datos1 = nullptr;
    SClientDataSet *CdsTmp = nullptr; // the lookup rows; each lookup gives connection and statement

    // Event handlers (bound in the constructor; each call from Qt runs inside the guard).
    void FormShow();
    void CdsTmpAfterOpen();
    void Datos1DataChange(TField *field);
    void CmbCamposClick();
    void edtBusquedaKeyPress();
    void edtBusquedaChange();
    void SpeedButton1Click();
    void DBGrid1DblClick();
    void BitBtnAceptarClick();

    // Read access for callers and tests.
    bool BoAbrir() const { return FBoAbrir; }
    const QStringList &Variables() const { return FVariables; }
    const QStringList &Valores() const { return FValores; }
    // Of a lookup with multiple selection (MostrarCapturaVarios): the values of every row chosen,
    // in the order shown, one list per row in the order of the variables.
    const QList<QStringList> &FilasElegidas() const { return FFilasElegidas; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend bool MostrarCaptura(SDCOMConnection *, const QStringList &, const QStringList &, QStringList &,
                               const QStringList &, const QString &);
    friend bool MostrarCapturaCampo(TKPField *);
    friend bool MostrarCapturaVarios(TKPField *, QList<QStringList> &);

    // The search text as a value of the chosen column's type; EConvertError when it is not one.
    QVariant ValorBusqueda(const TField *field, const QString &text) const;
    void ColocarImagenes();
    // The dialog can be made larger than its design: the grid and the incremental search box grow
    // with it, the controls at its right edge and the navigator below the grid follow that edge.
    void AnclarControles();

    struct TAncla {
        QWidget *control;
        QRect diseno;
        bool crecerAncho, crecerAlto, seguirDerecha, seguirAbajo;
    };
    QList<TAncla> m_anclas;
    QSize m_tamanoDiseno;

    std::unique_ptr<Ui::TCaptura> ui;
    bool FBoAbrir = false;  // true: the query runs as soon as the dialog is shown
    QStringList FVariables; // the columns whose values the caller wants back
    QStringList FValores;   // the values collected on Accept, one per variable
    bool FBoVarios = false; // multiple selection: every row selected is chosen
    QList<QStringList> FFilasElegidas;
};

// Runs one lookup: the statement of `sql` on `conexion`, the values of `variables` of the chosen
// row into `resultado`, `titulos` as column titles (empty for none) and `titulo` as caption.
// True when the user accepted a row. `resultado` is replaced whenever at least one value was
// collected, otherwise left as it was. `titulos` is referenced (gSlTitulos), not copied: it must
// outlive the call. Errors while the lookup is prepared or shown propagate to the caller.
bool MostrarCaptura(SDCOMConnection *conexion, const QStringList &sql, const QStringList &variables,
                    QStringList &resultado, const QStringList &titulos, const QString &titulo);
// Runs a lookup with the settings of a lookup button; its Tag 0 runs the statement at once, any
// other Tag opens the query-by-example window first.
bool MostrarCapturaCampo(TKPField *campo);
// The same lookup with multiple selection: the clerk selects rows with Ctrl or Shift (the current
// row when none is selected) and accepts; `filas` gets the values of `campo`'s variables of each
// row chosen. True when the clerk accepted. The single-row lookups are not changed by it.
bool MostrarCapturaVarios(TKPField *campo, QList<QStringList> &filas);

extern TCaptura *Captura;
extern bool gBoDobleClick;
extern const QStringList *gSlTitulos; // the caller's titles of the current lookup; not owned
extern QString gStUltimaBusqueda;
