#include "UNmDlict.h"

#include "ui_UNmDlict.h"

#include "CodigosNmDlict.h"
#include "CommaText.h"
#include "DLLUFORM.h"
#include "DNmDlict.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TDBComboBox.h"
#include "TDBEdit.h"
#include "TDataSet.h"
#include "TField.h"
#include "TKInfoAyuda.h"
#include "TKNavegador.h"
#include "TKNotas.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKsFecha.h"
#include "TfrmLoteNmDlict.h"
#include "TfrxDBDataset.h"
#include "TfrxReport.h"
#include "TfrxView.h"
#include "Ugnnorma.h"
#include "frxNmDlictScript.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <limits>

TfrmNmDlict *frmNmDlict = nullptr;

namespace {

// The code tables whose labels fill a combo box, by the name the layout gives in "Items".
std::span<const TCodigoEtiqueta> TablaDeCodigos(const QString &name)
{
    if (name == u"TiposBeneficio")
        return TiposBeneficio;
    if (name == u"EstadosRegistro")
        return EstadosRegistro;
    throw EDatabaseError(QStringLiteral("Tabla de códigos '%1' desconocida").arg(name));
}

QString TextProperty(const QObject *object, const char *name) { return object->property(name).toString(); }

// The chosen employee code as an integer, read as the runtime reads one (leading blanks, an
// optional sign, decimal digits and nothing else); -1 for anything that is not a whole number in
// the signed 32-bit range.
int CodigoEmpleado(const QString &text)
{
    qsizetype inicio = 0;
    while (inicio < text.size() && text.at(inicio).unicode() <= 0x20)
        ++inicio;
    const QStringView numero = QStringView(text).mid(inicio);
    qsizetype digitos = (!numero.isEmpty() && (numero.front() == u'+' || numero.front() == u'-')) ? 1 : 0;
    if (digitos >= numero.size())
        return -1;
    for (qsizetype i = digitos; i < numero.size(); ++i)
        if (numero.at(i) < u'0' || numero.at(i) > u'9')
            return -1;
    bool ok = false;
    const qlonglong value = numero.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return -1;
    return int(value);
}

} // namespace

TfrmNmDlict::TfrmNmDlict(QObject *owner) : TfrmFormaMaestro(owner), ui(std::make_unique<Ui::UNmDlict>())
{
    setObjectName(QStringLiteral("frmNmDlict"));
    setWindowTitle(QStringLiteral("frmNmDlict"));
    resize(width(), 534);

    DCOMCnction->ServerGUID = QStringLiteral("{A9AC459B-4F18-4960-B882-3B49A2FF0637}");
    DCOMCnction->ServerName = QStringLiteral("KNmDlict.KNmDlictDmr");
    // The data module's datasets name this connection; they cannot open before it exists.
    if (DtmNmDlict)
        DtmNmDlict->ResolverServidorRemoto(DCOMCnction);

    // Inherited components this form changes.
    PnlFrmPrncpal->resize(PnlFrmPrncpal->width(), 469);
    PnlFrmPrncpal->layout()->setContentsMargins(1, 1, 1, 1); // Panel2 sits inside its border
    Panel2->resize(Panel2->width(), 467);
    NotasBrovan->TituloForma = QStringLiteral("Detalle de Liquidacion Comisariato y Bonos");
    ImgBrovan->setFixedHeight(61);
    DBEUsuario->SetMaxLength(0);
    KNvgdrFrm->SetHints({});

    m_diseno = new QWidget(ScBFrmContents());
    ui->setupUi(m_diseno);
    lblIdentificacion = ui->lblIdentificacion;
    KNotas1 = ui->KNotas1;
    KPFldCodEmpl = ui->KPFldCodEmpl;
    dbcboTipoBeneficio = ui->dbcboTipoBeneficio;
    DBComboBox2 = ui->DBComboBox2;
    PageControl1 = ui->PageControl1;
    tbComisariato = ui->tbComisariato;
    tbBono = ui->tbBono;
    tbTipo = ui->tbTipo;
    tbJornada = ui->tbJornada;
    tbTarifa = ui->tbTarifa;
    AplicarDiseno();
    EnlazarEventos();

    CrearBotonesLote();

    KInfoAyuda1 = new TKInfoAyuda(this);
    KInfoAyuda1->setObjectName(QStringLiteral("KInfoAyuda1"));
    if (DtmNmDlict)
        KInfoAyuda1->SetDataset(DtmNmDlict->QryNmDlict);
}

