#pragma once

#include <QString>

// Where the session's password comes from: a file given on the command line, the environment
// variable BROVAN_PASSWORD, or a prompt on the terminal without echo. Never the command line,
// where every user of the machine could read it in the process list.
class TPasswordSource {
public:
    static constexpr const char *EnvironmentVariable = "BROVAN_PASSWORD";

    explicit TPasswordSource(const QString &passwordFile) : m_passwordFile(passwordFile) {}

    // At most this much of a password file is read: its first line, which must end within it.
    static constexpr int kMaxFileBytes = 4096;

    // The password from the file or the environment; `found` tells whether either gave one.
    // EConvertError-free: std::runtime_error with the reason for a file that cannot be read, that
    // other users could read or change (as ssh refuses such a key), whose first line does not end
    // within kMaxFileBytes, or a password with a NUL or another control character.
    QString FromFileOrEnvironment(bool &found) const;
    // Asks on the terminal without echo; `found` is false when there is no terminal. The same
    // refusal of control characters.
    static QString Prompt(const QString &question, bool &found);
    // std::runtime_error when `password` holds a NUL or another control character.
    static void CheckCharacters(const QString &password, const QString &where);
    // A random password of letters and digits, for a new demo database.
    static QString Generate(int length = 20);

private:
    QString m_passwordFile;
};
