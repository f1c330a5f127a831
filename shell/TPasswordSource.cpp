#include "TPasswordSource.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

QString TPasswordSource::FromFileOrEnvironment(bool &found) const
{
    found = false;
    if (!m_passwordFile.isEmpty()) {
        QFile file(m_passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("cannot read the password file %1: %2")
                                             .arg(m_passwordFile, file.errorString())
                                             .toStdString());
        // The first line is the password; a trailing line break is not part of it.
        QString line = QString::fromUtf8(file.readLine());
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        found = true;
        return line;
    }
    if (qEnvironmentVariableIsSet(EnvironmentVariable)) {
        found = true;
        return qEnvironmentVariable(EnvironmentVariable);
    }
    return QString();
}

QString TPasswordSource::Prompt(const QString &question, bool &found)
{
    found = false;
    if (!isatty(STDIN_FILENO))
        return QString();
    termios saved {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return QString();
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    silent.c_lflag |= ECHONL;
    std::fputs(question.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    QTextStream in(stdin);
    const QString answer = in.readLine();
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    found = true;
    return answer;
}

QString TPasswordSource::Generate(int length)
{
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    return password;
}