TfrmNmDlict::~TfrmNmDlict() = default;

namespace {

// Several sheets, one behind the other: one record for many employees.
QIcon GlyphLote(bool estado)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 2 ? QColor(Qt::white) : QColor(225, 225, 225));
        p.drawRect(QRectF(2.5 + i * 2.5, 2.5 + i * 2.5, 10, 11));
    }
    p.setPen(QPen(estado ? QColor(40, 120, 60) : QColor(30, 60, 110), 2.0, Qt::SolidLine, Qt::RoundCap));
    if (estado) {
        p.drawPolyline(QPolygonF({QPointF(9.5, 12.5), QPointF(11.5, 14.5), QPointF(15.5, 10)}));
    } else {
        p.drawLine(QPointF(12.5, 12.5), QPointF(12.5, 17.5));
        p.drawLine(QPointF(10, 15), QPointF(15, 15));
    }
    return QIcon(pixmap);
}

} // namespace

void TfrmNmDlict::CrearBotonesLote()
{
    auto *menu = qobject_cast<QBoxLayout *>(PnlMenu->layout());
    const auto boton = [this](const char *nombre, const QString &ayuda, const QKeySequence &tecla, bool estado,
                              std::function<void()> trabajo) {
        auto *nuevo = new QToolButton(PnlMenu);
        nuevo->setObjectName(QLatin1String(nombre));
        nuevo->setToolTip(QStringLiteral("%1 (%2)").arg(ayuda, tecla.toString(QKeySequence::NativeText)));
        nuevo->setAccessibleName(ayuda);
        nuevo->setIcon(GlyphLote(estado));
        nuevo->setIconSize(QSize(20, 20));
        nuevo->setAutoRaise(true);
        nuevo->setFocusPolicy(Qt::NoFocus);
        connect(nuevo, &QToolButton::clicked, this, [trabajo] { TApplication::Instance()->Guard(trabajo); });
        auto *accion = new QAction(this);
        accion->setObjectName(QStringLiteral("act") + QLatin1String(nombre).mid(3));
        accion->setShortcut(tecla);
        accion->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(accion, &QAction::triggered, nuevo, [nuevo] {
            if (nuevo->isEnabled())
                nuevo->click();
        });
        addAction(accion);
        return nuevo;
    };
    spbLote = boton("spbLote", tr("One benefit for many employees"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                    false, [this] { TfrmLoteNmDlict::Mostrar(this); });
    spbEstadoLote = boton("spbEstadoLote", tr("Change the state of the selected records"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), true,
                          [this] { TfrmLoteNmDlict::CambiarEstadoSeleccion(this); });
    const int despues = menu ? menu->indexOf(spbExportar) : -1;
    if (menu && despues >= 0) {
        menu->insertWidget(despues + 1, spbEstadoLote);
        menu->insertWidget(despues + 1, spbLote);
    }
}

// The settings of the stored layout that are not Qt properties: the field and source of each
// data-aware control, shading, read-only, combo items and the components' own settings.
void TfrmNmDlict::AplicarDiseno()
{
    for (TDBEdit *edit : m_diseno->findChildren<TDBEdit *>()) {
        edit->SetDataField(TextProperty(edit, "DataField"));
        edit->SetDataSource(dtsFrm);
        if (TextProperty(edit, "Color") == u"clInactiveCaption")
            edit->SetShaded(true);
        if (edit->property("ReadOnly").toBool())
            edit->SetReadOnly(true);
    }
    for (TDBComboBox *combo : m_diseno->findChildren<TDBComboBox *>()) {
        combo->SetDataField(TextProperty(combo, "DataField"));
        combo->SetDataSource(dtsFrm);
        combo->addItems(Etiquetas(TablaDeCodigos(TextProperty(combo, "Items"))));
        combo->setCurrentIndex(-1);
    }
    for (TKsFecha *fecha : m_diseno->findChildren<TKsFecha *>()) {
        fecha->SetDatField(TextProperty(fecha, "DatField"));
        fecha->SetDataSource(dtsFrm);
    }
    KNotas1->Forma = TextProperty(KNotas1, "Forma");
    KNotas1->Campo = TextProperty(KNotas1, "Campo");
    KPFldCodEmpl->Variables = KPFldCodEmpl->property("Variables").toStringList();
    KPFldCodEmpl->Titulo = TextProperty(KPFldCodEmpl, "Titulo");
    KPFldCodEmpl->Titulos = KPFldCodEmpl->property("Titulos").toStringList();
    KPFldCodEmpl->DataBaseName = TextProperty(KPFldCodEmpl, "DataBaseName");
    KPFldCodEmpl->Tag = KPFldCodEmpl->property("Tag").toInt();
    // Only the page of the record's type is ever shown: its tab is no place to stop at with Tab.
    PageControl1->setFocusPolicy(Qt::NoFocus);
    for (QTabBar *tabs : PageControl1->findChildren<QTabBar *>(Qt::FindDirectChildrenOnly))
        tabs->setFocusPolicy(Qt::NoFocus);
    // The buttons beside the boxes are read by their hints.
    for (QToolButton *button : m_diseno->findChildren<QToolButton *>())
        if (button->accessibleName().isEmpty())
            button->setAccessibleName(button->toolTip());
    // Labels take the size of their text, as the layout's AutoSize says.
    for (QLabel *label : m_diseno->findChildren<QLabel *>())
        if (label->property("AutoSize").toBool())
            label->adjustSize();
}

// Handlers are bound by the names the layout gives, as the stored design binds them.
void TfrmNmDlict::EnlazarEventos()
{
    using Notify = std::function<void(QObject *)>;
    using KeyPress = std::function<void(QObject *, QChar &)>;
    const QHash<QString, Notify> notify{
        {QStringLiteral("dbcboTipoBeneficioChange"), [this](QObject *s) { dbcboTipoBeneficioChange(s); }},
        {QStringLiteral("DBEdit7Exit"), [this](QObject *s) { DBEdit7Exit(s); }},
        {QStringLiteral("KPFldCodEmplClick"), [this](QObject *s) { KPFldCodEmplClick(s); }},
    };
    const QHash<QString, KeyPress> keyPress{
        {QStringLiteral("dbcboTipoBeneficioKeyPress"),
         [this](QObject *s, QChar &k) { dbcboTipoBeneficioKeyPress(s, k); }},
        {QStringLiteral("DBComboBox2KeyPress"), [this](QObject *s, QChar &k) { DBComboBox2KeyPress(s, k); }},
    };
    auto handler = [](const auto &table, const QObject *control, const char *event) {
        const QString name = TextProperty(control, event);
        if (name.isEmpty())
            return typename std::decay_t<decltype(table)>::mapped_type();
        const auto found = table.constFind(name);
        if (found == table.constEnd())
            throw EDatabaseError(QStringLiteral("Manejador '%1' de %2 no definido").arg(name, control->objectName()));
        return *found;
    };

    for (TDBEdit *edit : m_diseno->findChildren<TDBEdit *>())
        if (Notify exit = handler(notify, edit, "OnExit"))
            edit->OnExit = exit;
    for (TDBComboBox *combo : m_diseno->findChildren<TDBComboBox *>()) {
        if (Notify change = handler(notify, combo, "OnChange"))
            combo->OnChange = change;
        if (KeyPress key = handler(keyPress, combo, "OnKeyPress"))
            combo->OnKeyPress = key;
    }
    if (Notify click = handler(notify, KPFldCodEmpl, "OnClick"))
        connect(KPFldCodEmpl, &QToolButton::clicked, this,
                [this, click] { TApplication::Instance()->Guard([&] { click(KPFldCodEmpl); }); });

    connect(spbReporte, &QToolButton::clicked, this,
            [this] { TApplication::Instance()->Guard([this] { spbReporteClick(spbReporte); }); });
    connect(spbPreview, &QToolButton::clicked, this,
            [this] { TApplication::Instance()->Guard([this] { spbPreviewClick(spbPreview); }); });
}

void TfrmNmDlict::FormCreate(QObject *Sender)
{
    KSDBQbeFrm->SetDataset(DtmNmDlict->QryNmDlict);
    dtsFrm->SetDataSet(DtmNmDlict->QryNmDlict);
    KNotas1->SetDataset(DtmNmDlict->QryNmDlict);
    gStNombProg = QStringLiteral("KNmDlict");
    TfrmFormaMaestro::FormCreate(Sender);
    DwAsignarRptPreview({DtmNmDlict});
    // A consultation user only reads: the server refuses its posts, and the bulk buttons say so.
    spbLote->setEnabled(!ReadOnlySession());
    spbEstadoLote->setEnabled(!ReadOnlySession());
    ActivarTipoBeneficio(QStringLiteral("X"));
    // The base form has opened the records already: the record on screen gets its own page
    // rather than the notice that no type is defined.
    SClientDataSet *registros = DtmNmDlict->QryNmDlict;
    if (registros->Active() && !registros->IsEmpty())
        ActivarTipoBeneficio(DtmNmDlict->QryNmDlictTIP_REGI->AsString());
}

int TfrmNmDlict::getInCodEmpr() const { return TApplication::Instance()->Tag; }

QString TfrmNmDlict::getStCodiUsua() const { return gStCodiUsua; }

QString TfrmNmDlict::getStNombProg() const { return gStNombProg; }

void TfrmNmDlict::ActivarTipoBeneficio(const QString &pStTipo)
{
    QTabWidget *paginas = ui->PageControl1;
    // A tab already in the wanted state is left alone: relaying out the tab bar on every record
    // scrolled through would cost more than the record itself.
    const auto mostrar = [paginas](QWidget *page, bool visible) {
        const int index = paginas->indexOf(page);
        if (paginas->isTabVisible(index) != visible)
            paginas->setTabVisible(index, visible);
    };
    const bool conocido = pStTipo == u"C" || pStTipo == u"B" || pStTipo == u"J" || pStTipo == u"H";
    // The page shown is made visible before the others are hidden, so that the tab bar never
    // passes through a state without a visible page.
    QWidget *visible = pStTipo == u"C"   ? tbComisariato
                       : pStTipo == u"B" ? tbBono
                       : pStTipo == u"J" ? tbJornada
                       : pStTipo == u"H" ? tbTarifa
                                         : tbTipo;
    mostrar(visible, true);
    mostrar(tbComisariato, pStTipo == u"C");
    mostrar(tbBono, pStTipo == u"B");
    mostrar(tbJornada, pStTipo == u"J");
    mostrar(tbTarifa, pStTipo == u"H");
    mostrar(tbTipo, !conocido);
    if (paginas->currentWidget() != visible)
        paginas->setCurrentWidget(visible);
}

void TfrmNmDlict::dbcboTipoBeneficioChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    ActivarTipoBeneficio(QStringLiteral("X"));
    switch (dbcboTipoBeneficio->currentIndex()) {
    case 0:
        ActivarTipoBeneficio(QStringLiteral("C"));
        break;
    case 1:
        ActivarTipoBeneficio(QStringLiteral("B"));
        break;
    case 2:
        ActivarTipoBeneficio(QStringLiteral("J"));
        break;
    case 3:
        ActivarTipoBeneficio(QStringLiteral("H"));
        break;
    default:
        break;
    }
}

