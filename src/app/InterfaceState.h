#pragma once

#include "app/WindowList.h"
#include "ui/grid/GridColumnState.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/TooltipCoordinator.h"

#include <memory>

// The objects the interface environment of one running application points to, owned together:
// AppDelegate builds one, a test builds its own.
class InterfaceState {
public:
    // The appearance posts its changes to notifications, which outlives this state.
    explicit InterfaceState(NotificationCenter &notifications,
                            AppearanceService::Scope appearanceScope = AppearanceService::Scope::application)
        : appearance(appearanceScope, notifications)
    {
    }
    InterfaceState(const InterfaceState &) = delete;
    InterfaceState &operator=(const InterfaceState &) = delete;

    const InterfaceEnvironment &environment() const { return m_environment; }

    // From now on the grids of this environment follow the "alternatingRowColors" setting in
    // defaults and redraw on the centre's notifications; both outlive this state.
    void followRowColors(UserDefaults &defaults, NotificationCenter &notifications)
    {
        m_rowColors = std::make_unique<AlternatingRowColors>(defaults, notifications);
        m_environment.rowColors = m_rowColors.get();
    }

    // Declared first, so it gives the application palette back after everything else has gone.
    AppearanceService appearance;
    TooltipCoordinator tooltips;
    WindowList windows;
    GridColumnState gridColumns;
    QuickLookPopoverController quickLook;

private:
    std::unique_ptr<AlternatingRowColors> m_rowColors;
    InterfaceEnvironment m_environment{&appearance, &tooltips, &windows, &gridColumns, &quickLook};
};
