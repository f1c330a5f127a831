#pragma once

#include "BrovanHostGlobal.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QTimer;

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class SDCOMConnection;
class TBrovanDBgrid;
class TDataSet;
class TDataSource;
class TDBEdit;
class TKNavegador;
class TKNotas;
class TKSDBQbe;

// The host's base form: the frame around one record of a module's dataset. A derived form puts
// its own controls into ScBFrmContents() (the scroll box ScBFrm inside PnlFrmPrncpal → Panel2 →
// PnlGrdFrm), sets dtsFrm's dataset in its FormCreate and calls the base FormCreate.
//
// Construction builds the components; FormCreate runs from AfterConstruction, which
// TApplication::CreateForm calls once the derived constructor is done.
//
// The application server decides what the session may do; the form follows it: it asks at
// creation who is signed in (ValidarUsuario) and, for a consultation user, makes its records
// read-only (the navigator's insert, edit and delete buttons stay disabled); the company
// selector offers the companies the server lists for the user, and a change of company is told
// to the server (CambiarEmpresa) before the records are read again; a company the server
// refuses is not taken.
class BROVANHOST_EXPORT TfrmFormaMaestro : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFormaMaestro(QObject *owner = nullptr);
    ~TfrmFormaMaestro() override;

    void AfterConstruction();

    // Handlers that a derived form takes over by redeclaring them; each calls the base first.
    virtual void FormCreate(QObject *Sender);
    virtual void cmbEmpresaChange(QObject *Sender);

    // The components that hold the module's reports (for the report menu).
    void DwAsignarRptPreview(const QList<QObject *> &reportHolders);
    const QList<QObject *> &ReportHolders() const { return m_reportHolders; }

    // Resizes requested by the host: height only, or width and height (first the width, then
    // the height, in pixels).
    void CambiarAltura(int height);
    void CambiarTamano(int width, int height);

    // Settles a record being edited before the form leaves it (close, company change): for a
    // modified record the user chooses "Guardar" (post), "Descartar" (cancel) or "Cancelar"
    // (nothing changes) in the box "dlgCambiosSinGuardar", a modal window of the application. False when it was not
    // settled (cancelled, or the post failed and the error was shown); the record then stays as it is, in edit state.
    bool ResolverCambiosPendientes();

    // Writes the records shown (after the query, the sort and the filter), the grid's columns, to
    // `path` (CSV or XLSX by its suffix), the company and the filter named at the top of a
    // workbook; a long list through the progress window "dlgProgresoExportar", which can cancel.
    // True when written; false when cancelled. Exception when it fails; no file is left then.
    bool ExportarLista(const QString &path);

    // What the report of the records prints, as cmbAlcance says: every record shown, the current
    // record only, or the records selected in the grid (Ctrl or Shift with a click).
    enum class TAlcance { Lista, Actual, Seleccion };
    TAlcance Alcance() const;
    // While it lives, the form's records are only those the report is to print, in the order
    // shown; afterwards the list is as it was (the current record too). A derived form holds one
    // around preparing its report.
    class BROVANHOST_EXPORT TAlcanceImpresion {
    public:
        explicit TAlcanceImpresion(TfrmFormaMaestro *form);
        ~TAlcanceImpresion();
        TAlcanceImpresion(const TAlcanceImpresion &) = delete;
        TAlcanceImpresion &operator=(const TAlcanceImpresion &) = delete;

    private:
        QPointer<TDataSet> m_records;
        std::function<std::vector<int>(TDataSet *)> m_arranger;
        bool m_narrowed = false;
    };

    // What the server said of the session: a consultation user only reads.
    bool ReadOnlySession() const { return m_readOnlySession; }

    // The keyboard commands of the frame, wherever the focus is in the form (objectName, keys):
    // actNuevo (Ctrl+N, Insert), actGuardar (Ctrl+S), actCancelar (Escape while editing),
    // actBorrar (Ctrl+Delete), actRefrescar (F5), actConsultar (Ctrl+F, query by example),
    // actPrimero (Ctrl+Home), actAnterior (Ctrl+PgUp), actSiguiente (Ctrl+PgDown), actUltimo
    // (Ctrl+End), actVistaPrevia (Ctrl+P), actImprimir (Ctrl+Shift+P), actBuscarCampo (F4: the
    // lookup or calendar of the focused box), actNotas (F2: the notes of the focused box, else of
    // the record), actFiltrar (Ctrl+B: the quick filter; Escape there clears it), actHistoria
    // (Ctrl+H: the change history of the current record), actExportar (Ctrl+Shift+E: the records
    // shown to a spreadsheet file). The buttons'
    // tooltips name them.
    QAction *Accion(const QString &name) const;

    // Components (objectName = member name).
    QFrame *PnlMenu = nullptr;
    QToolButton *spbReporte = nullptr;
    QToolButton *spbPreview = nullptr;
    QToolButton *spbHistoria = nullptr; // the change history of the current record (actHistoria)
    QToolButton *spbExportar = nullptr; // the records shown to CSV or XLSX (actExportar)
    QComboBox *cmbAlcance = nullptr;    // what the report prints: the list, the record, the selection
    TKNotas *NotasBrovan = nullptr;
    TKNavegador *KNvgdrFrm = nullptr;
    TKSDBQbe *KSDBQbeFrm = nullptr;  // query-by-example on the form's dataset
    QComboBox *cmbEmpresa = nullptr; // company selector: the companies of gn_empre
    QFrame *PnlFrmPrncpal = nullptr;
    QFrame *Panel2 = nullptr;
    QFrame *PnlGrdFrm = nullptr;
    QScrollArea *ScBFrm = nullptr;
    QFrame *pnlFiltro = nullptr;
    QLineEdit *edtFiltro = nullptr;  // quick filter of the records shown (actFiltrar, Ctrl+B)
    TBrovanDBgrid *dbgFrm = nullptr; // the grid of the records, sorted by a column title's click
    QFrame *pnlAuditor = nullptr;
    TDBEdit *DBEUsuario = nullptr;
    QFrame *GridPanel1 = nullptr;
    QFrame *PnlBrovaN = nullptr;
    QLabel *ImgBrovan = nullptr;
    QLabel *lblEstado = nullptr;  // position and state of the record, in the audit line
    QLabel *lblUsuario = nullptr; // the signed-in user, in the audit line
    TDataSource *dtsFrm = nullptr;
    SDCOMConnection *DCOMCnction = nullptr;

    // The widget inside ScBFrm on which a derived form places its controls.
    QWidget *ScBFrmContents() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildShortcuts();
    void ShowShortcutsInHints();
    void LookUpInFocusedBox();
    void NotesOfFocusedBox();
    void WatchWindow();
    void SaveWindowPlace();
    void RecordPosted();
    void BuildMenu();
    void BuildMain();
    void BuildAuditLine();
    void LearnSessionUser();
    void ApplyReadOnlySession();
    // Tells the server the company the session works in, unless it knows it already.
    void TellServerCompany(int code);
    void FillCompanies();
    void CompanyChosen(int index);
    void SelectCompany(int code);
    void UpdateStateLine();
    void BuildFilterBar();
    void ExportChosen();
    void FilterChanged(const QString &text);

    QWidget *m_contents = nullptr;
    QPointer<QWidget> m_window; // the top-level window whose closing this form answers
    bool m_placeRestored = false;
    QString m_notice; // a short notice after the record state ("Registro guardado")
    QTimer *m_noticeTimer = nullptr;
    QList<QObject *> m_reportHolders;
    int m_selectedIndex = -1;
    int m_serverCompany = -1; // as the server last confirmed it; -1: not known
    bool m_readOnlySession = false;
};
