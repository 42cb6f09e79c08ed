/*
 * Checks how stored connection text, command-line arguments and opened links turn into file paths,
 * URLs and callback notifications. The first tests call the path and URL helpers directly with
 * fixed input. The callback tests share a fixture that records what a NotificationCenter posts, so
 * an accepted link shows up as one entry and a refused link as none. Which flow may accept a link
 * depends on the PendingAuthorizations object passed along, so a flow has to be begun there before
 * its link arrives. The last test captures the log instead and searches it for the code.
 */
#include "app/OpenedURLRouting.h"

#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "support/ScopedSetUp.h"

#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(OpenedURLRouting, StoredSQLitePathForms)
{
    // Both sides are optional so that a missing URL and an empty one are separate inputs, and "no
    // path" can be told from an empty path.
    struct Case {
        std::optional<QString> url;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("sqlite:///data/app.db"), QStringLiteral("/data/app.db")},
        {QStringLiteral("sqlite://"), std::nullopt},
        {QStringLiteral("file:/data/app.db"), QStringLiteral("/data/app.db")},
        {QStringLiteral("/data/app.db"), QStringLiteral("/data/app.db")},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
        // Not base64 before "|": the whole text is a plain path.
        {QStringLiteral("bookmark:%%%|/x.db"), QStringLiteral("bookmark:%%%|/x.db")},
    };
    // Optionals are compared whole, so an empty string returned where nullopt is expected fails
    // the check.
    for (const Case &c : cases)
        EXPECT_EQ(OpenedURLRouting::storedSQLitePath(c.url), c.expected) << c.url.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(OpenedURLRouting, SQLiteExtensionsIgnoreCase)
{
    EXPECT_TRUE(OpenedURLRouting::isSQLiteFile(QUrl::fromLocalFile(QStringLiteral("/a/b.SQLITE3"))));
    EXPECT_TRUE(OpenedURLRouting::isSQLiteFile(QUrl::fromLocalFile(QStringLiteral("/a/b.db"))));
    EXPECT_FALSE(OpenedURLRouting::isSQLiteFile(QUrl::fromLocalFile(QStringLiteral("/a/b.txt"))));
    EXPECT_FALSE(OpenedURLRouting::isSQLiteFile(QUrl::fromLocalFile(QStringLiteral("/a/noextension"))));
    // The extension fits, but the URL does not name a local file, so the extension alone must not
    // decide.
    EXPECT_FALSE(OpenedURLRouting::isSQLiteFile(QUrl(QStringLiteral("https://example.com/x.db"))));
}

TEST(OpenedURLRouting, CanonicalPathResolvesLinksAndDots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = QDir(dir.path()).filePath(QStringLiteral("real.sqlite"));
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = QDir(dir.path()).filePath(QStringLiteral("link.sqlite"));
    ASSERT_TRUE(QFile::link(real, link));
    // The temporary folder may itself be reached through a link, so the expected value is the
    // canonical form of the real file, not the path it was created with.
    const QString canonicalReal = OpenedURLRouting::canonicalFilePath(real);
    EXPECT_EQ(OpenedURLRouting::canonicalFilePath(link), canonicalReal);
    // No folder "sub" exists, so the file system could not resolve this path as written; the dots
    // have to be taken out of the text.
    EXPECT_EQ(OpenedURLRouting::canonicalFilePath(dir.path() + QStringLiteral("/sub/../real.sqlite")), canonicalReal);
    // A file that does not exist still gets a clean absolute path.
    EXPECT_EQ(OpenedURLRouting::canonicalFilePath(QStringLiteral("/nowhere/./a/../b.db")), QStringLiteral("/nowhere/b.db"));
}

TEST(OpenedURLRouting, ArgumentsBecomeURLs)
{
    QTemporaryDir dir;
    // Three arguments give two URLs: the option is dropped, the bare file name is resolved against
    // the folder passed second, although no such file exists there, and the link keeps its own
    // scheme.
    const auto urls = OpenedURLRouting::urlsFromArguments(
        {QStringLiteral("--verbose"), QStringLiteral("data.db"), QStringLiteral("tavo://auth?code=1&state=s")}, dir.path());
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("data.db"))));
    EXPECT_EQ(urls[1].scheme(), QStringLiteral("tavo"));
}

class CallbackRouting : public testing::Test {
protected:
    void SetUp() override
    {
        connection = QObject::connect(&notifications, &NotificationCenter::notified,
                                      [this](const QString &name, const QVariantMap &info) {
                                          // Other notifications are left out, so the size of the
                                          // list counts callbacks alone.
                                          if (name.endsWith(QLatin1String("Callback")))
                                              posted.append({name, info});
                                      });
    }
    // Members are destroyed in reverse order, the list before the notification centre, so the
    // lambda that appends to the list is disconnected first.
    void TearDown() override { QObject::disconnect(connection); }

