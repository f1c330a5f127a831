/*
 * Lets a clerk describe one benefit, name many employees, see which of them can get it and post
 * it; a second entry point gives selected records a new state. The input boxes become a map of
 * field values and a list of entries, the bulk class turns these into preview rows, and the grid,
 * summary and Post button are drawn from those rows. m_vigente tells whether the rows still match
 * the input: a change clears it, a preview sets it, and posting makes the preview again when it is
 * clear. Both entry points first have the main form settle its pending changes, because the work
 * runs on the same dataset.
 */
#include "TfrmLoteNmDlict.h"

#include "CodigosNmDlict.h"
#include "DLLUFORM.h"
#include "DNmDlict.h"
#include "FormatSettings.h"
#include "SClientDataSet.h"
#include "TApplication.h"
#include "TBrovanDBgrid.h"
#include "TField.h"
#include "TKPField.h"
#include "UNmDlict.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The amounts a clerk types for each benefit type; the rules compute the rest.
const QList<const char *> kComisariato = {"CMS_EMPL", "CMS_FAMI", "CMS_VALR"};
// Grouped in threes because the page starts a new row after three boxes, so DES, ALM and COM get
// one row each.
const QList<const char *> kBono = {"DES_CTOT", "DES_DESC", "DES_VALR", "ALM_CTOT", "ALM_DESC",
                                   "ALM_VALR", "COM_CTOT", "COM_DESC", "COM_VALR"};
const QList<const char *> kJornada = {"JOR_CANT", "JOR_VALR"};

// Turns a combo's index into the code of the table that filled it, so the labels must stand in the
// order of the table. An index of -1, when nothing is selected, gives an empty string.
QString Codigo(std::span<const TCodigoEtiqueta> tabla, int indice)
{
    return indice >= 0 && indice < int(tabla.size()) ? QString(QChar(tabla[size_t(indice)].codigo)) : QString();
}

QDateEdit *NuevaFecha(QWidget *parent, const char *nombre, bool opcional)
{
    auto *fecha = new QDateEdit(parent);
    fecha->setObjectName(QLatin1String(nombre));
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(FormatSettings::Instance().ShortDateFormat.isEmpty()
                                ? QStringLiteral("dd/MM/yyyy")
                                : FormatSettings::Instance().ShortDateFormat);
    if (opcional) {
        // The first day stands for "none", shown blank.
        fecha->setMinimumDate(QDate(1900, 1, 1));
        // Qt shows this text in place of the minimum date. It is a space because an empty text
        // would switch the feature off. Plantilla recognises "none" by the same minimum date, so
        // that day cannot be entered as a real one.
        fecha->setSpecialValueText(QStringLiteral(" "));
        fecha->setDate(fecha->minimumDate());
    } else {
        fecha->setDate(QDate::currentDate());
    }
    return fecha;
}

// A success shows the text given by the caller. A refusal shows the number of refused records and
// then one line for each with its reason. The translation context is written out because a free
// function has no tr of its own.
void MostrarResultado(const TResultadoLote &resultado, const QString &hecho)
{
    if (resultado.Exito()) {
        TApplication::Instance()->ShowMessage(hecho);
        return;
    }
    TApplication::Instance()->ShowMessageBox(
        QCoreApplication::translate("TfrmLoteNmDlict", "Nothing was saved: %n record(s) were refused.", nullptr,
                                    int(resultado.rechazos.size())) +
            QStringLiteral("\n\n") + resultado.rechazos.join(QLatin1Char('\n')),
        QCoreApplication::translate("TfrmLoteNmDlict", "Bulk entry"));
}

} // namespace

// DtmNmDlict is dereferenced here and its fields are read while the pages are built, so the data
// module must exist before this window.
TfrmLoteNmDlict::TfrmLoteNmDlict(TfrmNmDlict *form) : QDialog(form), m_form(form), m_lote(*DtmNmDlict)
{
    setObjectName(QStringLiteral("frmLoteNmDlict"));
    setWindowTitle(tr("Bulk entry of a benefit"));
    setSizeGripEnabled(true);
    Construir();
    resize(940, 600);
}

TfrmLoteNmDlict::~TfrmLoteNmDlict() = default;

