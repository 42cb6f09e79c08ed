/*
 * Exercises the kit's small helpers one by one: lookups, outlines, event watchers, the confetti's
 * timing, version strings and the row-stripe setting. The tests share no objects. Where time or
 * saved settings matter the test supplies them, with a clock it controls and settings files in a
 * temporary folder. Callbacks and notifications are counted or collected in order, so an extra
 * report fails as surely as a missing one.
 */
#include "support/ScopedSetUp.h"
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/AppVersion.h"
#include "ui/kit/ColumnTypeSymbol.h"
#include "ui/kit/ConfettiView.h"
#include "ui/kit/FloatingPanel.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/Shapes.h"
#include "ui/kit/TapOutsideTracker.h"
#include "ui/kit/ViewHierarchy.h"
#include "ui/kit/WindowReader.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Case does not matter, and the order of the rules shows in types that could match several.
// "interval" and "point" count as numbers, both containing "int"; "timestamp with time zone" gets
// the calendar although it also contains "time"; "integer[]" follows its element type, not the
// array. "year" must match whole, so "years" falls through to the question mark.
TEST(ColumnTypeSymbol, TheFirstMatchingRuleDecides)
{
    struct Case {
        const char *type;
        const char *symbol;
        // Part of the comparison as well: the right symbol with the wrong height fails.
        qreal height;
    };
    const Case cases[] = {
        {"INTEGER", "number", 12}, {"BigInt", "number", 12}, {"smallint", "number", 12},
        {"tinytext", "textformat.alt", 10}, {"tinyint", "number", 12}, {"character varying", "textformat.alt", 10},
        {"char(10)", "textformat.alt", 10}, {"varchar(255)", "textformat.alt", 10}, {"string", "textformat.alt", 10},
        {"interval", "number", 12}, {"point", "number", 12}, {"id", "number", 12},
        {"numeric(10,2)", "questionmark.circle", 14}, {"float8", "questionmark.circle", 14},
        {"double precision", "dollarsign", 13}, {"money", "dollarsign", 13}, {"enum", "list.bullet", 13},
        {"unknown", "tag", 14}, {"unknownType", "tag", 14}, {"BOOLEAN", "switch.2", 14},
        {"xml", "ellipsis.curlybraces", 13}, {"timestamp with time zone", "calendar", 13}, {"date", "calendar", 13},
        {"datetime", "calendar", 13}, {"year", "calendar", 13}, {"years", "questionmark.circle", 14},
        {"time without time zone", "clock", 14}, {"timetz", "clock", 14}, {"uuid", "barcode", 12},
        {"json", "curlybraces", 13}, {"JSONB", "curlybraces", 13}, {"record", "curlybraces", 13},
        {"array", "square.stack", 13}, {"integer[]", "number", 12}, {"text[]", "textformat.alt", 10},
        {"bytea", "cpu", 12}, {"", "questionmark.circle", 14},
    };
    for (const Case &c : cases)
        EXPECT_EQ(columnTypeSymbolName(QString::fromUtf8(c.type)), (ColumnTypeSymbol{QString::fromUtf8(c.symbol), c.height}))
            << c.type;
}

