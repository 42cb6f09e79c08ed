/*
 * Runs the updater against a scripted HTTP server, so fetching the feed, judging the version and
 * showing the message are exercised together. Both tests write the server's address into a
 * temporary settings file before a check begins, and pass a callback that stands in for opening a
 * browser. A check finishes through the event loop, so its outcome is awaited with waitUntil
 * before it is asserted. One test follows a check asked for by hand, the other the check made by
 * start().
 */
#include "app/UpdaterManager.h"

#include "platform/UserDefaults.h"
#include "support/ScriptedHttpServer.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The item carries both a page link and an enclosure, so the test can tell which of the two
// addresses the button hands on.
const QByteArray feed = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><sparkle:shortVersionString>99.0</sparkle:shortVersionString><link>https://example.test/releases/99</link>
<enclosure url="https://example.test/tavo-99.tar.gz" length="10"/></item>
</channel></rss>)";

// Matches the whole visible text and returns the first hit; a changed label gives nullptr, so
// callers assert before they click.
QAbstractButton *buttonTitled(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace

TEST(UpdaterManagerTest, ANewerVersionIsToldAndItsPageOpensOnRequestOnly)
{
    // The application version is process-wide, so the old value is kept and put back at the end.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.json"));
    ScriptedHttpServer host;
    host.setHandler([](const RecordedHttpRequest &) { return ScriptedHttpResponse::text(200, feed, "application/xml"); });
    defaults.set(UpdateChecker::hostKey, host.url().toString());
    QList<QUrl> opened;
    UpdaterManager updater(defaults, [&opened](const QUrl &url) { opened.append(url); });

    updater.checkForUpdates(nullptr);
    EXPECT_TRUE(updater.isChecking());
    updater.checkForUpdates(nullptr); // a second request while checking starts nothing more
    ASSERT_TRUE(waitUntil([&] { return updater.openMessage() != nullptr; }));
    QMessageBox *box = updater.openMessage();
    EXPECT_EQ(box->text(), QStringLiteral("Tavo 99.0 is available"));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("does not download or install")));
    // Two calls to checkForUpdates gave one request, because the second came while isChecking()
    // was true.
    EXPECT_EQ(host.requests().size(), 1);
    EXPECT_EQ(host.requests().first().path(), "/appcast.xml");
    // Only the feed was read: the enclosure is never fetched.
    EXPECT_TRUE(opened.isEmpty());
    QAbstractButton *page = buttonTitled(box, QStringLiteral("View Release Page"));
    ASSERT_NE(page, nullptr);
    page->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.test/releases/99"))});
    // Still 1 after the click: opening the page goes through the callback and does not read the
    // feed again.
    EXPECT_EQ(host.requests().size(), 1);
    box->close();
    EXPECT_TRUE(waitUntil([&] { return updater.openMessage() == nullptr; }));
    QCoreApplication::setApplicationVersion(version);
}

TEST(UpdaterManagerTest, AutomaticChecksFollowTheSettingAndSpeakOnlyOfNews)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.json"));
    ScriptedHttpServer host;
    int feedReads = 0;
    host.setHandler([&feedReads](const RecordedHttpRequest &) {
        ++feedReads;
        return ScriptedHttpResponse::text(200, "<rss><channel></channel></rss>", "application/xml");
    });
    defaults.set(UpdateChecker::hostKey, host.url().toString());
    UpdaterManager updater(defaults, [](const QUrl &) {});
    updater.start();
    EXPECT_TRUE(updater.checksAutomatically()) << "on when never set";
    // The counter rises while the server is still answering, so isChecking() must also be false
    // before a missing message proves anything.
    ASSERT_TRUE(waitUntil([&] { return feedReads == 1 && !updater.isChecking(); }));
    EXPECT_EQ(updater.openMessage(), nullptr) << "no news, no message";
    // The same updater object sees the changed setting at once, with no new start().
    defaults.set(QStringLiteral("autoCheckForUpdates"), false);
    EXPECT_FALSE(updater.checksAutomatically());
    defaults.set(QStringLiteral("autoCheckForUpdates"), true);
    EXPECT_TRUE(updater.checksAutomatically());
}
