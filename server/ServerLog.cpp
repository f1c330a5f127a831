/*
 * Sets the default level of the server's log category and reduces a client's text to one short
 * line.
 */
#include "ServerLog.h"

#include <QString>

// Warnings by default; sign-ins and company changes with QT_LOGGING_RULES="brovan.server.info=true".
Q_LOGGING_CATEGORY(lcServer, "brovan.server", QtWarningMsg)

QString ServerLogText(const QString &text)
{
    QString shown = text.left(200);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    // The ellipsis is added after the 200 units, so a cut text has 201.
    return text.size() > 200 ? shown + QStringLiteral("…") : shown;
}
