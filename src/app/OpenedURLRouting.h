#pragma once

#include "services/account/PendingAuthorizations.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class NotificationCenter;

// The routing rules of files and URLs handed to the application.
class OpenedURLRouting {
public:
    static inline const QString urlScheme = QStringLiteral("tavo");
    static inline const QStringList sqliteExtensions = {QStringLiteral("db"), QStringLiteral("sqlite"),
                                                        QStringLiteral("sqlite3")};

    // Command-line arguments as URLs: "scheme:..." texts stay URLs, anything else is a file path
    // resolved against the given folder. Options ("-...") are skipped.
    static QList<QUrl> urlsFromArguments(const QStringList &arguments, const QString &workingDirectory);

    static bool isSQLiteFile(const QUrl &url);

    // The stored path of a saved SQLite connection's "url" text, or none.
    static std::optional<QString> storedSQLitePath(const std::optional<QString> &urlText);
    // Absolute, "." and ".." removed, symbolic links resolved where the file exists.
    static QString canonicalFilePath(const QString &path);

    struct Callback {
        QString notificationName; // "WorkOSAuthCallback" or "ConvexOAuthCallback"
        AuthorizationFlow flow;
        QString code;
        QString state;
    };
    // Parses a callback URL of our own scheme; none for any other URL or without a "code" value.
    static std::optional<Callback> parseCallback(const QUrl &url);
    // Parses, then checks the pending flow and its state; posts the notification when accepted.
    static bool routeCallback(const QUrl &url, const PendingAuthorizations &pending, NotificationCenter &notifications);
};
