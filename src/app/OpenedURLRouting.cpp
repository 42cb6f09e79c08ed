/*
 * Sorts what the application is asked to open. Command-line arguments become URLs, and
 * isSQLiteFile picks out database files by extension. Stored connection texts are reduced to a
 * path, which canonicalFilePath can bring to one comparable form. A callback URL goes through
 * parseCallback into routeCallback, which posts a notification only when its flow is pending and
 * the state matches.
 */
#include "app/OpenedURLRouting.h"

#include "platform/BookmarkManager.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcOpenURL, "tavo.openurl", QtInfoMsg)

QList<QUrl> OpenedURLRouting::urlsFromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    QList<QUrl> urls;
    for (const QString &argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        // The name of an existing file wins over its reading as a URL, so a file found as "ab:c"
        // stays a file.
        const QUrl url(argument, QUrl::StrictMode);
        // A scheme of one letter would be a drive letter, never one of ours.
        if (url.isValid() && url.scheme().size() > 1 && !QFileInfo::exists(argument)) {
            urls.append(url);
            continue;
        }
        // An absolute argument is kept; "a.db" with the folder "/home/u" gives "/home/u/a.db".
        urls.append(QUrl::fromLocalFile(QDir(workingDirectory).absoluteFilePath(argument)));
    }
    return urls;
}

bool OpenedURLRouting::isSQLiteFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // suffix() is what follows the last dot, so "x.backup.DB" counts as "db".
    return sqliteExtensions.contains(QFileInfo(url.toLocalFile()).suffix().toLower());
}

std::optional<QString> OpenedURLRouting::storedSQLitePath(const std::optional<QString> &urlText)
{
    if (!urlText || urlText->isEmpty())
        return std::nullopt;
    const QString &text = *urlText;
    if (const auto bookmark = BookmarkManager::storedBookmark(text))
        return bookmark->path;
    // Reached when storedBookmark gave nothing; the text is returned whole, prefix included.
    if (text.startsWith(QLatin1String("bookmark:")))
        return text;
    if (text.startsWith(QLatin1String("sqlite://"))) {
        const QString path = text.mid(9);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    if (text.startsWith(QLatin1String("file:")))
        return text.mid(5);
    return text;
}

QString OpenedURLRouting::canonicalFilePath(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Empty for a file that does not exist, hence the fallback to the cleaned absolute path.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

std::optional<OpenedURLRouting::Callback> OpenedURLRouting::parseCallback(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != urlScheme || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    std::optional<QString> code;
    std::optional<QString> state;
    for (const auto &[name, value] : items) {
        // The first value of a repeated name wins, even an empty one: "code=&code=x" is refused
        // below.
        if (!code && name == QLatin1String("code"))
            code = value;
        if (!state && name == QLatin1String("state"))
            state = value;
    }
    if (!code || code->isEmpty())
        return std::nullopt;
    const bool signIn = url.host() == QLatin1String("auth");
    return Callback{signIn ? QStringLiteral("WorkOSAuthCallback") : QStringLiteral("ConvexOAuthCallback"),
                    signIn ? AuthorizationFlow::signIn : AuthorizationFlow::convexAuthorization, *code,
                    state.value_or(QString())};
}

bool OpenedURLRouting::routeCallback(const QUrl &url, const PendingAuthorizations &pending,
                                     NotificationCenter &notifications)
{
    // Never log the URL itself: its query carries the code.
    const auto callback = parseCallback(url);
    if (!callback) {
        qCInfo(lcOpenURL) << "Ignored a URL that is no callback of ours";
        return false;
    }
    const auto expected = pending.expectedState(callback->flow);
    if (!expected) {
        qCInfo(lcOpenURL) << "Ignored a callback while no authorization is waiting";
        return false;
    }
    // An empty state is refused even if the expected one were empty too.
    if (callback->state.isEmpty() || callback->state != *expected) {
        qCWarning(lcOpenURL) << "Ignored a callback whose state does not match";
        return false;
    }
    QVariantMap info{{QStringLiteral("code"), callback->code}, {QStringLiteral("state"), callback->state}};
    notifications.post(callback->notificationName, info);
    return true;
}
