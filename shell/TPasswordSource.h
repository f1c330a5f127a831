#pragma once

#include <QString>

// Where the session's password comes from: a file given on the command line, the environment
// variable BROVAN_PASSWORD, or a prompt on the terminal without echo. Never the command line,
// where every user of the machine could read it in the process list.
class TPasswordSource {
public:
    static constexpr const char *EnvironmentVariable = "BROVAN_PASSWORD";

    explicit TPasswordSource(const QString &passwordFile) : m_passwordFile(passwordFile) {}

    // The password from the file or the environment; `found` tells whether either gave one.
    // EConvertError-free: a file that cannot be read throws std::runtime_error with the reason.
    QString FromFileOrEnvironment(bool &found) const;
    // Asks on the terminal without echo; `found` is false when there is no terminal.
    static QString Prompt(const QString &question, bool &found);
    // A random password of letters and digits, for a new demo database.
    static QString Generate(int length = 20);

private:
    QString m_passwordFile;
};
