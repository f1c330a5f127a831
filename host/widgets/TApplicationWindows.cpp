#include "TApplication.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtDebug>

// The application object's own windows: its error display, its message boxes and the modal runs,
// built with the widgets so that the core of the framework needs QtCore only. Without a
// QApplication (a console process) the texts go to the log and the boxes answer as if confirmed.
// The boxes run through ExecModal like every other modal window.

void TApplication::ShowError(const QString &message)
{
    if (ErrorDisplay) {
        ErrorDisplay(message);
        return;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning().noquote() << message;
        return;
    }
    QMessageBox box(QMessageBox::Critical, Title.isEmpty() ? QStringLiteral("Error") : Title, message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("dlgError"));
    ExecModal(box);
}

int TApplication::ShowMessageBox(const QString &text, const QString &caption, MessageButtons buttons)
{
    if (MessageBox)
        return MessageBox(text, caption, buttons);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qInfo().noquote() << text;
        return buttons == mbYesNo ? mrYes : mrOk;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == mbOKCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == mbYesNo)
        standard = QMessageBox::Yes | QMessageBox::No;
    const QString title = !caption.isEmpty() ? caption : !Title.isEmpty() ? Title : QCoreApplication::applicationName();
    QMessageBox box(buttons == mbOK ? QMessageBox::Information : QMessageBox::Question, title, text, standard,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("dlgMensaje"));
    ExecModal(box);
    // A box closed without a button (its window's close, or unanswered) counts as its refusal.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return buttons == mbOK ? mrOk : buttons == mbYesNo ? mrNo : mrCancel;
    }
}

int TApplication::ExecModal(QDialog &dialog)
{
    if (!ModalWindow)
        return dialog.exec();
    // Runs once the modal loop has started; a dialog already closed again is not answered.
    QTimer::singleShot(0, &dialog, [this, answer = ModalWindow, window = &dialog] {
        if (!window->isVisible())
            return;
        int result = QDialog::Rejected;
        Guard([&] { result = answer(*window); });
        if (window->isVisible())
            window->done(result);
    });
    return dialog.exec();
}

QAction *TApplication::ExecMenu(QMenu &menu, const QPoint &globalPos)
{
    if (!ModalWindow)
        return menu.exec(globalPos);
    const auto answer = ModalWindow;
    int chosen = -1;
    Guard([&] { chosen = answer(menu); });
    return menu.actions().value(chosen, nullptr);
}
