/*
 * Tests the tooltip coordinator, the helpers that attach tooltips to widgets, and the geometry of
 * their layout and placement. The fixture hands the coordinator a ManualClock and keeps a raw
 * pointer to it, so delays pass only when a test calls advance(). Hovers start either directly
 * through hover() or from enter events sent to a widget that has a tooltip attached. Window
 * activation and the fade still run in real time, so those are awaited with waitUntil.
 */
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/TooltipContentView.h"
#include "ui/kit/TooltipCoordinator.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A clock the test steps by hand; timers fire when their time is reached.
class ManualClock : public TooltipClock {
public:
    qint64 nowMs() const override { return m_now; }
    quint64 startTimer(qint64 delayMs, std::function<void()> callback) override
    {
        // Ids start at 1, so 0 is never handed out. The due time is absolute, which lets later
        // calls to advance() add up.
        m_timers.insert(++m_lastId, {m_now + delayMs, std::move(callback)});
        return m_lastId;
    }
    // Removing an id that has already fired or was never issued does nothing.
    void cancelTimer(quint64 id) override { m_timers.remove(id); }
    // Runs the due timers in order of time, moving the clock to each one's due time before its
    // callback. With timers due in 300 and 500, advance(400) fires the first at 300 and ends at
    // 400 with the second still waiting.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            auto next = m_timers.end();
            // Searched afresh on each pass, because a callback may have started or cancelled
            // timers. The strict comparison keeps the lowest id among equal due times, so those
            // fire in the order they were started.
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->due <= target && (next == m_timers.end() || it->due < next->due))
                    next = it;
            if (next == m_timers.end())
                break;
            // The callback sees its own due time as the present, so a timer it starts is counted
            // from there and can still fire within the same advance().
            m_now = next->due;
            // The callback is moved out and its entry erased before it runs; it may change the
            // map, which would leave the iterator unusable.
            auto callback = std::move(next->callback);
            m_timers.erase(next);
            callback();
        }
        m_now = target;
    }

private:
    struct Timer {
        qint64 due;
        std::function<void()> callback;
    };
    qint64 m_now = 100000;
    QMap<quint64, Timer> m_timers;
    quint64 m_lastId = 0;
};

// A window with two buttons and a coordinator on a hand-stepped clock. The members are destroyed
// in reverse order, so the window and its buttons go while the coordinator still exists.
class Tooltips : public testing::Test {
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ManualClock>();
        // Taken before the move, which leaves the unique_ptr empty. The coordinator now holds the
        // clock, so this pointer must not be used after the coordinator is gone.
        clock = owned.get();
        coordinator = std::make_unique<TooltipCoordinator>(std::move(owned));
        auto *layout = new QVBoxLayout(&window);
        first = new QPushButton(QStringLiteral("First"));
        second = new QPushButton(QStringLiteral("Second"));
        layout->addWidget(first);
        layout->addWidget(second);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        waitUntil([&] { return window.isActiveWindow(); }, 2000);
    }
    // Several passes, because handling one event may post another.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The widget is both the owner and the anchor of the tooltip. The delay is in seconds while
    // the clock counts milliseconds, so the default of 1.0 needs advance(1000).
    void hover(QWidget *anchor, double delay = 1.0)
    {
        coordinator->beginHover(anchor, anchor, anchor->objectName() + QStringLiteral(" tip"), std::nullopt,
                                TooltipPosition::bottom, std::nullopt, delay, 8);
    }

    ManualClock *clock = nullptr;
    std::unique_ptr<TooltipCoordinator> coordinator;
    QWidget window;
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
};

