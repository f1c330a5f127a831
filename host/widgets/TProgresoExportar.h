#pragma once

#include "BrovanHostGlobal.h"
#include "TListExport.h"

#include <QProgressDialog>
#include <QString>
#include <functional>

// The progress of a long export, a modal window of the application with a "Cancelar" button:
// the export runs once the window is up (Run), telling the window how far it got; the window
// closes accepted when the file is written, rejected when cancelled or failed (Failure() then
// says why).
class BROVANHOST_EXPORT TProgresoExportar : public QProgressDialog {
    Q_OBJECT
public:
    explicit TProgresoExportar(QWidget *parent = nullptr);

    // The export: written (true) or cancelled (false), told its progress; throws on failure.
    std::function<bool(const TListExport::TProgress &progress)> Work;

    // Runs the export (once); the application's modal run starts it by itself.
    void Run();
    const QString &Failure() const { return m_failure; }

signals:
    void progressed(int done, int total);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_started = false;
    QString m_failure;
};
