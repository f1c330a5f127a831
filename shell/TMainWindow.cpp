#include "TMainWindow.h"

#include <QResizeEvent>

QString TMainWindow::Title() { return QStringLiteral("BrovaN — Detalle Liquidación Comisariato y Bonos"); }

TMainWindow::TMainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("brovanMainWindow"));
    setWindowTitle(Title());
}

void TMainWindow::Embed(QWidget *form)
{
    setCentralWidget(form);
    form->show();
    // The window opens at the form's designed size, or larger when the screen allows.
    resize(form->size().expandedTo(form->minimumSizeHint()).expandedTo(QSize(1000, 700)));
}

void TMainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (OnFormResize && centralWidget())
        OnFormResize(centralWidget()->width(), centralWidget()->height());
}
