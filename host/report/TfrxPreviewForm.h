#pragma once

#include "BrovanHostGlobal.h"
#include "TfrxExportResult.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;
class TfrxReport;
class TfrxPreviewPage;

// The preview window of a prepared report: one page at a time, zoom, page navigation, print and
// export to PDF or bitmap files. Long exports show their progress and can be cancelled.
class BROVANHOST_EXPORT TfrxPreviewForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TfrxReport *report, QWidget *parent = nullptr);
    ~TfrxPreviewForm() override;

    TfrxReport *Report() const { return m_report; }
    int PageIndex() const { return m_pageIndex; } // 0-based
    int PageCount() const;
    double Zoom() const { return m_zoom; }

    void SetPageIndex(int index);
    void First() { SetPageIndex(0); }
    void Prior() { SetPageIndex(m_pageIndex - 1); }
    void Next() { SetPageIndex(m_pageIndex + 1); }
    void Last() { SetPageIndex(PageCount() - 1); }
    void SetZoom(double zoom);
    void ZoomIn() { SetZoom(m_zoom * 1.25); }
    void ZoomOut() { SetZoom(m_zoom / 1.25); }
    void ZoomToWidth();
    void ZoomWholePage();

    bool Print();
    // Each export asks for its file in a file dialog ("dlgExportar", run through the application's
    // modal windows) that offers SuggestedFileName; a name typed without an extension gets the
    // one of its kind. Cancelled when the dialog is.
    TfrxExportResult ExportToPdf();
    TfrxExportResult ExportToBmp();

    // While the report still prepares its pages the preview shows those laid out so far; printing
    // and exports wait for the last one (their buttons and keys do nothing, and Print and the
    // exports answer false and Cancelled).
    void SetPreparing(bool preparing);
    bool Preparing() const { return m_preparing; }
    // More pages were laid out: the page count and the moves follow them.
    void PagesAdded() { updateControls(); }

    // The file name first offered for an export: the report's title and today's date, in the
    // folder of the last export (remembered in the user's settings) or the documents folder (the
    // home folder when there is none).
    QString SuggestedFileName(const QString &suffix) const;
    // Remembers the folder of an export for the next one.
    static void RememberFolder(const QString &path);

private:
    QString askFile(const QString &caption, const QString &filter, const QString &suffix);
    TfrxExportResult runExport(const QString &caption, bool showProgress,
                               const std::function<TfrxExportResult(const TfrxExportProgress &)> &work);
    void updateControls();
    QToolButton *addButton(const QString &name, const QString &text, const std::function<void()> &action);

    TfrxReport *m_report;
    int m_pageIndex = 0;
    double m_zoom = 1.0;
    TfrxPreviewPage *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSpinBox *m_pageNumber = nullptr;
    QLabel *m_pageCount = nullptr;
    QLabel *m_zoomLabel = nullptr;
    bool m_preparing = false;
};
