/*
 * Makes a server key and certificate signed by a private CA, using the CA found in the folder or
 * creating one. Create settles the names and the CA first, builds and signs everything in memory,
 * and writes files only at the end, so a failure before that leaves no new file behind. The
 * helpers wrap OpenSSL objects in owning pointers and turn failures into an Exception, through
 * Fail for OpenSSL's own. A certificate passes through NewCertificate, an issuer name,
 * AddExtension and the signature, in that order.
 */
#include "TTlsFiles.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <arpa/inet.h>
#include <fcntl.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes an OpenSSL free function a deleter type, so the owning pointers below release their
// objects when an exception leaves a function.
template <typename T, void (*Free)(T *)> struct TFree {
    void operator()(T *p) const { Free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TBignum = std::unique_ptr<BIGNUM, TFree<BIGNUM, BN_free>>;

constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;

// Reports the earliest error in this thread's OpenSSL queue and empties the rest, or a later
// failure could be given a stale reason. With nothing queued the message is `what` alone.
[[noreturn]] void Fail(const QString &what)
{
    const unsigned long code = ERR_get_error();
    char reason[256] = {};
    if (code)
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw Exception(code ? QStringLiteral("%1: %2").arg(what, QString::fromLatin1(reason)) : what);
}

TKey NewKey()
{
    TKey key(EVP_EC_gen("P-256"));
    if (!key)
        Fail(QStringLiteral("cannot make a key"));
    return key;
}

// `value` is in the syntax of OpenSSL's configuration files. Some values are worked out from the
// certificates: "hash" needs the public key of `cert` to be set, and "keyid" needs the issuer to
// have its subject key identifier already.
void AddExtension(X509 *cert, X509 *issuer, int nid, const QString &value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.toLatin1().constData());
    if (!extension)
        Fail(QStringLiteral("cannot write the extension %1").arg(value));
    // X509_add_ext stores a copy, so the extension is freed here whether or not that worked.
    const int added = X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
    if (!added)
        Fail(QStringLiteral("cannot add the extension %1").arg(value));
}

// The result has no issuer, extensions or signature yet; the caller adds them, the signature last.
TCert NewCertificate(EVP_PKEY *key, const QString &commonName, long days)
{
    TCert cert(X509_new());
    unsigned char serial[16];
    // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || RAND_bytes(serial, sizeof serial) != 1)
        Fail(QStringLiteral("cannot make a certificate"));
    // A serial number must be positive, and the top bit is the sign in its encoding: a first byte
    // of 0xff becomes 0x7f, and the number still fits in 16 bytes.
    serial[0] &= 0x7f;
    TBignum number(BN_bin2bn(serial, sizeof serial, nullptr));
    // Valid from an hour ago, so a client whose clock is somewhat behind doesn't find the
    // certificate not yet valid.
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_time_adj_ex(X509_getm_notAfter(cert.get()), int(days), 0, nullptr) || !X509_set_pubkey(cert.get(), key))
        Fail(QStringLiteral("cannot make a certificate"));
    X509_NAME *name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    if (!X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("BrovaN"), -1, -1,
                                    0) ||
        !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn.constData()),
                                    -1, -1, 0))
        Fail(QStringLiteral("cannot name a certificate"));
    return cert;
}

QByteArray Pem(const std::function<int(BIO *)> &write)
{
    TBio bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        Fail(QStringLiteral("cannot write PEM"));
    char *data = nullptr;
    // `data` points into the BIO's own memory, so the bytes are copied before the BIO is freed on
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

QByteArray ReadAll(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("%1 cannot be read: %2").arg(file, in.errorString()));
    return in.readAll();
}

