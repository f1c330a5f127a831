/*
 * Derives a fixed-length key from a password and compares it with a stored one. Make and Verify
 * share Derive, so a digest verifies only with the same salt and iteration count, which must be
 * stored beside the hash.
 */
#include "TPasswordHash.h"

#include "Exceptions.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// In bytes, the full output of SHA-256; a stored hash of another length never matches.
constexpr int kKeyLength = 32;

QByteArray Derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyLength);
}

} // namespace

bool TPasswordHash::HasControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        // The format category covers invisible characters such as the zero-width joiner.
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

TPasswordHash::TDigest TPasswordHash::Make(const QString &password, int iterations)
{
    if (HasControlCharacters(password))
        throw EDatabaseError(QStringLiteral("La clave no puede tener caracteres de control"));
    if (!IterationsInRange(iterations))
        throw EDatabaseError(QStringLiteral("El número de iteraciones de la clave debe estar entre %1 y %2")
                                 .arg(kMinIterations)
                                 .arg(kMaxIterations));
    TDigest digest;
    digest.salt.resize(16);
    QRandomGenerator::system()->generate(digest.salt.begin(), digest.salt.end());
    digest.iterations = iterations;
    digest.hash = Derive(password, digest.salt, iterations);
    return digest;
}

bool TPasswordHash::Verify(const QString &password, const QByteArray &salt, int iterations, const QByteArray &hash)
{
    // Checked before deriving, so an excessive count costs no time.
    if (!IterationsInRange(iterations) || salt.isEmpty() || hash.isEmpty())
        return false;
    return ConstantTimeEquals(Derive(password, salt, iterations), hash);
}

void TPasswordHash::Dummy(const QString &password)
{
    static const QByteArray salt(16, '\x5a');
    // The result is dropped; only the time spent matters.
    Derive(password, salt, kDefaultIterations);
}

bool TPasswordHash::ConstantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // A length mismatch already counts as a difference, and OR keeps any bit once set, so the loop
    // has no early exit.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