TEST(Shapes, OutlinesPerCorner)
{
    const QSizeF size(100, 40);
    struct Case {
        const char *name;
        QPainterPath path;
        QList<QPointF> inside;
        QList<QPointF> outside;
    };
    // The radii run top left, top right, bottom left, bottom right. A sample point half a unit in
    // from a corner falls outside once that corner is rounded: with radius 10 its distance from
    // the arc's centre (10, 10) is about 13.4. Points such as (1, 39) check that the square
    // corners stay filled.
    const Case cases[] = {
        {"rounded top", RoundedCorners{10, 10, 0, 0}.path(size), {{50, 20}, {1, 39}, {99, 39}}, {{0.5, 0.5}, {99.5, 0.5}}},
        {"rounded bottom right", RoundedCorners{0, 0, 0, 12}.path(size), {{1, 1}, {99, 1}, {1, 39}}, {{99.5, 39.5}}},
        {"all rounded", RoundedCorners{8, 8, 8, 8}.path(size), {{50, 20}}, {{0.5, 0.5}, {99.5, 39.5}, {0.5, 39.5}}},
    };
    for (const Case &c : cases) {
        // Rounding cuts the corners but must not shrink the outline, which still touches all four
        // sides.
        EXPECT_EQ(c.path.boundingRect(), QRectF(QPointF(0, 0), size)) << c.name;
        for (const QPointF &point : c.inside)
            EXPECT_TRUE(c.path.contains(point)) << c.name << " " << point.x() << "," << point.y();
        for (const QPointF &point : c.outside)
            EXPECT_FALSE(c.path.contains(point)) << c.name << " " << point.x() << "," << point.y();
    }
    // Default radii are zero, which gives the plain rectangle with its corners filled.
    EXPECT_EQ(RoundedCorners{}.path(size).boundingRect(), QRectF(QPointF(0, 0), size));
    EXPECT_TRUE(RoundedCorners{}.path(size).contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(RoundedCorners{}.path(size).contains(QPointF(99.5, 39.5)));

    // This outline is left open: it runs up the left side, over the top and down the right.
    // Stroking it therefore draws no line along the bottom.
    const QPainterPath top = RoundedCornersTop{8, 8, 0, 0}.path(size);
    EXPECT_EQ(QPointF(top.elementAt(0)), QPointF(0, 40)) << "starts at the bottom left";
    EXPECT_EQ(top.currentPosition(), QPointF(100, 40)) << "ends at the bottom right: no bottom edge";
    EXPECT_EQ((RoundedCornersTop{8, 8, 20, 0}.path(size)), top) << "the bottom-left radius is ignored";
}

TEST(TapOutsideTracker, PressesOutsideInTheSameWindowOnly)
{
    QWidget window;
    auto *tracked = new QFrame(&window);
    tracked->setGeometry(10, 10, 100, 100);
    auto *button = new QPushButton(QStringLiteral("Elsewhere"), &window);
    button->setGeometry(200, 10, 80, 30);
    window.resize(400, 300);
    window.show();
    // A second top-level window, to show that the tracker limits itself to presses in the window
    // of its own widget.
    QWidget otherWindow;
    otherWindow.resize(100, 100);
    otherWindow.show();
    int outside = 0;
    new TapOutsideTracker(tracked, [&] { ++outside; });
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // Sends a full click straight to the target, with the global position matching the local one.
    // The release lists no buttons as still held, as Qt reports it after the last one goes up.
    const auto click = [](QWidget *target, QPointF at, Qt::MouseButton button) {
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };
    click(tracked, {50, 50}, Qt::LeftButton);
    EXPECT_EQ(outside, 0);
    click(button, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(clicks, 1) << "the press still reaches its target";
    // Bare window area and the right button: a press need not hit a child widget or use the left
    // button to count.
    click(&window, {350, 250}, Qt::RightButton);
    EXPECT_EQ(outside, 2);
    click(&otherWindow, {50, 50}, Qt::LeftButton);
    EXPECT_EQ(outside, 2) << "another window";
}

// Time stands still in this fixture: the clock returns the same value throughout, and the tests
// move a burst along by passing later times to advanceTo.
class Confetti : public testing::Test {
protected:
    std::unique_ptr<ConfettiView> make(ConfettiViewStyle style, QList<QColor> colors = {Qt::red, Qt::blue}, float intensity = 0.8f)
    {
        auto view = std::make_unique<ConfettiView>(colors, intensity, style);
        view->setRandomSeed(7);
        // The clock reads a member of the fixture, so a view must not outlive its test. The tests
        // keep each one in a local pointer.
        view->setClock([this] { return now; });
        view->resize(400, 300);
        view->show();
        return view;
    }
    // Starts above zero, so the steps at two and five seconds are measured from the start of the
    // burst: they fall at 3000 and 6000, not 2000 and 5000.
    qint64 now = 1000;
};

TEST_F(Confetti, ALargeBurstThinsAtTwoSecondsAndStopsAtFive)
{
    auto view = make(ConfettiViewStyle::large);
    view->setActive(true);
    ASSERT_NE(view->emitter(), nullptr);
    EXPECT_EQ(view->emitter()->birthRate(), 4.0f);
    // Half of the 400 width, and 10 above the top edge so that particles enter from outside the
    // view.
    EXPECT_EQ(view->emitter()->lineCenter(), QPointF(200, -10));
    // One millisecond before the step, paired with the check at exactly 2000, pins the boundary:
    // the rate drops at two seconds, not after.
    view->advanceTo(now + 1999);
    EXPECT_EQ(view->emitter()->birthRate(), 4.0f);
    // The formula gives 153.6, so with a tolerance of 2 any count from 152 to 155 passes. It
    // counts live particles, so none may have expired yet.
    const qsizetype early = view->emitter()->liveParticleCount();
    // 2 colours × 12 × 0.8 per second × 4 for two seconds, give or take one per colour.
    EXPECT_NEAR(double(early), 2 * 12 * 0.8 * 4 * 2, 2);
    view->advanceTo(now + 2000);
    EXPECT_EQ(view->emitter()->birthRate(), 0.6f);
    view->setActive(true);
    EXPECT_TRUE(view->isBurstActive()) << "still running: no second burst";
    view->advanceTo(now + 5000);
    EXPECT_EQ(view->emitter()->birthRate(), 0.0f);
    EXPECT_FALSE(view->isBurstActive());
    // The emitter keeps following the view's width even when no burst is running.
    view->resize(600, 300);
    EXPECT_EQ(view->emitter()->lineCenter(), QPointF(300, -10));
    EXPECT_EQ(view->emitter()->lineWidth(), 600);

    // The count must be equal here, not just near, since seed, clock and size are the same as in
    // the first view.
    auto again = make(ConfettiViewStyle::large);
    again->setActive(true);
    again->advanceTo(now + 1999);
    EXPECT_EQ(again->emitter()->liveParticleCount(), early) << "the same seed gives the same burst";
}

TEST_F(Confetti, SmallBurstsEmptyColoursAndZeroIntensity)
{
    auto small = make(ConfettiViewStyle::small);
    small->setActive(true);
    EXPECT_EQ(small->emitter()->birthRate(), 0.35f);
    // Past the two-second point at which a large burst thins out.
    small->advanceTo(now + 2500);
    EXPECT_EQ(small->emitter()->birthRate(), 0.35f) << "no thinning step";
    // Switching off ends the burst at once, without waiting for its time to run out.
    small->setActive(false);
    EXPECT_EQ(small->emitter()->birthRate(), 0.0f);
    EXPECT_FALSE(small->isBurstActive());

    // Without colours there is nothing to emit, yet the burst keeps its full five seconds, so
    // anything watching isBurstActive sees the same timing.
    auto empty = make(ConfettiViewStyle::large, {});
    empty->setActive(true);
    empty->advanceTo(now + 4000);
    EXPECT_TRUE(empty->isBurstActive());
    EXPECT_EQ(empty->emitter()->liveParticleCount(), 0);
    empty->advanceTo(now + 5000);
    EXPECT_FALSE(empty->isBurstActive());
    // No setActive(false) comes in between: once a burst has run out, a repeated true is enough to
    // start another.
    empty->setActive(true);
    EXPECT_TRUE(empty->isBurstActive()) << "an update after the stop starts a new burst";

    // Intensity multiplies the birth rate, so zero yields no particles even with a colour to use.
    auto still = make(ConfettiViewStyle::large, {Qt::red}, 0);
    still->setActive(true);
    still->advanceTo(now + 3000);
    EXPECT_EQ(still->emitter()->liveParticleCount(), 0);
}

TEST(AppVersion, UnknownWhenNoVersionIsSet)
{
    {
        // The inner block destroys this object before the next version is set, so the two do not
        // overlap.
        const ScopedApplicationVersion none{QString()};
        EXPECT_EQ(appVersionString(), QStringLiteral("Unknown"));
    }
    const ScopedApplicationVersion set(QStringLiteral("2.5.1"));
    EXPECT_EQ(appVersionString(), QStringLiteral("2.5.1"));
    // The build number is the version string itself, not a separate value.
    EXPECT_EQ(appBuildNumber(), QStringLiteral("2.5.1"));
}

// Each environment's grids follow their own setting; outside every environment the stripes show.
TEST(AlternatingRowColors, GridsReadTheSettingOfTheirOwnEnvironment)
{
    QTemporaryDir dir;
    UserDefaults plainDefaults(dir.filePath(QStringLiteral("plain.json")));
    UserDefaults stripedDefaults(dir.filePath(QStringLiteral("striped.json")));
    // Written before the observer exists, so the observer has to pick up the stored value when it
    // is built rather than wait for a change.
    plainDefaults.set(AlternatingRowColors::settingKey, false);
    NotificationCenter plainNotifications;
    NotificationCenter stripedNotifications;
    AlternatingRowColors plain(plainDefaults, plainNotifications);
    AlternatingRowColors striped(stripedDefaults, stripedNotifications);
    InterfaceEnvironment plainEnvironment;
    // The environment keeps a plain pointer, so the setting object has to outlive it; here it is
    // declared earlier and therefore destroyed later.
    plainEnvironment.rowColors = &plain;
    InterfaceEnvironment stripedEnvironment;
    stripedEnvironment.rowColors = &striped;
    QWidget plainWindow;
    QWidget stripedWindow;
    plainEnvironment.attach(&plainWindow);
    stripedEnvironment.attach(&stripedWindow);
    // Only the window was attached. The grid has to find its environment through its parent.
    const auto *plainGrid = new QWidget(&plainWindow);
    const auto *stripedGrid = new QWidget(&stripedWindow);
    const QWidget outside;

    EXPECT_FALSE(AlternatingRowColors::enabledFor(plainGrid));
    EXPECT_TRUE(AlternatingRowColors::enabledFor(stripedGrid));
    EXPECT_TRUE(AlternatingRowColors::enabledFor(&outside));
    int stripedReloads = 0;
    QObject::connect(&stripedNotifications, &NotificationCenter::notified,
                     [&](const QString &name, const QVariantMap &) { stripedReloads += name == AppNotification::tableReloadData; });
    // Both settings flip, in opposite directions. That makes two changes in all, but the striped
    // centre may report just one.
    plainDefaults.set(AlternatingRowColors::settingKey, true);
    stripedDefaults.set(AlternatingRowColors::settingKey, false);
    EXPECT_TRUE(AlternatingRowColors::enabledFor(plainGrid));
    EXPECT_FALSE(AlternatingRowColors::enabledFor(stripedGrid));
    EXPECT_EQ(stripedReloads, 1) << "only its own setting's change";
}

TEST(AlternatingRowColors, ReadingRulesAndOneReloadPerRealChange)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("s.json")));
    const QString key = AlternatingRowColors::settingKey;
    // Only a stored Boolean false turns the stripes off. A missing value, the text "no" and the
    // number 0 all read as true.
    EXPECT_TRUE(AlternatingRowColors::isAlternatingRowColorsEnabled(defaults)) << "absent";
    defaults.set(key, QStringLiteral("no"));
    EXPECT_TRUE(AlternatingRowColors::isAlternatingRowColorsEnabled(defaults)) << "not a Boolean";
    defaults.set(key, 0);
    EXPECT_TRUE(AlternatingRowColors::isAlternatingRowColorsEnabled(defaults)) << "a number is not a Boolean";
    defaults.set(key, false);
    EXPECT_FALSE(AlternatingRowColors::isAlternatingRowColorsEnabled(defaults));

    NotificationCenter notifications;
    AlternatingRowColors observers(defaults, notifications);
    EXPECT_FALSE(observers.cached());
    int reloads = 0;
    auto connection = QObject::connect(&notifications, &NotificationCenter::notified,
                                       [&](const QString &name, const QVariantMap &) {
                                           reloads += name == AppNotification::tableReloadData;
                                       });
    defaults.set(QStringLiteral("appearance"), 2);
    EXPECT_EQ(reloads, 0) << "another key";
    // Text is not a Boolean, so the reading goes from false to true and one reload is due. Storing
    // a real true next changes the stored value but not the reading, so the count stays at 1.
    defaults.set(key, QStringLiteral("yes"));
    EXPECT_EQ(reloads, 1) << "reads true now";
    defaults.set(key, true);
    EXPECT_EQ(reloads, 1) << "still true";
    defaults.set(key, false);
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(observers.cached());
    // Nothing about the setting changes here, yet both posts cause a reload, taking the count from
    // 2 to 4: a new appearance changes the colours whatever the setting says.
    notifications.post(AppNotification::appAppearanceDidChange);
    notifications.post(AppNotification::appAppearanceDidChange);
    EXPECT_EQ(reloads, 4) << "every appearance change";
    QObject::disconnect(connection);
    EXPECT_EQ(modifiedCellBackgroundColor(true), QColor(124, 89, 44));
    EXPECT_EQ(modifiedCellBackgroundColor(false), QColor(255, 229, 153));
    // Comparing rgb() ignores opacity, so this checks black or white as the base of the tint and
    // not its strength.
    EXPECT_EQ(alternatingRowTintColor(false).rgb(), QColor(0, 0, 0).rgb());
    EXPECT_EQ(alternatingRowTintColor(true).rgb(), QColor(255, 255, 255).rgb());
}