// Makes a labelled box for each field name and files it in m_valores under that name, which is how
// Plantilla finds it again. The label and the kind of box come from the dataset's field, so a new
// amount needs only its name in one of the lists above.
QWidget *TfrmLoteNmDlict::PaginaValores(const QList<const char *> &campos)
{
    auto *pagina = new QWidget(pgsValores);
    auto *rejilla = new QGridLayout(pagina);
    rejilla->setContentsMargins(0, 0, 0, 0);
    int columna = 0;
    int fila = 0;
    for (const char *nombre : campos) {
        const TField *campo = DtmNmDlict->QryNmDlict->FieldByName(QLatin1String(nombre));
        QWidget *caja = nullptr;
        if (campo->DataType() == TFieldType::Float) {
            auto *valor = new QDoubleSpinBox(pagina);
            valor->setRange(0, 999999999.99);
            valor->setDecimals(2);
            valor->setGroupSeparatorShown(true);
            caja = valor;
        } else {
            auto *cantidad = new QSpinBox(pagina);
            // The fields of these lists that are not floats are small integers, and 32767 is the
            // largest value such a field holds.
            cantidad->setRange(0, 32767);
            caja = cantidad;
        }
        caja->setObjectName(QStringLiteral("edt") + QLatin1String(nombre));
        auto *etiqueta = new QLabel(campo->DisplayName(), pagina);
        etiqueta->setBuddy(caja);
        // Each box takes two grid columns, one for its label: the third box of a row has its label
        // in column 4 and itself in column 5.
        rejilla->addWidget(etiqueta, fila, columna * 2);
        rejilla->addWidget(caja, fila, columna * 2 + 1);
        m_valores.insert(QLatin1String(nombre), caja);
        // This signal comes on Enter or when the box loses focus, so the preview is not redrawn at
        // every digit typed.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(caja))
            connect(spin, &QAbstractSpinBox::editingFinished, this, &TfrmLoteNmDlict::Desactualizar);
        if (++columna == 3) {
            columna = 0;
            ++fila;
        }
    }
    // An empty row below the boxes takes the spare height and keeps them at the top. Two names
    // leave fila at 0 and stretch row 1; nine leave it at 3 and stretch row 4.
    rejilla->setRowStretch(fila + 1, 1);
    return pagina;
}

