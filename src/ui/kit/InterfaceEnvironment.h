#pragma once

#include <functional>

class AlternatingRowColors;
class AppearanceService;
class GridColumnState;
class QUrl;
class QWidget;
class QuickLookPopoverController;
class TooltipCoordinator;
class WindowList;

// The interface state one running application shares across its windows: the appearance, the one
// custom tooltip on screen, the window list, the grids' column widths and orders and row stripes,
// and the open cell preview. AppDelegate builds it once and attaches it to every window frame; a test builds its
// own, and two of them never see each other's state. The pointed-to objects outlive every window.
struct InterfaceEnvironment {
    AppearanceService *appearance = nullptr;
    TooltipCoordinator *tooltips = nullptr;
    WindowList *windowList = nullptr;
    GridColumnState *gridColumns = nullptr;
    QuickLookPopoverController *quickLook = nullptr;
    // The grids' "alternatingRowColors" setting; null where none is followed (the stripes then show).
    const AlternatingRowColors *rowColors = nullptr;
    // The reduce-motion preference: animations that move things run in a blink instead.
    bool reduceMotion = false;
    // Where a link in chat text opens; empty: the desktop's handler.
    std::function<void(const QUrl &)> openLink = {};

    // Milliseconds of an animation: the normal duration, or the reduced one under reduce motion
    // (also for a widget outside any environment: the normal one).
    static int motionDuration(const QWidget *widget, int normalMs, int reducedMs);

    // Makes this environment what the window and every widget under it reach, its dialogs and
    // popups too. The environment outlives the window.
    void attach(QWidget *window) const;
    // The environment attached to the nearest window the widget is in (following parent windows
    // up), or none.
    static const InterfaceEnvironment *of(const QWidget *widget);
};
