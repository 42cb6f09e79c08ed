/*
 * Picks the symbol name of a tab in two steps: an editor or canvas tab is settled by its type
 * alone, while the other types leave the first switch and are told apart by view mode.
 */
#include "ui/tabs/TabIcon.h"

#include "model/DatabaseTab.h"

QString tabIconName(const DatabaseTab &tab, DatabaseType databaseType)
{
    switch (tab.type()) {
    case DatabaseTab::TabType::functionEditor:
        return QStringLiteral("f.cursive");
    case DatabaseTab::TabType::sqlEditor:
        return QStringLiteral("terminal");
    case DatabaseTab::TabType::canvas:
        return QStringLiteral("rectangle.connected.to.line.below");
    case DatabaseTab::TabType::browse:
    case DatabaseTab::TabType::aggregate:
    case DatabaseTab::TabType::schema:
    case DatabaseTab::TabType::indexes:
        break;
    }
    switch (tab.viewMode()) {
    case DatabaseTab::ViewMode::content:
        return databaseType == DatabaseType::mongodb ? QStringLiteral("text.document") : QStringLiteral("tablecells");
    case DatabaseTab::ViewMode::schema:
        return QStringLiteral("square.stack.3d.up");
    case DatabaseTab::ViewMode::definition:
        return QStringLiteral("ellipsis.curlybraces");
    }
    // Reached only when the view mode matches none of the cases above.
    return QStringLiteral("tablecells");
}