// Builds the window from top to bottom: record values, employees, preview, buttons. Some handlers
// already run during this, before the lower widgets exist, so what they touch depends on the order
// here.
void TfrmLoteNmDlict::Construir()
{
    auto *principal = new QVBoxLayout(this);

    auto *grupoRegistro = new QGroupBox(tr("Record for every employee"), this);
    grupoRegistro->setObjectName(QStringLiteral("grpRegistro"));
    auto *datos = new QGridLayout(grupoRegistro);
    cmbTipo = new QComboBox(grupoRegistro);
    cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
    cmbTipo->addItems(Etiquetas(TiposBeneficio));
    cmbEstado = new QComboBox(grupoRegistro);
    cmbEstado->setObjectName(QStringLiteral("cmbEstado"));
    cmbEstado->addItems(Etiquetas(EstadosRegistro));
    edtFecha = NuevaFecha(grupoRegistro, "edtFecha", false);
    edtFechaPago = NuevaFecha(grupoRegistro, "edtFechaPago", false);
    edtFechaNovedad = NuevaFecha(grupoRegistro, "edtFechaNovedad", true);
    const QList<QPair<QString, QWidget *>> cajas = {
        {tr("&Benefit type"), cmbTipo},
        {tr("&State"), cmbEstado},
        {tr("&Date"), edtFecha},
        {tr("&Payment date"), edtFechaPago},
        {tr("E&vent date"), edtFechaNovedad},
    };
    for (int i = 0; i < cajas.size(); ++i) {
        auto *etiqueta = new QLabel(cajas[i].first, grupoRegistro);
        etiqueta->setBuddy(cajas[i].second);
        datos->addWidget(etiqueta, 0, i);
        datos->addWidget(cajas[i].second, 1, i);
    }
    pgsValores = new QStackedWidget(grupoRegistro);
    pgsValores->setObjectName(QStringLiteral("pgsValores"));
    // The order of these three calls fixes the page numbers used by paginaDelTipo: 0 commissary, 1
    // for type B, 2 for type J.
    pgsValores->addWidget(PaginaValores(kComisariato));
    pgsValores->addWidget(PaginaValores(kBono));
    pgsValores->addWidget(PaginaValores(kJornada));
    datos->addWidget(pgsValores, 2, 0, 1, int(cajas.size()));
    principal->addWidget(grupoRegistro);
    // The boxes of the type's amounts: commissary and fixed-rate commissary share theirs.
    auto paginaDelTipo = [this](int indice) {
        // A type other than B and J gets page 0. Plantilla makes the same choice when it picks the
        // fields to read, so a new type with its own amounts has to be added in both places.
        const QString tipo = Codigo(TiposBeneficio, indice);
        pgsValores->setCurrentIndex(tipo == u"B" ? 1 : tipo == u"J" ? 2 : 0);
        // The group is as tall as the shown page: the other pages' heights are not counted, so a
        // type with few amounts leaves no empty rows above the employees.
        for (int pagina = 0; pagina < pgsValores->count(); ++pagina)
            pgsValores->widget(pagina)->setSizePolicy(QSizePolicy::Preferred, pagina == pgsValores->currentIndex()
                                                                                  ? QSizePolicy::Preferred
                                                                                  : QSizePolicy::Ignored);
        pgsValores->updateGeometry();
        Desactualizar();
    };
    connect(cmbTipo, &QComboBox::currentIndexChanged, this, paginaDelTipo);
    // The combo was filled before the signal was connected, so the page of the first type has to
    // be set by hand.
    paginaDelTipo(cmbTipo->currentIndex());
    connect(cmbEstado, &QComboBox::currentIndexChanged, this, &TfrmLoteNmDlict::Desactualizar);
    for (QDateEdit *fecha : {edtFecha, edtFechaPago, edtFechaNovedad})
        connect(fecha, &QDateEdit::dateChanged, this, &TfrmLoteNmDlict::Desactualizar);

    auto *grupoEmpleados = new QGroupBox(tr("Employees"), this);
    grupoEmpleados->setObjectName(QStringLiteral("grpEmpleados"));
    auto *empleados = new QGridLayout(grupoEmpleados);
    btnElegir = new QPushButton(tr("&Choose in the list of employees..."), grupoEmpleados);
    btnElegir->setObjectName(QStringLiteral("btnElegir"));
    btnElegir->setToolTip(tr("Ctrl or Shift with a click selects several employees"));
    lblElegidos = new QLabel(grupoEmpleados);
    lblElegidos->setObjectName(QStringLiteral("lblElegidos"));
    auto *etiquetaCodigos = new QLabel(tr("Or paste a column of employee c&odes, one per line:"), grupoEmpleados);
    memCodigos = new QPlainTextEdit(grupoEmpleados);
    memCodigos->setObjectName(QStringLiteral("memCodigos"));
    // Tab moves on to the next control instead of putting a tab character among the codes.
    memCodigos->setTabChangesFocus(true);
    memCodigos->setMaximumHeight(70);
    etiquetaCodigos->setBuddy(memCodigos);
    btnVistaPrevia = new QPushButton(tr("Pre&view"), grupoEmpleados);
    btnVistaPrevia->setObjectName(QStringLiteral("btnVistaPrevia"));
    empleados->addWidget(btnElegir, 0, 0);
    empleados->addWidget(lblElegidos, 0, 1);
    empleados->addWidget(etiquetaCodigos, 1, 0, 1, 2);
    empleados->addWidget(memCodigos, 2, 0, 1, 2);
    empleados->addWidget(btnVistaPrevia, 3, 0);
    empleados->setColumnStretch(1, 1);
    principal->addWidget(grupoEmpleados);
    connect(memCodigos, &QPlainTextEdit::textChanged, this, &TfrmLoteNmDlict::Desactualizar);

    // The six columns follow the order of the texts put together in MostrarVistaPrevia.
    grdVistaPrevia = new QTableWidget(0, 6, this);
    grdVistaPrevia->setObjectName(QStringLiteral("grdVistaPrevia"));
    grdVistaPrevia->setHorizontalHeaderLabels(
        {tr("Code"), tr("Contract"), tr("Internal code"), tr("Names"), tr("Surnames"), tr("Cannot be posted")});
    grdVistaPrevia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdVistaPrevia->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdVistaPrevia->verticalHeader()->setDefaultSectionSize(22);
    grdVistaPrevia->horizontalHeader()->setStretchLastSection(true);
    principal->addWidget(grdVistaPrevia, 1);
    lblResumen = new QLabel(this);
    lblResumen->setObjectName(QStringLiteral("lblResumen"));
    principal->addWidget(lblResumen);

    auto *botones = new QDialogButtonBox(this);
    // The accepted signal of the button box is not connected, so pressing Post runs Registrar and
    // leaves the window open for another entry.
    btnRegistrar = botones->addButton(tr("&Post"), QDialogButtonBox::AcceptRole);
    btnRegistrar->setObjectName(QStringLiteral("btnRegistrar"));
    btnCerrar = botones->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    btnCerrar->setObjectName(QStringLiteral("btnCerrar"));
    principal->addWidget(botones);

    TApplication *app = TApplication::Instance();
    // The three handlers can raise database errors, and an exception must not travel through Qt's
    // signal delivery, so each runs inside Guard.
    connect(btnElegir, &QPushButton::clicked, this, [this, app] { app->Guard([this] { ElegirEmpleados(); }); });
    connect(btnVistaPrevia, &QPushButton::clicked, this, [this, app] { app->Guard([this] { VistaPrevia(); }); });
    connect(btnRegistrar, &QPushButton::clicked, this, [this, app] { app->Guard([this] { Registrar(); }); });
    connect(btnCerrar, &QPushButton::clicked, this, &QDialog::reject);
    // Draws the empty state, the hint and the state of the Post button, now that the widgets it
    // uses exist.
    MostrarVistaPrevia();
}

