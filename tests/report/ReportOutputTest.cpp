// The benefit report as a person gets it: a real PDF read back with poppler's tools, bitmap
// files, the printer path, and the preview window on the offscreen platform.
#include "ReportFixture.h"

#include "TfrxBMPExport.h"
#include "TfrxPDFExport.h"
#include "TfrxPreviewForm.h"
#include "UserSettings.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {
// A failure comes back as a bracketed text holding the program's error output. The callers search
// the result for expected words, so their checks then fail, and where the text is printed it shows
// the reason.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

class BenefitReportOutput : public BenefitReportFixture {
protected:
    void SetUp() override
    {
        // The base class has to run first, since SetRecords and Prepare need the datasets and the
        // report it connects.
        BenefitReportFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        QList<QVariantMap> list;
        // The types run C, B, J three times over. The amounts are the ones the PDF test looks for:
        // 1234.5 as "$ 1,234.50" and 2469 as "$ 2,469.00".
        for (int i = 0; i < 9; ++i)
            list.append({{"TIP_REGI", QString("CBJ").at(i % 3)}, {"CMS_VALR", 1234.5}, {"CMS_TOTA", 2469.0}});
        SetRecords(list);
        Prepare();
        // The tests on cancelling, page navigation and the preview's progress need a second page
        // to mean anything.
        ASSERT_GE(Pages().Count(), 2);
    }
    QTemporaryDir dir;
};

TEST_F(BenefitReportOutput, PdfCarriesTheTextsAndEmbedsItsFonts)
{
    const QString path = dir.filePath("detalle.pdf");
    TfrxPDFExport filter;
    int calls = 0;
    // The callback is called once for each page, with the number of pages done. Returning false
    // cancels, so a first call with 0 would end the export and fail this check.
    ASSERT_EQ(filter.Export(Pages(), path,
                            [&](int done, int total) {
                                ++calls;
                                EXPECT_EQ(total, Pages().Count());
                                return done > 0;
                            }),
              TfrxExportResult::Done)
        << filter.LastError.toStdString();
    EXPECT_EQ(calls, Pages().Count());

    const QString text = run("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(text.contains(QString::fromUtf8("Detalle Liquidación Comisariato y Tiqueteras"))) << text.toStdString();
    EXPECT_TRUE(text.contains("$ 1,234.50"));
    EXPECT_TRUE(text.contains("$ 2,469.00"));
    EXPECT_TRUE(text.contains("BrovaN :"));
    EXPECT_TRUE(text.contains("KNmDlict"));
    EXPECT_TRUE(text.contains("dd/MM/yyyy"));
    EXPECT_TRUE(text.contains("Comercializadora Andina S.A."));
    // pdftotext ends each page with a form feed, so counting them gives the number of pages in the
    // file.
    EXPECT_EQ(text.count(QChar('\f')), Pages().Count());

    // pdffonts prints two heading lines before its table, and they are skipped here.
    const QStringList fonts = run("pdffonts", {path}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    bool sans = false, mono = false;
    for (const QString &line : fonts) {
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(columns.size(), 5);
        // Columns are counted from the right because a font type such as "CID TrueType" contains a
        // blank. The last five words are emb, sub, uni and the two numbers of the object ID.
        EXPECT_EQ(columns.at(columns.size() - 5), "yes") << line.toStdString(); // emb
        // The template asks for Arial and Courier New; the check expects the Liberation fonts in
        // their place, so these have to be installed. Part of the line is matched because an
        // embedded subset has a prefix before its name.
        sans = sans || line.contains("LiberationSans");
        mono = mono || line.contains("LiberationMono");
    }
    EXPECT_TRUE(sans);
    EXPECT_TRUE(mono);

    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains("A4")) << info.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is searched as raw bytes, so this text has to stand in it uncompressed.
    EXPECT_TRUE(file.readAll().contains("FastReport PDF export"));
}

TEST_F(BenefitReportOutput, CancelledExportLeavesNoPartialFile)
{
    TfrxPDFExport pdf;
    const QString fresh = dir.filePath("fresh.pdf");
    // The first call reports one page done and gets false, so the export stops after work has
    // begun and not before it.
    EXPECT_EQ(pdf.Export(Pages(), fresh, [](int done, int) { return done < 1; }), TfrxExportResult::Cancelled);
    EXPECT_FALSE(QFile::exists(fresh));
    // The folder must be empty, which also rules out a leftover file under some other name.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // An earlier file of that name is left as it was.
    const QString existing = dir.filePath("existing.pdf");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier");
    file.close();
    EXPECT_EQ(pdf.Export(Pages(), existing, [](int, int) { return false; }), TfrxExportResult::Cancelled);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
    file.close();

    TfrxBMPExport bmp;
    // The first page is accepted and the second refused, so a bitmap already finished has to be
    // removed as well. Only existing.pdf may remain.
    EXPECT_EQ(bmp.Export(Pages(), dir.filePath("page.bmp"), [](int done, int) { return done < 2; }),
              TfrxExportResult::Cancelled);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"existing.pdf"}));

    // A folder that doesn't exist is a failure and not a cancel, and it has to leave a message in
    // LastError.
    EXPECT_EQ(pdf.Export(Pages(), dir.filePath("no/such/folder/x.pdf")), TfrxExportResult::Failed);
    EXPECT_FALSE(pdf.LastError.isEmpty());
}

