#pragma once

#include <QColor>

// The system colours the interface names, one table per appearance.
enum class SystemColor {
    label,
    secondaryLabel,
    tertiaryLabel,
    separator,
    windowBackground,
    controlBackground,
    underPageBackground,
    textBackground,
    control,
    controlAccent,
    selectedContentBackground,
    systemOrange,
    systemRed,
    systemGreen,
};

class SystemColors {
public:
    static QColor color(SystemColor role, bool dark);
    // Resolved for the application's current appearance.
    static QColor current(SystemColor role);
};