// Collects the values common to the employees, keyed by field name, because Preparar writes each
// one to the field its key names.
QVariantMap TfrmLoteNmDlict::Plantilla() const
{
    QVariantMap plantilla;
    plantilla.insert(QStringLiteral("TIP_REGI"), Codigo(TiposBeneficio, cmbTipo->currentIndex()));
    plantilla.insert(QStringLiteral("EST_REGI"), Codigo(EstadosRegistro, cmbEstado->currentIndex()));
    // The time is fixed at midnight because Preparar looks for existing records with equal
    // FEC_RECO and FEC_PAGO; a time of day would keep them from matching.
    plantilla.insert(QStringLiteral("FEC_RECO"), QDateTime(edtFecha->date(), QTime(0, 0)));
    plantilla.insert(QStringLiteral("FEC_PAGO"), QDateTime(edtFechaPago->date(), QTime(0, 0)));
    // With no date chosen the key is left out, so Preparar does not write FEC_NOVE and the new
    // record keeps what the rules gave it.
    if (edtFechaNovedad->date() != edtFechaNovedad->minimumDate())
        plantilla.insert(QStringLiteral("FEC_NOVE"), QDateTime(edtFechaNovedad->date(), QTime(0, 0)));
    // Only the amounts of the type: the rules clear the other groups.
    const QString tipo = plantilla.value(QStringLiteral("TIP_REGI")).toString();
    const QList<const char *> &campos = tipo == u"B" ? kBono : tipo == u"J" ? kJornada : kComisariato;
    for (const char *nombre : campos) {
        QWidget *caja = m_valores.value(QLatin1String(nombre));
        // The box made by PaginaValores decides the type of the value: a double for the float
        // fields, an int for the counts.
        if (auto *valor = qobject_cast<QDoubleSpinBox *>(caja))
            plantilla.insert(QLatin1String(nombre), valor->value());
        else if (auto *cantidad = qobject_cast<QSpinBox *>(caja))
            plantilla.insert(QLatin1String(nombre), cantidad->value());
    }
    return plantilla;
}

// Picked employees come before pasted ones. If both name the same employee and contract, the
// picked row is the one kept and the pasted one is marked as repeated. The text is read again on
// each call, so it needs no copy kept in step.
QList<TEntradaLote> TfrmLoteNmDlict::Entradas() const
{
    return m_elegidos + TLoteNmDlict::LeerCodigos(memCodigos->toPlainText());
}

