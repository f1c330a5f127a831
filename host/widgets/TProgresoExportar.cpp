/*
 * Runs an export callback inside a modal progress window and turns its outcome into accepted or
 * rejected. Showing the window schedules Run, which calls Work once and stores the text of any
 * exception.
 */
#include "TProgresoExportar.h"

#include "Exceptions.h"

#include <QApplication>
#include <QTimer>

TProgresoExportar::TProgresoExportar(QWidget *parent) : QProgressDialog(parent)
{
    setObjectName(QStringLiteral("dlgProgresoExportar"));
    setWindowTitle(tr("Export"));
    setLabelText(tr("Exporting the records…"));
    setCancelButtonText(tr("Cancel"));
    // Reaching the maximum must not close or reset the window, because Work may still be busy; Run
    // decides the end.
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
}

void TProgresoExportar::showEvent(QShowEvent *event)
{
    QProgressDialog::showEvent(event);
    QTimer::singleShot(0, this, &TProgresoExportar::Run);
}

void TProgresoExportar::Run()
{
    if (m_started || !Work)
        return;
    m_started = true;
    bool written = false;
    try {
        written = Work([this](int done, int total) {
            setMaximum(total);
            setValue(done);
            emit progressed(done, total);
            // Lets a click on the cancel button arrive during the export.
            QApplication::processEvents();
            return !wasCanceled();
        });
    } catch (const Exception &error) {
        m_failure = error.Message();
    } catch (const std::exception &error) {
        m_failure = QString::fromUtf8(error.what());
    }
    written &&m_failure.isEmpty() ? accept() : reject();
}
