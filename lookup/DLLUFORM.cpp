/*
 * Runs lookups in one shared modal dialog and hands the chosen row's values, or those of several
 * rows, back to the caller as text. A launcher loads the dialog with connection, statement, titles
 * and wanted columns, opens the query once without rows, calls FormShow and then blocks in
 * ExecModal. The search box moves the dataset's current row, and the value box feeds that same
 * search. Accept and double click both collect through BitBtnAceptarClick, and the launcher reads
 * the lists after closing. Captura must be set before a launcher runs; since dialog and globals
 * are shared, lookups must not overlap.
 */
#include "DLLUFORM.h"
#include "ui_DLLUFORM.h"

#include "Exceptions.h"
#include "FormatSettings.h"
#include "RuntimeText.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TBrovanDBgrid.h"
#include "TDataSet.h"
#include "TField.h"
#include "TKNavegador.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKsCmbCodigo.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>

TCaptura *Captura = nullptr;
// Tells MostrarCaptura that a double click chose the row, because that path closes the dialog with
// the Rejected result.
bool gBoDobleClick = false;
const QStringList *gSlTitulos = nullptr;
// Search text as it was before the latest key press or value search; edtBusquedaChange puts it
// back when the new text does not convert.
QString gStUltimaBusqueda;

namespace {

bool HayTitulos() { return gSlTitulos && !gSlTitulos->isEmpty(); }

// The button glyphs and the about picture of the stored design, drawn once.
QPixmap Lienzo(int width, int height)
{
    QPixmap pixmap(width, height);
    // A new QPixmap has undefined contents, so it must be filled before something is painted on
    // it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap GlyphAceptar()
{
    QPixmap pixmap = Lienzo(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 128, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return pixmap;
}

QPixmap GlyphCancelar()
{
    QPixmap pixmap = Lienzo(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(192, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return pixmap;
}

QPixmap GlyphAyuda()
{
    QPixmap pixmap = Lienzo(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 128));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"));
    // A size in pixels, not points, keeps the character inside the 14-pixel disc at whatever
    // resolution the screen has.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

QPixmap GlyphBuscar(const QColor &color)
{
    QPixmap pixmap = Lienzo(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    return pixmap;
}

QPixmap ImagenBrovan()
{
    QPixmap pixmap(138, 48);
    pixmap.fill(QColor(0, 0, 128));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(26);
    font.setBold(true);
    font.setItalic(true);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("BrovaN"));
    return pixmap;
}

} // namespace

// An owner that is not a widget fails the cast, and the dialog then has no parent. The order
// inside matters: setupUi creates the controls, the public pointers are set from them, and the
// code after that works through those pointers.
TCaptura::TCaptura(QObject *owner) : QDialog(qobject_cast<QWidget *>(owner)), ui(std::make_unique<Ui::TCaptura>())
{
    setObjectName(QStringLiteral("Captura"));
    ui->setupUi(this);
    // Dialog border: a title, no title-bar buttons; the border resizes it, from its design size up.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setSizeGripEnabled(true);

    Label3 = ui->Label3;
    CmbCampos = ui->CmbCampos;
    Label4 = ui->Label4;
    edtBusqueda = ui->edtBusqueda;
    Label5 = ui->Label5;
    edtValor = ui->edtValor;
    SpeedButton1 = ui->SpeedButton1;
    Panel2 = ui->Panel2;
    BitBtnAceptar = ui->BitBtnAceptar;
    BitBtn2 = ui->BitBtn2;
    KSDBQbe1 = ui->KSDBQbe1;
    BitBtn3 = ui->BitBtn3;
    sistemas = ui->sistemas;
    ImgBrovan = ui->ImgBrovan;
    LblVersion = ui->LblVersion;
    DBGrid1 = ui->DBGrid1;
    KNavegador1 = ui->KNavegador1;
    // Must follow setupUi and the assignments above, since it records the controls' design
    // geometry through these pointers.
    AnclarControles();

    CdsTmp = new SClientDataSet(this);
    CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
    CdsTmp->ProviderName = QStringLiteral("DtsPTemporal");
    CdsTmp->Company = 0;
    CdsTmp->SAuditFields = false;
    Datos1 = new TDataSource(this);
    Datos1->setObjectName(QStringLiteral("Datos1"));
    Datos1->SetDataSet(CdsTmp);

    // Settings of the design that are not widget properties.
    KSDBQbe1->PermiteFiltro = false;
    KSDBQbe1->Refrescar = true;
    KSDBQbe1->SQLUpperCase = true;
    DBGrid1->SetDataSource(Datos1);
    DBGrid1->DefaultDrawing = false;
    DBGrid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                        dgAlwaysShowEditor | dgConfirmDelete | dgCancelOnExit);
    const QPalette palette = QApplication::palette();
    DBGrid1->SetRowColors(QColor(Qt::white), palette.color(QPalette::ToolTipBase), palette.color(QPalette::Highlight));
    KNavegador1->SetDataSource(Datos1);
    KNavegador1->SetVisibleButtons(TKNavegador::nbFirst | TKNavegador::nbPrior | TKNavegador::nbNext |
                                   TKNavegador::nbLast);
    KNavegador1->SetFlat(true);
    ColocarImagenes();

    // Handlers, each inside the application's guard.
    TApplication *app = TApplication::Instance();
    CdsTmp->AfterOpen = [this](TDataSet *) { CdsTmpAfterOpen(); };
    Datos1->OnDataChange = [this, app](TDataSource *, TField *field) { app->Guard([&] { Datos1DataChange(field); }); };
    // The activated signal comes from a choice by the user, not from an index set by code, so
    // filling the list or restoring the last field does not pass through this handler.
    connect(CmbCampos, &QComboBox::activated, this, [this, app] { app->Guard([this] { CmbCamposClick(); }); });
    edtBusqueda->installEventFilter(this);
    edtValor->installEventFilter(this);
    // textChanged also fires when code sets the text. SpeedButton1Click relies on this to start
    // its search.
    connect(edtBusqueda, &QLineEdit::textChanged, this, [this, app] { app->Guard([this] { edtBusquedaChange(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this, app] { app->Guard([this] { SpeedButton1Click(); }); });
    DBGrid1->OnDblClick = [this](QObject *) { DBGrid1DblClick(); }; // the grid runs it in the guard
    // The button's modal result is OK whatever its handler does.
    connect(BitBtnAceptar, &QPushButton::clicked, this, [this, app] {
        app->Guard([this] { BitBtnAceptarClick(); });
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Gives the Accept button its first state, before a data change has arrived.
    Datos1DataChange(nullptr);
}

// The lists are values of the dialog; the components go with it.
TCaptura::~TCaptura() = default;

void TCaptura::ColocarImagenes()
{
    BitBtnAceptar->setIcon(QIcon(GlyphAceptar()));
    BitBtn2->setIcon(QIcon(GlyphCancelar()));
    BitBtn3->setIcon(QIcon(GlyphAyuda()));
    QIcon buscar;
    // With its own grey picture, the disabled button does not depend on the one Qt would derive
    // from the normal icon.
    buscar.addPixmap(GlyphBuscar(QColor(0, 0, 128)), QIcon::Normal);
    buscar.addPixmap(GlyphBuscar(QColor(128, 128, 128)), QIcon::Disabled);
    SpeedButton1->setIcon(buscar);
    ImgBrovan->setPixmap(ImagenBrovan());
}

// Records the design size and each listed control's design rectangle, from which resizeEvent
// computes the layout. The four flags mean, in order: grow in width, grow in height, follow the
// right edge, follow the bottom edge. A control added to the right side or below the grid needs an
// entry here, or it stays put when the dialog grows.
void TCaptura::AnclarControles()
{
    m_tamanoDiseno = size();
    const auto ancla = [this](QWidget *control, bool ancho, bool alto, bool derecha, bool abajo) {
        m_anclas.append(TAncla{control, control->geometry(), ancho, alto, derecha, abajo});
    };
    ancla(edtBusqueda, true, false, false, false);
    for (QWidget *control :
         {static_cast<QWidget *>(Label5), static_cast<QWidget *>(edtValor), static_cast<QWidget *>(SpeedButton1),
          static_cast<QWidget *>(Panel2), static_cast<QWidget *>(sistemas)})
        ancla(control, false, false, true, false);
    ancla(DBGrid1, true, true, false, false);
    ancla(KNavegador1, false, false, true, true);
}

// Places the controls from their design rectangles plus the extra size, not from their present
// position, so repeated resizing adds up no error. If the design were 600 wide and the dialog is
// now 700, dx is 100: the grid becomes 100 wider and the navigator moves 100 to the right.
void TCaptura::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Below the design size the difference counts as 0, so controls do not shrink or move over one
    // another.
    const int dx = std::max(0, width() - m_tamanoDiseno.width());
    const int dy = std::max(0, height() - m_tamanoDiseno.height());
    for (const TAncla &ancla : std::as_const(m_anclas)) {
        QRect rect = ancla.diseno;
        if (ancla.crecerAncho)
            rect.setWidth(rect.width() + dx);
        if (ancla.crecerAlto)
            rect.setHeight(rect.height() + dy);
        rect.translate(ancla.seguirDerecha ? dx : 0, ancla.seguirAbajo ? dy : 0);
        if (ancla.control->geometry() != rect)
            ancla.control->setGeometry(rect);
    }
}

// Sees the keys of the two search boxes before the boxes do. That is why edtBusquedaKeyPress still
// finds the text without the new key, which is the text to return to if the key makes it invalid.
bool TCaptura::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    if (watched == edtBusqueda)
        TApplication::Instance()->Guard([this] { edtBusquedaKeyPress(); });
    // Enter in the value box runs the value search, as its button does; it does not accept the
    // row that happened to be current before the search.
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == edtValor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        TApplication::Instance()->Guard([this] { SpeedButton1Click(); });
        // Returning true stops the key here; passed on, it would reach the dialog, where Enter
        // presses the default button.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ----- handlers ------------------------------------------------------------------------------

void TCaptura::FormShow()
{
    KSDBQbe1->SetFlat(false);
    const QDate hoy = QDate::currentDate();
    // The text follows today's date: during 2031 it reads "Versión 31.0 2031".
    LblVersion->setText(QStringLiteral("Versión ") + hoy.toString(QStringLiteral("yy")) + QStringLiteral(".0 ") +
                        hoy.toString(QStringLiteral("yyyy")));
    if (FBoAbrir)
        KSDBQbe1->Kquery(QString());
    else
        KSDBQbe1->Consultar(); // the click: the query-by-example window, then its query

    // Filled after the query, because the entries come from the dataset's columns. The entry shows
    // the title, while its code is the field name that the search and the saved preference use.
    // With columns COD and NOM and the single title "Código", the list shows "Código" and "NOM".
    CmbCampos->Clear();
    const QList<TField *> &campos = CdsTmp->Fields();
    for (int i = 0; i < campos.size(); ++i) {
        const QString &nombre = campos[i]->FieldName();
        // Titles fewer than the columns (already reported at the opening): the rest show their
        // field names.
        const QString texto = HayTitulos() && i < gSlTitulos->size() ? gSlTitulos->at(i) : nombre;
        CmbCampos->AddItem(texto, nombre);
    }
    // Without columns the index is -1 and no code is current, which edtBusquedaChange takes as
    // nothing to search.
    CmbCampos->SetItemIndex(CmbCampos->count() > 0 ? 0 : -1);
    // Clearing fires textChanged, but the handler returns at once on empty text, so the current
    // row stays where the query left it.
    edtBusqueda->clear();
    edtValor->clear();
}

// Runs whenever CdsTmp opens, including the opening without rows that MostrarCaptura does first;
// gSlTitulos must therefore be set before that query. Titles go to the fields only when their
// number equals that of the columns; otherwise the grid gets none of them, and a message says so.
void TCaptura::CdsTmpAfterOpen()
{
    const QList<TField *> &campos = CdsTmp->Fields();
    if (HayTitulos()) {
        if (gSlTitulos->size() != campos.size()) {
            TApplication::Instance()->ShowMessageBox(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        } else {
            for (int i = 0; i < campos.size(); ++i)
                campos[i]->DisplayLabel = gSlTitulos->at(i);
        }
    }
    // A change of width makes the grid lay its columns out again with their titles.
    DBGrid1->resize(DBGrid1->width() + 1, DBGrid1->height());
    DBGrid1->resize(DBGrid1->width() - 1, DBGrid1->height());
    // The header asks for the titles again now, not at its next repaint.
    if (DBGrid1->model()->columnCount() > 0)
        emit DBGrid1->model()->headerDataChanged(Qt::Horizontal, 0, DBGrid1->model()->columnCount() - 1);
}

// The state is worked out from the dataset, not from the field passed in, so the constructor can
// call it with null. Accept needs an open dataset with a row, because BitBtnAceptarClick reads the
// current one.
void TCaptura::Datos1DataChange(TField *) { BitBtnAceptar->setEnabled(CdsTmp->Active() && !CdsTmp->IsEmpty()); }

// The old text was meant for the previous column and may not convert to the new column's type.
void TCaptura::CmbCamposClick()
{
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::edtBusquedaKeyPress() { gStUltimaBusqueda = edtBusqueda->text(); }

// Text columns take the input unchanged, and numbers, dates and booleans go through the field's
// own parser. Blank input and out-of-range values are both turned into EConvertError, the one type
// that edtBusquedaChange catches to undo the input.
QVariant TCaptura::ValorBusqueda(const TField *field, const QString &text) const
{
    switch (field->DataType()) {
    case TFieldType::String:
        return text;
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::DateTime:
    case TFieldType::Boolean: {
        // Blanks are no number and no date.
        if (IsBlank(text))
            throw EConvertError(QStringLiteral("'%1' is not a valid value").arg(text));
        try {
            return field->ParseText(text);
        } catch (const ERangeError &error) {
            // Too large for the column: no value of its type either.
            throw EConvertError(error.Message());
        }
    }
    case TFieldType::Blob:
    case TFieldType::Unknown:
        break;
    }
    // Reached for Blob and Unknown columns, which are searched with the text as typed.
    return text;
}

// Incremental search, run on each change of the text. On an integer column holding "12", typing x
// first saves "12"; then "12x" fails to convert, the box returns to "12", and setting it searches
// for 12 again before the abort ends this call.
void TCaptura::edtBusquedaChange()
{
    const QString texto = edtBusqueda->text();
    if (texto.isEmpty())
        return;
    const QString columna = CmbCampos->CodigoActual();
    // No field chosen (no columns): nothing to search in.
    if (columna.isEmpty() || !CdsTmp->Active())
        return;
    const TField *field = CdsTmp->FieldByName(columna);
    QVariant valor;
    try {
        valor = ValorBusqueda(field, texto);
    } catch (const EConvertError &) {
        // Setting the saved text runs this handler again on it.
        edtBusqueda->setText(gStUltimaBusqueda);
        edtValor->clear();
        throw EAbort();
    }
    // The options ignore case and accept a match on the beginning, so "ma" can stop at "MARTINEZ"
    // while the clerk is still typing.
    CdsTmp->Locate(columna, valor, loCaseInsensitive | loPartialKey);
}

// Searches by copying the value box into the search box, whose textChanged then does the work.
// Setting an identical text emits no signal, hence the direct call in that case. The old text is
// saved first, so a value that does not convert brings it back.
void TCaptura::SpeedButton1Click()
{
    gStUltimaBusqueda = edtBusqueda->text();
    if (edtBusqueda->text() == edtValor->text())
        edtBusquedaChange(); // the same text again: search all the same
    else
        edtBusqueda->setText(edtValor->text());
}

// Collects first and closes afterwards, so an exception while reading the values leaves the dialog
// open. The flag may be set after reject(), because ExecModal returns to MostrarCaptura once this
// handler has finished.
void TCaptura::DBGrid1DblClick()
{
    if (!CdsTmp->Active() || CdsTmp->IsEmpty())
        return;
    BitBtnAceptarClick(); // a failure ends here: the dialog stays open
    reject();
    gBoDobleClick = true;
}

// Reads the wanted columns of the current row into FValores in the order of FVariables, which
// callers rely on to match values with names. In a multiple lookup it then also fills
// FFilasElegidas.
void TCaptura::BitBtnAceptarClick()
{
    for (int i = 0; i < FVariables.size(); ++i) {
        const QString nombre = Trim(FVariables.at(i).toUpper());
        if (nombre.isEmpty()) {
            // The number shown counts from 1: a blank second name is reported as "Linea (2)", with
            // the first value already collected.
            TApplication::Instance()->ShowMessageBox(
                QStringLiteral("[Error en VARIABLES][Linea (%1) vacia ]").arg(i + 1));
            return;
        }
        // The trimmed upper-case name is kept because the multiple selection below looks the
        // fields up by it again.
        FVariables[i] = nombre;
        FValores.append(CdsTmp->FieldByName(nombre)->AsString());
    }
    // A single-row lookup ends here. Going on to several rows also requires one collected value
    // per variable.
    if (!FBoVarios || FValores.size() != FVariables.size())
        return;
    QList<int> filas = DBGrid1->SelectedRows();
    if (filas.isEmpty())
        filas.append(CdsTmp->CurrentRow());
    // The fields are looked up once, before the rows, instead of again for each row.
    QList<const TField *> campos;
    for (const QString &nombre : std::as_const(FVariables))
        campos.append(CdsTmp->FieldByName(nombre));
    for (const int fila : std::as_const(filas)) {
        QStringList valores;
        for (const TField *campo : std::as_const(campos)) {
            // As the field's text: a code read as a float is its plain digits.
            const QVariant valor = CdsTmp->ValueAt(fila, campo);
            // A null still adds an empty text, so the positions keep matching the variables.
            // Fifteen digits are needed because the default of six would turn 1234567 into
            // "1.23457e+06".
            valores.append(valor.isNull()                        ? QString()
                           : valor.typeId() == QMetaType::Double ? QString::number(valor.toDouble(), 'g', 15)
                                                                 : valor.toString());
        }
        FFilasElegidas.append(valores);
    }
}

// ----- launchers -----------------------------------------------------------------------------

bool MostrarCaptura(SDCOMConnection *conexion, const QStringList &sql, const QStringList &variables,
                    QStringList &resultado, const QStringList &titulos, const QString &titulo)
{
    // Order matters from here on: the old results are cleared, the statement and titles set, the
    // query opened without rows, the size restored, and FormShow called before the modal loop.
    // FormShow fills the field list, so the remembered field can be selected only after it.
    TCaptura *dialogo = Captura;
    if (!dialogo)
        throw Exception(QStringLiteral("El diálogo de búsqueda no está creado"));

    bool resultadoBusqueda = false;
    // A double click in an earlier lookup leaves this true; without the reset, cancelling this one
    // would count as a choice.
    gBoDobleClick = false;

    // The dialog object is reused, so the lists still hold the previous lookup's contents. The
    // names are copied in, which lets BitBtnAceptarClick change them to upper case without
    // touching the caller's list.
    dialogo->FVariables.clear();
    dialogo->FValores.clear();
    dialogo->FFilasElegidas.clear();
    dialogo->FVariables.append(variables);

    dialogo->setWindowTitle(titulo);
    dialogo->CdsTmp->SetConexion(conexion);
    // The line break keeps words of neighbouring lines apart: "SELECT A" and "FROM T" must not
    // become "SELECT AFROM T".
    QString sentencia;
    for (const QString &linea : sql)
        sentencia += linea + u'\n';
    dialogo->CdsTmp->SetCommandText(QString());
    dialogo->CdsTmp->SetCommandText(sentencia);
    dialogo->KSDBQbe1->SetDataset(dialogo->CdsTmp);
    // Set before the query below, because CdsTmpAfterOpen reads the titles as soon as the dataset
    // opens.
    gSlTitulos = &titulos;

    // A plain substring test: "WHERE" inside a longer word or a quoted constant counts too.
    bool conWhere = false;
    for (const QString &linea : sql) {
        if (linea.toUpper().contains(QLatin1String("WHERE"))) {
            conWhere = true;
            break;
        }
    }
    // Tag 0 means the statement has no WHERE, so an added condition starts with WHERE; with Tag 1
    // it continues with AND. "SELECT A FROM T" thus gets " WHERE 1=0", and "SELECT A FROM T WHERE
    // A>5" gets " AND 1=0". Since 1=0 is false for every row, the columns arrive without data.
    dialogo->KSDBQbe1->Tag = conWhere ? 1 : 0;

    // The process-wide format: the change outlives the lookup.
    FormatSettings &formato = FormatSettings::Instance();
    if (IsBlank(formato.ShortDateFormat))
        formato.ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    dialogo->KSDBQbe1->DateFormat = formato.ShortDateFormat;
    dialogo->KSDBQbe1->UsarFormatoFecha = true;
    dialogo->KSDBQbe1->Inicializar(false);

    // The columns without rows.
    dialogo->KSDBQbe1->Kquery(dialogo->KSDBQbe1->Tag == 0 ? QStringLiteral(" WHERE 1=0") : QStringLiteral(" AND 1=0"));
    dialogo->DBGrid1->setEnabled(true);

    // The size the clerk gave the dialog last time, and the search field of the last lookup with
    // this caption.
    std::unique_ptr<QSettings> preferencias = OpenUserSettings();
    // The caption is part of the key, so lookups with the same caption share their remembered
    // field; the size is one for the whole dialog.
    const QString claveCampo = QStringLiteral("Captura/campo/") + titulo;
    const QSize tamano = preferencias->value(QStringLiteral("Captura/tamano")).toSize();
    // With a minimum of 600 by 400, a stored 500 by 450 becomes 600 by 450. A missing entry gives
    // an invalid size, and the minimum is used.
    dialogo->resize(tamano.isValid() ? tamano.expandedTo(dialogo->minimumSize()) : dialogo->minimumSize());
    QScreen *screen = dialogo->screen() ? dialogo->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialogo->setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, dialogo->size(), screen->availableGeometry()));
    dialogo->FormShow();
    const int ultimoCampo = dialogo->CmbCampos->IndiceDeCodigo(preferencias->value(claveCampo).toString());
    // If the remembered field is not among this query's columns, the first one, chosen by
    // FormShow, stays selected.
    if (ultimoCampo >= 0)
        dialogo->CmbCampos->SetItemIndex(ultimoCampo);
    const int modalResult = TApplication::Instance()->ExecModal(*dialogo);

    // Size and field are saved after a cancelled lookup too.
    preferencias->setValue(QStringLiteral("Captura/tamano"), dialogo->size());
    if (!dialogo->CmbCampos->CodigoActual().isEmpty())
        preferencias->setValue(claveCampo, dialogo->CmbCampos->CodigoActual());
    // Two ways to say yes: the Accept button gives Accepted, while a double click gives Rejected
    // with the flag set.
    resultadoBusqueda = modalResult == QDialog::Accepted || gBoDobleClick;
    if (!dialogo->FValores.isEmpty())
        resultado = dialogo->FValores;
    dialogo->CdsTmp->Close();
    return resultadoBusqueda;
}

bool MostrarCapturaCampo(TKPField *campo)
{
    // Checked here as well because the next statement uses Captura before MostrarCaptura makes its
    // own check.
    if (!Captura)
        throw Exception(QStringLiteral("El diálogo de búsqueda no está creado"));
    Captura->FBoAbrir = campo->Tag == 0;
    // The field's own Valores() is the result list, so the chosen values are written straight into
    // it.
    return MostrarCaptura(campo->Conexion(), campo->SQL(), campo->Variables, campo->Valores(), campo->Titulos,
                          campo->Titulo);
}

bool MostrarCapturaVarios(TKPField *campo, QList<QStringList> &filas)
{
    if (!Captura)
        throw Exception(QStringLiteral("El diálogo de búsqueda no está creado"));
    TBrovanDBgrid *grilla = Captura->DBGrid1;
    // Remembered before the change, so that the grid gets back exactly the options it had.
    const TDBGridOptions opciones = grilla->Options();
    Captura->FBoVarios = true;
    grilla->SetOptions(opciones | dgMultiSelect);
    // Runs on an exception too. The dialog is shared, and without this the next single-row lookup
    // would still allow and collect several rows.
    auto restaurar = qScopeGuard([&] {
        Captura->FBoVarios = false;
        grilla->SetOptions(opciones);
    });
    const bool elegido = MostrarCapturaCampo(campo);
    // Copied out, since the next lookup clears the dialog's list.
    filas = Captura->FFilasElegidas;
    return elegido && !filas.isEmpty();
}