// Adds the employees chosen in the main form's lookup to those picked before, so the button can be
// used several times.
void TfrmLoteNmDlict::ElegirEmpleados()
{
    TKPField *boton = m_form->KPFldCodEmpl;
    QStringList &sql = boton->SQL();
    // The lookup belongs to the main form, so its statement is replaced on every use. The join
    // gives a row per contract in state R, A or I: an employee with two of them appears twice, and
    // the clerk's choice settles which contract is used.
    sql.clear();
    sql << QStringLiteral("SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT")
        << QStringLiteral("FROM BI_EMPLE BE, NM_CONTR CN") << QStringLiteral("WHERE BE.COD_EMPR = CN.COD_EMPR")
        << QStringLiteral("  AND BE.COD_EMPL = CN.COD_EMPL")
        << QStringLiteral("  AND BE.COD_EMPR = ") + QString::number(m_form->getInCodEmpr())
        << QStringLiteral("  AND CN.IND_ACTI IN ('R','A','I')");
    QList<QStringList> filas;
    // Without a choice, the earlier picks and the preview stay as they were.
    if (!MostrarCapturaVarios(boton, filas))
        return;
    for (const QStringList &fila : filas) {
        TEntradaLote entrada;
        entrada.texto = fila.value(0);
        bool ok = false;
        entrada.codigo = entrada.texto.toDouble(&ok);
        if (!ok)
            entrada.error = tr("\"%1\" is not an employee code").arg(entrada.texto);
        // The values are read by position: 0 the code, 1 the internal code, 2 the contract. A
        // missing position gives an empty string, and with an empty contract Preparar keeps the
        // one found by the rules.
        entrada.interno = fila.value(1);
        entrada.contrato = fila.value(2).trimmed();
        m_elegidos.append(entrada);
    }
    lblElegidos->setText(tr("%n employee(s) chosen", nullptr, int(m_elegidos.size())));
    Desactualizar();
}

// Marks the preview as out of date but keeps its rows on view, with a note in the summary.
void TfrmLoteNmDlict::Desactualizar()
{
    m_vigente = false;
    // The first call comes from Construir before the grid, the summary and this button are made.
    // The button is the last of the three, so once it is set the others exist too.
    if (btnRegistrar)
        MostrarVistaPrevia();
}

void TfrmLoteNmDlict::VistaPrevia()
{
    m_registros = m_lote.Preparar(Entradas(), Plantilla());
    // Set only after Preparar has returned. If that raises, the old rows stay marked as out of
    // date.
    m_vigente = true;
    MostrarVistaPrevia();
}

// Redraws grid, summary and Post button from m_registros and m_vigente alone, so it can be called
// after any change to either.
void TfrmLoteNmDlict::MostrarVistaPrevia()
{
    int validos = 0;
    grdVistaPrevia->setRowCount(int(m_registros.size()));
    const QColor marcado(255, 224, 224);
    for (int i = 0; i < m_registros.size(); ++i) {
        const TRegistroLote &fila = m_registros[i];
        // A line with an error has no code, only the initial 0, so the text as pasted is shown in
        // its place.
        const QStringList textos = {fila.entrada.error.isEmpty() ? QString::number(fila.entrada.codigo, 'g', 15)
                                                                 : fila.entrada.texto,
                                    fila.contrato,
                                    fila.interno,
                                    fila.nombres,
                                    fila.apellidos,
                                    fila.Valido() ? QString() : QStringLiteral("✗ ") + fila.motivo};
        for (int c = 0; c < textos.size(); ++c) {
            auto *celda = new QTableWidgetItem(textos[c]);
            celda->setToolTip(textos[c]);
            if (!fila.Valido())
                celda->setBackground(marcado);
            // The table takes ownership of the new cell and deletes the one it replaces.
            grdVistaPrevia->setItem(i, c, celda);
        }
        validos += fila.Valido() ? 1 : 0;
    }
    // The reasons' column keeps filling the rest of the width (sizing it to its texts would leave
    // it short until the window is resized); a cut reason is whole in its tooltip.
    for (int c = 0; c + 1 < grdVistaPrevia->columnCount(); ++c)
        grdVistaPrevia->resizeColumnToContents(c);
    const int marcados = int(m_registros.size()) - validos;
    QString resumen = m_registros.isEmpty()
                          ? tr("Choose or paste employees, then press Preview.")
                          : tr("%n employee(s): ", nullptr, int(m_registros.size())) +
                                tr("%n to post, ", nullptr, validos) + tr("%n marked.", nullptr, marcados);
    if (!m_vigente && !m_registros.isEmpty())
        resumen += QLatin1Char(' ') + tr("The values or employees changed: the preview is made again before posting.");
    lblResumen->setText(resumen);
    // An out-of-date preview leaves the button enabled even with no valid row, because Registrar
    // makes the preview again and may then find some. A current preview needs at least one valid
    // row, and a read-only session never gets the button.
    btnRegistrar->setEnabled(!m_form->ReadOnlySession() && (!m_vigente || validos > 0));
}