TEST_F(BenefitReportOutput, BitmapExportWritesOnePicturePerPage)
{
    TfrxBMPExport bmp;
    ASSERT_EQ(bmp.Export(Pages(), dir.filePath("detalle.bmp")), TfrxExportResult::Done) << bmp.LastError.toStdString();
    ASSERT_EQ(bmp.WrittenFiles.size(), Pages().Count());
    // The page number goes before the extension: detalle.bmp becomes detalle_1.bmp for the first
    // page.
    const QImage first(dir.filePath("detalle_1.bmp"));
    ASSERT_FALSE(first.isNull());
    // A4 at 96 dots per inch: 210 mm gives 793.7 pixels and 297 mm gives 1122.5. The tolerance of
    // one pixel allows for rounding either way.
    EXPECT_NEAR(first.width(), 210 * 96 / 25.4, 1.0);
    EXPECT_NEAR(first.height(), 297 * 96 / 25.4, 1.0);
    // The heading cell of the first record's section shows its fill colour.
    const TfrxPreparedObject *heading = ObjectOf("Child1", 1, "Memo19");
    ASSERT_NE(heading, nullptr);
    const double k = 96 / 25.4;
    // The point lies 1 mm right of and 0.6 mm below the cell's corner, to keep clear of the frame
    // line and of the text. The factor k turns millimetres into pixels.
    EXPECT_EQ(first.pixelColor(int((heading->Rect.left() + 1) * k), int((heading->Rect.top() + 0.6) * k)),
              QColor(186, 211, 254));
    // Pixel (2, 2) lies within the 10 mm margin, where nothing is printed.
    EXPECT_EQ(first.pixelColor(2, 2), QColor(Qt::white));
}

TEST_F(BenefitReportOutput, PrintGoesThroughThePrintDialogOnTheDefaultPrinter)
{
    const QString path = dir.filePath("printed.pdf");
    int asked = 0;
    // The answer is set up before Print is called, because the dialog blocks until it is closed.
    // It turns the printer to a PDF file, so the test needs no device and can read the result.
    modal.On<QPrintDialog>([&](QPrintDialog *dialog) {
        ++asked;
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(path);
        return QDialog::Accepted;
    });
    EXPECT_TRUE(report.Print());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(run("pdftotext", {path, "-"}).contains("Usuario :"));

    // This answer takes the place of the one above for the same dialog, and Print has to report
    // the cancel as false.
    modal.On<QPrintDialog>([](QPrintDialog *dialog) { dialog->reject(); }); // the user cancels
    EXPECT_FALSE(report.Print());
}

