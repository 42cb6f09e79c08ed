#pragma once

#include <QString>
#include <QUuid>

#include <cstddef>
#include <variant>

// One entry of the navigation rail and the home lists: a connection or a notebook.
class SidebarItem {
public:
    struct ConnectionItem {
        QUuid id;
    };
    struct NotebookItem {
        QUuid id;
        QString title;
    };
    using Storage = std::variant<ConnectionItem, NotebookItem>;

    static SidebarItem connection(const QUuid &id) { return SidebarItem(ConnectionItem{id}); }
    static SidebarItem notebook(const QUuid &id, const QString &title) { return SidebarItem(NotebookItem{id, title}); }

    bool isConnection() const { return m_storage.index() == 0; }
    bool isNotebook() const { return m_storage.index() == 1; }
    QUuid uuid() const;
    // The notebook's title; empty for a connection.
    QString title() const;
    // "connection-" or "notebook-" followed by the upper-case UUID text.
    QString id() const;
    const Storage &storage() const { return m_storage; }

    // Same case and UUID; a notebook's title takes no part.
    friend bool operator==(const SidebarItem &a, const SidebarItem &b);
    friend bool operator!=(const SidebarItem &a, const SidebarItem &b) { return !(a == b); }

private:
    explicit SidebarItem(Storage storage) : m_storage(std::move(storage)) { }
    Storage m_storage;
};

size_t qHash(const SidebarItem &item, size_t seed = 0);
