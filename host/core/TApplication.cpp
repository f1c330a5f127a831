#include "TApplication.h"

#include <QApplication>
#include <QMessageBox>
#include <QtDebug>

TApplication::TApplication() = default;

TApplication::~TApplication() { FreeOwned(); }

TApplication *TApplication::Instance()
{
    // Lives as long as the process: modules and the host share it.
    static TApplication *instance = new TApplication();
    return instance;
}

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
        return buttons == mbYesNo ? mrYes : mrOk;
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
    case mbOK:
        break;
    }
    QMessageBox::information(QApplication::activeWindow(), title, text);
    return mrOk;
}

void TApplication::ShowException(const std::exception &error)
{
    if (dynamic_cast<const EAbort *>(&error))
        return;
    if (const auto *ours = dynamic_cast<const Exception *>(&error))
        ShowError(ours->Message());
    else
        ShowError(QString::fromUtf8(error.what()));
}

void TApplication::Own(QObject *object)
{
    if (object && !Owns(object))
        m_owned.append(object);
}

void TApplication::Release(QObject *object) { m_owned.removeAll(object); }

bool TApplication::Owns(const QObject *object) const
{
    for (const auto &owned : m_owned)
        if (owned.data() == object)
            return true;
    return false;
}

void TApplication::FreeOwned()
{
    while (!m_owned.isEmpty()) {
        QPointer<QObject> object = m_owned.takeLast();
        delete object.data();
    }
}
