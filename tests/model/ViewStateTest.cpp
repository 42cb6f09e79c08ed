#include "model/AppNotification.h"
#include "model/CodingError.h"
#include "model/SidebarItem.h"
#include "model/AppViewModel.h"
#include "model/StreamingPart.h"
#include "model/WorkOSUser.h"
#include "model/HoverHighlight.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include "support/SignalCounter.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

TEST(SidebarItemTest, IdentityAndEquality)
{
    const QUuid id = QUuid::createUuid();
    const QString text = id.toString(QUuid::WithoutBraces).toUpper();
    const SidebarItem first = SidebarItem::notebook(id, QStringLiteral("Untitled Notebook"));
    const SidebarItem renamed = SidebarItem::notebook(id, QStringLiteral("Sales"));
    const SidebarItem connection = SidebarItem::connection(id);
    EXPECT_EQ(first, renamed);
    EXPECT_EQ(qHash(first), qHash(renamed));
    EXPECT_EQ(first.id(), QStringLiteral("notebook-") + text);
    EXPECT_EQ(connection.id(), QStringLiteral("connection-") + text);
    EXPECT_NE(first, connection);
    EXPECT_EQ(renamed.title(), QStringLiteral("Sales"));
}

TEST(AppViewModelTest, ReadsAndWritesTheSettings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));

    for (double stored : {0.0, -20.0}) {
        defaults.set(AppViewModel::widthKey, stored);
        EXPECT_EQ(AppViewModel(&defaults).rightSidebarWidth(), 350.0) << stored;
    }
    defaults.remove(AppViewModel::widthKey);
    AppViewModel model(&defaults);
    EXPECT_FALSE(model.isRightSidebarVisible());
    EXPECT_EQ(model.rightSidebarWidth(), 350.0);

    SignalCounter visible(&model, &AppViewModel::rightSidebarVisibleChanged);
    SignalCounter width(&model, &AppViewModel::rightSidebarWidthChanged);
    SignalCounter written(&defaults, &UserDefaults::changed);
    model.setRightSidebarVisible(false);
    EXPECT_EQ(visible.count(), 0);
    EXPECT_EQ(written.count(), 1) << "an unchanged value is still written";
    model.setRightSidebarVisible(true);
    model.setRightSidebarWidth(420.5);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(width.count(), 1);

    defaults.reload();
    AppViewModel next(&defaults);
    EXPECT_TRUE(next.isRightSidebarVisible());
    EXPECT_EQ(next.rightSidebarWidth(), 420.5);
}

TEST(StreamingPartTest, Equality)
{
    StreamingPart::ToolCall call{QStringLiteral("1"), QStringLiteral("run_query"), QStringLiteral("Running"),
                                 std::nullopt, false, 2};
    StreamingPart::ToolCall withIcon = call;
    withIcon.iconName = QStringLiteral("play");
    EXPECT_EQ(StreamingPart::toolCall(call), StreamingPart::toolCall(call));
    EXPECT_NE(StreamingPart::toolCall(call), StreamingPart::toolCall(withIcon));
    EXPECT_NE(StreamingPart::text(QStringLiteral("a")), StreamingPart::thinking(QStringLiteral("a")));
    EXPECT_EQ(StreamingPart::text(QStringLiteral("a")), StreamingPart::text(QStringLiteral("a")));
}

TEST(WorkOSUserTest, CodingAndDisplayName)
{
    const WorkOSUser user = WorkOSUser::fromJson(
        Json::parse(R"({"id":"u1","email":"a@b.c","first_name":"Ada","last_name":null,"email_verified":true})"));
    EXPECT_EQ(user.firstName, QStringLiteral("Ada"));
    EXPECT_EQ(user.lastName, std::nullopt);
    EXPECT_EQ(user.displayName(), QStringLiteral("Ada"));
    EXPECT_EQ(user.toJson().dump(), R"({"id":"u1","email":"a@b.c","first_name":"Ada","email_verified":true})");
    EXPECT_EQ(WorkOSUser::fromJson(user.toJson()), user);
    EXPECT_THROW(WorkOSUser::fromJson(Json::parse(R"({"id":"u1","email":"a@b.c"})")), DecodingError);

    const struct {
        std::optional<QString> first;
        std::optional<QString> last;
        const char *shown;
    } names[] = {
        {std::nullopt, std::nullopt, "a@b.c"},
        {QString(), QString(), "a@b.c"},
        {QStringLiteral("Ada"), QStringLiteral("Lovelace"), "Ada Lovelace"},
        {std::nullopt, QStringLiteral("Lovelace"), "Lovelace"},
        {QStringLiteral(" Ada"), QString(), " Ada "},
    };
    for (const auto &n : names) {
        WorkOSUser named = user;
        named.firstName = n.first;
        named.lastName = n.last;
        EXPECT_EQ(named.displayName(), QString::fromLatin1(n.shown));
    }
}

TEST(HoverHighlightTest, Colours)
{
    EXPECT_FALSE(HoverHighlight::forHover(false, true));
    const auto dark = HoverHighlight::forHover(true, true);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->red, 255);
    EXPECT_DOUBLE_EQ(dark->opacity, 0.06);
    for (std::optional<bool> appearance : {std::optional<bool>(false), std::optional<bool>()}) {
        const auto light = HoverHighlight::forHover(true, appearance);
        ASSERT_TRUE(light);
        EXPECT_EQ(light->red, 0);
        EXPECT_DOUBLE_EQ(light->opacity, 0.04);
    }
}

TEST(AppNotificationTest, NamesAreTheirTexts)
{
    NotificationCenter center;
    QObject receiver;
    QString code;
    center.observe(&receiver, QStringLiteral("ConvexOAuthCallback"),
                   [&code](const QVariantMap &info) { code = info.value(AppNotification::Key::code).toString(); });
    center.post(AppNotification::convexOAuthCallback, {{AppNotification::Key::code, QStringLiteral("abc")}});
    center.post(AppNotification::workOSAuthCallback, {{AppNotification::Key::code, QStringLiteral("other")}});
    EXPECT_EQ(code, QStringLiteral("abc"));
    EXPECT_EQ(AppNotification::foreignKeyNavigationRequested, QStringLiteral("ForeignKeyNavigationRequested"));
}
