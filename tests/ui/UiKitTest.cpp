/*
 * Checks the pieces the interface is built on: icon lookup and tinting, light and dark mode,
 * system colours, the filter bar, tab symbols and the sidebar split. The icon test registers the
 * compiled-in resources itself before it looks up a file. Tests that need stored settings write
 * them to a JSON file in a temporary directory. The appearance test works on a process-wide
 * service instead, so it sets its own starting state and disconnects its listener before it ends.
 */
#include "platform/NotificationCenter.h"
#include "platform/SymbolIcons.h"
#include "platform/UserDefaults.h"
#include "ui/grid/FilterBuilderAppKitView.h"
#include "ui/tabs/TabBarView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Stays outside the unnamed namespace: the macro declares the resource's init function in the
// scope around it, and within a namespace that name would not match the generated one.
static void initResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

TEST(SymbolIcons, EveryMappedIconIsCompiledIn)
{
    initResources();
    const QStringList names = SymbolIcons::allTablerNames();
    // An empty list would let the loop below pass without checking a single icon.
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(name))) << name.toStdString();
    EXPECT_EQ(SymbolIcons::tablerName(QStringLiteral("tablecells")), QStringLiteral("table"));
    // An unknown symbol gives an empty path, not a made-up one.
    EXPECT_EQ(SymbolIcons::resourcePath(QStringLiteral("no.such.symbol")), QString());
    const QPixmap pixmap = SymbolImage::pixmap(QStringLiteral("sidebar.left"), 16, Qt::red);
    ASSERT_FALSE(pixmap.isNull());
    // Tinted: some pixel carries the tint.
    const QImage image = pixmap.toImage();
    bool tinted = false;
    // Stops at the first pixel that is more than half opaque and clearly red. The alpha test skips
    // transparent background and faint edge pixels, whose colour says little about the tint.
    for (int y = 0; y < image.height() && !tinted; ++y)
        for (int x = 0; x < image.width() && !tinted; ++x)
            tinted = qAlpha(image.pixel(x, y)) > 128 && qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60;
    EXPECT_TRUE(tinted);
}

TEST(AppearanceService, StoredModeReadsOnlyKnownIntegers)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("s.json")));
    struct Case {
        std::function<void()> write;
        AppearanceMode mode;
    };
    // Integer 1 means light and 2 means dark. A missing key, the unknown number 7, the string "2"
    // and the double 2.0 all fall back to system, so the stored type matters as well as the value.
    const Case cases[] = {
        {[] {}, AppearanceMode::system},
        {[&] { defaults.set(QStringLiteral("appearance"), 1); }, AppearanceMode::light},
        {[&] { defaults.set(QStringLiteral("appearance"), 2); }, AppearanceMode::dark},
        {[&] { defaults.set(QStringLiteral("appearance"), 7); }, AppearanceMode::system},
        {[&] { defaults.set(QStringLiteral("appearance"), QStringLiteral("2")); }, AppearanceMode::system},
        {[&] { defaults.set(QStringLiteral("appearance"), 2.0); }, AppearanceMode::system},
    };
    for (const Case &c : cases) {
        // Clears what the previous case wrote; the first case writes nothing and relies on the key
        // being absent.
        defaults.remove(QStringLiteral("appearance"));
        c.write();
        EXPECT_EQ(AppearanceService::storedMode(defaults), c.mode);
    }
}

TEST(AppearanceService, PostsOnlyWhenTheEffectiveAppearanceChanges)
{
    AppearanceService &service = AppearanceService::shared();
    // The service is shared, so a light starting state is forced before the listener is connected,
    // and changes made here are not counted.
    service.setSystemIsDark(false);
    service.setMode(AppearanceMode::system);
    int posts = 0;
    auto connection = QObject::connect(&NotificationCenter::instance(), &NotificationCenter::notified,
                                       [&](const QString &name, const QVariantMap &) {
                                           // The comparison adds 1 for the appearance notification
                                           // and 0 for others sent through the same centre.
                                           posts += name == QLatin1String("appAppearanceDidChange");
                                       });
    // System already resolves to light here, so choosing light changes the mode but not the look,
    // and nothing is posted.
    service.setMode(AppearanceMode::light);
    EXPECT_EQ(posts, 0);
    service.setMode(AppearanceMode::dark);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(service.isDark());
    EXPECT_TRUE(AppearanceService::paletteIsDark(QApplication::palette()));
    // Count goes from 1 to 2 here, as system still means light, and to 3 when the system turns
    // dark.
    service.setMode(AppearanceMode::system);
    service.setSystemIsDark(true);
    EXPECT_EQ(posts, 3) << "back to light, then the system turns dark";
    EXPECT_TRUE(service.isDark());
    // The lambda refers to the local counter, so it has to be disconnected before the test
    // returns. The reset after it would otherwise be counted too.
    QObject::disconnect(connection);
    service.setSystemIsDark(false);
}

