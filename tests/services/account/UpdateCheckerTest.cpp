/*
 * Tests version ordering, the choice of update channel and the check for a newer version. The
 * first two are plain functions called with tables of inputs. The check runs against a scripted
 * HTTP server with small Sparkle feeds: a test stores the server's address in the defaults, builds
 * a checker for a given version and waits for its result. The requests the server recorded show
 * which feed was read.
 */
#include "services/account/UpdateChecker.h"

#include "platform/UserDefaults.h"
#include "support/QStringPrinting.h"
#include "support/ScriptedHttpServer.h"
#include "support/ServicesTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Wraps the items in one channel of a feed. The sparkle prefix has to be declared here, as the
// elements made by item use it.
QByteArray appcast(const QList<QByteArray> &items)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Tavo</title>)"
        + items.join('\n') + "</channel></rss>";
}

// An empty channel or link leaves its element out altogether, which is how an ordinary release
// without a channel is written.
QByteArray item(const QByteArray &version, const QByteArray &channel = {}, const QByteArray &link = {})
{
    QByteArray xml = "<item><title>Tavo " + version + "</title><sparkle:shortVersionString>" + version
        + "</sparkle:shortVersionString>";
    if (!channel.isEmpty())
        xml += "<sparkle:channel>" + channel + "</sparkle:channel>";
    if (!link.isEmpty())
        xml += "<link>" + link + "</link>";
    return xml + "<enclosure url=\"https://example.test/tavo.tar.gz\" length=\"1\"/></item>";
}

} // namespace

TEST(UpdateChannelTest, VersionsOrderNumericallyWithPreReleasesFirst)
{
    // Several pairs isolate a rule: 1.2 before 1.10 needs numbers rather than text, beta.2 before
    // beta.10 the same inside the suffix, v1.0 a skipped prefix, and 1.2.0-rc1 before 1.2.1-alpha
    // that the main numbers decide before any suffix.
    const struct {
        const char *older;
        const char *newer;
    } pairs[] = {
        {"1.2", "1.10"},          {"1.2.9", "1.3"},           {"1.2.0-beta.1", "1.2.0"},
        {"1.2.0-beta.2", "1.2.0-beta.10"}, {"1.2.0-alpha", "1.2.0-beta"}, {"1.2.0-beta", "1.2.0-rc.1"},
        {"0.9", "v1.0"},          {"1.2.0-rc1", "1.2.1-alpha"},
    };
    for (const auto &p : pairs) {
        EXPECT_LT(update_channel::compareVersions(QString::fromLatin1(p.older), QString::fromLatin1(p.newer)), 0)
            << p.older << " < " << p.newer;
        // Compared both ways round, so an ordering that calls everything older would fail.
        EXPECT_GT(update_channel::compareVersions(QString::fromLatin1(p.newer), QString::fromLatin1(p.older)), 0);
    }
    // A missing part counts as zero.
    EXPECT_EQ(update_channel::compareVersions("1.2", "1.2.0"), 0);
}

TEST(UpdateChannelTest, DefaultAndStoredChannel)
{
    // A suffix makes a version a pre-release even without a hyphen, as in 2.0RC1, and the build
    // flag does so for a plain 1.4.0.
    const struct {
        const char *version;
        bool prereleaseBuild;
        UpdateChannel expected;
    } cases[] = {
        {"1.4.0", false, UpdateChannel::stable},   {"1.4.0-beta.2", false, UpdateChannel::prerelease},
        {"2.0RC1", false, UpdateChannel::prerelease}, {"1.4.0", true, UpdateChannel::prerelease},
        {"", false, UpdateChannel::stable},        {"0.1-dev", false, UpdateChannel::prerelease},
    };
    for (const auto &c : cases)
        EXPECT_EQ(update_channel::defaultChannel(QString::fromLatin1(c.version), c.prereleaseBuild), c.expected)
            << c.version;

    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.json"));
    // Nothing is stored yet, so the version decides. A stored "stable" then overrides the -beta,
    // while "Stable" is not recognised and the version decides again.
    EXPECT_EQ(update_channel::chosenChannel(defaults, "1.0-beta", false), UpdateChannel::prerelease);
    defaults.set(update_channel::storedKey, QStringLiteral("stable"));
    EXPECT_EQ(update_channel::chosenChannel(defaults, "1.0-beta", false), UpdateChannel::stable);
    defaults.set(update_channel::storedKey, QStringLiteral("Stable"));
    EXPECT_EQ(update_channel::chosenChannel(defaults, "1.0-beta", false), UpdateChannel::prerelease) << "exact names only";
}

class UpdateCheckerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The pre-release feed mixes in a nightly 9.0 that would win if channels were ignored. Its
        // last item has a javascript link, which the checker must not hand on as a page. Paths
        // other than the two feeds get 404.
        feeds.setHandler([](const RecordedHttpRequest &request) {
            if (request.path() == "/updates/appcast.xml")
                return ScriptedHttpResponse::text(
                    200, appcast({item("1.3.0", {}, "https://example.test/releases/1.3.0"), item("1.1.0")}),
                    "application/xml");
            if (request.path() == "/updates/appcast-prerelease.xml")
                return ScriptedHttpResponse::text(
                    200,
                    appcast({item("1.3.0"), item("1.4.0-beta.1", "prerelease", "https://example.test/releases/beta"),
                             item("9.0", "nightly"), item("1.4.0-beta.2", "prerelease", "javascript:alert(1)")}),
                    "application/xml");
            return ScriptedHttpResponse::text(404, "");
        });
    }

    // Makes a new checker for each call, so a change to the defaults just before it is taken into
    // account.
    UpdateCheckResult check(const QString &version)
    {
        UpdateChecker checker(defaults, version, false);
        return awaitTask(checker.check());
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("settings.json")};
    ScriptedHttpServer feeds;
};

TEST_F(UpdateCheckerTest, ReadsOnlyTheChosenChannelsItems)
{
    using Status = UpdateCheckResult::Status;
    defaults.set(UpdateChecker::hostKey, feeds.url().toString() + "/updates/");
    const struct {
        const char *what;
        std::optional<QString> storedChannel;
        QString version;
        Status status;
        QString newest;
        QString page;
        QByteArray feedPath;
    } cases[] = {
        {"stable build, older", std::nullopt, "1.2.0", Status::updateAvailable, "1.3.0",
         "https://example.test/releases/1.3.0", "/updates/appcast.xml"},
        {"stable build, current", std::nullopt, "1.3.0", Status::upToDate, {}, {}, "/updates/appcast.xml"},
        {"beta build takes pre-releases; other channels and unsafe links are left out", std::nullopt, "1.4.0-beta.1",
         Status::updateAvailable, "1.4.0-beta.2", {}, "/updates/appcast-prerelease.xml"},
        {"stored stable on a beta build", QStringLiteral("stable"), "1.2.0-beta.1", Status::updateAvailable, "1.3.0",
         "https://example.test/releases/1.3.0", "/updates/appcast.xml"},
        {"stored pre-release on a stable build", QStringLiteral("prerelease"), "1.3.0", Status::updateAvailable,
         "1.4.0-beta.2", {}, "/updates/appcast-prerelease.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        feeds.clearRequests();
        // A row without a stored channel has to remove the key, or the choice of an earlier row
        // would carry over.
        if (c.storedChannel)
            defaults.set(update_channel::storedKey, *c.storedChannel);
        else
            defaults.remove(update_channel::storedKey);
        const UpdateCheckResult result = check(c.version);
        EXPECT_EQ(result.status, c.status) << result.error.toStdString();
        EXPECT_EQ(result.newestVersion, c.newest);
        EXPECT_EQ(result.pageURL.toString(), c.page);
        // One request means that the other channel's feed was not fetched as well.
        ASSERT_EQ(feeds.requests().size(), 1);
        EXPECT_EQ(feeds.requests().first().path(), c.feedPath);
        EXPECT_EQ(feeds.requests().first().method, "GET");
    }
}

TEST_F(UpdateCheckerTest, UnsetBadOrFailingHostsAreReported)
{
    using Status = UpdateCheckResult::Status;
    // Plain http is refused for another computer but allowed on loopback, so the missing feed and
    // the refused connection get as far as failed.
    const struct {
        const char *what;
        QString host;
        Status status;
    } cases[] = {
        {"not set", {}, Status::notConfigured},
        {"plain http to another computer", "http://updates.example.test", Status::invalidAddress},
        {"not an address", "::not a url", Status::invalidAddress},
        {"a feed that is missing", feeds.url().toString() + "/nothing", Status::failed},
        {"a refused connection", "http://127.0.0.1:1", Status::failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        defaults.set(UpdateChecker::hostKey, c.host);
        const UpdateCheckResult result = check("1.0");
        EXPECT_EQ(result.status, c.status);
        // The error text is empty for notConfigured and filled for the other rows.
        EXPECT_EQ(result.error.isEmpty(), c.status == Status::notConfigured);
    }
    feeds.clearRequests();
    // A 200 whose XML breaks off inside an item: the parse error must fail the check, not pass as
    // a feed without updates.
    feeds.setHandler([](const RecordedHttpRequest &) { return ScriptedHttpResponse::text(200, "<rss><channel><item>"); });
    defaults.set(UpdateChecker::hostKey, feeds.url().toString());
    const UpdateCheckResult broken = check("1.0");
    EXPECT_EQ(broken.status, Status::failed);
    EXPECT_TRUE(broken.error.contains("not valid XML")) << broken.error.toStdString();
}
