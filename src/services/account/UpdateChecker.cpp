/*
 * Fetches the appcast of the channel in force and compares its highest version with the running
 * one. The check builds the feed address from the stored host, downloads it, hands the body to the
 * parser, which filters by channel, and then picks the newest item by version order. Bad
 * addresses, failed requests and malformed feeds end up as a status and an error text in the
 * result, not as exceptions. The settings are read anew for every check.
 */
#include "services/account/UpdateChecker.h"

#include "platform/UserDefaults.h"
#include "services/account/AccountHttp.h"
#include "services/ai/AIConfiguration.h"

#include <QLoggingCategory>
#include <QObject>
#include <QXmlStreamReader>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcUpdateCheck, "tavo.updates.check", QtInfoMsg)

namespace {

const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// The local name must match, and the element must belong to the Sparkle namespace or carry the
// literal "sparkle:" prefix, so a feed that binds that prefix to another namespace address is
// still understood.
bool isSparkle(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.name() == name && (xml.namespaceUri() == sparkleNamespace || xml.qualifiedName().startsWith(u"sparkle:"));
}

QUrl webPage(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        ? url
        : QUrl();
}

} // namespace

UpdateChecker::UpdateChecker(UserDefaults &defaults, QString currentVersion, bool isPrereleaseBuild)
    : m_defaults(defaults), m_currentVersion(std::move(currentVersion)), m_isPrereleaseBuild(isPrereleaseBuild)
{
}

// Walks the feed as a stream. The optional item is set only between an item's start and end tags,
// so the channel-level link and title of the feed are passed over.
QList<AppcastItem> UpdateChecker::parseAppcast(const QByteArray &bytes, UpdateChannel channel)
{
    QList<AppcastItem> items;
    QXmlStreamReader xml(bytes);
    std::optional<AppcastItem> item;
    QString shortVersion;
    QString buildVersion;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("item")) {
                item = AppcastItem{};
                shortVersion.clear();
                buildVersion.clear();
            } else if (item) {
                if (isSparkle(xml, QLatin1String("shortVersionString"))) {
                    shortVersion = xml.readElementText().trimmed();
                } else if (isSparkle(xml, QLatin1String("version"))) {
                    buildVersion = xml.readElementText().trimmed();
                } else if (isSparkle(xml, QLatin1String("channel"))) {
                    item->channel = xml.readElementText().trimmed();
                } else if (xml.name() == QLatin1String("link") || isSparkle(xml, QLatin1String("releaseNotesLink"))) {
                    const QUrl page = webPage(xml.readElementText());
                    // The first usable page wins. An unusable address leaves the field empty, so a
                    // later link or release notes element can still fill it.
                    if (item->pageURL.isEmpty())
                        item->pageURL = page;
                } else if (xml.name() == QLatin1String("enclosure")) {
                    // Versions may stand as attributes of the enclosure instead of as elements.
                    // They only fill gaps, and an element that follows overwrites them, so
                    // elements win in either order.
                    for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                        if (attribute.name() == QLatin1String("shortVersionString") && shortVersion.isEmpty())
                            shortVersion = attribute.value().toString().trimmed();
                        else if (attribute.name() == QLatin1String("version") && buildVersion.isEmpty())
                            buildVersion = attribute.value().toString().trimmed();
                    }
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && item) {
            item->version = shortVersion.isEmpty() ? buildVersion : shortVersion;
            // An item with any channel other than "prerelease", for example "beta", is taken by
            // neither channel, and so is one whose channel element is empty.
            const bool taken = !item->channel
                || (channel == UpdateChannel::prerelease && *item->channel == QLatin1String("prerelease"));
            if (taken && !item->version.isEmpty())
                items.append(*item);
            item.reset();
        }
    }
    // The loop also ends on a parse error, so this test tells a complete feed from a broken one;
    // items read before the error are dropped.
    if (xml.hasError())
        throw std::runtime_error(QObject::tr("The update feed is not valid XML: %1").arg(xml.errorString()).toStdString());
    return items;
}

// The code after the await still uses members, so the checker must outlive the returned task. An
// empty host returns the default status, notConfigured, without any request.
QCoro::Task<UpdateCheckResult> UpdateChecker::check()
{
    UpdateCheckResult result;
    result.channel = update_channel::chosenChannel(m_defaults, m_currentVersion, m_isPrereleaseBuild);
    const QString host = m_defaults.stringValue(hostKey).trimmed();
    if (host.isEmpty())
        co_return result;
    QUrl feed(host, QUrl::StrictMode);
    if (!AIConfiguration::isAcceptableEndpoint(feed)) {
        result.status = UpdateCheckResult::Status::invalidAddress;
        result.error = QObject::tr("The update host \"%1\" is not an https address (http only to this computer).").arg(host);
        co_return result;
    }
    QString path = feed.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    feed.setPath(path + update_channel::feedPath(result.channel));
    qCInfo(lcUpdateCheck) << "Checking" << feed.toString() << "on channel" << rawValue(result.channel);
    auto call = account_http::send(m_network, QNetworkRequest(feed), "GET");
    const account_http::Reply reply = co_await std::move(call);
    if (!reply.answered() || reply.status != 200) {
        result.status = UpdateCheckResult::Status::failed;
        result.error = reply.answered() ? QObject::tr("The update feed answered HTTP %1.").arg(reply.status)
                                        : reply.transportError;
        co_return result;
    }
    QList<AppcastItem> items;
    try {
        items = parseAppcast(reply.body, result.channel);
    } catch (const std::runtime_error &error) {
        result.status = UpdateCheckResult::Status::failed;
        result.error = QString::fromUtf8(error.what());
        co_return result;
    }
    // The order of items in the feed does not matter. Of equal versions the first is kept, and the
    // pointer stays valid because the list is not changed afterwards.
    const AppcastItem *newest = nullptr;
    for (const AppcastItem &item : items) {
        if (!newest || update_channel::compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }
    if (newest && update_channel::compareVersions(newest->version, m_currentVersion) > 0) {
        result.status = UpdateCheckResult::Status::updateAvailable;
        result.newestVersion = newest->version;
        result.pageURL = newest->pageURL;
    } else {
        result.status = UpdateCheckResult::Status::upToDate;
    }
    co_return result;
}
