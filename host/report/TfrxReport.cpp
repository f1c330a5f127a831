/*
 * Ties a template, datasets and handlers together and turns them into prepared pages. Loading
 * replaces the template; PrepareReport then copies it to a working design, initializes the enabled
 * datasets, runs an engine over each design page and finalizes the datasets. Handlers change the
 * working copy, so the loaded template stays intact for the next run. ShowReport and Print both
 * start with PrepareReport, while PrintPreparedPages only paints what is already there.
 */
#include "TfrxReport.h"

#include "Exceptions.h"
#include "TApplication.h"
#include "TfrxEngine.h"
#include "TfrxPagePainter.h"
#include "TfrxPreviewForm.h"
#include "TfrxTemplateReader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <memory>


TfrxReport::TfrxReport(QObject *owner) : QObject(owner) {}

TfrxReport::~TfrxReport() = default;

void TfrxReport::LoadFromXml(const QByteArray &xml, const QString &sourceName)
{
    // Reading goes into a local first: if it throws, no member has been touched yet.
    TfrxTemplate loaded = TfrxTemplateReader::Read(xml, sourceName);
    m_template = std::move(loaded);
    // The working copy is filled at once, so FindObject and FindBand work even before the first
    // run.
    m_design = m_template;
    PreviewOptions = m_template.PreviewOptions;
    PrintOptions = m_template.PrintOptions;
    m_pages.Clear();
    m_loaded = true;
}

void TfrxReport::LoadFromFile(const QString &path)
{
    TfrxTemplate loaded = TfrxTemplateReader::ReadFile(path);
    m_template = std::move(loaded);
    m_design = m_template;
    PreviewOptions = m_template.PreviewOptions;
    PrintOptions = m_template.PrintOptions;
    m_pages.Clear();
    m_loaded = true;
}

void TfrxReport::LoadFromResource(const QString &resourcePath)
{
    // A bare name such as "reports/a.xml" becomes ":/reports/a.xml".
    LoadFromFile(resourcePath.startsWith(QLatin1Char(':')) ? resourcePath : QStringLiteral(":/") + resourcePath);
}

