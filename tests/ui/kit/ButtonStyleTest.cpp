/*
 * Checks button styles in two ways: by asking the style functions for colours, fonts, padding and
 * scales, and by painting real widgets and sampling pixels. For fills, a button is put in a
 * holder, brought into a state with synthetic events, left until its animations end and grabbed;
 * the sampled pixel is compared with the expected fill blended over the window colour. The
 * fixture's application-wide appearance decides between light and dark. Further cases send clicks,
 * keys and hover events straight to widgets and watch click counts and animation progress.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/EnvironmentMenuLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

enum class Interaction { plain, hovered, pressed, disabled };

// Indexed by the enumerator's value, so the names must keep the order of Interaction.
const char *describe(Interaction interaction)
{
    const char *names[] = {"plain", "hovered", "pressed", "disabled"};
    return names[int(interaction)];
}

// The fill under the label, composited over the window colour, in a button with no label.
QColor sampledFill(AppearanceService &appearance, QAbstractButton &button, bool dark, Interaction interaction,
                   QPoint at = {})
{
    // The mode is set before the holder is shown, so both widgets are painted in the requested
    // appearance; it stays set on the caller's service afterwards.
    appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
    QWidget holder;
    holder.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&holder);
    layout->setContentsMargins(0, 0, 0, 0);
    button.setParent(&holder);
    // Focus shows as the plate in some styles; keep it out of the fill.
    button.setFocusPolicy(Qt::NoFocus);
    // With this size (60, 20) is the button's centre and (60, 0) the middle of its top edge, the
    // two points sampled.
    button.setFixedSize(120, 40);
    layout->addWidget(&button);
    // Away from the pointer, which rests at the screen's origin.
    holder.move(400, 400);
    holder.show();
    button.setEnabled(interaction != Interaction::disabled);
    if (interaction == Interaction::hovered) {
        // Sent straight to the button, so no real pointer has to move over it.
        QEnterEvent enter(QPointF(60, 20), QPointF(60, 20), button.mapToGlobal(QPointF(60, 20)));
        QApplication::sendEvent(&button, &enter);
    } else if (interaction == Interaction::pressed) {
        // No release follows, which leaves the button held down when it is grabbed.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(60, 20), button.mapToGlobal(QPointF(60, 20)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &press);
    }
    // Let hover and press animations finish.
    EXPECT_TRUE(waitForAnimations(&holder));
    const QImage image = holder.grab().toImage();
    // The callers keep the button on their stack; left as a child, it would be deleted by the
    // holder's destructor.
    button.setParent(nullptr);
    // A null point means the centre. QPoint(0, 0) is itself null, so the top left pixel cannot be
    // asked for.
    return image.pixelColor(at.isNull() ? QPoint(60, 20) : at);
}

QColor over(const QColor &fill, const QColor &background)
{
    const qreal a = fill.alphaF();
    return QColor::fromRgbF(float(fill.redF() * a + background.redF() * (1 - a)),
                            float(fill.greenF() * a + background.greenF() * (1 - a)),
                            float(fill.blueF() * a + background.blueF() * (1 - a)));
}

// Scales the colour's own alpha instead of replacing it, so a colour that is already translucent
// gets fainter still: alpha 0.6 at 0.5 becomes 0.3.
QColor at(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Allows 3 levels per channel for rounding in the blends and ignores alpha, as both sides are
// composited pixels.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

class StyledButtons : public testing::Test {
protected:
    // The cases switch the appearance freely; each has its own.
    NotificationCenter notifications;
    // Declared after the notification centre it is given, so it is built later and destroyed
    // earlier.
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
};

TEST_F(StyledButtons, FillsFollowStyleAppearanceAndState)
{
    // Written as numbers rather than looked up, so a change to the accent itself fails here,
    // unlike the system colours below, which follow their table.
    const QColor lightAccent(185, 85, 49);
    const QColor darkAccent(229, 126, 82);
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    struct Case {
        ButtonStyle style;
        bool dark;
        Interaction interaction;
        // The expected fill with its opacity; null: nothing drawn.
        QColor fill;
        // Empty by default, so that a row names a parameter only where it has one to set.
        ButtonStyleParameters parameters = {};
    };
    const QColor lightSeparator = SystemColors::color(SystemColor::separator, false);
    const QColor darkControlBackground = SystemColors::color(SystemColor::controlBackground, true);
    const QColor lightControl = SystemColors::color(SystemColor::control, false);
    const QColor darkTertiary = SystemColors::color(SystemColor::tertiaryLabel, true);
    const QColor darkSeparator = SystemColors::color(SystemColor::separator, true);
    const ButtonStyleParameters active{.isActive = true};
    const QColor lightWindow = SystemColors::palette(false).color(QPalette::Window);
    const QColor darkWindow = SystemColors::palette(true).color(QPalette::Window);
    const QColor lightGray = SystemColors::color(NamedTint::gray, false);
    const QColor lightRed = SystemColors::color(SystemColor::systemRed, false);
    const QColor darkRed = SystemColors::color(SystemColor::systemRed, true);
    // Each row gives the fill before it is blended with the window. A nested over() describes
    // plates drawn on top of each other, such as gray at 0.3 on white at 0.3; its result is
    // opaque, so the later blend with the window leaves it as it is. Pairs of rows pin down
    // precedence: SidebarHeaderButtonStyle fills when active, but not when it is both active and
    // disabled.
    const Case cases[] = {
        {ButtonStyle::PrimaryButtonStyle, false, Interaction::plain, lightAccent},
        {ButtonStyle::PrimaryButtonStyle, false, Interaction::hovered, at(lightAccent, 0.8)},
        {ButtonStyle::PrimaryButtonStyle, false, Interaction::pressed, at(lightAccent, 0.8)},
        {ButtonStyle::PrimaryButtonStyle, false, Interaction::disabled, at(white, 0.1)},
        {ButtonStyle::PrimaryButtonStyle, true, Interaction::plain, darkAccent},
        {ButtonStyle::FilterSubmitButtonStyle, false, Interaction::disabled, at(lightAccent, 0.5)},
        {ButtonStyle::AICommandPromptPrimaryButtonStyle, true, Interaction::disabled, at(darkAccent, 0.5)},
        {ButtonStyle::SecondaryButtonStyle, false, Interaction::plain, QColor()},
        {ButtonStyle::SecondaryButtonStyle, false, Interaction::hovered, at(black, 0.1)},
        {ButtonStyle::FilterDropdownStyle, true, Interaction::plain, at(darkControlBackground, 0.2)},
        {ButtonStyle::FilterDropdownStyle, true, Interaction::hovered, at(darkControlBackground, 0.2)},
        {ButtonStyle::FilterDropdownStyle, false, Interaction::hovered, at(white, 0.2)},
        {ButtonStyle::RenameCancelButtonStyle, false, Interaction::plain, at(black, 0.1)},
        {ButtonStyle::RenameCancelButtonStyle, false, Interaction::hovered, at(black, 0.2)},
        {ButtonStyle::RenameCancelButtonStyle, true, Interaction::plain, at(white, 0.1)},
        {ButtonStyle::AICommandPromptSecondaryButtonStyle, false, Interaction::plain, at(black, 0.08)},
        {ButtonStyle::AICommandPromptSecondaryButtonStyle, true, Interaction::hovered, at(white, 0.15)},
        {ButtonStyle::RenameSaveButtonStyle, false, Interaction::plain, at(QColor(0, 120, 0), 0.8), {.backgroundColor = QColor(0, 120, 0)}},
        {ButtonStyle::RenameSaveButtonStyle, false, Interaction::hovered, at(QColor(0, 120, 0), 0.9), {.backgroundColor = QColor(0, 120, 0)}},
        {ButtonStyle::SidebarButtonStyle, false, Interaction::plain, at(lightSeparator, 0.5), {.isActive = true}},
        {ButtonStyle::SidebarButtonStyle, false, Interaction::hovered, at(lightSeparator, 0.5)},
        {ButtonStyle::ActionButtonStyle, false, Interaction::plain, at(lightSeparator, 0.4), {.cornerRadius = 6, .isActive = true}},
        {ButtonStyle::ActionButtonStyle, false, Interaction::plain, QColor(), {.cornerRadius = 6}},
        {ButtonStyle::HoverActionButtonStyle, true, Interaction::hovered, at(black, 0.3)},
        {ButtonStyle::CompactPrimaryButtonStyle, false, Interaction::disabled, at(lightSeparator, 0.4)},
        {ButtonStyle::ChatSendButtonStyle, true, Interaction::disabled, at(white, 0.1)},
        {ButtonStyle::SidebarChromeButtonStyle, false, Interaction::plain, QColor()},
        {ButtonStyle::SidebarChromeButtonStyle, false, Interaction::hovered, lightSeparator},
        {ButtonStyle::SidebarHeaderButtonStyle, false, Interaction::plain, at(lightSeparator, 0.5), active},
        {ButtonStyle::SidebarHeaderButtonStyle, false, Interaction::disabled, QColor(), active},
        {ButtonStyle::TabStripButtonStyle, true, Interaction::hovered, at(white, 0.12)},
        {ButtonStyle::TabStripButtonStyle, false, Interaction::hovered, at(lightControl, 0.8)},
        {ButtonStyle::TabStripButtonStyle, false, Interaction::plain, QColor()},
        {ButtonStyle::ToolbarIconButtonStyle, true, Interaction::hovered, darkControlBackground},
        {ButtonStyle::ToolbarIconButtonStyle, true, Interaction::disabled, QColor(), active},
        {ButtonStyle::SheetChromeButtonStyle, true, Interaction::plain, at(darkTertiary, 0.28)},
        {ButtonStyle::RailButtonStyle, true, Interaction::hovered, at(black, 0.3)},
        {ButtonStyle::RailButtonStyle, false, Interaction::hovered, at(white, 0.3)},
        {ButtonStyle::RailSelectableButtonStyle, false, Interaction::plain, at(lightControl, 0.4), active},
        {ButtonStyle::RailSelectableButtonStyle, false, Interaction::hovered, QColor()},
        {ButtonStyle::SegmentButtonStyle, false, Interaction::hovered, at(black, 0.03)},
        {ButtonStyle::SegmentButtonStyle, true, Interaction::hovered, at(darkSeparator, 0.5), active},
        {ButtonStyle::ToggleIconButtonStyle, true, Interaction::plain, darkControlBackground, active},
        {ButtonStyle::ToggleIconButtonStyle, true, Interaction::hovered, QColor()},
        {ButtonStyle::RunButtonStyle, false, Interaction::disabled, at(lightAccent, 0.5)},
        {ButtonStyle::RunButtonStyle, true, Interaction::hovered, darkAccent},
        {ButtonStyle::SaveButtonStyle, false, Interaction::disabled, lightAccent},
        {ButtonStyle::WindowToolbarButtonStyle, true, Interaction::hovered, SystemColors::color(NamedTint::sidebarToggleHover, true)},
        {ButtonStyle::WindowToolbarButtonStyle, false, Interaction::plain, QColor()},
        {ButtonStyle::HoverActionConfirmButtonStyle, false, Interaction::plain, at(white, 0.3)},
        {ButtonStyle::HoverActionConfirmButtonStyle, false, Interaction::hovered,
         over(at(lightGray, 0.3), over(at(white, 0.3), lightWindow))},
        {ButtonStyle::HoverActionConfirmButtonStyle, true, Interaction::plain, at(black, 0.3)},
        {ButtonStyle::HoverActionDestructiveButtonStyle, false, Interaction::plain, at(lightRed, 0.8)},
        {ButtonStyle::HoverActionDestructiveButtonStyle, true, Interaction::hovered,
         over(at(black, 0.3), over(at(darkRed, 0.8), darkWindow))},
        {ButtonStyle::SearchClearButtonStyle, false, Interaction::hovered, QColor()},
        {ButtonStyle::SearchClearButtonStyle, true, Interaction::pressed, QColor()},
        {ButtonStyle::TabCloseButtonStyle, false, Interaction::plain, QColor()},
        {ButtonStyle::TabCloseButtonStyle, false, Interaction::hovered, SystemColors::color(SystemColor::secondarySystemFill, false)},
        {ButtonStyle::TabCloseButtonStyle, true, Interaction::hovered, at(white, 0.3)},
        {ButtonStyle::TintedGlassButtonStyle, false, Interaction::plain, at(lightAccent, 0.16)},
        {ButtonStyle::TintedGlassButtonStyle, false, Interaction::hovered, at(lightAccent, 0.20)},
        {ButtonStyle::TintedGlassButtonStyle, false, Interaction::pressed, at(lightAccent, 0.22)},
        {ButtonStyle::TintedGlassButtonStyle, false, Interaction::disabled, at(lightAccent, 0.08)},
        {ButtonStyle::TintedGlassButtonStyle, true, Interaction::plain, at(darkAccent, 0.16)},
        {ButtonStyle::TintedGlassButtonStyle, true, Interaction::pressed, at(darkAccent, 0.22)},
        {ButtonStyle::AccentTextButtonStyle, false, Interaction::hovered, QColor()},
        {ButtonStyle::AccentTextButtonStyle, true, Interaction::pressed, QColor()},
    };
    for (const Case &c : cases) {
        // A new button for every row keeps hover, press and disabled state from leaking into the
        // next.
        StyledButton button(c.style);
        button.setStyleParameters(c.parameters);
        const QColor window = SystemColors::palette(c.dark).color(QPalette::Window);
        // An invalid fill expects the bare window colour, which is what the centre shows when
        // nothing is painted there.
        const QColor expected = c.fill.isValid() ? over(c.fill, window) : window;
        const QColor sampled = sampledFill(appearance, button, c.dark, c.interaction);
        EXPECT_TRUE(near(sampled, expected)) << int(c.style) << (c.dark ? " dark " : " light ") << describe(c.interaction)
                                             << ": " << sampled.name().toStdString() << " != "
                                             << expected.name().toStdString();
    }
}

TEST_F(StyledButtons, AccentStylesDrawTheirLabelInTheAccentOfTheAppearance)
{
    // Label colours are computed without a widget, so they can be compared exactly. Disabled rows
    // expect the accent at half opacity, not a different colour.
    const struct {
        ButtonStyle style;
        bool dark;
        bool enabled;
        QColor label;
    } cases[] = {
        {ButtonStyle::TintedGlassButtonStyle, false, true, QColor(185, 85, 49)},
        {ButtonStyle::TintedGlassButtonStyle, true, true, QColor(229, 126, 82)},
        {ButtonStyle::TintedGlassButtonStyle, true, false, at(QColor(229, 126, 82), 0.5)},
        {ButtonStyle::AccentTextButtonStyle, false, true, QColor(185, 85, 49)},
        {ButtonStyle::AccentTextButtonStyle, true, false, at(QColor(229, 126, 82), 0.5)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ButtonStyles::foreground(c.style, c.dark, c.enabled), c.label)
            << int(c.style) << (c.dark ? " dark" : " light") << (c.enabled ? "" : " disabled");
    EXPECT_EQ(ButtonStyles::font(ButtonStyle::TintedGlassButtonStyle).pixelSize(), 13);
    EXPECT_EQ(ButtonStyles::font(ButtonStyle::TintedGlassButtonStyle).weight(), QFont::DemiBold);
    // QMarginsF takes left, top, right and bottom, so this is 18 at the sides and 9 above and
    // below.
    EXPECT_EQ(ButtonStyles::padding(ButtonStyle::TintedGlassButtonStyle, {}), QMarginsF(18, 9, 18, 9));
    EXPECT_EQ(ButtonStyles::font(ButtonStyle::AccentTextButtonStyle).pixelSize(), 11);
    EXPECT_EQ(ButtonStyles::font(ButtonStyle::AccentTextButtonStyle).weight(), QFont::Medium);
}

TEST_F(StyledButtons, TintedCapsuleHasAnAccentHairlineAndTakesClicksOnlyInsideItself)
{
    for (const bool dark : {false, true}) {
        StyledButton capsule(ButtonStyle::TintedGlassButtonStyle);
        const QColor window = SystemColors::palette(dark).color(QPalette::Window);
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        // On the top edge, the half-point hairline over the fill: deeper than the fill alone.
        const QColor edge = sampledFill(appearance, capsule, dark, Interaction::plain, QPoint(60, 0));
        const QColor fillOnly = over(at(accent, 0.16), window);
        // Absolute distances from the window's red let one check serve both appearances, whether
        // the accent is lighter or darker than the window.
        EXPECT_GT(std::abs(edge.red() - window.red()), std::abs(fillOnly.red() - window.red())) << dark;
    }
    // A 120 by 40 capsule has end caps of radius 20 centred at (20, 20) and (100, 20). (1, 1) lies
    // about 26.9 from the first centre and (118, 38) about 25.5 from the second, so both are in
    // the frame's rectangle but outside the shape; (4, 20) is 16 away and inside.
    const struct {
        ButtonStyle style;
        QPoint at;
        bool fires;
    } clicks[] = {
        {ButtonStyle::TintedGlassButtonStyle, QPoint(60, 20), true},
        {ButtonStyle::TintedGlassButtonStyle, QPoint(1, 1), false},
        {ButtonStyle::TintedGlassButtonStyle, QPoint(118, 38), false},
        {ButtonStyle::TintedGlassButtonStyle, QPoint(4, 20), true},
        // Other capsules keep the whole frame as their hit area.
        {ButtonStyle::PillPrimaryButtonStyle, QPoint(1, 1), true},
    };
    for (const auto &c : clicks) {
        StyledButton button(c.style, QStringLiteral("Sign Up"));
        button.setFixedSize(120, 40);
        int fired = 0;
        QObject::connect(&button, &QAbstractButton::clicked, [&] { ++fired; });
        // Press and release events are needed because click() would skip the hit test.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.at), button.mapToGlobal(QPointF(c.at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &press);
        // The buttons argument holds what is still down after the event, hence none for the
        // release.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(c.at), button.mapToGlobal(QPointF(c.at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &release);
        EXPECT_EQ(fired, c.fires ? 1 : 0) << int(c.style) << " at " << c.at.x() << "," << c.at.y();
    }
    StyledButton capsule(ButtonStyle::TintedGlassButtonStyle);
    EXPECT_EQ(ButtonStyles::pressedScale(ButtonStyle::TintedGlassButtonStyle, {}), 0.98);
    // Emitting the signal starts the feedback without a mouse event, and progress is read before
    // the event loop can run the animation to its end.
    emit capsule.pressed();
    EXPECT_LT(capsule.pressProgress(), 1) << "the press animates";
    EXPECT_TRUE(waitUntil([&] { return capsule.pressProgress() == 1; }, 1000));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&capsule, &enter);
    // Read straight after the event with no waiting, so only an immediate jump can give 1.
    EXPECT_EQ(capsule.hoverProgress(), 1) << "hover is not animated";
}

TEST_F(StyledButtons, PressFeedbackScalesOnlyWhereTheStyleSaysSo)
{
    // The tuples must all have one type for the list to be deduced, which is why the default
    // parameters are spelled out.
    for (const auto &[style, parameters, scales] :
         {std::tuple{ButtonStyle::ActionButtonStyle, ButtonStyleParameters{.disableScaleEffect = true}, false},
          std::tuple{ButtonStyle::ActionButtonStyle, ButtonStyleParameters{}, true},
          std::tuple{ButtonStyle::OutlineButtonStyle, ButtonStyleParameters{}, false}}) {
        // Both sides are booleans: a scale below 1 counts as feedback, whatever its size.
        EXPECT_EQ(ButtonStyles::pressedScale(style, parameters) < 1, scales) << int(style);
    }
    // This style goes to full progress at once, while the primary style below must start lower and
    // arrive within the time limit.
    StyledButton immediate(ButtonStyle::HoverActionButtonStyle);
    emit immediate.pressed();
    EXPECT_EQ(immediate.pressProgress(), 1) << "no animation";
    StyledButton animated(ButtonStyle::PrimaryButtonStyle);
    emit animated.pressed();
    EXPECT_LT(animated.pressProgress(), 1);
    EXPECT_TRUE(waitUntil([&] { return animated.pressProgress() == 1; }, 1000));
}

TEST_F(StyledButtons, StyledButtonsTakeFocusAndFireOnSpace)
{
    StyledButton button(ButtonStyle::OutlineButtonStyle, QStringLiteral("Open"));
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    // QAbstractButton goes down on the Space press and clicks on its release, so one event alone
    // would leave the count at 0.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 1);
    // The first check reads the shape; the second reads the attribute, since cursor() on a widget
    // without its own cursor returns an inherited or default one.
    EXPECT_EQ(StyledButton(ButtonStyle::PrimaryButtonStyle).cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(StyledButton(ButtonStyle::OutlineButtonStyle).testAttribute(Qt::WA_SetCursor));
}

TEST_F(StyledButtons, ActionButtonsShowTheirStateAndIgnoreClicksWhileProcessing)
{
    int deletes = 0;
    // A count of 0 is still shown and does not disable the button.
    DeleteActionButton idle(0, false, [&] { ++deletes; });
    EXPECT_EQ(idle.text(), QStringLiteral("0"));
    idle.click();
    EXPECT_EQ(deletes, 1);
    // Must come before the grabs, because the plates are compared with light colours.
    appearance.setMode(AppearanceMode::light);
    const QColor window = SystemColors::palette(false).color(QPalette::Window);
    // Sizes the button by its hint, as no layout does it here, and samples 3 pixels in from the
    // left at half height, inside the plate and clear of the label.
    const auto plate = [](QWidget &button) {
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        return image.pixelColor(3, image.height() / 2);
    };
    const QColor red = SystemColors::color(SystemColor::systemRed, false);
    EXPECT_TRUE(near(plate(idle), red));

    DeleteActionButton busy(12, true, [&] { ++deletes; });
    // With this attribute mouse events pass the widget by, so the pointer cannot trigger it while
    // a batch runs. The attribute is checked because click() calls the button directly and would
    // not show this.
    EXPECT_TRUE(busy.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(near(plate(busy), over(at(red, 0.7), window))) << "red at 0.7 while a batch runs";

    UpdateActionButton saving(3, true, [] {});
    // The count of 3 does not appear in this label.
    EXPECT_EQ(saving.text(), QStringLiteral("Save"));
    EXPECT_TRUE(near(plate(saving), SystemColors::color(SystemColor::systemOrange, false))) << "orange stays opaque";
}

TEST_F(StyledButtons, ToolbarIconButtonShowsNoPlateWhenDisabled)
{
    // Hover is sent in both rounds, so the enabled state is the only difference between them.
    for (bool disabled : {false, true}) {
        IconButton button(ButtonStyle::ToolbarIconButtonStyle, QStringLiteral("plus"));
        button.setEnabled(!disabled);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        EXPECT_TRUE(waitForAnimations(&button));
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        // A pixel inside the plate but off the symbol.
        const QColor window = SystemColors::palette(appearance.isDark()).color(QPalette::Window);
        // Both outcomes are asserted: the disabled button's pixel must match the window, and the
        // enabled one's must differ from it by more than near() allows.
        EXPECT_EQ(near(image.pixelColor(4, image.height() / 2), window), disabled) << disabled;
    }
}

TEST_F(StyledButtons, EnvironmentLabelHoverColoursAndLoading)
{
    EXPECT_EQ(EnvironmentMenuLabel::hoverColor(true), at(QColor(255, 255, 255), 0.12));
    // Light uses the control colour with its own alpha scaled by 0.8, where dark uses plain white
    // at 0.12.
    EXPECT_EQ(EnvironmentMenuLabel::hoverColor(false), at(SystemColors::color(SystemColor::control, false), 0.8));
    EnvironmentMenuLabel label;
    // Loading with no title yet; the height check below makes sure the label does not collapse
    // without text.
    label.setTitle(QString(), true);
    EXPECT_TRUE(label.isLoading());
    EXPECT_GE(label.sizeHint().height(), EnvironmentMenuLabel::minimumHeight);
    label.setTitle(QStringLiteral("production"), false);
    EXPECT_EQ(label.text(), QStringLiteral("production"));
    // Screen readers take this name, so it has to follow the title.
    EXPECT_EQ(label.accessibleName(), QStringLiteral("production"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &enter);
    // Unlike the capsule above, hover is animated here, so the value right after the event is
    // still short of 1.
    EXPECT_LT(label.hoverProgress(), 1);
    EXPECT_TRUE(waitUntil([&] { return label.hoverProgress() == 1; }, 1000));
}

} // namespace
