/*
 * Encodes form bodies and performs one HTTP exchange as a coroutine. The network manager is taken
 * by reference and must outlive the wait.
 */
#include "services/account/AccountHttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

namespace account_http {

QByteArray formEncodedBody(const QList<std::pair<QString, QString>> &pairs)
{
    QByteArrayList items;
    // A space becomes %20, not "+", and "&" or "=" inside a value is escaped, so it cannot split a
    // pair.
    for (const auto &[name, value] : pairs)
        items << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return items.join('&');
}

QCoro::Task<Reply> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body)
{
    request.setTransferTimeout(60000);
    // A redirect is returned as the answer with its 3xx status instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = verb == "POST" ? network.post(request, body) : network.sendCustomRequest(request, verb);
    co_await reply;
    Reply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        result.status = status.toInt();
    result.body = reply->readAll();
    // Qt also sets an error for statuses such as 404; those have a status and count as answered.
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        result.transportError = reply->errorString();
    reply->deleteLater();
    co_return result;
}

} // namespace account_http