TEST_F(Tooltips, AColdHoverWaitsItsDelayAndFadesIn)
{
    hover(first);
    EXPECT_TRUE(coordinator->hasPendingShow());
    // One millisecond short of the delay nothing may show; the next one brings the tooltip up.
    clock->advance(999);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
    clock->advance(1);
    ASSERT_NE(coordinator->currentTooltip(), nullptr);
    EXPECT_EQ(coordinator->currentOwner(), first);
    EXPECT_LT(coordinator->currentTooltip()->windowOpacity(), 1.0) << "fading in";
    // The manual clock stands still here, so the fade has to finish in real time.
    EXPECT_TRUE(waitUntil([&] { return coordinator->currentTooltip()->windowOpacity() == 1.0; }, 1000));
    // The tooltip must let the mouse through, or it could take the pointer from the control
    // beneath it.
    EXPECT_TRUE(coordinator->currentTooltip()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(Tooltips, LeavingBeforeTheDelayShowsNothingAndStampsNothing)
{
    hover(first);
    coordinator->endHover(first);
    EXPECT_FALSE(coordinator->hasPendingShow());
    clock->advance(5000);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
    // Nothing was on screen, so there is no dismissal, and the next hover has to wait its full
    // delay.
    EXPECT_FALSE(coordinator->lastTooltipDismissTime().has_value());
}

TEST_F(Tooltips, TheWarmWindowIsStrictlyShorterThanHalfASecond)
{
    hover(first);
    clock->advance(1000);
    ASSERT_NE(coordinator->currentTooltip(), nullptr);
    // Straight onto the next control: shown at once, fully opaque.
    hover(second);
    // The clock has not moved since the hover, so the tooltip can only have come up without a
    // delay.
    ASSERT_NE(coordinator->currentTooltip(), nullptr);
    EXPECT_EQ(coordinator->currentOwner(), second);
    EXPECT_EQ(coordinator->currentTooltip()->windowOpacity(), 1.0);

    coordinator->hideTooltip();
    // Hiding stamped the time of dismissal. 499 ms later a hover still shows at once; at exactly
    // 500 ms, below, it has to wait.
    clock->advance(499);
    hover(first);
    EXPECT_NE(coordinator->currentTooltip(), nullptr) << "0.499 s after a dismissal";

    coordinator->hideTooltip();
    clock->advance(500);
    hover(second);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr) << "0.5 s after a dismissal waits again";
    EXPECT_TRUE(coordinator->hasPendingShow());
}

TEST_F(Tooltips, AClickHidesTheTooltipAndStillReachesTheControl)
{
    int clicks = 0;
    QObject::connect(second, &QPushButton::clicked, [&] { ++clicks; });
    hover(first);
    clock->advance(1000);
    ASSERT_NE(coordinator->currentTooltip(), nullptr);
    const QPointF centre = QRectF(second->rect()).center();
    // The press goes to the second button while the tooltip belongs to the first, so a press
    // elsewhere hides it as well.
    QMouseEvent press(QEvent::MouseButtonPress, centre, second->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The button list is empty because the left button is already up when a release is reported.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, second->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(second, &press);
    QApplication::sendEvent(second, &release);
    settle();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
    // The clock did not move during the click, so the stamp must equal the present time exactly.
    EXPECT_EQ(coordinator->lastTooltipDismissTime(), clock->nowMs());

    // A click with nothing on screen stamps nothing, so it opens no warm window.
    clock->advance(10000);
    QApplication::sendEvent(second, &press);
    QApplication::sendEvent(second, &release);
    settle();
    // Hovering right after the click, with the clock unmoved: a stamp from that click would make
    // this tooltip show at once.
    hover(first);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
}

TEST_F(Tooltips, AnotherOwnersEndHoverLeavesTheTooltip)
{
    hover(first);
    clock->advance(1000);
    // Ending a hover takes effect only for the current owner, so a late leave from one control
    // cannot close the tooltip of another.
    coordinator->endHover(second);
    EXPECT_NE(coordinator->currentTooltip(), nullptr);
    coordinator->endHover(first);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
}

TEST_F(Tooltips, AnAnchorGoneDuringTheDelayShowsNothing)
{
    hover(first);
    // A hidden anchor still exists when the timer fires, whereas the deleted one below does not;
    // the coordinator has to cope with both.
    first->hide();
    clock->advance(1000);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
    hover(second);
    delete second;
    // Cleared so that the fixture keeps no dangling pointer. Deleting the button also removed it
    // from its window.
    second = nullptr;
    clock->advance(1000);
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
}

TEST_F(Tooltips, ASecondSetCustomTooltipReplacesTheFirst)
{
    setCustomTooltip(first, QStringLiteral("Old"), std::nullopt, TooltipPosition::top, 0.5, 4, coordinator.get());
    setCustomTooltip(first, QStringLiteral("New"), KeyboardShortcut{{KeyboardModifier::command()}, QStringLiteral("S")},
                     TooltipPosition::top, 0.5, 4, coordinator.get());
    // The native tooltip stays empty, so Qt does not show a second one next to the custom one.
    EXPECT_EQ(first->toolTip(), QString());
    EXPECT_EQ(first->accessibleDescription(), QStringLiteral("New"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(first, &enter);
    settle();
    // Matches the delay of 0.5 s. Had the first tooltip stayed attached, its text could turn up in
    // the checks below.
    clock->advance(500);
    ASSERT_NE(coordinator->currentTooltip(), nullptr);
    EXPECT_EQ(coordinator->currentTooltip()->tooltipView()->text(), QStringLiteral("New"));
    // One badge for the modifier and one for the key.
    EXPECT_EQ(coordinator->currentTooltip()->tooltipView()->layout().badges.size(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(first, &leave);
    settle();
    EXPECT_EQ(coordinator->currentTooltip(), nullptr);
}

TEST_F(Tooltips, CustomTooltipsShowOnlyInTheActiveWindowAndEndOnAPress)
{
    new CustomTooltip(first, {QStringLiteral("Attached"), 1.0, TooltipPosition::right, TooltipPosition::top,
                              std::nullopt, 6},
                      coordinator.get());
    EXPECT_EQ(first->accessibleDescription(), QStringLiteral("Attached"));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(first, &enter);
    settle();
    ASSERT_TRUE(window.isActiveWindow());
    EXPECT_TRUE(coordinator->hasPendingShow());
    const QPointF centre = QRectF(first->rect()).center();
    // A right-button press, so ending the wait is not tied to the left button or to a completed
    // click.
    QMouseEvent press(QEvent::MouseButtonPress, centre, first->mapToGlobal(centre), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(first, &press);
    settle();
    EXPECT_FALSE(coordinator->hasPendingShow());

    QWidget inactive;
    auto *other = new QPushButton(QStringLiteral("Other"), &inactive);
    inactive.show();
    waitUntil([&] { return inactive.isActiveWindow(); }, 2000);
    // Activation goes to the other window and back, so that "other" sits in a window that is
    // visible but not active.
    window.activateWindow();
    waitUntil([&] { return window.isActiveWindow() && !inactive.isActiveWindow(); }, 2000);
    // The checks below mean nothing if the window system left this window active, so the test
    // stops here in that case.
    ASSERT_FALSE(other->isActiveWindow());
    new CustomTooltip(other, {QStringLiteral("Hidden"), 1.0, TooltipPosition::bottom, std::nullopt, std::nullopt, 8},
                      coordinator.get());
    QApplication::sendEvent(other, &enter);
    settle();
    EXPECT_FALSE(coordinator->hasPendingShow()) << "not the active window";
    // Set on the same button in the same inactive window, so only the way the tooltip was attached
    // differs from the check above.
    setCustomTooltip(other, QStringLiteral("Shown"), std::nullopt, TooltipPosition::bottom, 1.0, 8, coordinator.get());
    QApplication::sendEvent(other, &enter);
    settle();
    EXPECT_TRUE(coordinator->hasPendingShow()) << "setCustomTooltip works in inactive windows too";
}

TEST(TooltipLayout, SizesFollowTheBadgeArithmetic)
{
    const QString text = QStringLiteral("Delete Documents");
    const TooltipLayout plain = TooltipLayout::make(text, std::nullopt);
    // Without a shortcut there are 8 units of padding on each side of the label.
    EXPECT_EQ(plain.size, plain.label.size() + QSizeF(16, 16));
    EXPECT_EQ(plain.label.topLeft(), QPointF(8, 8));

    const TooltipLayout withKey = TooltipLayout::make(text, KeyboardShortcut{{KeyboardModifier::command()}, QStringLiteral("S")});
    ASSERT_EQ(withKey.badges.size(), 2);
    EXPECT_EQ(withKey.badges[0].text, QStringLiteral("Ctrl"));
    const qreal ctrl = TooltipLayout::badgeSize(QStringLiteral("Ctrl")).width();
    EXPECT_GE(ctrl, 20);
    EXPECT_EQ(withKey.badges[1].frame.size(), QSizeF(20, 18)) << "one letter gets the minimum width";
    // From left to right: 10 of padding, the label, a gap of 10, the "Ctrl" badge, a gap of 6, the
    // badge for "S" at its minimum of 20, and 8 of padding.
    EXPECT_EQ(withKey.size.width(), 10 + withKey.label.width() + 10 + ctrl + 6 + 20 + 8);
    // The badge is 18 high and taller than a short label, so it sets the height, with 8 above and
    // below it.
    EXPECT_EQ(withKey.size.height(), 34) << "short labels give 18 + 16";
    EXPECT_EQ(withKey.badges[0].frame.left(), 10 + withKey.label.width() + 10);

    const TooltipLayout keyOnly = TooltipLayout::make(text, KeyboardShortcut{{}, QStringLiteral("↑")});
    ASSERT_EQ(keyOnly.badges.size(), 1);
    EXPECT_EQ(keyOnly.badges[0].frame.left(), 10 + keyOnly.label.width() + 10);
    // A modifier with an empty key gives two badges, the second at the minimum width.
    const TooltipLayout shift = TooltipLayout::make(text, KeyboardShortcut{{KeyboardModifier::shift()}, QString()});
    EXPECT_EQ(shift.badges[0].text, QStringLiteral("Shift"));
    EXPECT_EQ(shift.badges[1].frame.width(), 20) << "an empty key still draws a badge";
}

TEST(TooltipWindow, PlacementPerSideAndAlignment)
{
    // With a gap of 8, "top" is centred at x = 100 + 25 - 40 = 85 and y = 100 - 8 - 30 = 62, and
    // "bottom" starts at y = 120 + 8 = 128. "left" gives x = 100 - 8 - 80 = 12 and "right" gives x
    // = 150 + 8 = 158.
    const QRectF anchor(100, 100, 50, 20);
    const QSizeF size(80, 30);
    // The alignment lines up matching edges across the side: "top" aligned right gives x = 150 -
    // 80 = 70, and "left" aligned bottom gives y = 120 - 30 = 90. One that lies along the
    // placement's own axis, such as "right" aligned left, falls back to centring.
    struct Case {
        TooltipPosition position;
        std::optional<TooltipPosition> alignment;
        QPointF origin;
    };
    // y grows downwards: "top" is above the anchor.
    const Case cases[] = {
        {TooltipPosition::top, std::nullopt, {85, 62}},
        {TooltipPosition::top, TooltipPosition::top, {85, 62}},
        {TooltipPosition::top, TooltipPosition::left, {100, 62}},
        {TooltipPosition::top, TooltipPosition::right, {70, 62}},
        {TooltipPosition::bottom, std::nullopt, {85, 128}},
        {TooltipPosition::bottom, TooltipPosition::right, {70, 128}},
        {TooltipPosition::left, std::nullopt, {12, 95}},
        {TooltipPosition::left, TooltipPosition::top, {12, 100}},
        {TooltipPosition::left, TooltipPosition::bottom, {12, 90}},
        {TooltipPosition::right, TooltipPosition::left, {158, 95}},
        {TooltipPosition::right, TooltipPosition::bottom, {158, 90}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TooltipWindow::origin(anchor, size, c.position, c.alignment, 8), c.origin)
            << int(c.position) << " " << (c.alignment ? int(*c.alignment) : -1);
}

} // namespace

// Sets the text alone and leaves the other fields at their defaults, for tests in which placement
// and delay play no part.
TooltipSpec textOnly(const QString &text)
{
    TooltipSpec spec;
    spec.text = text;
    return spec;
}

TEST_F(Tooltips, AButtonWithoutTextIsNamedByItsTooltip)
{
    // expectedName is the accessibleName property itself. It stays empty for the button with a
    // visible label, because the tooltip must not override that text.
    struct Case {
        const char *name;
        QString text;
        QString ownName;
        bool throughSetCustomTooltip;
        QString expectedName;
    };
    const Case cases[] = {
        {"icon button, attached tooltip", QString(), QString(), false, QStringLiteral("Format SQL")},
        {"icon button, set tooltip", QString(), QString(), true, QStringLiteral("Format SQL")},
        {"a visible label stays the name", QStringLiteral("Run"), QString(), true, QString()},
        {"a name of its own is kept", QString(), QStringLiteral("Query options"), false, QStringLiteral("Query options")},
    };
    for (const Case &c : cases) {
        QPushButton button(c.text, &window);
        // Set before the tooltip is attached, since attaching is the moment at which an existing
        // name has to be noticed and kept.
        if (!c.ownName.isEmpty())
            button.setAccessibleName(c.ownName);
        if (c.throughSetCustomTooltip)
            setCustomTooltip(&button, QStringLiteral("Format SQL"), std::nullopt, TooltipPosition::bottom, 1, 8,
                             coordinator.get());
        else
            new CustomTooltip(&button, textOnly(QStringLiteral("Format SQL")), coordinator.get());
        EXPECT_EQ(button.accessibleName(), c.expectedName) << c.name;
        // The description carries the tooltip's text in every case, even where the name is left
        // alone.
        EXPECT_EQ(button.accessibleDescription(), QStringLiteral("Format SQL")) << c.name;
    }
}

TEST_F(Tooltips, ANameTakenFromTheTooltipFollowsIt)
{
    QPushButton button(&window);
    auto *tooltip = new CustomTooltip(&button, textOnly(QStringLiteral("Turn on AI suggestions")), coordinator.get());
    // The name now comes from the first tooltip. It must not be mistaken for one the button had of
    // its own, or it would go stale when the text changes.
    tooltip->setSpec(textOnly(QStringLiteral("Turn off AI suggestions")));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Turn off AI suggestions"));
    // Replacing the tooltip altogether must carry the name along too, not just a change to its
    // spec.
    setCustomTooltip(&button, QStringLiteral("Stop Refresh"), std::nullopt, TooltipPosition::bottom, 1, 8,
                     coordinator.get());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Stop Refresh"));
}
