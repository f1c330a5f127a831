/*
 * Shows a report's prepared pages in a dialog, one at a time, and sends them to a printer or an
 * export file. Buttons, shortcuts and the page box lead to SetPageIndex, SetZoom or an output
 * method; the first two clamp their value and call updateControls, which repaints the page and
 * brings the controls in line with the state. The form reads the pages straight from the report,
 * so they can grow while it is open, and the output methods decline while it is marked as
 * preparing. Exports ask for a path, run a filter with optional progress, and throw when it fails.
 */
#include "TfrxPreviewForm.h"

#include "TApplication.h"
#include "TfrxBMPExport.h"
#include "TfrxPDFExport.h"
#include "TfrxPagePainter.h"
#include "TfrxReport.h"
#include "UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

// The page on screen: painted from the prepared pages at the preview's zoom.
class TfrxPreviewPage : public QWidget {
public:
    TfrxPreviewPage(const TfrxPreparedPages &pages, QWidget *parent) : QWidget(parent), m_pages(pages), m_painter(pages)
    {
        setObjectName(QStringLiteral("PreviewPage"));
    }

    void Show(int index, double zoom)
    {
        m_index = index;
        m_zoom = zoom;
        // With no pages the widget still needs a size, so it takes A4. Otherwise the index must be
        // valid, because Page throws when it is out of range.
        const QSizeF paper = m_pages.IsEmpty() ? QSizeF(210, 297) : m_pages.Page(index).PaperSize;
        setFixedSize(QSize(qRound(paper.width() * dotsPerMm()), qRound(paper.height() * dotsPerMm())));
        update();
    }
    // Zoom 1 means 96 pixels per inch, about 3.78 per millimetre: an A4 page 210 mm wide becomes
    // 794 pixels.
    double dotsPerMm() const { return m_zoom * 96.0 / 25.4; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Qt does not support exceptions that pass through its event handling, so painting has to
        // stay inside the guarded call.
        TApplication::Instance()->Guard([&] {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::white);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // The report can empty its pages while this widget exists, so the stored index is
            // checked again at each paint.
            if (m_index >= 0 && m_index < m_pages.Count())
                m_painter.Paint(painter, m_index, dotsPerMm());
            painter.setPen(Qt::gray);
            // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width
            // and height; unshrunk, its right and bottom lines would fall outside the widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        });
    }

private:
    const TfrxPreparedPages &m_pages;
    TfrxPagePainter m_painter;
    int m_index = 0;
    double m_zoom = 1.0;
};

TfrxPreviewForm::TfrxPreviewForm(TfrxReport *report, QWidget *parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("frxPreviewForm"));
    setWindowTitle(report->Title.isEmpty() ? tr("Preview") : tr("Preview - %1").arg(report->Title));
    m_zoom = report->PreviewOptions.Zoom > 0 ? report->PreviewOptions.Zoom : 1.0;

