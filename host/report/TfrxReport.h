#pragma once

#include "TfrxBand.h"
#include "TfrxDataSet.h"
#include "TfrxPreparedPages.h"
#include "TfrxTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QPrinter;
class TfrxPDFExport;
class TfrxBMPExport;

// A banded report: a template read from XML, report datasets, named band handlers and the
// value-request event. PrepareReport lays the records out into prepared pages, which the preview
// window shows and which print, PDF and bitmap export paint.
class BROVANHOST_EXPORT TfrxReport : public QObject {
    Q_OBJECT
public:
    using TfrxBandHandler = std::function<void(TfrxBand &sender)>;
    using TfrxGetValueEvent = std::function<void(const QString &varName, QVariant &value)>;

    explicit TfrxReport(QObject *owner = nullptr);
    ~TfrxReport() override;

    // Loading: ETemplateError on any fault; the report keeps its previous template then.
    void LoadFromFile(const QString &path);
    void LoadFromResource(const QString &resourcePath); // ":/..." or a resource name without ":/"
    void LoadFromXml(const QByteArray &xml, const QString &sourceName);
    bool IsLoaded() const { return m_loaded; }
    const TfrxTemplate &Template() const { return m_template; }

    // Report datasets, found by UserName (case-insensitive). The report does not own them.
    void AddDataset(TfrxDataSet *dataSet);
    void RemoveDataset(TfrxDataSet *dataSet);
    TfrxDataSet *GetDataset(const QString &userName) const;

    TfrxGetValueEvent OnGetValue;

    // Band handlers, bound by the name the template gives (case-insensitive).
    void RegisterHandler(const QString &name, TfrxBandHandler handler);
    bool HasHandler(const QString &name) const;

    // Prepares the pages from the current records. Each run starts from the template as loaded,
    // so what handlers changed in an earlier run does not carry over. With clearLastReport false
    // the new pages follow those of the last run. Errors (a dataset or handler the template
    // names and the report lacks, a failing handler) are thrown; the pages are then empty.
    bool PrepareReport(bool clearLastReport = true);
    // The same, telling `pagesCompleted` how many pages are laid out for good each time one more
    // is (the last one included): those can be shown while the rest are prepared. It may throw to
    // stop the preparation, which then ends as on any error.
    bool PrepareReport(bool clearLastReport, const std::function<void(int pages)> &pagesCompleted);
    const TfrxPreparedPages &PreparedPages() const { return m_pages; }
    QDateTime PreparedAt() const { return m_preparedAt; }

    // Prepares and opens the preview window (modal). The window opens on the first page as soon
    // as it is laid out, and the other pages are prepared while it is read; printing and exports
    // wait for the last one, and closing the window stops the preparation.
    void ShowReport(bool clearLastReport = true);
    // Prepares and prints through the print dialog on the printer of PrintOptions.
    bool Print();
    // Paints the prepared pages on a printer that is set up already.
    bool PrintPreparedPages(QPrinter &printer);

    // What the report is called where a clerk sees it: the preview's caption, the name suggested
    // for an exported file. Empty: the report's object name.
    QString Title;

    TfrxPreviewOptions PreviewOptions;
    TfrxPrintOptions PrintOptions;

    // Export filters the preview offers; the report does not own them. Without one the preview
    // uses default settings.
    QPointer<TfrxPDFExport> PDFExport;
    QPointer<TfrxBMPExport> BMPExport;

    // While the report prepares: the template objects the handlers change.
    TfrxView *FindObject(const QString &name);
    TfrxBand *FindBand(const QString &name);
    // The current value of a dataset's field, for handlers ("<QryNmDlict."TIP_REGI">").
    QVariant FieldValue(const QString &dataSetName, const QString &fieldName) const;

private:
    friend class TfrxEngine;
    void RunHandler(TfrxBand &band);
    void PagesCompleted(int pages)
    {
        if (m_pagesCompleted)
            m_pagesCompleted(pages);
    }
    QVariant GetValue(const QString &name);

    TfrxTemplate m_template; // as loaded
    TfrxTemplate m_design;   // the copy the current run changes
    bool m_loaded = false;
    QList<QPointer<TfrxDataSet>> m_dataSets;
    QHash<QString, TfrxBandHandler> m_handlers; // by lower-case name
    TfrxPreparedPages m_pages;
    QDateTime m_preparedAt;
    std::function<void(int pages)> m_pagesCompleted; // while PrepareReport runs
};