void TfrmLoteNmDlict::Registrar()
{
    // Done before the question, so the numbers the clerk confirms and the rows in the grid are
    // those that will be sent.
    if (!m_vigente)
        VistaPrevia();
    int validos = 0;
    for (const TRegistroLote &fila : std::as_const(m_registros))
        validos += fila.Valido() ? 1 : 0;
    if (validos == 0) {
        TApplication::Instance()->ShowMessage(tr("No employee of the list can be posted."));
        return;
    }
    const int marcados = int(m_registros.size()) - validos;
    QString pregunta = tr("Post the benefit for %n employee(s)?", nullptr, validos);
    if (marcados > 0)
        pregunta += QLatin1Char(' ') + tr("%n marked employee(s) are left out.", nullptr, marcados);
    if (TApplication::Instance()->ShowMessageBox(pregunta, windowTitle(), TApplication::mbYesNo) != TApplication::mrYes)
        return;
    // Sends the changes stored in the preview rows; the input boxes are not read again here.
    const TResultadoLote resultado = m_lote.Registrar(m_registros);
    MostrarResultado(resultado, tr("%n record(s) posted.", nullptr, resultado.registrados));
    // After a refusal nothing is cleared, so the clerk can correct the input and try again.
    if (resultado.Exito()) {
        // The rows go first because clearing memCodigos fires textChanged, which redraws the
        // preview at once. The type, dates and amounts are kept for the next group of employees.
        m_registros.clear();
        m_elegidos.clear();
        memCodigos->clear();
        lblElegidos->clear();
        m_vigente = false;
        MostrarVistaPrevia();
    }
}

void TfrmLoteNmDlict::Mostrar(TfrmNmDlict *form)
{
    // The preview appends and cancels records on the dataset the main form edits, so the window
    // does not open while a change there is unsettled.
    if (!form->ResolverCambiosPendientes())
        return;
    TfrmLoteNmDlict ventana(form);
    TApplication::Instance()->ExecModal(ventana);
}

void TfrmLoteNmDlict::CambiarEstadoSeleccion(TfrmNmDlict *form)
{
    if (!form->ResolverCambiosPendientes())
        return;
    SClientDataSet *lista = DtmNmDlict->QryNmDlict;
    if (!lista->Active() || lista->IsEmpty())
        return;
    // With no rows selected, the record under the cursor is used. CambiarEstado expects rows
    // counted from 0.
    QList<int> filas = form->dbgFrm->SelectedRows();
    if (filas.isEmpty())
        filas.append(lista->CurrentRow());

    QDialog pregunta(form);
    pregunta.setObjectName(QStringLiteral("dlgEstadoLote"));
    pregunta.setWindowTitle(QCoreApplication::translate("TfrmLoteNmDlict", "Change the state of the records"));
    auto *disposicion = new QFormLayout(&pregunta);
    auto *explicacion = new QLabel(QCoreApplication::translate("TfrmLoteNmDlict",
                                                               "%n record(s) selected get the state:", nullptr,
                                                               int(filas.size())),
                                   &pregunta);
    // Filling the empty combo selects its first entry, so OK without a choice gives the first
    // state of the table.
    auto *estado = new QComboBox(&pregunta);
    estado->setObjectName(QStringLiteral("cmbEstadoNuevo"));
    estado->addItems(Etiquetas(EstadosRegistro));
    disposicion->addRow(explicacion);
    disposicion->addRow(QCoreApplication::translate("TfrmLoteNmDlict", "&New state"), estado);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &pregunta);
    QObject::connect(botones, &QDialogButtonBox::accepted, &pregunta, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &pregunta, &QDialog::reject);
    disposicion->addRow(botones);
    if (TApplication::Instance()->ExecModal(pregunta) != QDialog::Accepted)
        return;
    TLoteNmDlict lote(*DtmNmDlict);
    // The rows are positions in the list and not keys, so nothing may sort or reload it between
    // reading the selection and this call.
    const TResultadoLote resultado = lote.CambiarEstado(filas, Codigo(EstadosRegistro, estado->currentIndex()));
    // The count covers the records actually changed. Of five selected with two already in that
    // state, three are reported.
    MostrarResultado(resultado, QCoreApplication::translate("TfrmLoteNmDlict", "%n record(s) changed state.", nullptr,
                                                            resultado.registrados));
}
