#pragma once

#include <QByteArray>
#include <QString>

// Passwords of the application server's users, kept only as PBKDF2-HMAC-SHA256 digests with a
// random 16-byte salt.
class TPasswordHash {
public:
    static constexpr int kDefaultIterations = 100000;

    struct TDigest {
        QByteArray salt;
        int iterations = kDefaultIterations;
        QByteArray hash;
    };

    static TDigest Make(const QString &password, int iterations = kDefaultIterations);
    // Constant-time comparison of the derived key with `hash`.
    static bool Verify(const QString &password, const QByteArray &salt, int iterations, const QByteArray &hash);
    // Costs what a real check costs, so an unknown user answers as slowly as a wrong password.
    static void Dummy(const QString &password);
    static bool ConstantTimeEquals(const QByteArray &a, const QByteArray &b);
};
