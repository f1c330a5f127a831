/*
 * A flat tool button with a painted magnifier that can find the connection it names. The same
 * drawing is made in two colours, one for each state of the icon.
 */
#include "TKPField.h"

#include "Exceptions.h"
#include "SDCOMConnection.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A magnifier, drawn in `color`: the glyph of the enabled and of the disabled button.
QPixmap Lupa(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 10), QPointF(14, 14));
    return pixmap;
}

} // namespace

TKPField::TKPField(QWidget *parent) : QToolButton(parent)
{
    QIcon icon;
    icon.addPixmap(Lupa(QColor(0, 0, 128)), QIcon::Normal);
    // An explicit grey pixmap keeps Qt from deriving its own disabled look from the blue one.
    icon.addPixmap(Lupa(QColor(128, 128, 128)), QIcon::Disabled);
    setIcon(icon);
    setAutoRaise(true);
}

// A name that is empty or all blanks is not looked up and ends in the same error as an
// unregistered one, so the result is never null.
SDCOMConnection *TKPField::Conexion() const
{
    SDCOMConnection *connection = DataBaseName.trimmed().isEmpty() ? nullptr
                                                                   : SDCOMConnection::FindDatabaseName(DataBaseName);
    if (!connection)
        throw EDatabaseError(QStringLiteral("Base de datos '%1' no definida").arg(DataBaseName));
    return connection;
}
