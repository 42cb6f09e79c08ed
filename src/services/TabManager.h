#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class ConnectionInstance;

// What a window shows: one connection, one notebook or the home screen.
struct TabType {
    enum class Kind { connection, notebook, home };
    Kind kind = Kind::home;
    QUuid id; // for connection and notebook

    static TabType connection(const QUuid &id) { return {Kind::connection, id}; }
    static TabType notebook(const QUuid &id) { return {Kind::notebook, id}; }
    static TabType home() { return {Kind::home, {}}; }

    friend bool operator==(const TabType &a, const TabType &b)
    {
        return a.kind == b.kind && (a.kind == Kind::home || a.id == b.id);
    }
    friend bool operator!=(const TabType &a, const TabType &b) { return !(a == b); }
};

struct TavoTab {
    QUuid id;
    TabType type;
    QString title;
    std::optional<QUuid> connectionInstanceId;

    friend bool operator==(const TavoTab &a, const TavoTab &b)
    {
        return a.id == b.id && a.type == b.type && a.title == b.title && a.connectionInstanceId == b.connectionInstanceId;
    }
    friend bool operator!=(const TavoTab &a, const TavoTab &b) { return !(a == b); }
};

// The window-level tab list of one main window. Main thread only.
class TabManager : public QObject {
    Q_OBJECT
public:
    explicit TabManager(const std::optional<TabType> &type = std::nullopt, ConnectionInstance *instance = nullptr,
                        QObject *parent = nullptr);

    QList<TavoTab> tabs() const { return m_tabs; }
    QUuid activeTabId() const { return m_activeTabId; }
    // Both signal only when the value differs.
    void setTabs(const QList<TavoTab> &tabs);
    void setActiveTabId(const QUuid &id);

    void activateHomeTab();
    // The Home tab is never closed.
    void closeTab(const QUuid &id);

signals:
    void tabsChanged();
    void activeTabIdChanged();

private:
    QList<TavoTab> m_tabs;
    QUuid m_activeTabId;
};
