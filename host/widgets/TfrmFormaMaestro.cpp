/*
 * Builds the common frame of a record form: a toolbar, a scrollable editor surface, a filter bar,
 * a grid and an audit line, tied together by the data source dtsFrm. The constructor creates the
 * widgets and shortcuts; AfterConstruction then runs FormCreate, which asks the server about the
 * session, fills the company list and opens the records. Changing company and closing the window
 * first go through ResolverCambiosPendientes, so an edited record is settled before it is left.
 * Changes in the data source end in UpdateStateLine, which rewrites the status text.
 */
#include "TfrmFormaMaestro.h"

#include "FormatSettings.h"
#include "SDCOMConnection.h"
#include "TApplication.h"
#include "TBrovanDBgrid.h"
#include "TDBEdit.h"
#include "TDataLink.h"
#include "TDataSet.h"
#include "TDataSetModel.h"
#include "TKHistoria.h"
#include "TKNavegador.h"
#include "TKNotas.h"
#include "TKPField.h"
#include "TKSDBQbe.h"
#include "TKsFecha.h"
#include "TListExport.h"
#include "TProgresoExportar.h"
#include "TRowView.h"
#include "Ugnnorma.h"
#include "UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <functional>

namespace {

// The constructor and the destructor must use the same name, or the registration would outlive the
// connection.
const QString kDatabaseName = QStringLiteral("DBBrovan");

// The surface on which a derived form places its controls at fixed positions. Its minimum size
// covers every child (at least the design size), so the scroll box offers scroll bars instead
// of clipping controls when the window is small.
class TScrollContents : public QWidget {
public:
    explicit TScrollContents(QWidget *parent) : QWidget(parent) { setMinimumSize(kDesignSize); }
    // The scroll box asks for room to show all of it.
    QSize sizeHint() const override { return minimumSize(); }

protected:
    bool event(QEvent *event) override
    {
        // These events can change which children exist or where they lie. A child is announced
        // before its creator has positioned it, so the later Show and LayoutRequest events are
        // needed to get the final size.
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            FitChildren();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

private:
    static constexpr QSize kDesignSize{790, 380};

    void FitChildren()
    {
        const QRect children = childrenRect();
        // QRect::right() is x + width - 1, so adding 9 leaves 8 pixels beyond the edge. Children
        // reaching right() 799 and bottom() 424 need 808 x 433. Without visible children the
        // rectangle is invalid, and the empty QSize leaves the design size in force.
        const QSize needed = children.isValid() ? QSize(children.right() + 9, children.bottom() + 9) : QSize();
        const QSize size = kDesignSize.expandedTo(needed);
        // Setting the minimum size can cause another LayoutRequest, which comes back here; the
        // comparison ends that loop.
        if (size != minimumSize()) {
            setMinimumSize(size);
            updateGeometry();
            // The parent is the scroll area's viewport and the grandparent the scroll area itself,
            // whose size hint depends on this widget and has to be asked for again.
            if (QWidget *viewport = parentWidget(); viewport && viewport->parentWidget())
                viewport->parentWidget()->updateGeometry();
        }
    }
};

// The scroll box asks for the whole record editor; a plain scroll area caps its wish at a few
// dozen text lines and would hide the bottom of the editor behind a scroll bar.
class TScrollBox : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        // The frame lies outside the viewport and counts on both sides: contents of 790 x 380 with
        // a frame 1 pixel wide give 792 x 382.
        const int frame = 2 * frameWidth();
        return widget() ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

QFrame *NewPanel(const char *name, QWidget *parent, QFrame::Shape shape = QFrame::NoFrame)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(shape);
    return panel;
}

QIcon PrinterGlyph(bool preview)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    // With antialiasing, coordinates at half pixels put a line one pixel wide exactly on a pixel
    // row or column, which keeps the outline sharp.
    p.drawRect(QRectF(5.5, 2.5, 9, 6)); // paper going in
    p.setBrush(QColor(120, 130, 145));
    p.drawRoundedRect(QRectF(2.5, 7.5, 15, 7), 1.5, 1.5); // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 12.5, 9, 5)); // paper coming out
    if (preview) {
        p.setPen(QPen(QColor(30, 60, 110), 1.6));
        p.setBrush(QColor(220, 235, 255, 200));
        p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
        p.drawLine(QPointF(15, 15), QPointF(18.5, 18.5));
    }
    return QIcon(pixmap);
}

// A sheet with an arrow leaving it.
QIcon ExportGlyph()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 15));
    p.setPen(QPen(QColor(40, 120, 60), 1.0));
    for (double y : {6.5, 9.5, 12.5})
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    p.setPen(QPen(QColor(30, 60, 110), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 14), QPointF(17.5, 14));
    p.drawLine(QPointF(17.5, 14), QPointF(15, 11.5));
    p.drawLine(QPointF(17.5, 14), QPointF(15, 16.5));
    return QIcon(pixmap);
}

// A clock face: the record's past.
QIcon HistoryGlyph()
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
    p.setPen(QPen(QColor(30, 60, 110), 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(10, 5.5));
    p.drawLine(QPointF(10, 10), QPointF(13.5, 12));
    return QIcon(pixmap);
}

// The framework's mark, drawn in code so that no image file is needed.
QPixmap BrovanLogo()
{
    QPixmap pixmap(110, 34);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 34);
    gradient.setColorAt(0, QColor(44, 86, 150));
    gradient.setColorAt(1, QColor(22, 50, 100));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(0.5, 0.5, 109, 33), 6, 6);
    QFont font(QStringLiteral("Liberation Sans"));
    // A size in pixels keeps the text in proportion to the fixed 110 x 34 pixmap, whatever the
    // screen's resolution.
    font.setPixelSize(19);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 110, 34), Qt::AlignCenter, QStringLiteral("BrovaN"));
    return pixmap;
}

