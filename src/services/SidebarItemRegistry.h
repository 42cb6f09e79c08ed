#pragma once

#include <QList>
#include <QUuid>

// The shared list of sidebar items (open connections and notebooks), in order. Every change
// posts "SidebarItemsDidChange".
class SidebarItemRegistry {
public:
    struct Item {
        enum class Kind { connection, notebook };
        Kind kind = Kind::connection;
        QUuid id;
        friend bool operator==(const Item &a, const Item &b) { return a.kind == b.kind && a.id == b.id; }
    };

    static QList<Item> items();
    static void registerConnection(const QUuid &instanceId);
    static void registerNotebook(const QUuid &notebookId);
    // Removes every item with that id and posts, also when nothing was removed.
    static void removeItem(const QUuid &id);
};
