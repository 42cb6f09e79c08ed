/*
 * Tests icon buttons through their public interface: the tint for each state, key presses,
 * accessible names, size hints, the checked state, focus drawing and hover. The table-driven tests
 * build new buttons for each row, so nothing set for one case reaches the next. Colours and sizes
 * are asked of the button directly, while the focus test has to show it in a window and read
 * pixels from a grab. Failure messages carry the style as a number, which is its position in the
 * ButtonStyle enum.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so a mode set through one test's service is not
// held by the service object of the next.
class IconButtons : public testing::Test {
protected:
    // Must stay declared before the service, which is constructed with it: members are built in
    // this order and destroyed in reverse, so the centre outlives its user.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
};

// A disabled button takes its disabled tint if it has one; otherwise the caller's tint wins over
// the style's own colour. The toolbar rows show this: with label as tint and tertiaryLabel as
// disabled tint, the enabled button gives label and the disabled one tertiaryLabel. Fading belongs
// to the style's own colour: the disabled sidebar header drops to 0.4 opacity, but the tab strip's
// tint stays at full strength when disabled.
TEST_F(IconButtons, TintFollowsTheStyleUntilACallerPicksOne)
{
    const struct {
        ButtonStyle style;
        // With no value here the style picks the colour, which may depend on the active flag: a
        // segment button goes from secondaryLabel to label when active.
        std::optional<ColorRole> tint;
        bool active;
        bool enabled;
        bool dark;
        QColor expected;
        // Kept last with a default, so that rows without a disabled tint can leave it out.
        std::optional<ColorRole> disabledTint = std::nullopt;
    } cases[] = {
        {ButtonStyle::SidebarChromeButtonStyle, std::nullopt, false, true, false,
         SystemColors::color(SystemColor::secondaryLabel, false)},
        {ButtonStyle::SidebarHeaderButtonStyle, std::nullopt, false, false, true,
         SystemColors::withOpacity(SystemColors::color(SystemColor::secondaryLabel, true), 0.4)},
        {ButtonStyle::SegmentButtonStyle, std::nullopt, false, true, false,
         SystemColors::color(SystemColor::secondaryLabel, false)},
        {ButtonStyle::SegmentButtonStyle, std::nullopt, true, true, true, SystemColors::color(SystemColor::label, true)},
        {ButtonStyle::SheetChromeButtonStyle, std::nullopt, false, true, false, SystemColors::color(SystemColor::label, false)},
        {ButtonStyle::RunButtonStyle, std::nullopt, false, false, false,
         SystemColors::color(SystemColor::textBackground, false)},
        {ButtonStyle::TabStripButtonStyle, SystemColor::tertiaryLabel, false, false, true,
         SystemColors::color(SystemColor::tertiaryLabel, true)},
        {ButtonStyle::HoverActionButtonStyle, SystemColor::systemRed, false, true, false,
         SystemColors::color(SystemColor::systemRed, false)},
        {ButtonStyle::HoverActionButtonStyle, NamedTint::gray, false, true, true, SystemColors::color(NamedTint::gray, true)},
        // A disabled tint shows only while the button is disabled, over the style's own colour too.
        {ButtonStyle::ToolbarIconButtonStyle, SystemColor::label, false, true, true, SystemColors::color(SystemColor::label, true),
         SystemColor::tertiaryLabel},
        {ButtonStyle::ToolbarIconButtonStyle, SystemColor::label, false, false, true,
         SystemColors::color(SystemColor::tertiaryLabel, true), SystemColor::tertiaryLabel},
        {ButtonStyle::SidebarHeaderButtonStyle, std::nullopt, false, false, false,
         SystemColors::color(SystemColor::quaternaryLabel, false), SystemColor::quaternaryLabel},
    };
    for (const auto &c : cases) {
        IconButton button(c.style, QStringLiteral("plus"));
        button.setTint(c.tint);
        button.setDisabledTint(c.disabledTint);
        button.setActive(c.active);
        button.setEnabled(c.enabled);
        // The appearance is passed in as an argument, so light and dark rows can be mixed without
        // switching the service's mode or showing the button.
        EXPECT_EQ(button.tintColor(c.dark), c.expected) << int(c.style) << " active " << c.active << " dark " << c.dark;
    }
}

// Space presses on release; Return and Enter press at once; neither presses a disabled button, a
// held Return does not repeat, and Return with a modifier is left to the commands.
TEST_F(IconButtons, SpaceReturnAndEnterPressStyledAndSymbolButtons)
{
    const struct {
        Qt::Key key;
        bool enabled;
        bool autoRepeat;
        int clicks;
        // Last and defaulted, so only the modifier rows name it. The keypad's Enter arrives with
        // KeypadModifier set, and that one must still press, unlike Control or Shift.
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    } cases[] = {
        {Qt::Key_Space, true, false, 1}, {Qt::Key_Return, true, false, 1}, {Qt::Key_Enter, true, false, 1},
        {Qt::Key_Return, false, false, 0}, {Qt::Key_Space, false, false, 0}, {Qt::Key_Return, true, true, 0},
        {Qt::Key_Escape, true, false, 0}, {Qt::Key_Return, true, false, 0, Qt::ControlModifier},
        {Qt::Key_Return, true, false, 0, Qt::ShiftModifier}, {Qt::Key_Enter, true, false, 1, Qt::KeypadModifier},
    };
    for (const auto &c : cases) {
        StyledButton text(ButtonStyle::PrimaryButtonStyle, QStringLiteral("Save"));
        IconButton symbol(ButtonStyle::ToolbarIconButtonStyle, QStringLiteral("plus"));
        // Both pointers are cast to the base class because a braced list in a range-for needs one
        // element type; StyledButton * beside IconButton * would not compile.
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(&text), static_cast<QAbstractButton *>(&symbol)}) {
            button->setEnabled(c.enabled);
            int clicks = 0;
            QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
            // Events are sent straight to the button, so the test needs neither a visible window
            // nor keyboard focus. Press and release both carry the repeat flag, as Qt delivers a
            // held key.
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
            QApplication::sendEvent(button, &press);
            QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString(), c.autoRepeat);
            QApplication::sendEvent(button, &release);
            // Counted after the release, so a key acting on both press and release would show as
            // 2, and one acting on neither as 0.
            EXPECT_EQ(clicks, c.clicks) << button->metaObject()->className() << " key " << c.key << " enabled "
                                        << c.enabled << " repeat " << c.autoRepeat << " modifiers " << int(c.modifiers);
        }
    }
}

TEST_F(IconButtons, ASymbolButtonIsNamedByItsTooltipAndATextButtonByItsText)
{
    IconButton symbol(ButtonStyle::SidebarChromeButtonStyle, QStringLiteral("magnifyingglass"));
    symbol.setTooltipText(QStringLiteral("Find Tables"));
    EXPECT_EQ(symbol.accessibleName(), QStringLiteral("Find Tables"));
    EXPECT_EQ(symbol.toolTip(), QStringLiteral("Find Tables"));
    // A screen reader should hear words, not the symbol's identifier "magnifyingglass".
    EXPECT_NE(symbol.accessibleName(), symbol.symbolName());

    IconButton text(ButtonStyle::RunButtonStyle, QString());
    text.setText(QStringLiteral("Run"));
    text.setTooltipText(QStringLiteral("Run the query"));
    // With no accessible name set, Qt's accessibility falls back to the button's text. Copying the
    // tooltip here would make the button announce "Run the query" while it shows "Run".
    EXPECT_TRUE(text.accessibleName().isEmpty()) << "the button's text names it";
    EXPECT_EQ(text.text(), QStringLiteral("Run"));
}

TEST_F(IconButtons, SymbolFramesHaveTheirLooksSize)
{
    const struct {
        ButtonStyle style;
        QSize size;
    } cases[] = {
        {ButtonStyle::SidebarChromeButtonStyle, {26, 26}}, {ButtonStyle::SidebarHeaderButtonStyle, {24, 24}},
        {ButtonStyle::TabStripButtonStyle, {26, 26}},      {ButtonStyle::ToolbarIconButtonStyle, {26, 26}},
        {ButtonStyle::SheetChromeButtonStyle, {34, 34}},   {ButtonStyle::RailButtonStyle, {50, 40}},
        {ButtonStyle::RailSelectableButtonStyle, {50, 40}}, {ButtonStyle::SegmentButtonStyle, {28, 24}},
        {ButtonStyle::ToggleIconButtonStyle, {30, 30}},    {ButtonStyle::HoverActionButtonStyle, {24, 20}},
    };
    for (const auto &c : cases) {
        IconButton button(c.style, QStringLiteral("plus"));
        EXPECT_EQ(button.sizeHint(), c.size) << int(c.style);
        // A symbol of 20 is already as tall as the 24 by 20 hover action frame, so a hint that
        // added padding around the symbol would grow and fail here.
        button.setSymbolSize(20);
        EXPECT_EQ(button.sizeHint(), c.size) << int(c.style) << ": the symbol's size leaves the frame alone";
    }
}

TEST_F(IconButtons, TheSpinnerTakesTheHintsPlace)
{
    IconButton button(ButtonStyle::RunButtonStyle, QString());
    button.setText(QStringLiteral("Run"));
    // The Run plate: 12 points either side, 8 between the text and the hint, all in the text's font.
    const QFontMetrics metrics(ViewStyle::font(12, QFont::DemiBold));
    // The trailing part includes its own gap, so passing 0 means text and side padding only. If
    // "Run" measured 22, width(0) would be 12 + 22 + 12 = 46.
    const auto width = [&](int trailing) { return 12 + metrics.horizontalAdvance(QStringLiteral("Run")) + trailing + 12; };
    EXPECT_EQ(button.sizeHint(), QSize(width(0), 30)) << "no hint, no gap";
    button.setAccessoryText(QStringLiteral("Ctrl⏎"));
    const int hint = 8 + metrics.horizontalAdvance(QStringLiteral("Ctrl⏎"));
    EXPECT_EQ(button.sizeHint(), QSize(width(hint), 30));
    button.setSpinning(true);
    EXPECT_TRUE(button.isSpinning());
    // The hint's width is absent from this sum although its text is still set: the spinner stands
    // in its place, with 8 on both sides.
    EXPECT_EQ(button.sizeHint(), QSize(width(8 + Spinner::miniSize + 8), 30));
    // The hint text is not set again, so the button must have kept it while spinning.
    button.setSpinning(false);
    EXPECT_EQ(button.sizeHint(), QSize(width(hint), 30));

    IconButton save(ButtonStyle::SaveButtonStyle, QString());
    save.setText(QStringLiteral("Save"));
    save.setAccessoryText(QStringLiteral("Ctrl+S"));
    const QFontMetrics body(save.font());
    // Save differs from Run: the gap is 6, the widths come from the button's own font, and the
    // height follows that font. A line height of 16 would give 28, where Run stays at 30.
    EXPECT_EQ(save.sizeHint(), QSize(12 + body.horizontalAdvance(QStringLiteral("Save")) + 6
                                         + body.horizontalAdvance(QStringLiteral("Ctrl+S")) + 12,
                                     body.height() + 12));
}

// setActive is not called here, so the active state can only come from checking, whether by a
// click or by setChecked.
TEST_F(IconButtons, ACheckableButtonShowsItsCheckedStateAsActive)
{
    IconButton button(ButtonStyle::ToggleIconButtonStyle, QStringLiteral("sparkles"));
    button.setCheckable(true);
    EXPECT_FALSE(button.isActive());
    button.click();
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(button.isActive());
    button.setChecked(false);
    EXPECT_FALSE(button.isActive());
}

// The colour just inside the plate's left edge, half-way down, over the window colour.
QColor plateEdge(IconButton &button)
{
    const QImage image = button.grab().toImage();
    // The plate can be narrower than the button, so its left edge comes from the style's shape.
    // Four pixels further in clears the edge itself. Shape units and image pixels agree at a
    // device pixel ratio of 1.
    const QRectF plate = ButtonStyles::shape(button.buttonStyle(), button.styleParameters(), button.size()).boundingRect();
    return image.pixelColor(int(plate.left()) + 4, image.height() / 2);
}

TEST_F(IconButtons, FocusShowsThePlateOrARingAsTheStyleSays)
{
    // The expected colours below are the light ones, so the mode is fixed rather than taken from
    // the desktop.
    appearance.setMode(AppearanceMode::light);
    const QColor window = SystemColors::palette(false).color(QPalette::Window);
    const QColor ring = SystemColors::color(SystemColor::controlAccent, false);
    const struct {
        ButtonStyle style;
        bool plate;
    } cases[] = {
        {ButtonStyle::SidebarChromeButtonStyle, true},
        {ButtonStyle::TabStripButtonStyle, true},
        {ButtonStyle::RailSelectableButtonStyle, true},
        {ButtonStyle::ToolbarIconButtonStyle, false},
        {ButtonStyle::SegmentButtonStyle, false},
    };
    for (const auto &c : cases) {
        QWidget holder;
        holder.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the button to the layout makes the holder its parent, and the holder deletes it
        // at the end of each pass.
        auto *button = new IconButton(c.style, QStringLiteral("plus"));
        layout->addWidget(button);
        holder.move(400, 400);
        holder.show();
        ASSERT_TRUE(waitUntil([&] { return holder.isVisible(); }, 1000));
        // The resting colour is checked first; without it, a plate that was always drawn would
        // pass the focus check below.
        const QColor rest = plateEdge(*button);
        EXPECT_EQ(rest, window) << int(c.style) << ": nothing at rest";
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }, 1000)) << int(c.style);
        EXPECT_EQ(plateEdge(*button) != window, c.plate) << int(c.style) << ": the plate shows";
        const QImage image = button->grab().toImage();
        const QColor ringPixel = image.pixelColor(1, image.height() / 2);
        // The match is loose because antialiasing blends the ring with what lies under it. Blue
        // must be within 40 of the accent's and exceed red by more than 40; the second condition
        // rejects white and greys, where red and blue are equal.
        const bool ringShown = qAbs(ringPixel.blue() - ring.blue()) < 40 && ringPixel.blue() > ringPixel.red() + 40;
        // A style shows the plate or the ring on focus, so the two results must be opposites.
        EXPECT_EQ(ringShown, !c.plate) << int(c.style);
    }
}

TEST_F(IconButtons, RefreshingTheHoverDropsItWhenThePointerIsElsewhere)
{
    IconButton button(ButtonStyle::TabStripButtonStyle, QStringLiteral("plus"));
    button.move(400, 400);
    button.show();
    // A synthetic enter event sets the hover without moving the real pointer, which leaves the two
    // in disagreement for refreshHoverState to settle.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    // The pointer rests at the screen's origin, far from the button.
    button.refreshHoverState();
    EXPECT_FALSE(button.isHovering());
}

} // namespace