TEST(ViewHierarchy, SearchesByClassNameDepthFirst)
{
    QWidget root;
    auto *child = new QLabel(&root);
    auto *grandchild = new QLabel(child);
    auto *sibling = new QFrame(&root);
    // The order matters: a label comes before the labels inside it.
    EXPECT_EQ(ViewHierarchy::findDescendantViews(&root, QStringLiteral("QLabel")), (QList<QWidget *>{child, grandchild}));
    // QLabel inherits QFrame, so a search that accepted subclasses would have returned the first
    // label instead.
    EXPECT_EQ(ViewHierarchy::findDescendantView(&root, QStringLiteral("QFrame")), sibling) << "exact class names only";
    EXPECT_EQ(ViewHierarchy::findDescendantView(grandchild, QStringLiteral("QLabel")), nullptr) << "the receiver is not tested";
    // Unlike the descendant search, this one includes the view it starts from. The label has no
    // children, so it can only have matched itself.
    EXPECT_TRUE(ViewHierarchy::hierarchyContainsView(grandchild, QStringLiteral("QLabel")));
    EXPECT_EQ(ViewHierarchy::findViewInWindowHierarchy(grandchild, QStringLiteral("QFrame")), sibling)
        << "starts from the top";

    auto *pinned = new QWidget;
    ViewHierarchy::addPinnedSubview(&root, pinned, ViewHierarchy::Ordering::below);
    // Qt keeps siblings in stacking order, so the first child is the one at the back.
    EXPECT_EQ(root.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).first(), pinned) << "behind every other child";
    root.resize(321, 123);
    root.show();
    // The window was resized after pinning, so the view has to follow its parent's size rather
    // than copy it once.
    EXPECT_EQ(pinned->geometry(), QRect(0, 0, 321, 123));
}

