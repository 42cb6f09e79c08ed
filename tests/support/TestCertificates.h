#pragma once

#include <QString>

#include <optional>

// Throw-away TLS material made with the openssl tool: a CA, a second unrelated CA, and a server
// certificate signed by the first CA. Files in `folder`: ca.crt, ca.key, other.crt, other.key,
// server.crt, server.key.
namespace TestCertificates {

struct Files {
    QString caCertificate;
    QString otherCaCertificate;
    QString serverCertificate;
    QString serverKey;
};

// subjectAltName as openssl writes it, e.g. "IP:127.0.0.2,DNS:tavo-db.test". On failure, the tool's
// error text goes to `failure`.
std::optional<Files> make(const QString &folder, const QString &commonName, const QString &subjectAltName, QString *failure);

} // namespace TestCertificates
