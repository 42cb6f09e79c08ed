#pragma once

#include "support/ScriptedHttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrlQuery>

#include <optional>

// The sign-in provider as the service meets it: a scripted server on loopback that answers
// "user_management/authenticate" and "user_management/sessions/logout" and records every request.
struct SignInProviderFake {
    ScriptedHttpServer server;

    // An unsigned token whose payload holds the given expiry and session.
    static QString token(std::optional<QDateTime> expiry, const std::optional<QString> &sessionId = std::nullopt,
                         const QByteArray &salt = "a");
    static QByteArray userJson(bool withEmailVerified = true);
    // A 200 answer with both tokens (snake_case or camelCase names) and optionally the user.
    static ScriptedHttpResponse tokens(const QString &access, const QString &refresh, bool camelCase = false,
                                       bool withUser = true);

    QList<RecordedHttpRequest> requestsTo(const QByteArray &path) const;
    static QUrlQuery form(const RecordedHttpRequest &request);
};