// A new file with exactly `mode`; an existing one is never touched.
void WriteNew(const QString &file, const QByteArray &contents, mode_t mode)
{
    // O_EXCL makes the existence test and the creation one step. The mode is given here already,
    // so a key is at no time readable by others.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw Exception(QStringLiteral("%1 cannot be written: %2").arg(file, QString::fromLocal8Bit(strerror(errno))));
    // The umask may have removed bits at creation: 0644 under umask 077 gives 0600. This sets the
    // mode asked for.
    bool ok = ::fchmod(fd, mode) == 0;
    // One write may take only part of the data, so the loop goes on from the bytes already
    // written.
    for (qsizetype done = 0; ok && done < contents.size();) {
        const ssize_t written = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        ok = written > 0;
        done += written > 0 ? written : 0;
    }
    // fsync stands first so that it runs even after a failed write; success is reported only once
    // the data has been flushed.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    // A partial file is removed, since its mere existence would make the next attempt fail.
    if (!ok) {
        ::unlink(QFile::encodeName(file).constData());
        throw Exception(QStringLiteral("%1 cannot be written: %2").arg(file, QString::fromLocal8Bit(strerror(errno))));
    }
}

// "DNS:name" or "IP:address" for a subject alternative name; Exception for anything else.
QString AlternativeName(const QString &name)
{
    const QByteArray latin = name.toLatin1();
    unsigned char address[16];
    // Only the answer matters, not the parsed address; the buffer has the 16 bytes an IPv6 address
    // needs.
    if (inet_pton(AF_INET, latin.constData(), address) == 1 || inet_pton(AF_INET6, latin.constData(), address) == 1)
        return QStringLiteral("IP:") + name;
    bool valid = !name.isEmpty() && name.size() <= 253 && !name.startsWith(QLatin1Char('.')) &&
                 !name.startsWith(QLatin1Char('-'));
    for (const QChar c : name) {
        // isLetterOrNumber accepts letters such as é, hence the ASCII test. Commas and colons are
        // refused as well, which matters because the names are later joined into one
        // comma-separated value.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.'))
            valid = false;
    }
    if (!valid)
        throw Exception(QStringLiteral("\"%1\" is neither a host name nor an IP address").arg(name));
    // In lower case, so Create sees Server and server as the same name.
    return QStringLiteral("DNS:") + name.toLower();
}

} // namespace

