/*
 * Checks how the light, dark or system choice is read from stored defaults, when a change is
 * announced, and what it does to the application's palette. Reading goes through a static method
 * and a temporary defaults file, while the other cases build a service over their own notification
 * centre. An application-scoped service changes global Qt state, so those cases look at
 * QApplication itself.
 */
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/ApplicationStyle.h"

#include <QApplication>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(AppearanceService, StoredModeReadsOnlyKnownIntegers)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("s.json")));
    struct Case {
        std::function<void()> write;
        AppearanceMode mode;
    };
    // A stored value counts only if both its type and its number fit: the text "2" and the double
    // 2.0 read as system although the integer 2 reads as dark, and the integer 7 names no mode.
    const Case cases[] = {
        {[] {}, AppearanceMode::system},
        {[&] { defaults.set(QStringLiteral("appearance"), 1); }, AppearanceMode::light},
        {[&] { defaults.set(QStringLiteral("appearance"), 2); }, AppearanceMode::dark},
        {[&] { defaults.set(QStringLiteral("appearance"), 7); }, AppearanceMode::system},
        {[&] { defaults.set(QStringLiteral("appearance"), QStringLiteral("2")); }, AppearanceMode::system},
        {[&] { defaults.set(QStringLiteral("appearance"), 2.0); }, AppearanceMode::system},
    };
    for (const Case &c : cases) {
        // Clears the previous case's value, so that the first case, which writes nothing, and the
        // later ones all start from an absent key.
        defaults.remove(QStringLiteral("appearance"));
        c.write();
        EXPECT_EQ(AppearanceService::storedMode(defaults), c.mode);
    }
}

TEST(AppearanceService, PostsOnlyWhenTheEffectiveAppearanceChanges)
{
    NotificationCenter notifications;
    AppearanceService service{AppearanceService::Scope::application, notifications};
    // Fixes a light starting point before the counter is connected, so the desktop's own theme
    // cannot add or hide a post.
    service.setSystemIsDark(false);
    service.setMode(AppearanceMode::system);
    int posts = 0;
    auto connection =
        QObject::connect(&notifications, &NotificationCenter::notified, [&](const QString &name, const QVariantMap &) {
            posts += name == QLatin1String("appAppearanceDidChange");
        });
    service.setMode(AppearanceMode::light);
    EXPECT_EQ(posts, 0);
    service.setMode(AppearanceMode::dark);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(service.isDark());
    EXPECT_TRUE(AppearanceService::paletteIsDark(QApplication::palette()));
    // Dark to system is a change back to light (post 2), and the system turning dark is another
    // (post 3).
    service.setMode(AppearanceMode::system);
    service.setSystemIsDark(true);
    EXPECT_EQ(posts, 3) << "back to light, then the system turns dark";
    EXPECT_TRUE(service.isDark());
    QObject::disconnect(connection);
}

TEST(AppearanceService, TheApplicationsAppearanceGivesThePaletteBackWhenItGoes)
{
    const QColor before = QApplication::palette().color(QPalette::Window);
    NotificationCenter notifications;
    {
        // The inner scope destroys the service before the palette is compared again.
        AppearanceService application{AppearanceService::Scope::application, notifications};
        application.setMode(AppearanceMode::dark);
        EXPECT_TRUE(AppearanceService::paletteIsDark(QApplication::palette()));
        const auto *style = qobject_cast<const ApplicationStyle *>(QApplication::style());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    }
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);

    // An environment's own appearance never touches the application.
    AppearanceService own{AppearanceService::Scope::environment, notifications};
    own.setMode(AppearanceMode::dark);
    EXPECT_TRUE(own.isDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
}

} // namespace