TEST_F(BenefitReportOutput, PreviewWindowNavigatesAndZooms)
{
    const TfrxPreparedPages *shown = nullptr;
    // ShowReport blocks on the window, so the checks run inside this answer, which must also close
    // it. The address is kept to prove that the preview shows the report's own pages and not a
    // copy.
    modal.On<TfrxPreviewForm>([&](TfrxPreviewForm *preview) {
        EXPECT_TRUE(preview->isVisible());
        shown = &preview->Report()->PreparedPages();
        preview->accept();
    });
    report.ShowReport(true);
    ASSERT_EQ(shown, &report.PreparedPages());

    // A second window is opened without blocking, so the test can click its buttons itself. The
    // clicks wait until it is exposed.
    TfrxPreviewForm form(&report);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto button = [&](const char *name) { return form.findChild<QToolButton *>(name); };
    auto *pageBox = form.findChild<QSpinBox *>("edPage");
    ASSERT_NE(pageBox, nullptr);
    // The page index starts at 0 and the page box at 1, so index 1 goes with the value 2 in the
    // box.
    EXPECT_EQ(form.PageIndex(), 0);
    EXPECT_FALSE(button("btnPrior")->isEnabled());
    QTest::mouseClick(button("btnNext"), Qt::LeftButton);
    EXPECT_EQ(form.PageIndex(), 1);
    EXPECT_EQ(pageBox->value(), 2);
    QTest::mouseClick(button("btnLast"), Qt::LeftButton);
    EXPECT_EQ(form.PageIndex(), Pages().Count() - 1);
    EXPECT_FALSE(button("btnNext")->isEnabled());
    QTest::mouseClick(button("btnFirst"), Qt::LeftButton);
    EXPECT_EQ(form.PageIndex(), 0);
    pageBox->setValue(2);
    EXPECT_EQ(form.PageIndex(), 1);

    auto *page = form.findChild<QWidget *>("PreviewPage");
    ASSERT_NE(page, nullptr);
    const int width = page->width();
    QTest::mouseClick(button("btnZoomIn"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(form.Zoom(), 1.25);
    EXPECT_GT(page->width(), width);
    // One step out undoes the step in; the second is needed to get below the width measured at the
    // start.
    QTest::mouseClick(button("btnZoomOut"), Qt::LeftButton);
    QTest::mouseClick(button("btnZoomOut"), Qt::LeftButton);
    EXPECT_LT(page->width(), width);
    QTest::mouseClick(button("btnZoomPage"), Qt::LeftButton);
    EXPECT_LE(page->height(), form.findChild<QWidget *>("sbPages")->height());
    // The page paints without error at every zoom.
    const QImage grab = page->grab().toImage();
    EXPECT_FALSE(grab.isNull());

    // Export from the window, through its file dialog, with a cancel on the way.
    const QString path = dir.filePath("preview.pdf");
    modal.On<QFileDialog>([&](QFileDialog *dialog) {
        dialog->selectFile(path);
        // The dialog's accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept"); // its Save button
    });
    EXPECT_EQ(form.ExportToPdf(), TfrxExportResult::Done);
    EXPECT_TRUE(QFile::exists(path));
    modal.On<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(form.ExportToBmp(), TfrxExportResult::Cancelled);

    // The first name offered: the report's title and the day, in the documents folder (the home
    // folder where there is none); a name typed without an extension is saved as a PDF all the
    // same, and its folder offered next.
    OpenUserSettings()->clear();
    QString offered;
    modal.On<QFileDialog>([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->objectName(), QStringLiteral("dlgExportar"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->nameFilters().join(u';').contains(QStringLiteral("*.pdf")));
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(dir.filePath(QStringLiteral("sin extension")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The colon and the slash can't stay in a file name. The title is expected as "Detalle
    // Comisariato Bonos", followed by the date of preparation.
    report.Title = QStringLiteral("Detalle: Comisariato/Bonos");
    EXPECT_EQ(form.ExportToPdf(), TfrxExportResult::Done);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(offered, QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath())
                           .filePath(QStringLiteral("Detalle Comisariato Bonos %1.pdf")
                                         .arg(report.PreparedAt().date().toString(Qt::ISODate))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sin extension.pdf"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sin extension"))));
    modal.On<QFileDialog>([&](QFileDialog *dialog) {
        offered = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    EXPECT_EQ(form.ExportToPdf(), TfrxExportResult::Cancelled);
    // The file "x" need not exist; it only serves to get the test folder's path in the same form
    // as the offered one.
    EXPECT_EQ(QFileInfo(offered).absolutePath(), QFileInfo(dir.filePath(QStringLiteral("x"))).absolutePath());
    // The window and its buttons speak the clerk's language.
    EXPECT_EQ(button("btnPrint")->text(), QStringLiteral("Imprimir"));
    EXPECT_TRUE(button("btnNext")->toolTip().startsWith(QStringLiteral("Siguiente (")));
    form.close();
}

namespace {
// The preview window on screen, if any.
TfrxPreviewForm *ShownPreview()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *preview = qobject_cast<TfrxPreviewForm *>(window); preview && preview->isVisible())
            return preview;
    return nullptr;
}
} // namespace

TEST_F(BenefitReportOutput, PreviewOpensOnTheFirstPageWhileTheOtherPagesArePrepared)
{
    // What the clerk can reach in the preview each time a page footer is laid out.
    QList<int> reachable;
    QString countText;
    bool printable = false;
    bool modal = true;
    // The fixture's answers are kept and called first, so the footers still get their texts while
    // this test looks on.
    const auto answer = report.OnGetValue;
    report.OnGetValue = [&](const QString &name, QVariant &value) {
        answer(name, value);
        // The user name is requested once in each page footer, which makes it a signal that a page
        // is about to be finished.
        if (name != QLatin1String("Usuario"))
            return;
        // While the first page is laid out there is no preview yet, so its footer records nothing.
        if (TfrxPreviewForm *preview = ShownPreview()) {
            reachable << preview->findChild<QSpinBox *>("edPage")->maximum();
            if (countText.isEmpty())
                countText = preview->findChild<QLabel *>("lblPageCount")->text();
            printable = printable || preview->findChild<QToolButton *>("btnPrint")->isEnabled();
            modal = modal && preview->windowModality() == Qt::ApplicationModal;
            // This call comes in the middle of the run, when the pages are incomplete, so the
            // export has to be refused.
            EXPECT_EQ(preview->ExportToPdf(), TfrxExportResult::Cancelled) << "an export of a part of the pages";
        }
    };
    int pagesAtTheEnd = 0;
    bool printableAtTheEnd = false;
    // The local flag named modal hides the fixture's member, hence the explicit this.
    this->modal.On<TfrxPreviewForm>([&](TfrxPreviewForm *preview) {
        pagesAtTheEnd = preview->findChild<QSpinBox *>("edPage")->maximum();
        printableAtTheEnd = preview->findChild<QToolButton *>("btnPrint")->isEnabled() && !preview->Preparing();
        preview->accept();
    });
    report.ShowReport(true);
    // One entry for each footer after the first. With three pages, the footers of pages 2 and 3
    // find 1 and 2 pages within reach.
    ASSERT_EQ(reachable.size(), Pages().Count() - 1) << "the preview opened only after the last page";
    for (int i = 0; i < reachable.size(); ++i)
        EXPECT_EQ(reachable[i], i + 1) << "the pages laid out for good before the footer of page " << i + 2;
    EXPECT_EQ(countText, QStringLiteral("de 1, preparando el resto"));
    EXPECT_FALSE(printable) << "printing before the last page";
    EXPECT_TRUE(modal);
    EXPECT_EQ(pagesAtTheEnd, Pages().Count());
    EXPECT_TRUE(printableAtTheEnd);
}

TEST_F(BenefitReportOutput, ClosingThePreviewWhileItPreparesStopsTheReport)
{
    // A record other than the first is chosen, so that its return after the stopped run can be
    // told from a plain rewind.
    records.SetRecNo(3);
    const auto answer = report.OnGetValue;
    report.OnGetValue = [&](const QString &name, QVariant &value) {
        answer(name, value);
        // The window is closed from inside the run, while the footer of a later page is being laid
        // out, as a clerk might do who doesn't wait for the end.
        if (TfrxPreviewForm *preview = ShownPreview(); preview && name == QLatin1String("Usuario"))
            preview->reject();
    };
    bool shownToTheEnd = false;
    modal.On<TfrxPreviewForm>([&](TfrxPreviewForm *preview) {
        shownToTheEnd = true;
        preview->accept();
    });
    report.ShowReport(true);
    // The answer for a finished preview must not be called, since the window was already closed
    // during the preparation.
    EXPECT_FALSE(shownToTheEnd);
    // The pages laid out before the stop are dropped too, so a part of the report can't pass for
    // the whole.
    EXPECT_TRUE(Pages().IsEmpty());
    EXPECT_EQ(records.RecNo(), 3) << "the records are back where they were";
    EXPECT_FALSE(records.ControlsDisabled());
}
