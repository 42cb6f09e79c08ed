/*
 * Maps database kinds and named tints to fixed colours, without keeping any state. Only tint()
 * depends on the appearance; the other colours are the same in light and dark.
 */
#include "ui/sidebar/SidebarColors.h"

#include "ui/kit/SystemColors.h"

QColor SidebarColors::databaseType(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex:
        return QColor(QStringLiteral("#1E1B1A"));
    case DatabaseType::supabase:
        return QColor(QStringLiteral("#3ECF8E"));
    case DatabaseType::postgres:
        return QColor(QStringLiteral("#346791"));
    case DatabaseType::mongodb:
        return QColor(QStringLiteral("#021E2C"));
    case DatabaseType::sqlite:
        return QColor(QStringLiteral("#E6F0FA"));
    case DatabaseType::mysql:
        return QColor(QStringLiteral("#00546B"));
    }
    // Reached only by a value outside the listed kinds, which then shares the postgres colour.
    return QColor(QStringLiteral("#346791"));
}

QColor SidebarColors::notebookTile()
{
    return QColor::fromRgbF(0.6f, 0.4f, 0.1f);
}

QColor SidebarColors::tint(SidebarTint tint, bool dark)
{
    switch (tint) {
    case SidebarTint::blue:
        return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    // Green, orange and red come from the system colours, so they match error texts and other
    // places that use those roles; blue, purple and gray carry their own light and dark pairs
    // here.
    case SidebarTint::green:
        return SystemColors::color(SystemColor::systemGreen, dark);
    case SidebarTint::orange:
        return SystemColors::color(SystemColor::systemOrange, dark);
    case SidebarTint::red:
        return SystemColors::color(SystemColor::systemRed, dark);
    case SidebarTint::purple:
        return dark ? QColor(0xbf, 0x5a, 0xf2) : QColor(0xaf, 0x52, 0xde);
    case SidebarTint::gray:
        return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93);
    }
    return SystemColors::color(SystemColor::secondaryLabel, dark);
}
