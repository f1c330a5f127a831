#pragma once

#include <QByteArray>
#include <QString>

// Passwords of the application server's users, kept only as PBKDF2-HMAC-SHA256 digests with a
// random 16-byte salt.
class TPasswordHash {
public:
    static constexpr int kDefaultIterations = 100000;
    // Stored counts outside this range are refused: fewer is too weak, more would hold a sign-in
    // for seconds or hours (a damaged or hostile row).
    static constexpr int kMinIterations = 10000;
    static constexpr int kMaxIterations = 2000000;
    static bool IterationsInRange(int iterations)
    {
        return iterations >= kMinIterations && iterations <= kMaxIterations;
    }

    // Passwords (and the users' codes and names) never hold NUL or other control or format
    // characters: a NUL would be cut at the boundary of the module's exports, and none of them can
    // be told apart when typed or shown.
    static bool HasControlCharacters(const QString &text);

    struct TDigest {
        QByteArray salt;
        int iterations = kDefaultIterations;
        QByteArray hash;
    };

    // EDatabaseError for a password with control characters or a count outside the range.
    static TDigest Make(const QString &password, int iterations = kDefaultIterations);
    // Constant-time comparison of the derived key with `hash`.
    static bool Verify(const QString &password, const QByteArray &salt, int iterations, const QByteArray &hash);
    // Costs what a real check costs, so an unknown user answers as slowly as a wrong password.
    static void Dummy(const QString &password);
    static bool ConstantTimeEquals(const QByteArray &a, const QByteArray &b);
};