// Neither combo box takes free text: a value can only be chosen from its list.
void TfrmNmDlict::dbcboTipoBeneficioKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    Key = QChar(0);
}

void TfrmNmDlict::DBComboBox2KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    Key = QChar(0);
}

void TfrmNmDlict::DBEdit7Exit(QObject *Sender)
{
    Q_UNUSED(Sender);
    DtmNmDlict->CalcularValores();
}

void TfrmNmDlict::KPFldCodEmplClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    QStringList &sql = KPFldCodEmpl->SQL();
    sql.clear();
    sql << QStringLiteral("SELECT BE.COD_EMPL, BE.NOM_EMPL, BE.APE_EMPL, BE.COD_INTE, CN.NRO_CONT")
        << QStringLiteral("FROM BI_EMPLE BE, NM_CONTR CN") << QStringLiteral("WHERE BE.COD_EMPR = CN.COD_EMPR")
        << QStringLiteral("  AND BE.COD_EMPL = CN.COD_EMPL")
        << QStringLiteral("  AND BE.COD_EMPR = ") + QString::number(getInCodEmpr())
        << QStringLiteral("  AND CN.IND_ACTI IN ('R','A','I')");
    if (!MostrarCapturaCampo(KPFldCodEmpl))
        return;

    SClientDataSet *registros = DtmNmDlict->QryNmDlict;
    if (!registros->IsEditing()) {
        if (registros->IsEmpty())
            registros->Insert();
        else
            registros->Edit();
    }
    const QStringList &valores = KPFldCodEmpl->Valores();
    const auto valor = [&valores](int index) { return index < valores.size() ? valores.at(index) : QString(); };
    const int codigo = CodigoEmpleado(valor(0));
    if (codigo == -1) {
        DtmNmDlict->QryNmDlictCOD_EMPL->Clear();
        DtmNmDlict->QryNmDlictCOD_INTE->Clear();
        DtmNmDlict->QryNmDlictNRO_CONT->Clear();
        return;
    }
    // The chosen row's internal code and contract go in after the code, replacing what its
    // validation put there: the contract the user picked is the one stored.
    DtmNmDlict->QryNmDlictCOD_EMPL->SetAsInteger(codigo);
    DtmNmDlict->QryNmDlictCOD_INTE->SetAsString(valor(1));
    DtmNmDlict->QryNmDlictNRO_CONT->SetAsString(valor(2));
}

