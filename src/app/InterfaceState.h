#pragma once

#include "app/WindowList.h"
#include "ui/grid/GridColumnState.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/TooltipCoordinator.h"

// The objects the interface environment of one running application points to, owned together:
// AppDelegate builds one, a test builds its own.
class InterfaceState {
public:
    explicit InterfaceState(AppearanceService::Scope appearanceScope = AppearanceService::Scope::application)
        : appearance(appearanceScope)
    {
    }
    InterfaceState(const InterfaceState &) = delete;
    InterfaceState &operator=(const InterfaceState &) = delete;

    const InterfaceEnvironment &environment() const { return m_environment; }

    // Declared first, so it gives the application palette back after everything else has gone.
    AppearanceService appearance;
    TooltipCoordinator tooltips;
    WindowList windows;
    GridColumnState gridColumns;
    QuickLookPopoverController quickLook;

private:
    InterfaceEnvironment m_environment{&appearance, &tooltips, &windows, &gridColumns, &quickLook};
};
