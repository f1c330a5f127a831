#pragma once

#include <QString>
#include <QStringList>

// The certificates of an office (brovan-server --init-tls DIR): a private CA and a server
// certificate signed by it, with P-256 keys (mode 600) written through OpenSSL's libcrypto.
//
//   DIR/ca.pem, DIR/ca.key          the CA, made unless both are there already; clients trust
//                                   ca.pem, ca.key stays with whoever makes certificates
//   DIR/server.pem, DIR/server.key  the server's, valid for localhost, 127.0.0.1, ::1, this
//                                   machine's name and the extra names given; never overwritten
//
// A second server machine gets its own certificate from the same CA: copy ca.pem and ca.key into
// a new folder and run --init-tls there with that machine's names.
namespace TTlsFiles {

struct TResult {
    bool newCa = false;
    QStringList names; // the server certificate's subject alternative names
    QStringList files; // written
};

// Exception with the reason when a file exists already, a name is not a host name or an
// address, or a file cannot be written.
TResult Create(const QString &folder, const QStringList &extraNames);

} // namespace TTlsFiles