void TfrmNmDlict::cmbEmpresaChange(QObject *Sender)
{
    TfrmFormaMaestro::cmbEmpresaChange(Sender);

    // The credential is a secret: it goes to the server and nowhere else.
    QVariantList args{
        QVariant(QVariantList{QStringLiteral("\"KBiEmple\"")}),
        QVariant(gStCodiUsua + u' ' + gStPassUsua + u' ' + gStCodiEmpr + gStTipoUsuario),
        QVariant(gStTipoUsuario),
        QVariant(gStCodiUsua),
        QVariant(),
    };
    DCOMCnction->Invoke(QStringLiteral("BuscarPathProgramaArreglo"), args);
    args[1] = QVariant();
    gStTipoUsuario = args[2].toString();
    gStCodiUsua = args[3].toString();

    const QVariant &respuesta = args[4];
    if (respuesta.typeId() != QMetaType::QVariantList)
        throw EConvertError(QStringLiteral("La respuesta del servidor no es un arreglo"));
    const QVariantList arreglo = respuesta.toList();
    if (arreglo.isEmpty())
        throw ERangeError(QStringLiteral("La respuesta del servidor no tiene elementos"));
    const QStringList lista = ParseCommaText(arreglo.at(0).toString());
    QVariantList entradas;
    entradas.reserve(lista.size());
    for (const QString &entrada : lista)
        entradas.append(entrada);
    KInfoAyuda1->AsignarEventosMouseDown({lblIdentificacion}, entradas);
    KInfoAyuda1->CrearLlavesInformacion(QStringLiteral("COD_EMPL"), QStringLiteral("COD_EMPL"), lblIdentificacion);
}

