#include "TfrxPDFExport.h"

#include "TfrxPagePainter.h"
#include "TfrxPreparedPages.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
QString xmlEscaped(const QString &text) { return text.toHtmlEscaped(); }

// The document's metadata: title, author and subject as a viewer lists them.
QByteArray xmpMetadata(const TfrxPDFExport &settings)
{
    return QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                          "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                          "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
                          "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
                          "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
                          "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%3</rdf:li></rdf:Alt></dc:description>"
                          "<xmp:CreatorTool>%4</xmp:CreatorTool>"
                          "<pdf:Producer>Qt</pdf:Producer>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
        .arg(xmlEscaped(settings.Title), xmlEscaped(settings.Author), xmlEscaped(settings.Subject),
             xmlEscaped(settings.Creator))
        .toUtf8();
}
} // namespace

TfrxExportResult TfrxPDFExport::Export(const TfrxPreparedPages &pages, const QString &path,
                                       const TfrxExportProgress &progress)
{
    LastError.clear();
    return ExportToPdf(path, pages, *this, progress, &LastError);
}

TfrxExportResult TfrxPDFExport::ExportToPdf(const QString &path, const TfrxPreparedPages &pages,
                                            const TfrxPDFExport &settings, const TfrxExportProgress &progress,
                                            QString *error)
{
    auto failed = [&](const QString &message) {
        if (error)
            *error = message;
        return TfrxExportResult::Failed;
    };
    if (pages.IsEmpty())
        return failed(QCoreApplication::translate("TfrxPDFExport", "There are no pages to export"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(
            QCoreApplication::translate("TfrxPDFExport", "Cannot write %1: %2").arg(path, file.errorString()));

    TfrxExportResult result = TfrxExportResult::Done;
    {
        QPdfWriter writer(&file);
        writer.setResolution(settings.Resolution);
        writer.setTitle(settings.Title);
        writer.setCreator(settings.Creator);
        writer.setDocumentXmpMetadata(xmpMetadata(settings));
        writer.setPdfVersion(settings.PdfA ? QPagedPaintDevice::PdfVersion_A1b : QPagedPaintDevice::PdfVersion_1_4);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setPageSize(QPageSize(pages.Page(0).PaperSize, QPageSize::Millimeter));

        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed(QCoreApplication::translate("TfrxPDFExport", "Cannot start the PDF %1").arg(path));
        }
        TfrxPagePainter pagePainter(pages);
        const double dotsPerMm = settings.Resolution / 25.4;
        for (int i = 0; i < pages.Count(); ++i) {
            if (i > 0) {
                if (pages.Page(i).PaperSize != pages.Page(i - 1).PaperSize)
                    writer.setPageSize(QPageSize(pages.Page(i).PaperSize, QPageSize::Millimeter));
                writer.newPage();
            }
            pagePainter.Paint(painter, i, dotsPerMm);
            if (progress && !progress(i + 1, pages.Count())) {
                result = TfrxExportResult::Cancelled;
                break;
            }
        }
        painter.end();
    }
    if (result == TfrxExportResult::Cancelled) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit())
        return failed(
            QCoreApplication::translate("TfrxPDFExport", "Cannot write %1: %2").arg(path, file.errorString()));
    return TfrxExportResult::Done;
}
