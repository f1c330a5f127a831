#pragma once

#include "BrovanHostGlobal.h"
#include "TfrxExportResult.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TfrxPreparedPages;

// The bitmap export filter: one image file per prepared page. The format follows the file name's
// suffix (".bmp", ".png", ...). A report of several pages gets numbered files: "name_1.bmp",
// "name_2.bmp"; a single page is written under the name itself. A cancelled or failed export
// removes the files it wrote.
class BROVANHOST_EXPORT TfrxBMPExport : public QObject {
    Q_OBJECT
public:
    explicit TfrxBMPExport(QObject *owner = nullptr) : QObject(owner) {}

    bool UseFileCache = true;
    bool ShowProgress = true;
    bool OverwritePrompt = false;
    bool DataOnly = false;
    int Resolution = 96; // pixels per inch

    QString LastError;
    QStringList WrittenFiles; // the files of the last successful export

    TfrxExportResult Export(const TfrxPreparedPages &pages, const QString &path,
                            const TfrxExportProgress &progress = {});
    // The file name of page `index` (0-based) of `count` pages.
    static QString PageFileName(const QString &path, int index, int count);
};
