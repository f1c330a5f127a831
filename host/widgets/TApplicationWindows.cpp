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

void TApplication::ShowError(const QString &message)
{
    if (ErrorDisplay) {
        ErrorDisplay(message);
        return;
    }
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Error"), message);
    else
        qWarning().noquote() << message;
}

int TApplication::ShowMessageBox(const QString &text, const QString &caption, MessageButtons buttons)
{
    if (MessageBox)
        return MessageBox(text, caption, buttons);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qInfo().noquote() << text;
        return buttons == mbYesNo ? mrYes : buttons == mbSaveDiscardCancel ? mrCancel : mrOk;
    }
    const QString title = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    switch (buttons) {
    case mbOKCancel:
        return QMessageBox::question(QApplication::activeWindow(), title, text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
                   ? mrOk
                   : mrCancel;
    case mbYesNo:
        return QMessageBox::question(QApplication::activeWindow(), title, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                   ? mrYes
                   : mrNo;
    case mbSaveDiscardCancel:
        switch (QMessageBox::question(QApplication::activeWindow(), title, text,
                                      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                      QMessageBox::Save)) {
        case QMessageBox::Save:
            return mrYes;
        case QMessageBox::Discard:
            return mrNo;
        default:
            return mrCancel;
        }
    case mbOK:
        break;
    }
    QMessageBox::information(QApplication::activeWindow(), title, text);
    return mrOk;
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
