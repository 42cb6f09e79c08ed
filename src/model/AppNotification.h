/*
 * Gives posters and observers one shared spelling for each notification and each user-info key, so
 * that both sides match without repeating string literals. The outer struct holds the notification
 * names and the nested Key the names of the values sent with them; neither has state or behaviour.
 * The members are inline statics, so the whole program shares one object for each, and no source
 * file has to define them. A new name needs a text that no other notification uses, or the two
 * would be one.
 */
#pragma once

#include <QString>

// The application's notification names (posted through NotificationCenter on the main thread)
// and the keys of their user info. A name is its text: one built from the same text elsewhere
// is the same notification.
struct AppNotification {
    // Data grid and table tabs.
    static inline const QString didRequestDelete = QStringLiteral("didRequestDelete");
    static inline const QString didRequestCopy = QStringLiteral("didRequestCopy");
    static inline const QString didRequestPaste = QStringLiteral("didRequestPaste");
    // The text starts with a capital while the member does not. QString equality is
    // case-sensitive, so code that writes the name out must copy the text, not the member's
    // spelling; the same holds for the other capitalised texts below.
    static inline const QString foreignKeyNavigationRequested = QStringLiteral("ForeignKeyNavigationRequested");
    static inline const QString cellQuickLookRequested = QStringLiteral("cellQuickLookRequested");
    static inline const QString tableRefresh = QStringLiteral("tableRefresh");
    static inline const QString addNewRecord = QStringLiteral("addNewRecord");
    static inline const QString tableReloadData = QStringLiteral("tableReloadData");
    static inline const QString toggleFilterBuilder = QStringLiteral("ToggleFilterBuilder");
    // The refresh names differ only by prefix and are matched whole: schemaTableRefresh and
    // indexTableRefresh do not reach an observer of tableRefresh.
    static inline const QString schemaTableRefresh = QStringLiteral("schemaTableRefresh");
    static inline const QString schemaAddColumn = QStringLiteral("schemaAddColumn");
    static inline const QString indexTableRefresh = QStringLiteral("indexTableRefresh");
    static inline const QString indexAddIndex = QStringLiteral("indexAddIndex");

    // Windows, sidebars and connections.
    static inline const QString toggleLeftSidebar = QStringLiteral("ToggleLeftSidebar");
    static inline const QString toggleRightSidebar = QStringLiteral("ToggleRightSidebar");
    static inline const QString tabDidChange = QStringLiteral("tabDidChange");
    static inline const QString sidebarAnimationWillStart = QStringLiteral("SidebarAnimationWillStart");
    static inline const QString sidebarAnimationDidEnd = QStringLiteral("SidebarAnimationDidEnd");
    static inline const QString sidebarVisibilityChanged = QStringLiteral("SidebarVisibilityChanged");
    static inline const QString sidebarItemsDidChange = QStringLiteral("SidebarItemsDidChange");
    static inline const QString databasesUpdated = QStringLiteral("databasesUpdated");
    static inline const QString connectedDatabaseChanged = QStringLiteral("connectedDatabaseChanged");
    static inline const QString switchDatabaseShortcut = QStringLiteral("SwitchDatabaseShortcut");
    static inline const QString appAppearanceDidChange = QStringLiteral("appAppearanceDidChange");

    // Notebooks.
    static inline const QString notebookChartFreeze = QStringLiteral("NotebookChartFreeze");
    static inline const QString notebookChartUnfreeze = QStringLiteral("NotebookChartUnfreeze");

    // Sign-in callbacks.
    static inline const QString workOSAuthCallback = QStringLiteral("WorkOSAuthCallback");
    static inline const QString convexOAuthCallback = QStringLiteral("ConvexOAuthCallback");

    // User-info keys. "object" carries the window a notification belongs to, where a poster sets one.
    struct Key {
        // rows and the singular row further down are separate keys, so a value stored under one is
        // not found under the other. The key texts here are distinct, which lets one notification
        // carry several of them at once.
        static inline const QString rows = QStringLiteral("rows");
        static inline const QString tableView = QStringLiteral("tableView");
        static inline const QString constraintInfo = QStringLiteral("constraintInfo");
        static inline const QString currentValue = QStringLiteral("currentValue");
        static inline const QString sourceTable = QStringLiteral("sourceTable");
        static inline const QString sourceColumn = QStringLiteral("sourceColumn");
        static inline const QString referencedTable = QStringLiteral("referencedTable");
        static inline const QString row = QStringLiteral("row");
        static inline const QString column = QStringLiteral("column");
        static inline const QString tableName = QStringLiteral("tableName");
        static inline const QString autoEditLastRow = QStringLiteral("autoEditLastRow");
        static inline const QString tabID = QStringLiteral("tabID");
        static inline const QString isCollapsing = QStringLiteral("isCollapsing");
        static inline const QString isVisible = QStringLiteral("isVisible");
        static inline const QString code = QStringLiteral("code");
        static inline const QString object = QStringLiteral("object");
    };
};
