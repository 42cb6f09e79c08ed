#pragma once

#include "model/DatabaseType.h"

#include <QColor>

// The standard named colours of badges and symbols the sidebar tints by meaning.
enum class SidebarTint { blue, green, orange, red, purple, gray };

// Colours of the sidebar that are not system roles: each database kind's brand colour, the
// notebook tile, and the named tints in both appearances.
class SidebarColors {
public:
    static QColor databaseType(DatabaseType type);
    static QColor notebookTile();
    static QColor tint(SidebarTint tint, bool dark);
};
