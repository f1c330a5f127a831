#pragma once

#include "BrovanHostGlobal.h"
#include "TfrxExportResult.h"

#include <QObject>
#include <QString>

class TfrxPreparedPages;

// The PDF export filter: its settings, and the export of prepared pages to a PDF file with the
// fonts embedded. A cancelled or failed export leaves no file behind, and an existing file of
// that name untouched.
class BROVANHOST_EXPORT TfrxPDFExport : public QObject {
    Q_OBJECT
public:
    explicit TfrxPDFExport(QObject *owner = nullptr) : QObject(owner) {}

    bool UseFileCache = true;
    bool ShowProgress = true;
    bool OverwritePrompt = false;
    bool DataOnly = false;
    bool PrintOptimized = false;
    bool Outline = false;
    bool Background = false;
    bool HTMLTags = true;
    int Quality = 95;
    bool Transparency = false;
    QString Title;
    QString Author = QStringLiteral("FastReport");
    QString Subject = QStringLiteral("FastReport PDF export");
    QString Creator = QStringLiteral("FastReport");
    bool AllowPrint = true, AllowModify = true, AllowCopy = true, AllowAnnotate = true;
    bool HideToolbar = false, HideMenubar = false, HideWindowUI = false;
    bool FitWindow = false, CenterWindow = false, PrintScaling = false;
    bool PdfA = false;
    int Resolution = 300; // device units per inch of the PDF's drawing

    QString LastError;

    TfrxExportResult Export(const TfrxPreparedPages &pages, const QString &path,
                            const TfrxExportProgress &progress = {});
    static TfrxExportResult ExportToPdf(const QString &path, const TfrxPreparedPages &pages,
                                        const TfrxPDFExport &settings, const TfrxExportProgress &progress = {},
                                        QString *error = nullptr);
};