QString StateText(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsEdit:
        return QStringLiteral("Modificando");
    case TDataSetState::dsInsert:
        return QStringLiteral("Insertando");
    case TDataSetState::dsInactive:
        return QStringLiteral("Cerrado");
    // Browsing and the remaining states have no text, and UpdateStateLine leaves that part out.
    default:
        return QString();
    }
}

} // namespace

// An owner that is not a widget casts to null, and the form is then created without a parent, as a
// window of its own.
TfrmFormaMaestro::TfrmFormaMaestro(QObject *owner) : QWidget(qobject_cast<QWidget *>(owner))
{
    setObjectName(QStringLiteral("frmFormaMaestro"));
    resize(800, 534);

    // The data source and the connection come before the panels, because the Build methods already
    // attach controls to dtsFrm.
    dtsFrm = new TDataSource(this);
    dtsFrm->setObjectName(QStringLiteral("dtsFrm"));
    DCOMCnction = new SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    // Components that name their connection by database name (notes, lookups) find this one.
    SDCOMConnection::RegisterDatabaseName(kDatabaseName, DCOMCnction);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(4);
    BuildMenu();
    BuildMain();
    BuildAuditLine();
    layout->addWidget(PnlMenu);
    layout->addWidget(PnlFrmPrncpal, 1);
    layout->addWidget(GridPanel1);

    connect(dtsFrm, &TDataSource::dataChanged, this, &TfrmFormaMaestro::UpdateStateLine);
    connect(dtsFrm, &TDataSource::stateChanged, this, &TfrmFormaMaestro::UpdateStateLine);
    connect(dtsFrm, &TDataSource::layoutChanged, this, &TfrmFormaMaestro::UpdateStateLine);
    connect(dtsFrm, &TDataSource::dataSetChanged, this, &TfrmFormaMaestro::UpdateStateLine);
    connect(dtsFrm, &TDataSource::recordPosted, this, &TfrmFormaMaestro::RecordPosted);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    // A notice stays for 6 seconds. Starting the timer again while it runs begins the interval
    // anew, so a second notice gets its full time.
    m_noticeTimer->setInterval(6000);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        UpdateStateLine();
    });
    // The shortcuts refer to the buttons and the filter box, so they can only be built after the
    // three Build methods above.
    BuildShortcuts();
    UpdateStateLine();
}

TfrmFormaMaestro::~TfrmFormaMaestro()
{
    // The placement is stored while the window can still be asked for it, and the filter is taken
    // off so that the window no longer calls a form being destroyed.
    if (m_window) {
        SaveWindowPlace();
        m_window->removeEventFilter(this);
    }
    SDCOMConnection::UnregisterDatabaseName(kDatabaseName, DCOMCnction);
    // The controls go before the data source and the connection they point to.
    delete PnlMenu;
    delete PnlFrmPrncpal;
    delete GridPanel1;
}

