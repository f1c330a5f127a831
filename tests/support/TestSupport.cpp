#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

MessageRecorder::MessageRecorder()
{
    auto *app = TApplication::Instance();
    m_savedError = app->ErrorDisplay;
    m_savedBox = app->MessageBox;
    app->ErrorDisplay = [this](const QString &message) { errors << message; };
    app->MessageBox = [this](const QString &text, const QString &, TApplication::MessageButtons) {
        messages << text;
        return Answer;
    };
}

MessageRecorder::~MessageRecorder()
{
    auto *app = TApplication::Instance();
    app->ErrorDisplay = m_savedError;
    app->MessageBox = m_savedBox;
}

QString PostgresConnInfo()
{
    QFile file(QStringLiteral(BROVAN_PG_CONNINFO_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "The PostgreSQL test cluster is not running (no " << BROVAN_PG_CONNINFO_FILE << ")";
        return QString();
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}
