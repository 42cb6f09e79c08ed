/*
 * Holds the workspace's fixed palette: lookups from an environment, database type or notebook
 * status, and the card, empty-state and hero colours. Functions with a dark flag leave the choice
 * of appearance to the caller. Several results are translucent, so how they look depends on what
 * is painted beneath.
 */
#include "ui/kit/WorkspaceColors.h"

#include "ui/kit/SystemColors.h"

namespace {

QColor fromUnit(double red, double green, double blue, double alpha = 1)
{
    // Components run from 0 to 1; alpha defaults to opaque.
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace

QColor WorkspaceColors::environment(ConnectionEnvironment environment)
{
    switch (environment) {
    case ConnectionEnvironment::local: return QColor(71, 186, 127);
    case ConnectionEnvironment::testing: return QColor(68, 151, 238);
    case ConnectionEnvironment::development: return QColor(99, 102, 241);
    case ConnectionEnvironment::staging: return QColor(247, 127, 60);
    case ConnectionEnvironment::production: return QColor(234, 76, 87);
    }
    // Reached for a value outside the enumerators; the result is an invalid QColor, not a usable
    // fallback colour.
    return {};
}

qreal WorkspaceColors::environmentOutlineOpacity(ConnectionEnvironment environment)
{
    return environment == ConnectionEnvironment::production ? 0.95 : 0.82;
}

QColor WorkspaceColors::databaseTile(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex: return QColor(QStringLiteral("#1E1B1A"));
    case DatabaseType::supabase: return QColor(QStringLiteral("#3ECF8E"));
    case DatabaseType::postgres: return QColor(QStringLiteral("#346791"));
    case DatabaseType::mongodb: return QColor(QStringLiteral("#021E2C"));
    case DatabaseType::sqlite: return QColor(QStringLiteral("#E6F0FA"));
    case DatabaseType::mysql: return QColor(QStringLiteral("#00546B"));
    }
    return {};
}

QColor WorkspaceColors::databaseLogo(DatabaseType type)
{
    // SQLite has the pale tile #E6F0FA, where a white logo would hardly show, so its logo is dark.
    return type == DatabaseType::sqlite ? QColor(QStringLiteral("#003B57")) : fromUnit(1, 1, 1);
}

QColor WorkspaceColors::notebookStatus(NotebookStatus status)
{
    switch (status) {
    case NotebookStatus::exploratory: return fromUnit(0.58, 0.44, 0.72);
    case NotebookStatus::inProgress: return fromUnit(0.40, 0.56, 0.75);
    case NotebookStatus::approved: return fromUnit(0.42, 0.65, 0.52);
    case NotebookStatus::endorsed: return fromUnit(0.82, 0.60, 0.40);
    }
    return {};
}

QColor WorkspaceColors::notebookIconFill()
{
    return fromUnit(0.6, 0.4, 0.1);
}

QColor WorkspaceColors::cardFill(bool dark, bool hovered)
{
    if (dark)
        return fromUnit(1, 1, 1, hovered ? 0.08 : 0.04);
    // At rest the light card is opaque white; hovered, it is 4% black and lets the background
    // through. Over white that gives 255 times 0.96, about 245 per channel.
    return hovered ? fromUnit(0, 0, 0, 0.04) : fromUnit(1, 1, 1);
}

QColor WorkspaceColors::cardStroke(bool dark, bool hovered)
{
    if (dark)
        return fromUnit(1, 1, 1, hovered ? 0.12 : 0.06);
    return fromUnit(0, 0, 0, hovered ? 0.12 : 0.08);
}

QColor WorkspaceColors::cardShadow(bool hovered)
{
    return fromUnit(0, 0, 0, hovered ? 0.15 : 0.1);
}

QColor WorkspaceColors::emptyStateTileBorder(bool dark)
{
    return dark ? SystemColors::color(SystemColor::windowBackground, true) : fromUnit(1, 1, 1);
}

QColor WorkspaceColors::emptyStateTileShadow()
{
    return fromUnit(0, 0, 0, 0.08);
}

QColor WorkspaceColors::heroGradientTop()
{
    return fromUnit(0.98, 0.97, 0.95);
}

QColor WorkspaceColors::heroGradientBottom()
{
    return fromUnit(0.95, 0.92, 0.88);
}

QColor WorkspaceColors::heroGlow()
{
    // Alpha 0.16 is about 41 of 255, a faint tint over what lies beneath.
    return fromUnit(0.94, 0.69, 0.54, 0.16);
}

QColor WorkspaceColors::heroGreeting()
{
    return fromUnit(0, 0, 0);
}

QColor WorkspaceColors::promptCardShadow()
{
    return fromUnit(0, 0, 0, 0.06);
}