void TfrxReport::AddDataset(TfrxDataSet *dataSet)
{
    if (dataSet && !m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TfrxReport::RemoveDataset(TfrxDataSet *dataSet) { m_dataSets.removeAll(dataSet); }

TfrxDataSet *TfrxReport::GetDataset(const QString &userName) const
{
    // Deleted datasets leave null pointers in the list and are skipped, as are disabled ones. If
    // two share a name, the one added first wins.
    for (const QPointer<TfrxDataSet> &dataSet : m_dataSets)
        if (dataSet && dataSet->Enabled && dataSet->UserName.compare(userName, Qt::CaseInsensitive) == 0)
            return dataSet;
    return nullptr;
}

void TfrxReport::RegisterHandler(const QString &name, TfrxBandHandler handler)
{
    // Registering a name again, in whatever case, replaces the earlier handler.
    m_handlers.insert(name.toLower(), std::move(handler));
}

bool TfrxReport::HasHandler(const QString &name) const { return m_handlers.contains(name.toLower()); }

void TfrxReport::RunHandler(TfrxBand &band)
{
    if (band.OnBeforePrint.isEmpty())
        return;
    const auto found = m_handlers.constFind(band.OnBeforePrint.toLower());
    if (found == m_handlers.cend())
        throw Exception(QCoreApplication::translate("TfrxReport", "Report handler '%1' of band %2 is not registered")
                            .arg(band.OnBeforePrint, band.Name()));
    // An empty function may be registered: the name then counts as known and the band prints
    // without a call.
    if (found.value())
        found.value()(band);
}

QVariant TfrxReport::GetValue(const QString &name)
{
    QVariant value;
    // The value stays an invalid QVariant when there is no event or the event does not set it.
    if (OnGetValue)
        OnGetValue(name, value);
    return value;
}

bool TfrxReport::PrepareReport(bool clearLastReport, const std::function<void(int pages)> &pagesCompleted)
{
    m_pagesCompleted = pagesCompleted;
    // The callback may refer to the caller's local variables, as in ShowReport, so it is dropped
    // on return and on exceptions alike.
    const auto forget = qScopeGuard([this] { m_pagesCompleted = nullptr; });
    return PrepareReport(clearLastReport);
}

bool TfrxReport::PrepareReport(bool clearLastReport)
{
    if (!m_loaded)
        throw Exception(
            QCoreApplication::translate("TfrxReport", "The report %1 has no template loaded").arg(objectName()));
    if (clearLastReport)
        m_pages.Clear();
    m_design = m_template;
    m_preparedAt = QDateTime::currentDateTime();

    // Every dataset is returned to its place however the run ends.
    QList<TfrxDataSet *> initialized;
    auto finalize = [&] {
        for (TfrxDataSet *dataSet : initialized)
            dataSet->Finalize();
    };
    try {
        for (const QPointer<TfrxDataSet> &dataSet : m_dataSets) {
            if (dataSet && dataSet->Enabled) {
                dataSet->Initialize();
                // Added only after Initialize has returned, so a dataset that throws there is not
                // finalized, while those before it are.
                initialized.append(dataSet);
            }
        }
        for (TfrxReportPage &page : m_design.Pages)
            TfrxEngine(*this, page, m_pages, m_preparedAt).Run();
    } catch (...) {
        // This also drops pages kept from earlier runs when clearLastReport is false.
        m_pages.Clear();
        finalize();
        throw;
    }
    finalize();
    return !m_pages.IsEmpty();
}

void TfrxReport::ShowReport(bool clearLastReport)
{
    // The preview opens on the first page once it is laid out and follows the others as they
    // come: between two pages the clerk's reading and moving in it are handled. Closing it stops
    // the preparation.
    std::unique_ptr<TfrxPreviewForm> form;
    bool closed = false;
    try {
        const bool prepared = PrepareReport(clearLastReport, [&](int) {
            if (!form) {
                form = std::make_unique<TfrxPreviewForm>(this, QApplication::activeWindow());
                form->SetPreparing(true);
                form->setWindowModality(Qt::ApplicationModal);
                form->show();
            } else {
                form->PagesAdded();
            }
            QCoreApplication::processEvents();
            if (!form->isVisible()) {
                closed = true;
                // The exception unwinds through the engine into PrepareReport, which clears the
                // pages and finalizes the datasets before it reaches the catch below.
                throw EAbort();
            }
        });
        if (!prepared || !form)
            return;
    } catch (const EAbort &) {
        // The flag tells a closed window from an EAbort raised elsewhere, such as in a handler,
        // which must reach the caller.
        if (closed)
            return; // nothing more to show
        throw;
    }
    form->SetPreparing(false);
    TApplication::Instance()->ExecModal(*form);
}

bool TfrxReport::Print()
{
    if (!PrepareReport(true))
        return false;
    // An empty name or "Default" in any case selects the system's default printer.
    const QPrinterInfo info = PrintOptions.Printer.isEmpty() ||
                                      PrintOptions.Printer.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0
                                  ? QPrinterInfo::defaultPrinter()
                                  : QPrinterInfo::printerInfo(PrintOptions.Printer);
    QPrinter printer(info, QPrinter::HighResolution);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (TApplication::Instance()->ExecModal(dialog) != QDialog::Accepted)
        return false;
    return PrintPreparedPages(printer);
}

bool TfrxReport::PrintPreparedPages(QPrinter &printer) { return TfrxPagePainter::PrintPages(m_pages, printer); }

TfrxView *TfrxReport::FindObject(const QString &name)
{
    // The search runs over the working copy, so changes made through the result last until the
    // next run or load. The first match in page and band order is returned.
    for (TfrxReportPage &page : m_design.Pages)
        for (TfrxBand &band : page.Bands)
            if (TfrxView *view = band.FindObject(name))
                return view;
    return nullptr;
}

TfrxBand *TfrxReport::FindBand(const QString &name)
{
    for (TfrxReportPage &page : m_design.Pages)
        if (TfrxBand *band = page.FindBand(name))
            return band;
    return nullptr;
}

QVariant TfrxReport::FieldValue(const QString &dataSetName, const QString &fieldName) const
{
    // GetDataset skips disabled datasets, so asking for a field of one throws the same error as an
    // unknown name.
    TfrxDataSet *dataSet = GetDataset(dataSetName);
    if (!dataSet)
        throw Exception(QCoreApplication::translate("TfrxReport", "Report dataset '%1' was not added to the report")
                            .arg(dataSetName));
    return dataSet->Value(fieldName);
}
