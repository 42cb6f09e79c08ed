#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

class QNetworkAccessManager;

// The small HTTP exchanges of the browser sign-ins: form bodies, one request, the whole answer.
namespace account_http {

// "application/x-www-form-urlencoded": every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" is
// percent-encoded, pairs joined by "&" in the given order.
QByteArray formEncodedBody(const QList<std::pair<QString, QString>> &pairs);

struct Reply {
    int status = -1;        // -1: no HTTP status
    QByteArray body;
    QString transportError; // set when no answer came at all
    bool answered() const { return transportError.isEmpty(); }
};

// Sends the request ("GET" or "POST") with a 60-second time-out and waits for the whole answer.
QCoro::Task<Reply> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body = {});

} // namespace account_http