void TfrmFormaMaestro::BuildMenu()
{
    PnlMenu = NewPanel("PnlMenu", this, QFrame::StyledPanel);
    PnlMenu->setFrameShadow(QFrame::Raised);
    auto *menu = new QHBoxLayout(PnlMenu);
    menu->setContentsMargins(6, 3, 6, 3);
    menu->setSpacing(4);

    auto newButton = [this](const char *name, const QString &hint, const QIcon &icon) {
        auto *button = new QToolButton(PnlMenu);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        // A click leaves the keyboard focus in the box being edited, so the toolbar does not pull
        // the user out of the record.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    spbReporte = newButton("spbReporte", QStringLiteral("Imprimir"), PrinterGlyph(false));
    spbPreview = newButton("spbPreview", QStringLiteral("Vista previa"), PrinterGlyph(true));
    spbHistoria = newButton("spbHistoria", tr("Change history of the record"), HistoryGlyph());
    spbExportar = newButton("spbExportar", tr("Export the records shown to a spreadsheet"), ExportGlyph());
    // ExportarLista reports its problems by throwing; the Guard here is where those exceptions are
    // caught.
    connect(spbExportar, &QToolButton::clicked, this,
            [this] { TApplication::Instance()->Guard([this] { ExportChosen(); }); });
    connect(spbHistoria, &QToolButton::clicked, this, [this] {
        TApplication::Instance()->Guard(
            [this] { TKHistoriaDialog::MostrarDelRegistro(dtsFrm->DataSet(), DCOMCnction, window()); });
    });
    NotasBrovan = new TKNotas(PnlMenu);
    NotasBrovan->setObjectName(QStringLiteral("NotasBrovan"));
    NotasBrovan->setAutoRaise(true);

    KNvgdrFrm = new TKNavegador(PnlMenu);
    KNvgdrFrm->setObjectName(QStringLiteral("KNvgdrFrm"));
    KNvgdrFrm->SetFlat(true);
    KNvgdrFrm->SetDataSource(dtsFrm);

    KSDBQbeFrm = new TKSDBQbe(PnlMenu);
    KSDBQbeFrm->setObjectName(QStringLiteral("KSDBQbeFrm"));
    KSDBQbeFrm->SetFlat(true);
    KSDBQbeFrm->setFocusPolicy(Qt::NoFocus);
    KSDBQbeFrm->Refrescar = true; // its window offers "Limpiar", back to every record

    auto *companyLabel = new QLabel(QStringLiteral("&Empresa:"), PnlMenu);
    cmbEmpresa = new QComboBox(PnlMenu);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setMinimumWidth(220);
    cmbEmpresa->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    companyLabel->setBuddy(cmbEmpresa);
    // activated comes from the user's choice only, not from setCurrentIndex. SelectCompany and the
    // restoring of the old entry in CompanyChosen therefore do not start another company change.
    connect(cmbEmpresa, &QComboBox::activated, this, &TfrmFormaMaestro::CompanyChosen);

    auto separator = [this] {
        auto *line = new QFrame(PnlMenu);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    menu->addWidget(spbReporte);
    menu->addWidget(spbPreview);
    menu->addWidget(NotasBrovan);
    menu->addWidget(spbHistoria);
    menu->addWidget(spbExportar);
    menu->addWidget(separator());
    menu->addWidget(KNvgdrFrm);
    menu->addWidget(separator());
    menu->addWidget(KSDBQbeFrm);
    menu->addStretch(1);
    menu->addWidget(companyLabel);
    menu->addWidget(cmbEmpresa);
}

void TfrmFormaMaestro::BuildMain()
{
    PnlFrmPrncpal = NewPanel("PnlFrmPrncpal", this);
    Panel2 = NewPanel("Panel2", PnlFrmPrncpal);
    PnlGrdFrm = NewPanel("PnlGrdFrm", Panel2);
    for (QFrame *panel : {PnlFrmPrncpal, Panel2}) {
        auto *inner = new QVBoxLayout(panel);
        inner->setContentsMargins(0, 0, 0, 0);
    }
    // The panels are nested one in the other, PnlFrmPrncpal around Panel2 around PnlGrdFrm, and
    // only the innermost one holds the editor, the filter bar and the grid.
    PnlFrmPrncpal->layout()->addWidget(Panel2);
    Panel2->layout()->addWidget(PnlGrdFrm);

    ScBFrm = new TScrollBox(PnlGrdFrm);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setFrameShape(QFrame::StyledPanel);
    // The contents grow with the scroll box but never below the minimum size that TScrollContents
    // keeps; below that the scroll bars appear.
    ScBFrm->setWidgetResizable(true);
    m_contents = new TScrollContents(ScBFrm);
    m_contents->setObjectName(QStringLiteral("ScBFrmContents"));
    ScBFrm->setWidget(m_contents);

    dbgFrm = new TBrovanDBgrid(PnlGrdFrm);
    dbgFrm->setObjectName(QStringLiteral("dbgFrm"));
    dbgFrm->setMinimumHeight(90);
    dbgFrm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ScBFrm->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dbgFrm->SetDataSource(dtsFrm);
    dbgFrm->SetTotalsShown(true);
    dbgFrm->SetOptions(dbgFrm->Options() | dgMultiSelect); // records picked for the report
    // The bar has to exist before the layout below places it between the editor and the grid.
    BuildFilterBar();

    // The record editor keeps its design height when it can; the grid takes the rest.
    auto *grid = new QVBoxLayout(PnlGrdFrm);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    // Stretch 0 holds the editor and the filter bar to their wished height, while stretch 1 gives
    // the grid what remains.
    grid->addWidget(ScBFrm, 0);
    grid->addWidget(pnlFiltro, 0);
    grid->addWidget(dbgFrm, 1);
}

void TfrmFormaMaestro::BuildFilterBar()
{
    pnlFiltro = NewPanel("pnlFiltro", PnlGrdFrm);
    auto *bar = new QHBoxLayout(pnlFiltro);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    auto *label = new QLabel(tr("&Filter:"), pnlFiltro);
    label->setObjectName(QStringLiteral("lblFiltro"));
    edtFiltro = new QLineEdit(pnlFiltro);
    edtFiltro->setObjectName(QStringLiteral("edtFiltro"));
    edtFiltro->setPlaceholderText(tr("Type to narrow the list (any column)"));
    edtFiltro->setToolTip(tr("Shows the records that hold every word typed, in any column, whatever the "
                             "case or accents; Escape clears it"));
    edtFiltro->setMaximumWidth(360);
    // The filter is needed for Escape, which eventFilter takes for this box before the form's
    // cancel shortcut can react.
    edtFiltro->installEventFilter(this);
    label->setBuddy(edtFiltro);
    connect(edtFiltro, &QLineEdit::textChanged, this, &TfrmFormaMaestro::FilterChanged);
    // What the report buttons print.
    cmbAlcance = new QComboBox(pnlFiltro);
    cmbAlcance->setObjectName(QStringLiteral("cmbAlcance"));
    // Alcance() reads the choice by position: 0 is the whole list, 1 the current record and 2 the
    // selected ones. Reordering these entries means changing that method too.
    cmbAlcance->addItems({tr("Whole list"), tr("Current record"), tr("Selected records")});
    cmbAlcance->setAccessibleName(tr("What the report prints"));
    cmbAlcance->setToolTip(tr("What the report prints"));
    cmbAlcance->setFocusPolicy(Qt::NoFocus);
    auto *scopeLabel = new QLabel(tr("Report prints:"), pnlFiltro);
    scopeLabel->setObjectName(QStringLiteral("lblAlcance"));
    bar->addWidget(label);
    bar->addWidget(edtFiltro, 1);
    bar->addStretch(1);
    bar->addWidget(scopeLabel);
    bar->addWidget(cmbAlcance);
}

void TfrmFormaMaestro::ExportChosen()
{
    // The folder is looked for in three steps: the one used last, the documents folder, then the
    // home folder. A remembered folder that no longer exists counts as missing.
    QString folder = OpenUserSettings()->value(QStringLiteral("Listas/carpeta")).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // The suggested name joins the form's object name and today's date in ISO form, for example
    // "frmFormaMaestro yyyy-MM-dd.xlsx", so files exported on different days sort by date.
    const QString name = QStringLiteral("%1 %2.xlsx").arg(objectName(), QDate::currentDate().toString(Qt::ISODate));
    QFileDialog dialog(window(), tr("Export the records"), QDir(folder).filePath(name),
                       tr("Excel workbook (*.xlsx);;CSV text (*.csv)"));
    dialog.setObjectName(QStringLiteral("dlgExportarLista"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    if (TApplication::Instance()->ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().front();
    if (QFileInfo(path).suffix().isEmpty())
        path += dialog.selectedNameFilter().contains(QLatin1String("csv")) ? QStringLiteral(".csv")
                                                                           : QStringLiteral(".xlsx");
    // Stored before the export runs, so the folder is remembered even when the export is cancelled
    // or fails.
    OpenUserSettings()->setValue(QStringLiteral("Listas/carpeta"), QFileInfo(path).absolutePath());
    // A cancelled export returns false and shows no notice; a failed one throws and does not get
    // this far.
    if (ExportarLista(path)) {
        m_notice = tr("%1 records exported").arg(dtsFrm->DataSet()->RecordCount());
        m_noticeTimer->start();
        UpdateStateLine();
    }
}

bool TfrmFormaMaestro::ExportarLista(const QString &path)
{
    TListExport exporter;
    exporter.records = dtsFrm->DataSet();
    // A missing dataset and a closed one get the same message. An open dataset without records
    // passes and gives a file with headings only.
    if (!exporter.records || !exporter.records->Active())
        throw Exception(tr("There are no records to export"));
    exporter.records->CheckBrowseMode();
    // The columns follow the order of the grid's model. A column without a field behind it is left
    // out of the file.
    for (int column = 0; column < dbgFrm->model()->columnCount(); ++column)
        if (TField *field = dbgFrm->DataModel()->FieldAt(column))
            exporter.columns << field;
    exporter.headings << tr("Company: %1").arg(cmbEmpresa->currentText());
    // The heading records the filter in force, since the file holds only the records that passed
    // it.
    const QString filter = dbgFrm->RowView()->FilterText().trimmed();
    exporter.headings << (filter.isEmpty() ? tr("Filter: none") : tr("Filter: %1").arg(filter));
    exporter.headings << tr("%1 records, exported on %2")
                             .arg(exporter.records->RecordCount())
                             .arg(FormatSettings::DateTimeToStr(QDateTime::currentDateTime()));
    // The path alone decides the format, so the extension must be settled before this method is
    // called.
    const TListExport::TFormat format = TListExport::FormatOf(path);
    // Short lists are written at once; a long one shows its progress and can be cancelled.
    if (exporter.records->RecordCount() < 5000)
        return exporter.Write(format, path);
    // Reached from 5000 records upwards; 4999 are still written directly above. The lambda may
    // capture by reference because ExecModal returns before the exporter goes out of scope.
    TProgresoExportar progress(window());
    progress.Work = [&](const TListExport::TProgress &told) { return exporter.Write(format, path, told); };
    const bool written = TApplication::Instance()->ExecModal(progress) == QDialog::Accepted;
    // The window is rejected both on cancelling and on failure. Only a failure leaves a text,
    // which is thrown again here so that the caller's handling is the same as for a short list.
    if (!progress.Failure().isEmpty())
        throw Exception(progress.Failure());
    return written;
}

TfrmFormaMaestro::TAlcance TfrmFormaMaestro::Alcance() const
{
    switch (cmbAlcance->currentIndex()) {
    case 1:
        return TAlcance::Actual;
    case 2:
        return TAlcance::Seleccion;
    // Also covers index -1, when the combo has no current entry: the whole list is the fallback.
    default:
        return TAlcance::Lista;
    }
}

// Narrows the dataset to the chosen records for as long as this object lives; the destructor puts
// the former arrangement back. It has to stay in scope until the report has read its rows.
TfrmFormaMaestro::TAlcanceImpresion::TAlcanceImpresion(TfrmFormaMaestro *form) : m_records(form->dtsFrm->DataSet())
{
    const TAlcance alcance = form->Alcance();
    // When the whole list is wanted, or there is nothing to narrow, m_narrowed stays unset and the
    // destructor leaves the dataset alone.
    if (alcance == TAlcance::Lista || !m_records || !m_records->Active() || m_records->IsEmpty())
        return;
    m_records->CheckBrowseMode();
    const QList<int> rows = alcance == TAlcance::Actual ? QList<int>{m_records->CurrentRow()}
                                                        : form->dbgFrm->SelectedRows();
    // Rows as shown are translated into the dataset's read indexes before the arranger is
    // replaced. If rows 0 and 2 map to 5 and 9, the list becomes {5, 9}; a row that gives a
    // negative index is skipped.
    std::vector<int> read;
    for (int row : rows)
        if (const int at = m_records->ReadIndexOf(row); at >= 0)
            read.push_back(at);
    // The arranger in force, if there is one, is kept so that the destructor can restore it.
    m_arranger = m_records->RowArranger();
    // The lambda holds its own copy of the list, because it is called after this constructor has
    // returned.
    m_records->SetRowArranger([read](TDataSet *) { return read; });
    m_narrowed = true;
    m_records->ArrangeRows();
}

TfrmFormaMaestro::TAlcanceImpresion::~TAlcanceImpresion()
{
    if (!m_narrowed || !m_records)
        return;
    m_records->SetRowArranger(m_arranger);
    // Guarded because an exception leaving a destructor would end the program.
    TApplication::Instance()->Guard([this] { m_records->ArrangeRows(); });
}

void TfrmFormaMaestro::FilterChanged(const QString &text)
{
    // Runs on each change of the text, so the list narrows while the user types. The state line is
    // written afterwards to show the new count.
    TApplication::Instance()->Guard([&] { dbgFrm->RowView()->SetFilterText(text); });
    UpdateStateLine();
}

void TfrmFormaMaestro::BuildAuditLine()
{
    GridPanel1 = NewPanel("GridPanel1", this);
    auto *line = new QHBoxLayout(GridPanel1);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    pnlAuditor = NewPanel("pnlAuditor", GridPanel1, QFrame::StyledPanel);
    pnlAuditor->setFrameShadow(QFrame::Sunken);
    auto *audit = new QHBoxLayout(pnlAuditor);
    audit->setContentsMargins(6, 2, 6, 2);
    audit->setSpacing(6);
    // The signed-in user, and apart from it the user who changed the record last.
    lblUsuario = new QLabel(pnlAuditor);
    lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
    auto *userLabel = new QLabel(tr("Last changed by:"), pnlAuditor);
    userLabel->setObjectName(QStringLiteral("lblModificadoPor"));
    DBEUsuario = new TDBEdit(pnlAuditor);
    DBEUsuario->setObjectName(QStringLiteral("DBEUsuario"));
    DBEUsuario->SetReadOnly(true);
    DBEUsuario->SetShaded(true);
    DBEUsuario->setFixedWidth(120);
    // The Tab key passes over this box, but a click still reaches it, for instance to copy the
    // name.
    DBEUsuario->setFocusPolicy(Qt::ClickFocus);
    // A dataset without the audit column leaves the box empty.
    DBEUsuario->SetDataField(QStringLiteral("ACT_USUA"));
    DBEUsuario->SetDataSource(dtsFrm);
    userLabel->setBuddy(DBEUsuario);
    lblEstado = new QLabel(pnlAuditor);
    lblEstado->setObjectName(QStringLiteral("lblEstado"));
    audit->addWidget(lblUsuario);
    audit->addSpacing(12);
    audit->addWidget(userLabel);
    audit->addWidget(DBEUsuario);
    audit->addSpacing(12);
    audit->addWidget(lblEstado, 1);

    PnlBrovaN = NewPanel("PnlBrovaN", GridPanel1);
    auto *brand = new QHBoxLayout(PnlBrovaN);
    brand->setContentsMargins(0, 0, 0, 0);
    ImgBrovan = new QLabel(PnlBrovaN);
    ImgBrovan->setObjectName(QStringLiteral("ImgBrovan"));
    ImgBrovan->setPixmap(BrovanLogo());
    ImgBrovan->setAlignment(Qt::AlignCenter);
    brand->addWidget(ImgBrovan);

    line->addWidget(pnlAuditor, 1);
    line->addWidget(PnlBrovaN, 0);
}

QWidget *TfrmFormaMaestro::ScBFrmContents() const { return m_contents; }

namespace {

// Reading the form's records blocks the window until every row is in (calculated fields and
// posts need the whole result first, so the read is not cut into pieces that would let the user
// act on a half-read set): meanwhile the pointer is a wait cursor and the audit line says why.
class TReadingRecords {
public:
    TReadingRecords(QLabel *stateLine, std::function<void()> whenDone) : m_whenDone(std::move(whenDone))
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (stateLine) {
            stateLine->setText(QStringLiteral("Leyendo registros…"));
            // The read that follows blocks the event loop, so the text has to be painted at once;
            // an ordinary update would appear only after the read had ended.
            stateLine->repaint();
        }
    }
    // Runs on leaving the scope, also when Open throws, so neither the wait cursor nor the reading
    // text can be left behind.
    ~TReadingRecords()
    {
        QGuiApplication::restoreOverrideCursor();
        if (m_whenDone)
            m_whenDone();
    }
    // A copy would restore the override cursor a second time, so copying is ruled out.
    TReadingRecords(const TReadingRecords &) = delete;
    TReadingRecords &operator=(const TReadingRecords &) = delete;

private:
    std::function<void()> m_whenDone;
};

} // namespace

// This step is kept out of the constructor because a virtual call made there would not reach the
// overrides of a derived form.
void TfrmFormaMaestro::AfterConstruction() { FormCreate(this); }

void TfrmFormaMaestro::BuildShortcuts()
{
    using N = TKNavegador;
    const auto navigator = [this](N::TNavigateBtn button) {
        // Goes through the navigator's own button, so a shortcut obeys the same rules as a click.
        // A button that is missing or hidden makes the key do nothing.
        return [this, button] {
            if (QToolButton *target = KNvgdrFrm->Button(button); target && target->isVisible())
                target->click(); // does nothing while the button is disabled
        };
    };
    // One row per command: the action's name, its keys, the work and the navigator button it
    // stands for. ShowShortcutsInHints and UpdateStateLine look actions up by these names, so a
    // renamed action must be changed there as well.
    const struct {
        const char *name;
        QList<QKeySequence> keys;
        std::function<void()> work;
        N::TNavigateBtn button; // the navigator button it stands for, or 0
    } commands[] = {
        {"actNuevo",
         {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Insert)},
         navigator(N::nbInsert),
         N::nbInsert},
        {"actGuardar", {QKeySequence(Qt::CTRL | Qt::Key_S)}, navigator(N::nbPost), N::nbPost},
        {"actCancelar", {QKeySequence(Qt::Key_Escape)}, navigator(N::nbCancel), N::nbCancel},
        {"actBorrar", {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, navigator(N::nbDelete), N::nbDelete},
        {"actModificar", {QKeySequence(Qt::CTRL | Qt::Key_E)}, navigator(N::nbEdit), N::nbEdit},
        {"actRefrescar", {QKeySequence(Qt::Key_F5)}, navigator(N::nbRefresh), N::nbRefresh},
        {"actPrimero", {QKeySequence(Qt::CTRL | Qt::Key_Home)}, navigator(N::nbFirst), N::nbFirst},
        {"actAnterior", {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, navigator(N::nbPrior), N::nbPrior},
        {"actSiguiente", {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, navigator(N::nbNext), N::nbNext},
        {"actUltimo", {QKeySequence(Qt::CTRL | Qt::Key_End)}, navigator(N::nbLast), N::nbLast},
        {"actConsultar", {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { KSDBQbeFrm->click(); }, N::TNavigateBtn(0)},
        {"actVistaPrevia", {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] { spbPreview->click(); }, N::TNavigateBtn(0)},
        {"actImprimir",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
         [this] { spbReporte->click(); },
         N::TNavigateBtn(0)},
        {"actBuscarCampo", {QKeySequence(Qt::Key_F4)}, [this] { LookUpInFocusedBox(); }, N::TNavigateBtn(0)},
        {"actNotas", {QKeySequence(Qt::Key_F2)}, [this] { NotesOfFocusedBox(); }, N::TNavigateBtn(0)},
        {"actExportar",
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
         [this] { spbExportar->click(); },
         N::TNavigateBtn(0)},
        {"actHistoria", {QKeySequence(Qt::CTRL | Qt::Key_H)}, [this] { spbHistoria->click(); }, N::TNavigateBtn(0)},
        {"actFiltrar",
         {QKeySequence(Qt::CTRL | Qt::Key_B)},
         [this] {
             edtFiltro->setFocus(Qt::ShortcutFocusReason);
             // With the old text selected, typing replaces the filter instead of adding to it.
             edtFiltro->selectAll();
         },
         N::TNavigateBtn(0)},
    };
    for (const auto &command : commands) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(command.name));
        action->setShortcuts(command.keys);
        // Wherever the focus is in the form, and only there: a host's other windows keep their keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The table is local to this method, so the connection needs its own copy of the function.
        const std::function<void()> work = command.work;
        connect(action, &QAction::triggered, this, [work] { TApplication::Instance()->Guard(work); });
        addAction(action);
        // A command can have several keys, but the navigator is told only the first: Ctrl+N for
        // actNuevo, not Insert.
        if (command.button)
            KNvgdrFrm->SetShortcut(command.button, command.keys.front());
    }
    ShowShortcutsInHints();
}

QAction *TfrmFormaMaestro::Accion(const QString &name) const
{
    // Only direct children are searched, so an action of the same name deeper in the tree is not
    // taken by mistake. The result is null when there is none.
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

// Runs in the constructor and again in FormCreate, where the lookups, calendars and notes buttons
// added by a derived form are there to be found.
void TfrmFormaMaestro::ShowShortcutsInHints()
{
    const auto withKey = [](QWidget *control, const QString &key) {
        // The hint without its key is kept in the BrovanHint property. On the second run
        // "Imprimir" is read from there and not from the tooltip, which would otherwise grow a
        // second key in brackets.
        const QString hint = control->property("BrovanHint").toString().isEmpty()
                                 ? control->toolTip()
                                 : control->property("BrovanHint").toString();
        control->setProperty("BrovanHint", hint);
        control->setToolTip(hint.isEmpty() ? key : QStringLiteral("%1 (%2)").arg(hint, key));
    };
    const auto keyOf = [this](const char *action) {
        // The action is used without a null check, so each name passed in below must exist in the
        // table of BuildShortcuts.
        return Accion(QString::fromLatin1(action))->shortcut().toString(QKeySequence::NativeText);
    };
    withKey(KSDBQbeFrm, keyOf("actConsultar"));
    withKey(spbPreview, keyOf("actVistaPrevia"));
    withKey(spbReporte, keyOf("actImprimir"));
    withKey(edtFiltro, keyOf("actFiltrar"));
    withKey(spbHistoria, keyOf("actHistoria"));
    withKey(spbExportar, keyOf("actExportar"));
    for (TKPField *lookup : findChildren<TKPField *>())
        withKey(lookup, keyOf("actBuscarCampo"));
    for (TKsFecha *calendar : findChildren<TKsFecha *>())
        withKey(calendar, keyOf("actBuscarCampo"));
    for (TKNotas *notes : findChildren<TKNotas *>())
        withKey(notes, keyOf("actNotas"));
}

namespace {

// The data field of the box that has the keyboard focus inside `form`, or empty.
QString FocusedField(const QWidget *form)
{
    // Only a TDBEdit inside this form counts. With the focus in another kind of control or in
    // another window the result is empty.
    auto *edit = qobject_cast<TDBEdit *>(QApplication::focusWidget());
    if (!edit || !form->isAncestorOf(edit))
        return QString();
    return edit->DataField();
}

} // namespace

void TfrmFormaMaestro::LookUpInFocusedBox()
{
    const QString field = FocusedField(this);
    if (field.isEmpty())
        return;
    // Calendars are tried before lookups, and the first match ends the search. A disabled button
    // is passed over, so the key cannot get round a field that may not be changed.
    for (TKsFecha *calendar : findChildren<TKsFecha *>()) {
        if (calendar->isEnabled() && calendar->DatField().compare(field, Qt::CaseInsensitive) == 0) {
            calendar->ShowCalendar();
            return;
        }
    }
    for (TKPField *lookup : findChildren<TKPField *>()) {
        // A lookup is matched by the first of its Variables, trimmed and without regard to case: "
        // codigo" there fits a box on CODIGO. A lookup without variables cannot be matched.
        if (lookup->isEnabled() && !lookup->Variables.isEmpty() &&
            lookup->Variables.front().trimmed().compare(field, Qt::CaseInsensitive) == 0) {
            lookup->click();
            return;
        }
    }
}

void TfrmFormaMaestro::NotesOfFocusedBox()
{
    const QString field = FocusedField(this);
    // Looks for a notes button tied to the focused field. Without a focused field, or without such
    // a button, the click goes to the toolbar's NotasBrovan.
    for (TKNotas *notes : findChildren<TKNotas *>()) {
        if (notes != NotasBrovan && !field.isEmpty() && notes->Campo.compare(field, Qt::CaseInsensitive) == 0) {
            notes->click();
            return;
        }
    }
    NotasBrovan->click();
}

void TfrmFormaMaestro::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The host window is known for certain only when the form is shown, so it is looked up here,
    // and before the geometry is restored to it.
    WatchWindow();
    // The flag makes this happen once: a form hidden and shown again keeps the place the user has
    // given it since.
    if (!m_placeRestored && m_window) {
        m_placeRestored = true;
        // The key begins with the object name, so forms with different names remember their
        // windows separately.
        const QByteArray place = OpenUserSettings()->value(objectName() + QStringLiteral("/ventana")).toByteArray();
        if (!place.isEmpty())
            m_window->restoreGeometry(place);
    }
}

void TfrmFormaMaestro::WatchWindow()
{
    QWidget *top = window();
    // The form may have been moved to another host since it was last shown. The filter then moves
    // along, so that only the current window's closing is held up.
    if (top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    if (m_window)
        m_window->installEventFilter(this);
}

void TfrmFormaMaestro::SaveWindowPlace()
{
    // Before the first showing the window still has its initial size, and saving that would
    // overwrite the place stored earlier.
    if (m_window && m_placeRestored)
        OpenUserSettings()->setValue(objectName() + QStringLiteral("/ventana"), m_window->saveGeometry());
}

// The window that holds the form asks before anything closes: a record with changes is saved,
// discarded or the closing is cancelled, and the window with it stays.
bool TfrmFormaMaestro::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the filter box clears the filter, before the frame's Escape (cancel) sees it.
    if (watched == edtFiltro && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !edtFiltro->text().isEmpty()) {
            // Accepting ShortcutOverride tells Qt to deliver Escape as an ordinary key press
            // instead of firing actCancelar. The key press that follows clears the box and stops
            // here. With an empty box neither branch applies, and Escape can cancel the edit.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                edtFiltro->clear();
            return event->type() == QEvent::KeyPress;
        }
    }
    if (watched == m_window && event->type() == QEvent::Close) {
        if (!ResolverCambiosPendientes()) {
            // Ignoring the event keeps the window open, and returning true keeps the window from
            // handling it after all.
            event->ignore();
            return true;
        }
        SaveWindowPlace();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmFormaMaestro::RecordPosted()
{
    m_notice = tr("Record saved");
    m_noticeTimer->start();
    UpdateStateLine();
}

void TfrmFormaMaestro::FormCreate(QObject *Sender)
{
    Q_UNUSED(Sender);
    auto *app = TApplication::Instance();
    // These are defaults only: a dataset or a Forma already set, for example by a derived form, is
    // kept.
    if (NotasBrovan && !NotasBrovan->Dataset() && dtsFrm->DataSet())
        NotasBrovan->SetDataset(dtsFrm->DataSet());
    if (NotasBrovan && NotasBrovan->Forma.isEmpty())
        NotasBrovan->Forma = objectName();
    // Comes first because the later steps use what it learns: the read-only flag and the company
    // the server is working in. When the call fails, Guard lets the form carry on being set up.
    app->Guard([this] { LearnSessionUser(); });
    // Must come before the records are opened, so that a read-only session never sees them as
    // editable.
    ApplyReadOnlySession();
    FillCompanies();
    // The company change runs once at the start, so that a derived form's handler sets up what
    // depends on the company; the base handler opens the records.
    app->Guard([this] { cmbEmpresaChange(this); });
    ShowShortcutsInHints();
    // Opens the dataset when the company handler has left it closed, as a derived form's own
    // handler may. When the handler has already opened it, nothing is read twice.
    app->Guard([this, app] {
        TDataSet *dataSet = dtsFrm->DataSet();
        // Records of a company the server did not take are not read.
        if (dataSet && !dataSet->Active() && m_serverCompany == app->Tag) {
            TReadingRecords reading(lblEstado, [this] { UpdateStateLine(); });
            dataSet->Open();
        }
    });
}

void TfrmFormaMaestro::cmbEmpresaChange(QObject *Sender)
{
    Q_UNUSED(Sender);
    TApplication::Instance()->Guard([this] {
        TDataSet *dataSet = dtsFrm->DataSet();
        if (!dataSet)
            return;
        // The records are read again for the company now in the application's Tag, once the
        // server works in it too; until then the form shows none.
        dataSet->Close();
        // An exception here skips the opening below, and the dataset stays closed instead of
        // showing records of a company the server refused. When the server already works in this
        // company, the call does nothing.
        TellServerCompany(TApplication::Instance()->Tag);
        // Declared after the server call so that the wait cursor covers only the reading. Its
        // destructor then has the state line written again.
        TReadingRecords reading(lblEstado, [this] { UpdateStateLine(); });
        dataSet->Open();
    });
}

void TfrmFormaMaestro::LearnSessionUser()
{
    const QVariantMap user = DCOMCnction->Invoke(QStringLiteral("ValidarUsuario")).toMap();
    // A missing entry converts to false, so the session is read-only only when the answer says so.
    m_readOnlySession = user.value(QStringLiteral("soloConsulta")).toBool();
    bool known = false;
    // The flag tells a real code 0 apart from a missing or unreadable entry, which leaves
    // m_serverCompany as it was.
    const int company = user.value(QStringLiteral("empresa")).toInt(&known);
    if (known)
        m_serverCompany = company;
}

void TfrmFormaMaestro::ApplyReadOnlySession()
{
    TDataSet *dataSet = dtsFrm->DataSet();
    if (!dataSet || !m_readOnlySession)
        return;
    // Set here but not taken back: outside a read-only session the method returns early and leaves
    // the dataset's own setting alone.
    dataSet->ReadOnly = true;
    // The controls ask again whether they may edit.
    dataSet->DataEvent(TDataEvent::deUpdateState);
}

void TfrmFormaMaestro::TellServerCompany(int code)
{
    if (code == m_serverCompany)
        return;
    QVariantList args{code};
    DCOMCnction->Invoke(QStringLiteral("CambiarEmpresa"), args);
    // Remembered only after the call has returned. If it throws, the old code stays, and the next
    // attempt asks the server again.
    m_serverCompany = code;
}

void TfrmFormaMaestro::FillCompanies()
{
    cmbEmpresa->clear();
    // No entry is chosen while the list is being filled. If the request fails, the list stays
    // empty and SelectCompany ends at -1 too.
    m_selectedIndex = -1;
    TApplication::Instance()->Guard([this] {
        const QVariant answer = DCOMCnction->Invoke(QStringLiteral("ListarEmpresas"));
        for (const QVariant &entry : answer.toList()) {
            const QVariantList company = entry.toList();
            // An entry is a list of code and name. A pair such as 3 and "Norte" becomes the text
            // "Norte" with 3 as its data and "3" as its tooltip; a shorter entry is left out.
            if (company.size() < 2)
                continue;
            const int code = company.at(0).toInt();
            cmbEmpresa->addItem(company.at(1).toString(), code);
            cmbEmpresa->setItemData(cmbEmpresa->count() - 1, QString::number(code), Qt::ToolTipRole);
        }
    });
    SelectCompany(TApplication::Instance()->Tag);
}

void TfrmFormaMaestro::SelectCompany(int code)
{
    // findData gives -1 for a code that is not in the list, and the combo then shows no company.
    m_selectedIndex = cmbEmpresa->findData(code);
    cmbEmpresa->setCurrentIndex(m_selectedIndex);
}

void TfrmFormaMaestro::CompanyChosen(int index)
{
    auto *app = TApplication::Instance();
    // Choosing the entry that is already current changes nothing, so the records are not read
    // again.
    if (index < 0 || index == m_selectedIndex)
        return;
    // The record being edited belongs to the company being left.
    if (!ResolverCambiosPendientes()) {
        // The combo already shows the new entry at this point and has to be set back to the
        // company still in use.
        cmbEmpresa->setCurrentIndex(m_selectedIndex);
        return;
    }
    // The server decides whether the session may work in that company.
    const int code = cmbEmpresa->itemData(index).toInt();
    if (!app->Guard([this, code] { TellServerCompany(code); })) {
        cmbEmpresa->setCurrentIndex(m_selectedIndex);
        return;
    }
    // Only after the server has agreed do the index and the application's Tag change. The handler
    // below reads Tag, so it has to be set before the call.
    m_selectedIndex = index;
    app->Tag = code;
    app->Guard([this] { cmbEmpresaChange(this); });
}

void TfrmFormaMaestro::DwAsignarRptPreview(const QList<QObject *> &reportHolders) { m_reportHolders = reportHolders; }

void TfrmFormaMaestro::CambiarAltura(int height) { resize(width(), height); }

void TfrmFormaMaestro::CambiarTamano(int width, int height) { resize(width, height); }

bool TfrmFormaMaestro::ResolverCambiosPendientes()
{
    // The answer is Guard's own result: true means the caller may go on. A save that fails and a
    // cancelled question both throw, so both give false and the record stays in edit.
    return TApplication::Instance()->Guard([this] {
        TDataSet *dataSet = dtsFrm->DataSet();
        if (!dataSet || !dataSet->IsEditing())
            return;
        // Text still in the focused box has not reached the dataset yet. Without these two calls
        // Modified() could miss the last thing typed, and the record would be left without a
        // question.
        TDataLink::UpdateFocusedControl(dataSet);
        dataSet->UpdateRecord();
        // A record opened for editing but not changed is released without asking.
        if (!dataSet->Modified()) {
            dataSet->Cancel();
            return;
        }
        QMessageBox ask(QMessageBox::Question, tr("Unsaved changes"),
                        tr("The record has unsaved changes. Do you want to save them?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window());
        ask.setObjectName(QStringLiteral("dlgCambiosSinGuardar"));
        ask.setDefaultButton(QMessageBox::Save);
        // Closing the box or pressing Escape counts as Cancel, so no changes are lost by accident.
        ask.setEscapeButton(QMessageBox::Cancel);
        TApplication::Instance()->ExecModal(ask);
        switch (ask.standardButton(ask.clickedButton())) {
        case QMessageBox::Save:
            dataSet->Post();
            break;
        case QMessageBox::Discard:
            dataSet->Cancel();
            break;
        default: // "Cancelar", or the box closed: nothing changes
            // EAbort makes the surrounding Guard return false, which tells the caller to stay.
            throw EAbort();
        }
    });
}

// Puts the text together from parts that may be absent. Record 3 of 12 filtered from 120, in edit
// state, reads "Registro 3 de 12", then "12 of 120 records", then "Modificando", parted by dots. A
// closed or missing dataset leaves only a pending notice, if there is one.
void TfrmFormaMaestro::UpdateStateLine()
{
    TDataSet *dataSet = dtsFrm->DataSet();
    QString text;
    if (dataSet && dataSet->Active()) {
        text = dataSet->IsEmpty()
                   ? QStringLiteral("Sin registros")
                   : QStringLiteral("Registro %1 de %2").arg(dataSet->RecNo()).arg(dataSet->RecordCount());
        if (!dbgFrm->RowView()->FilterText().trimmed().isEmpty())
            text += QStringLiteral("  ·  ") +
                    tr("%1 of %2 records").arg(dataSet->RecordCount()).arg(dataSet->ReadRecordCount());
        const QString state = StateText(dataSet->State());
        if (!state.isEmpty())
            text += QStringLiteral("  ·  ") + state;
    }
    if (dataSet && dataSet->IsEditing())
        m_notice.clear(); // the notice was about the record saved before this change
    if (!m_notice.isEmpty())
        text += QStringLiteral("  ·  ") + m_notice;
    lblEstado->setText(text);
    lblUsuario->setText(tr("User: %1").arg(gStCodiUsua));
    // The action is missing while the constructor has not yet reached BuildShortcuts, and a signal
    // from the data source can already lead here, hence the check.
    if (QAction *cancel = Accion(QStringLiteral("actCancelar")))
        cancel->setEnabled(dataSet && dataSet->IsEditing()); // Escape goes on to the host otherwise
}
