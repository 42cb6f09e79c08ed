#pragma once

#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QWidget>

#include <functional>

// Runs draw in light, then in dark: the application's appearance set to each, and a window in
// that appearance's palette for draw to fill, show and picture.
inline void renderInBothAppearances(const std::function<void(QWidget &window, bool dark)> &draw)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(SystemColors::palette(dark));
        draw(window, dark);
    }
}

// Where a picture of one appearance goes: "<name>-light.png" or "<name>-dark.png" in the render folder.
inline QString appearancePicturePath(const QString &name, bool dark)
{
    return renderFolder() + QLatin1Char('/') + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
}
