/*
 * Paints the prepared pages one by one into images and writes each to a file of its own. The files
 * finished so far are listed as the loop goes: a failed write or a refusal from the progress
 * callback deletes them all, and WrittenFiles is filled only after the last page.
 */
#include "TfrxBMPExport.h"

#include "TfrxPagePainter.h"
#include "TfrxPreparedPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

QString TfrxBMPExport::PageFileName(const QString &path, int index, int count)
{
    if (count <= 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("bmp") : info.suffix();
    // Page 0 of 3 for "list.png" gives "list_1.png". Only the last suffix is split off, so
    // "a.b.png" gives "a.b_1.png".
    return info.dir().filePath(QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(index + 1).arg(suffix));
}

TfrxExportResult TfrxBMPExport::Export(const TfrxPreparedPages &pages, const QString &path,
                                       const TfrxExportProgress &progress)
{
    LastError.clear();
    WrittenFiles.clear();
    if (pages.IsEmpty()) {
        LastError = QCoreApplication::translate("TfrxBMPExport", "There are no pages to export");
        return TfrxExportResult::Failed;
    }
    QString format = QFileInfo(path).suffix().toUpper();
    if (format.isEmpty())
        format = QStringLiteral("BMP");
    QStringList written;
    auto undo = [&] {
        for (const QString &file : written)
            QFile::remove(file);
    };
    TfrxPagePainter pagePainter(pages);
    // Paper is measured in millimetres: 96 dots per inch make about 3.78 per millimetre, so a
    // width of 210 becomes 793.7, rounded up to 794.
    const double dotsPerMm = Resolution / 25.4;
    for (int i = 0; i < pages.Count(); ++i) {
        const QSizeF paper = pages.Page(i).PaperSize;
        QImage image(qMax(1, int(std::ceil(paper.width() * dotsPerMm))),
                     qMax(1, int(std::ceil(paper.height() * dotsPerMm))), QImage::Format_RGB32);
        const int dotsPerMeter = qRound(dotsPerMm * 1000.0);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            pagePainter.Paint(painter, i, dotsPerMm);
        }
        const QString name = PageFileName(path, i, pages.Count());
        QSaveFile file(name);
        // QSaveFile writes to a temporary file until commit, so a failure leaves an existing file
        // of that name as it was. The format is passed because saving to a device gives no file
        // name to take it from.
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format.toLatin1().constData()) || !file.commit()) {
            LastError =
                QCoreApplication::translate("TfrxBMPExport", "Cannot write %1: %2").arg(name, file.errorString());
            undo();
            return TfrxExportResult::Failed;
        }
        written.append(name);
        // The page is listed before the callback is asked, so cancelling removes it too, even
        // after the last one.
        if (progress && !progress(i + 1, pages.Count())) {
            undo();
            return TfrxExportResult::Cancelled;
        }
    }
    WrittenFiles = written;
    return TfrxExportResult::Done;
}