TEST(WindowReader, ReportsOnlyRealMoves)
{
    QWidget first;
    QWidget second;
    auto *view = new QWidget(&first);
    QList<QWidget *> reports;
    new WindowReader(view, [&](QWidget *window) { reports.append(window); });
    auto *holder = new QWidget(&first);
    // The parent changes but the top-level window does not, so nothing is reported.
    view->setParent(holder);
    EXPECT_TRUE(reports.isEmpty()) << "the same window";
    view->setParent(nullptr);
    view->setParent(&second);
    // The view has already left this holder, so moving it must not add a report. The full sequence
    // is nullptr when the view is detached, then the second window.
    holder->setParent(&second);
    EXPECT_EQ(reports, (QList<QWidget *>{nullptr, &second}));
    // Deleted by hand, because the second window would otherwise delete it in its own destructor,
    // after the reports list is gone.
    delete view;
}

TEST(FloatingPanel, EveryCloseReportsNotPresented)
{
    QList<bool> reports;
    // The list is declared first, so it still exists if the panel reports while being destroyed.
    FloatingPanel panel(new QWidget, QRect(100, 100, 200, 120), [&](bool presented) { reports.append(presented); });
    panel.show();
    // The content is taller than the 120 asked for by a fixed overhang, so the two heights must
    // not be taken as equal.
    EXPECT_EQ(panel.content()->height(), 120 + FloatingPanel::contentBottomOverhang);
    panel.close();
    panel.show();
    panel.close();
    // Two closes give two reports, so closing does not use up the callback, and showing the panel
    // adds no report of true.
    EXPECT_EQ(reports, (QList<bool>{false, false}));
}

} // namespace