    auto *toolBar = new QHBoxLayout;
    addButton(QStringLiteral("btnPrint"), tr("Print"), [this] { Print(); });
    addButton(QStringLiteral("btnExportPdf"), tr("PDF"), [this] { ExportToPdf(); });
    addButton(QStringLiteral("btnExportBmp"), tr("Bitmap"), [this] { ExportToBmp(); });
    addButton(QStringLiteral("btnZoomIn"), tr("Zoom in"), [this] { ZoomIn(); });
    addButton(QStringLiteral("btnZoomOut"), tr("Zoom out"), [this] { ZoomOut(); });
    addButton(QStringLiteral("btnZoomWidth"), tr("Page width"), [this] { ZoomToWidth(); });
    addButton(QStringLiteral("btnZoomPage"), tr("Whole page"), [this] { ZoomWholePage(); });
    addButton(QStringLiteral("btnFirst"), tr("First"), [this] { First(); });
    addButton(QStringLiteral("btnPrior"), tr("Prior"), [this] { Prior(); });
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("edPage"));
    // Without this, typing 12 would jump to page 1 first; now the value is reported once the entry
    // is finished.
    m_pageNumber->setKeyboardTracking(false);
    // The box counts from 1 and the page index from 0. The 0 it holds when there are no pages
    // becomes -1, which SetPageIndex clamps.
    connect(m_pageNumber, &QSpinBox::valueChanged, this,
            [this](int value) { TApplication::Instance()->Guard([&] { SetPageIndex(value - 1); }); });
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("lblPageCount"));
    addButton(QStringLiteral("btnNext"), tr("Next"), [this] { Next(); });
    addButton(QStringLiteral("btnLast"), tr("Last"), [this] { Last(); });
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("lblZoom"));
    const QStringList order = {"btnPrint",     "btnExportPdf", "btnExportBmp", "btnZoomIn", "btnZoomOut",
                               "btnZoomWidth", "btnZoomPage",  "btnFirst",     "btnPrior"};
    // The buttons are looked up by object name here, for the shortcuts and in updateControls, so a
    // renamed button must be renamed in those places too.
    for (const QString &name : order)
        toolBar->addWidget(findChild<QToolButton *>(name));
    toolBar->addWidget(m_pageNumber);
    toolBar->addWidget(m_pageCount);
    toolBar->addWidget(findChild<QToolButton *>(QStringLiteral("btnNext")));
    toolBar->addWidget(findChild<QToolButton *>(QStringLiteral("btnLast")));
    toolBar->addWidget(m_zoomLabel);
    toolBar->addStretch();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sbPages"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The page widget and its painter keep a reference to the report's pages, not a copy. Pages
    // added later are therefore visible to them, and the report must outlive this window.
    m_page = new TfrxPreviewPage(report->PreparedPages(), m_scroll);
    m_scroll->setWidget(m_page);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolBar);
    layout->addWidget(m_scroll, 1);
    resize(900, 1000);

    // Keys of the preview: print, export, zoom and the pages.
    const struct {
        const char *button;
        QList<QKeySequence> keys;
    } keys[] = {
        {"btnPrint", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {"btnExportPdf", {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {"btnZoomIn", {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}},
        {"btnZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {"btnFirst", {QKeySequence(Qt::CTRL | Qt::Key_Home)}},
        {"btnPrior", {QKeySequence(Qt::Key_PageUp)}},
        {"btnNext", {QKeySequence(Qt::Key_PageDown)}},
        {"btnLast", {QKeySequence(Qt::CTRL | Qt::Key_End)}},
    };
    for (const auto &key : keys) {
        auto *button = findChild<QToolButton *>(QString::fromLatin1(key.button));
        auto *action = new QAction(this);
        action->setShortcuts(key.keys);
        // The shortcut clicks the button instead of calling the action directly. A disabled button
        // ignores the click, so the keys follow the enabled state set in updateControls and run
        // through the same guard.
        connect(action, &QAction::triggered, button, &QToolButton::click);
        addAction(action);
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(button->text(), key.keys.front().toString(QKeySequence::NativeText)));
    }
    // This comes last because updateControls uses the page widget, the labels and the buttons
    // without checking for null.
    updateControls();
}

QString TfrxPreviewForm::SuggestedFileName(const QString &suffix) const
{
    // The remembered folder may have been deleted or sit on a drive that is gone, so it is used
    // only if it still exists.
    QString folder = OpenUserSettings()->value(QStringLiteral("Informes/carpeta")).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents folder the file dialog would fall back on whatever folder it saw last.
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString title = m_report->Title.isEmpty() ? m_report->objectName() : m_report->Title;
    // Characters that no file name of any system takes.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    // Forbidden characters become spaces and simplified() then collapses the runs: "A/B: C" ends
    // as "A B C". A title made of nothing else comes out empty and falls back to the generic name.
    title = title.replace(unsafe, QStringLiteral(" ")).simplified();
    if (title.isEmpty())
        title = tr("Report");
    // The date is that of the preparation, so a preview left open past midnight keeps it; today's
    // date serves only when the report was never prepared.
    const QString date = m_report->PreparedAt().isValid() ? m_report->PreparedAt().date().toString(Qt::ISODate)
                                                          : QDate::currentDate().toString(Qt::ISODate);
    return QDir(folder).filePath(QStringLiteral("%1 %2.%3").arg(title, date, suffix));
}

void TfrxPreviewForm::RememberFolder(const QString &path)
{
    OpenUserSettings()->setValue(QStringLiteral("Informes/carpeta"), QFileInfo(path).absolutePath());
}

QString TfrxPreviewForm::askFile(const QString &caption, const QString &filter, const QString &suffix)
{
    QFileDialog dialog(this, caption, SuggestedFileName(suffix), filter);
    dialog.setObjectName(QStringLiteral("dlgExportar"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, in the language of the rest of the program.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(suffix);
    if (TApplication::Instance()->ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString path = dialog.selectedFiles().front();
    // A name typed without an extension gets the one of its kind.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    // The folder is stored before the export runs, so it is kept even if the export then fails or
    // is cancelled.
    RememberFolder(path);
    return path;
}

TfrxPreviewForm::~TfrxPreviewForm() = default;

QToolButton *TfrxPreviewForm::addButton(const QString &name, const QString &text, const std::function<void()> &action)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    // The lambda holds its own copy of the action, because the reference parameter may be gone by
    // the time the button is clicked.
    connect(button, &QToolButton::clicked, this, [action] { TApplication::Instance()->Guard(action); });
    return button;
}

int TfrxPreviewForm::PageCount() const { return m_report->PreparedPages().Count(); }

void TfrxPreviewForm::SetPageIndex(int index)
{
    // Prior, Next and Last pass their index unchecked and rely on this clamp. With no pages Last
    // passes -1, and the inner max keeps the upper bound at 0, since std::clamp needs bounds in
    // order.
    m_pageIndex = std::clamp(index, 0, std::max(0, PageCount() - 1));
    updateControls();
}

void TfrxPreviewForm::SetZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateControls();
}

void TfrxPreviewForm::ZoomToWidth()
{
    if (PageCount() == 0)
        return;
    // This is the page width in pixels at zoom 1, so dividing the room by it gives the zoom. For
    // A4 and a viewport 1000 pixels wide: 992 / 793.7, about 1.25.
    const double width = m_report->PreparedPages().Page(m_pageIndex).PaperSize.width() * 96.0 / 25.4;
    const int room = m_scroll->viewport()->width() - 8;
    SetZoom(room > 0 ? room / width : 1.0);
}

void TfrxPreviewForm::ZoomWholePage()
{
    if (PageCount() == 0)
        return;
    const QSizeF paper = m_report->PreparedPages().Page(m_pageIndex).PaperSize * (96.0 / 25.4);
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    if (room.width() <= 0 || room.height() <= 0)
        return;
    // The smaller ratio makes both sides fit. A4 in an 800 by 600 viewport gives 792 / 793.7 and
    // 592 / 1122.5, so the height decides and the zoom is about 0.53.
    SetZoom(std::min(room.width() / paper.width(), room.height() / paper.height()));
}

void TfrxPreviewForm::updateControls()
{
    const int count = PageCount();
    m_page->Show(m_pageIndex, m_zoom);
    // Changing the range or value would emit valueChanged and come back here through SetPageIndex.
    // The signals stay blocked until the method returns.
    const QSignalBlocker blocker(m_pageNumber);
    m_pageNumber->setRange(count > 0 ? 1 : 0, std::max(count, 0));
    m_pageNumber->setValue(count > 0 ? m_pageIndex + 1 : 0);
    m_pageCount->setText(m_preparing ? tr("of %1, preparing the rest").arg(count) : tr("of %1").arg(count));
    m_zoomLabel->setText(QStringLiteral("%1%").arg(qRound(m_zoom * 100)));
    findChild<QToolButton *>(QStringLiteral("btnFirst"))->setEnabled(m_pageIndex > 0);
    findChild<QToolButton *>(QStringLiteral("btnPrior"))->setEnabled(m_pageIndex > 0);
    // With no pages the comparison is 0 < -1, so both forward buttons are disabled as well.
    findChild<QToolButton *>(QStringLiteral("btnNext"))->setEnabled(m_pageIndex < count - 1);
    findChild<QToolButton *>(QStringLiteral("btnLast"))->setEnabled(m_pageIndex < count - 1);
    for (const char *name : {"btnPrint", "btnExportPdf", "btnExportBmp"})
        findChild<QToolButton *>(QLatin1String(name))->setEnabled(!m_preparing);
}

void TfrxPreviewForm::SetPreparing(bool preparing)
{
    m_preparing = preparing;
    updateControls();
}

bool TfrxPreviewForm::Print()
{
    // The disabled button is not enough, as this method is public and can be called directly.
    if (m_preparing)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (TApplication::Instance()->ExecModal(dialog) != QDialog::Accepted)
        return false;
    // The dialog has written the user's choices into the printer. The pages go out as they are,
    // without preparing the report again.
    return m_report->PrintPreparedPages(printer);
}

TfrxExportResult TfrxPreviewForm::runExport(const QString &caption, bool showProgress,
                                            const std::function<TfrxExportResult(const TfrxExportProgress &)> &work)
{
    // An empty callback stands for no progress window, and so no way to cancel.
    if (!showProgress)
        return work({});
    QProgressDialog progress(caption, tr("Cancel"), 0, PageCount(), this);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    // The preview is blocked while events are processed below, so a second export cannot be
    // started from it in the middle of this one.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    return work([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        // The export runs in this thread, so a click on Cancel is noticed only when events are
        // handled here, between two progress steps.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
}

TfrxExportResult TfrxPreviewForm::ExportToPdf()
{
    if (m_preparing)
        return TfrxExportResult::Cancelled;
    const QString path = askFile(tr("Export to PDF"), tr("PDF files (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty())
        return TfrxExportResult::Cancelled;
    // Stands in when the report has no filter or its filter was deleted, which resets the
    // QPointer. It lives until the method ends, so the pointer stays valid for the export and for
    // LastError.
    TfrxPDFExport defaults;
    TfrxPDFExport *filter = m_report->PDFExport ? m_report->PDFExport.data() : &defaults;
    const TfrxExportResult result = runExport(tr("Exporting to PDF"), filter->ShowProgress, [&](const auto &progress) {
        return filter->Export(m_report->PreparedPages(), path, progress);
    });
    // Callers get a cancelled export as a result but a failed one as an exception carrying the
    // filter's message.
    if (result == TfrxExportResult::Failed)
        throw Exception(filter->LastError);
    return result;
}

TfrxExportResult TfrxPreviewForm::ExportToBmp()
{
    if (m_preparing)
        return TfrxExportResult::Cancelled;
    const QString path = askFile(tr("Export to bitmap"), tr("Bitmap files (*.bmp);;PNG files (*.png)"),
                                 QStringLiteral("bmp"));
    if (path.isEmpty())
        return TfrxExportResult::Cancelled;
    // Same scheme as for PDF: the report's filter if it is still there, else a local one with
    // default settings.
    TfrxBMPExport defaults;
    TfrxBMPExport *filter = m_report->BMPExport ? m_report->BMPExport.data() : &defaults;
    const TfrxExportResult result = runExport(tr("Exporting to bitmap"), filter->ShowProgress,
                                              [&](const auto &progress) {
                                                  return filter->Export(m_report->PreparedPages(), path, progress);
                                              });
    if (result == TfrxExportResult::Failed)
        throw Exception(filter->LastError);
    return result;
}