namespace TTlsFiles {

TResult Create(const QString &folder, const QStringList &extraNames)
{
    TResult result;
    const QDir dir(folder);
    if (!dir.exists()) {
        // mkdir makes only the last folder of the path; its parent must exist. Nobody but the
        // owner may enter the new folder.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
            throw Exception(
                QStringLiteral("%1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    }
    const QString caCertFile = dir.filePath(QStringLiteral("ca.pem"));
    const QString caKeyFile = dir.filePath(QStringLiteral("ca.key"));
    const QString certFile = dir.filePath(QStringLiteral("server.pem"));
    const QString keyFile = dir.filePath(QStringLiteral("server.key"));
    // Tested before anything is made, so a refused run doesn't leave a new CA behind.
    for (const QString &file : {certFile, keyFile}) {
        if (QFileInfo::exists(file))
            throw Exception(QStringLiteral("%1 exists already; it is never overwritten: remove it, or use another "
                                           "folder")
                                .arg(file));
    }
    QStringList names = {QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1"), QStringLiteral("IP:::1")};
    const QString host = QSysInfo::machineHostName();
    // The machine's name goes through the same check as the extra ones. An empty name is skipped,
    // and one already listed, such as localhost, isn't added twice.
    for (const QString &name : QStringList{host} + extraNames) {
        if (name.isEmpty())
            continue;
        const QString alternative = AlternativeName(name);
        if (!names.contains(alternative))
            names << alternative;
    }
    result.names = names;

    TKey caKey;
    TCert caCert;
    const bool caCertThere = QFileInfo::exists(caCertFile);
    // With half a pair neither reusing the CA nor making a new one would work: WriteNew refuses to
    // replace the file that is there.
    if (caCertThere != QFileInfo::exists(caKeyFile))
        throw Exception(QStringLiteral("%1 has only one of ca.pem and ca.key: a CA needs both").arg(folder));
    if (caCertThere) {
        const QByteArray certPem = ReadAll(caCertFile);
        const QByteArray keyPem = ReadAll(caKeyFile);
        // These BIOs read the arrays in place without copying, so certPem and keyPem must live as
        // long as they do.
        TBio certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
        TBio keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
        caCert.reset(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
        // Without a callback OpenSSL asks on the terminal for the passphrase of an encrypted key.
        caKey.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        if (!caCert || !caKey)
            Fail(QStringLiteral("%1 and %2 are not a PEM certificate and key").arg(caCertFile, caKeyFile));
        // A certificate signed with some other key would not verify against ca.pem.
        if (X509_check_private_key(caCert.get(), caKey.get()) != 1)
            Fail(QStringLiteral("%1 is not the key of %2").arg(caKeyFile, caCertFile));
    } else {
        caKey = NewKey();
        caCert = NewCertificate(caKey.get(), QStringLiteral("BrovaN office CA"), kCaDays);
        // Issuer and subject are the same: the CA signs itself.
        X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get()));
        // With pathlen:0 the CA can sign server certificates but no further CA below it.
        AddExtension(caCert.get(), caCert.get(), NID_basic_constraints, QStringLiteral("critical,CA:TRUE,pathlen:0"));
        AddExtension(caCert.get(), caCert.get(), NID_key_usage, QStringLiteral("critical,keyCertSign,cRLSign"));
        AddExtension(caCert.get(), caCert.get(), NID_subject_key_identifier, QStringLiteral("hash"));
        // The signature covers all fields set so far, so any change to the certificate after this
        // would invalidate it.
        if (!X509_sign(caCert.get(), caKey.get(), EVP_sha256()))
            Fail(QStringLiteral("cannot sign the CA"));
        result.newCa = true;
    }

    TKey key = NewKey();
    TCert cert = NewCertificate(key.get(), host.isEmpty() ? QStringLiteral("localhost") : host, kServerDays);
    // Clients find the issuer by this name, so it is copied from the CA's subject, whether the CA
    // is new or was read.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    AddExtension(cert.get(), caCert.get(), NID_basic_constraints, QStringLiteral("critical,CA:FALSE"));
    AddExtension(cert.get(), caCert.get(), NID_key_usage, QStringLiteral("critical,digitalSignature"));
    AddExtension(cert.get(), caCert.get(), NID_ext_key_usage, QStringLiteral("serverAuth"));
    AddExtension(cert.get(), caCert.get(), NID_subject_key_identifier, QStringLiteral("hash"));
    // "always" makes this fail when the CA has no subject key identifier, which can happen with a
    // CA made elsewhere.
    AddExtension(cert.get(), caCert.get(), NID_authority_key_identifier, QStringLiteral("keyid:always"));
    AddExtension(cert.get(), caCert.get(), NID_subject_alt_name, names.join(QLatin1Char(',')));
    if (!X509_sign(cert.get(), caKey.get(), EVP_sha256()))
        Fail(QStringLiteral("cannot sign the server certificate"));

    // The new CA is written first: if the server's files then fail, the next run finds the pair
    // and signs with it.
    if (result.newCa) {
        WriteNew(caKeyFile, Pem([&](BIO *bio) {
                     return PEM_write_bio_PrivateKey(bio, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
                 }),
                 0600);
        WriteNew(caCertFile, Pem([&](BIO *bio) { return PEM_write_bio_X509(bio, caCert.get()); }), 0644);
        result.files << caKeyFile << caCertFile;
    }
    // The key is written without encryption, so the file mode is what keeps it private.
    WriteNew(keyFile, Pem([&](BIO *bio) {
                 return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
             }),
             0600);
    WriteNew(certFile, Pem([&](BIO *bio) { return PEM_write_bio_X509(bio, cert.get()); }), 0644);
    result.files << keyFile << certFile;
    return result;
}

} // namespace TTlsFiles