TEST(SystemColors, EachAppearanceBuildsItsOwnPalette)
{
    EXPECT_FALSE(AppearanceService::paletteIsDark(SystemColors::palette(false)));
    EXPECT_TRUE(AppearanceService::paletteIsDark(SystemColors::palette(true)));
    for (bool dark : {false, true}) {
        const QPalette palette = SystemColors::palette(dark);
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Active, QPalette::Text));
        // Labels stand out from the window they are drawn on.
        const QColor label = SystemColors::color(SystemColor::label, dark);
        // Compares brightness on the 0 to 255 scale, so the same check works for dark on light and
        // light on dark.
        EXPECT_GT(std::abs(qGray(label.rgb()) - qGray(palette.color(QPalette::Window).rgb())), 100) << dark;
    }
    EXPECT_EQ(SystemColors::connectionColor(ConnectionColor::blue), QColor(0x2f, 0x7c, 0xf6));
    EXPECT_NE(SystemColors::color(NamedTint::tabSelectedFill, false), SystemColors::color(NamedTint::tabSelectedFill, true));
}

TEST(FilterBuilderAppKitView, ReportsItsHeightOnlyWhenItMoves)
{
    FilterBuilderAppKitView bar;
    QList<qreal> reports;
    bar.onHeightChanged = [&](qreal h) { reports.append(h); };
    const auto condition = [](const QString &value) {
        return FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("id"), FilterOperator::equals, value);
    };
    // A hidden bar takes no height however many conditions it has, while a visible one keeps 44
    // even with none. The two rows shown further down report 80.
    EXPECT_EQ(FilterBuilderAppKitView::heightFor(false, 3), 0);
    EXPECT_EQ(FilterBuilderAppKitView::heightFor(true, 0), 44);
    // A condition whose value is just a space does not count as a filter, so the bar stays closed.
    bar.update({}, {}, {condition(QStringLiteral(" "))});
    EXPECT_FALSE(bar.showFilterBuilder());
    bar.update({}, {}, {condition(QStringLiteral("1")), condition(QStringLiteral("2"))});
    EXPECT_TRUE(bar.showFilterBuilder());
    EXPECT_EQ(bar.rowViewCount(), 2);
    EXPECT_EQ(reports.last(), 80);
    const int count = int(reports.size());
    bar.update({}, {}, bar.conditions);
    EXPECT_EQ(reports.size(), count) << "nothing moved";
    bar.close();
    EXPECT_EQ(reports.last(), 0);

    QUuid tab = QUuid::createUuid();
    bar.tabID = tab;
    // A fresh random id stands for another tab; the bar has to ignore a toggle that does not carry
    // its own id.
    NotificationCenter::instance().post(QStringLiteral("ToggleFilterBuilder"),
                                        {{QStringLiteral("tabID"), QVariant::fromValue(QUuid::createUuid())}});
    EXPECT_FALSE(bar.showFilterBuilder());
    NotificationCenter::instance().post(QStringLiteral("ToggleFilterBuilder"), {{QStringLiteral("tabID"), QVariant::fromValue(tab)}});
    EXPECT_TRUE(bar.showFilterBuilder());
}

TEST(TabBarView, TabSymbolsFollowTypeAndViewMode)
{
    DatabaseTab browse(QStringLiteral("t"), DatabaseTab::TabType::browse);
    EXPECT_EQ(tabSymbolName(browse, false), QStringLiteral("tablecells"));
    EXPECT_EQ(tabSymbolName(browse, true), QStringLiteral("text.document"));
    browse.setViewMode(DatabaseTab::ViewMode::schema);
    EXPECT_EQ(tabSymbolName(browse, false), QStringLiteral("square.stack.3d.up"));
    browse.setViewMode(DatabaseTab::ViewMode::definition);
    EXPECT_EQ(tabSymbolName(browse, false), QStringLiteral("ellipsis.curlybraces"));
    EXPECT_EQ(tabSymbolName(DatabaseTab(QStringLiteral("q"), DatabaseTab::TabType::sqlEditor), false), QStringLiteral("terminal"));
    EXPECT_EQ(tabSymbolName(DatabaseTab(QStringLiteral("f"), DatabaseTab::TabType::functionEditor), false),
              QStringLiteral("f.cursive"));
    EXPECT_EQ(tabSymbolName(DatabaseTab(QStringLiteral("c"), DatabaseTab::TabType::canvas), false),
              QStringLiteral("rectangle.connected.to.line.below"));
}

TEST(SidebarSplitViewController, AStoredWidthBelowTheMinimumIsIgnored)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("s.json")));
    const QString key = QStringLiteral("TestSidebarWidth");
    // With a minimum of 330, a stored 200 is dropped in favour of 330, while 420 is used as it is.
    for (const auto &[stored, expected] : {std::pair{200.0, 330}, std::pair{420.0, 420}}) {
        defaults.set(key, stored);
        SidebarSplitViewController::Configuration configuration;
        configuration.minWidth = 330;
        configuration.widthPersistenceKey = key;
        SidebarSplitViewController split(new QWidget, new QWidget, configuration, &defaults);
        split.resize(1200, 700);
        split.show();
        // Lets the pending show and layout events run, so the width read next is the settled one.
        QApplication::processEvents();
        EXPECT_EQ(split.sidebarWidth(), expected) << stored;
        // Collapsing takes the sidebar to 0 but must not store that 0. In the first case it
        // replaces the stored 200 with 330.
        split.setCollapsed(true);
        EXPECT_EQ(split.sidebarWidth(), 0);
        // The width in place just before collapsing is the one remembered.
        EXPECT_EQ(defaults.doubleValue(key), expected) << stored;
    }
}

} // namespace
