#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPainterPath>

class QPainter;

// The application's button looks. Screens pick one by name and give only the label and action.
enum class ButtonStyle {
    SidebarButtonStyle,
    ActionButtonStyle,
    WorkspaceCreateButtonStyle,
    AIBackButtonStyle,
    PrimaryButtonStyle,
    FilterSubmitButtonStyle,
    ChatSendButtonStyle,
    SecondaryButtonStyle,
    FilterDropdownStyle,
    OutlineButtonStyle,
    HoverActionButtonStyle,
    HoverActionButtonStyleText,
    RenameCancelButtonStyle,
    RenameSaveButtonStyle,
    CompactMenuButtonStyle,
    CompactPrimaryButtonStyle,
    FileSelectionButtonStyle,
    AICommandPromptPrimaryButtonStyle,
    AICommandPromptSecondaryButtonStyle,
    PillPrimaryButtonStyle,
    // Symbol buttons (see IconButton).
    SidebarChromeButtonStyle,
    SidebarHeaderButtonStyle,
    TabStripButtonStyle,
    ToolbarIconButtonStyle,
    SheetChromeButtonStyle,
    RailButtonStyle,
    RailSelectableButtonStyle,
    SegmentButtonStyle,
    ToggleIconButtonStyle,
    WindowToolbarButtonStyle,
    // Accent plates with a trailing shortcut hint or spinner.
    RunButtonStyle,
    SaveButtonStyle,
    // The hover action bar's confirm buttons: the text style over a fixed plate.
    HoverActionConfirmButtonStyle,
    HoverActionDestructiveButtonStyle,
    // A search field's clear symbol: no plate; the caller picks the symbol's side.
    SearchClearButtonStyle,
    // A window tab's close symbol, plated while the pointer is on it.
    TabCloseButtonStyle,
    // An accent-tinted translucent capsule with an accent label and inner hairline.
    TintedGlassButtonStyle,
    // Accent text alone, dimmed while pressed.
    AccentTextButtonStyle,
};

// What callers pass to the styles that take parameters; the others ignore them.
struct ButtonStyleParameters {
    QMarginsF padding{};        // ActionButtonStyle
    qreal cornerRadius = 0;     // ActionButtonStyle, WorkspaceCreateButtonStyle
    bool disableScaleEffect = false; // ActionButtonStyle
    // SidebarButtonStyle, ActionButtonStyle and the symbol styles: selected, checked or held open
    // (AIBackButtonStyle takes it and ignores it).
    bool isActive = false;
    QColor backgroundColor{};   // RenameSaveButtonStyle
};

// A button's state as a style draws it. Hover and press are 0..1 so animations can blend them.
struct ButtonPaintState {
    bool dark = false;
    bool enabled = true;
    qreal hover = 0;
    qreal press = 0;
};

enum class ButtonHoverHandler { plain, withCursor, animated };

// One row of the style table.
struct ButtonStyleSpec {
    // secondaryUntilActive: secondary label, the label colour while active; onAccentAlways: the
    // on-accent colour even while disabled.
    // accent: the application's accent colour, at disabledLabelOpacity while disabled.
    enum class Foreground { environment, onAccent, secondary, secondaryUntilActive, onAccentAlways, accent };
    enum class Shape { roundedRectangle, circle, capsule };
    // hairline: half a point of separator that shows with the plate (hover or active);
    // separatorWhenActive: a point of separator round the plate while active; accentHairline: half a
    // point of accent inside the shape, always shown.
    enum class Border { none, separator, separatorBrightensOnHover, hairline, separatorWhenActive, accentHairline };

    QMarginsF padding;
    int fontSize = 0; // 0: the body font
    QFont::Weight weight = QFont::Normal;
    Foreground foreground = Foreground::environment;
    bool fullWidth = false;
    bool leadingContent = false;
    qreal labelWidth = -1;  // a fixed label frame; -1 follows the label
    qreal labelHeight = -1;
    Shape shape = Shape::roundedRectangle;
    qreal cornerRadius = -1; // -1: the caller's cornerRadius
    Border border = Border::none;
    qreal hoveredBackgroundOpacity = 1;
    qreal pressedScale = 1;
    qreal pressedOpacity = 1;
    int pressAnimationMs = 0;
    ButtonHoverHandler hoverHandler = ButtonHoverHandler::plain;
    int hoverAnimationMs = 0;
    bool hoverEaseOut = false; // otherwise ease-in-out
    bool pressEaseOut = false;
    bool oneLine = false;
    int symbolSize = 0;    // 0: the font's pixel size
    QSizeF plateSize{};    // a plate centred in a larger button; empty: the whole button
    bool focusShowsPlate = false; // focus shows the hover and active plate instead of a ring
    qreal disabledLabelOpacity = 1;
    // Clicks count only inside the shape, not in the corners of the button's frame.
    bool hitsOnlyInsideShape = false;
    // The trailing hint or spinner after the text.
    qreal accessorySpacing = 0;
    int accessoryFontSize = 0; // 0: the button's font
    QFont::Weight accessoryWeight = QFont::Normal;
    qreal spinnerInset = 0; // room either side of the spinner
};

class ButtonStyles {
public:
    static const ButtonStyleSpec &spec(ButtonStyle style);
    static QMarginsF padding(ButtonStyle style, const ButtonStyleParameters &parameters);
    static QFont font(ButtonStyle style);
    // The background fill at rest (hover 0) or hovered (hover 1); transparent where none.
    static QColor fill(ButtonStyle style, const ButtonStyleParameters &parameters, bool dark, bool enabled, bool hovered);
    // The fill while pressed, blended in with the press; invalid where the style keeps its fill.
    static QColor pressedFill(ButtonStyle style, bool dark);
    static QColor foreground(ButtonStyle style, bool dark, bool enabled, bool active = false);
    static QPainterPath shape(ButtonStyle style, const ButtonStyleParameters &parameters, const QSizeF &size);
    // The keyboard focus ring: the shape a point inside the plate.
    static QPainterPath focusRing(ButtonStyle style, const ButtonStyleParameters &parameters, const QSizeF &size);
    static qreal pressedScale(ButtonStyle style, const ButtonStyleParameters &parameters);

    // Paints the background, border and press feedback of a button of the given size; the label is
    // drawn by drawLabel inside the same scale and opacity.
    static void paint(QPainter &painter, ButtonStyle style, const ButtonStyleParameters &parameters, const QSizeF &size,
                      const ButtonPaintState &state, const std::function<void(QPainter &, const QColor &)> &drawLabel);
};