    NotificationCenter notifications;
    QMetaObject::Connection connection;
    QList<std::pair<QString, QVariantMap>> posted;
};

TEST_F(CallbackRouting, OnlyAWaitingFlowWithItsStateGetsTheCode)
{
    PendingAuthorizations pending;
    struct Case {
        const char *name;
        QString url;
        bool signInWaiting;
        bool convexWaiting;
        bool accepted;
    };
    // Sign-in waits with s1 and convex with s2. A link must match the state of the flow it
    // addresses: s2 sent to the auth host is refused even while convex waits for s2. A convex link
    // without a host still reaches its flow.
    const Case cases[] = {
        {"wrong scheme", QStringLiteral("https://auth?code=c1&state=s1"), true, true, false},
        {"missing state", QStringLiteral("tavo://auth?code=c1"), true, true, false},
        {"wrong state", QStringLiteral("tavo://auth?code=c1&state=other"), true, true, false},
        {"no pending flow", QStringLiteral("tavo://auth?code=c1&state=s1"), false, true, false},
        {"state only", QStringLiteral("tavo://auth?state=s1"), true, true, false},
        {"sign-in accepted", QStringLiteral("tavo://auth?code=c1&state=s1"), true, false, true},
        {"convex accepted", QStringLiteral("tavo://convex?code=c2&state=s2"), false, true, true},
        {"convex without host", QStringLiteral("tavo:?code=c2&state=s2"), false, true, true},
        {"convex state sent to sign-in", QStringLiteral("tavo://auth?code=c2&state=s2"), true, true, false},
    };
    for (const Case &c : cases) {
        // One object serves all cases, so both flows are ended first; otherwise a state begun for
        // an earlier case could let a later link through.
        pending.end(AuthorizationFlow::signIn);
        pending.end(AuthorizationFlow::convexAuthorization);
        if (c.signInWaiting)
            pending.begin(AuthorizationFlow::signIn, QStringLiteral("s1"));
        if (c.convexWaiting)
            pending.begin(AuthorizationFlow::convexAuthorization, QStringLiteral("s2"));
        posted.clear();
        EXPECT_EQ(OpenedURLRouting::routeCallback(QUrl(c.url), pending, notifications), c.accepted) << c.name;
        // The return value alone would not show a notification posted for a refused link, or one
        // posted twice.
        EXPECT_EQ(posted.size(), c.accepted ? 1 : 0) << c.name;
    }
}

TEST_F(CallbackRouting, PostsCodeAndStateUnderTheFlowsName)
{
    PendingAuthorizations pending;
    pending.begin(AuthorizationFlow::signIn, QStringLiteral("abc"));
    // The code is percent-encoded in the link and must arrive decoded: "the%20code" becomes "the
    // code".
    ASSERT_TRUE(OpenedURLRouting::routeCallback(QUrl(QStringLiteral("tavo://auth?code=the%20code&state=abc")), pending,
                                                notifications));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].first, QStringLiteral("WorkOSAuthCallback"));
    EXPECT_EQ(posted[0].second.value(QStringLiteral("code")).toString(), QStringLiteral("the code"));
    EXPECT_EQ(posted[0].second.value(QStringLiteral("state")).toString(), QStringLiteral("abc"));
}

// Kept outside the tests because a Qt message handler is a plain function and cannot carry a list
// of its own.
QStringList capturedLog;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog.append(message);
}

TEST_F(CallbackRouting, TheCodeIsNeverLogged)
{
    capturedLog.clear();
    {
        // Turns on the tavo categories, so messages that are normally filtered out are searched
        // too.
        const ScopedLoggingRules everything(QStringLiteral("tavo.*=true"));
        const ScopedMessageHandler capturing(captureMessage);
        PendingAuthorizations pending;
        // The three calls cover three situations: no flow waiting, a flow waiting for y while the
        // link brings x, and a flow waiting for x.
        OpenedURLRouting::routeCallback(QUrl(QStringLiteral("tavo://auth?code=SECRETCODE&state=x")), pending,
                                        notifications);
        pending.begin(AuthorizationFlow::signIn, QStringLiteral("y"));
        OpenedURLRouting::routeCallback(QUrl(QStringLiteral("tavo://auth?code=SECRETCODE&state=x")), pending,
                                        notifications);
        pending.begin(AuthorizationFlow::signIn, QStringLiteral("x"));
        OpenedURLRouting::routeCallback(QUrl(QStringLiteral("tavo://auth?code=SECRETCODE&state=x")), pending,
                                        notifications);
    }
    // Without a minimum, an empty log would pass the search below and prove nothing.
    EXPECT_GE(capturedLog.size(), 2);
    for (const QString &line : capturedLog)
        EXPECT_FALSE(line.contains(QLatin1String("SECRETCODE"))) << line.toStdString();
}

} // namespace
