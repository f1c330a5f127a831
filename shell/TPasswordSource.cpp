/*
 * Obtains a password from a file, an environment variable or the terminal, and can make up a
 * random one. A given file wins over the variable, and a file that is refused throws instead of
 * falling through to it. What these sources give passes CheckCharacters before it is returned. An
 * absent source is reported through found, so that an empty password and no password stay
 * distinct.
 */
#include "TPasswordSource.h"

#include "TPasswordHash.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::runtime_error Refused(const QString &text) { return std::runtime_error(text.toStdString()); }

// The first line of the password file, read with a bound, from a file that only its owner (this
// user or root) can read and write when it is a regular file. Pipes and terminals (--password-file
// /dev/stdin, <(...)) have no such mode to check; the bound holds for them too.
QString ReadPasswordFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal device given as the path from becoming the controlling terminal;
    // O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw Refused(QCoreApplication::translate("brovan", "cannot read the password file %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Closes the descriptor on each way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so the mode and owner checked belong to the
    // very file that is read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0)
        throw Refused(QCoreApplication::translate("brovan", "cannot read the password file %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISREG(info.st_mode)) {
        // 077 covers the bits of group and others: 0640 leaves 040 and is refused, 0600 leaves 0
        // and passes.
        if ((info.st_mode & 077) != 0)
            throw Refused(QCoreApplication::translate(
                              "brovan", "the password file %1 can be read or changed by other users (mode %2); make it "
                                        "yours alone with: chmod 600 %1")
                              .arg(path, QString::number(info.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0'))));
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            throw Refused(
                QCoreApplication::translate("brovan", "the password file %1 belongs to another user").arg(path));
    } else if (S_ISDIR(info.st_mode)) {
        throw Refused(QCoreApplication::translate("brovan", "the password file %1 is a folder").arg(path));
    }

    QByteArray line;
    char buffer[512];
    // A read adds at most 512 bytes and none starts above 4096, so line never grows beyond 4608
    // bytes, whatever the source delivers.
    while (!line.contains('\n') && line.size() <= TPasswordSource::kMaxFileBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Refused(QCoreApplication::translate("brovan", "cannot read the password file %1: %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (got == 0)
            break;
        line.append(buffer, got);
    }
    const qsizetype end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    // Measured after the cut, so a line of exactly 4096 bytes passes although its line break is
    // the next byte. A trailing carriage return still counts here.
    if (line.size() > TPasswordSource::kMaxFileBytes)
        throw Refused(
            QCoreApplication::translate("brovan", "the first line of the password file %1 is longer than %2 bytes")
                .arg(path)
                .arg(TPasswordSource::kMaxFileBytes));
    // A line break of another system is not part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

void TPasswordSource::CheckCharacters(const QString &password, const QString &where)
{
    if (TPasswordHash::HasControlCharacters(password))
        throw Refused(QCoreApplication::translate(
                          "brovan",
                          "the password from %1 holds a NUL or another control character, which passwords may "
                          "not hold")
                          .arg(where));
}

QString TPasswordSource::FromFileOrEnvironment(bool &found) const
{
    found = false;
    if (!m_passwordFile.isEmpty()) {
        const QString password = ReadPasswordFile(m_passwordFile);
        CheckCharacters(password, m_passwordFile);
        // An empty first line counts as found too; the variable is then not consulted.
        found = true;
        return password;
    }
    if (qEnvironmentVariableIsSet(EnvironmentVariable)) {
        const QString password = qEnvironmentVariable(EnvironmentVariable);
        CheckCharacters(password, QLatin1String(EnvironmentVariable));
        found = true;
        return password;
    }
    return QString();
}

QString TPasswordSource::Prompt(const QString &question, bool &found)
{
    found = false;
    if (!isatty(STDIN_FILENO))
        return QString();
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return QString();
    termios silent = saved;
    silent.c_lflag &= ~tcflag_t(ECHO);
    // With ECHO off, ECHONL still shows the line break, so later output starts on a new line.
    silent.c_lflag |= ECHONL;
    // The question goes to standard error, so it stays visible when standard output is redirected.
    std::fputs(question.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // TCSAFLUSH also discards what was typed before the question appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    QTextStream in(stdin);
    const QString answer = in.readLine();
    // Must come before CheckCharacters, which can throw and would leave the terminal without echo.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    CheckCharacters(answer, QCoreApplication::translate("brovan", "the terminal"));
    found = true;
    return answer;
}

QString TPasswordSource::Generate(int length)
{
    // Leaves out I, O, l, 0 and 1, which are easily misread. The 57 characters make sizeof 58 with
    // the final NUL; bounded excludes its limit, so the index runs from 0 to 56.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    return password;
}