TfrxReport *TfrmNmDlict::frxNmDlict()
{
    auto *report = DtmNmDlict->findChild<TfrxReport *>(QStringLiteral("frxNmDlict"), Qt::FindDirectChildrenOnly);
    if (report)
        return report;
    report = new TfrxReport(DtmNmDlict);
    report->setObjectName(QStringLiteral("frxNmDlict"));
    try {
        report->LoadFromResource(QStringLiteral(":/report/frxNmDlict.xml"));
        // The report's title, as its page header prints it, names the preview and exported files.
        if (const TfrxView *titulo = report->FindObject(QStringLiteral("Memo1")))
            report->Title = titulo->Text();
        for (SClientDataSet *origen : {DtmNmDlict->QryNmDlict, DtmNmDlict->QryGnEmpre}) {
            auto *datos = new TfrxDBDataset(report);
            datos->UserName = origen->objectName();
            datos->SetDataSet(origen);
            report->AddDataset(datos);
        }
        frxNmDlictScript::RegisterHandlers(*report);
        report->OnGetValue = [](const QString &name, QVariant &value) { DtmNmDlict->frxNmDlictGetValue(name, value); };
    } catch (...) {
        delete report;
        throw;
    }
    return report;
}

void TfrmNmDlict::MostrarReporte(bool pBoPreview)
{
    SClientDataSet *empresa = DtmNmDlict->QryGnEmpre;
    empresa->Close();
    empresa->Params().ParamByName(QStringLiteral("CODEMPR")).SetAsSmallInt(getInCodEmpr());
    empresa->Open();
    SClientDataSet *registros = DtmNmDlict->QryNmDlict;
    // The whole list, the current record or the records selected, as the clerk chose.
    TAlcanceImpresion alcance(this);
    if (!registros->Active() || registros->IsEmpty()) {
        TApplication::Instance()->ShowMessage(QStringLiteral("No hay registros para visualizar"));
        return;
    }
    if (pBoPreview)
        frxNmDlict()->ShowReport(true);
    else
        frxNmDlict()->Print();
}

void TfrmNmDlict::spbPreviewClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    MostrarReporte(true);
}

void TfrmNmDlict::spbReporteClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    MostrarReporte(false);
}
