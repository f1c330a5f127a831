#include "TPasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

constexpr int kKeyLength = 32;

QByteArray Derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyLength);
}

} // namespace

TPasswordHash::TDigest TPasswordHash::Make(const QString &password, int iterations)
{
    TDigest digest;
    digest.salt.resize(16);
    QRandomGenerator::system()->generate(digest.salt.begin(), digest.salt.end());
    digest.iterations = iterations;
    digest.hash = Derive(password, digest.salt, iterations);
    return digest;
}

bool TPasswordHash::Verify(const QString &password, const QByteArray &salt, int iterations, const QByteArray &hash)
{
    if (iterations <= 0 || salt.isEmpty() || hash.isEmpty())
        return false;
    return ConstantTimeEquals(Derive(password, salt, iterations), hash);
}

void TPasswordHash::Dummy(const QString &password)
{
    static const QByteArray salt(16, '\x5a');
    Derive(password, salt, kDefaultIterations);
}

bool TPasswordHash::ConstantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}
