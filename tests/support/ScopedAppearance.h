#pragma once

#include "ui/kit/AppearanceService.h"

// The application's appearance for one scope; the mode in force before comes back at its end.
class ScopedAppearance {
public:
    // Keeps the mode in force; whatever the scope sets meanwhile is undone at its end.
    ScopedAppearance() : m_previous(AppearanceService::shared().mode()) { }
    explicit ScopedAppearance(AppearanceMode mode) : m_previous(AppearanceService::shared().mode())
    {
        AppearanceService::shared().setMode(mode);
    }
    ScopedAppearance(const ScopedAppearance &) = delete;
    ScopedAppearance &operator=(const ScopedAppearance &) = delete;
    ~ScopedAppearance() { AppearanceService::shared().setMode(m_previous); }

private:
    AppearanceMode m_previous;
};
