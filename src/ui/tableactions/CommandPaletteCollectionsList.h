#pragma once

#include "model/DatabaseDriver.h"

#include <QColor>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class CommandPaletteEntriesModel;
class ConnectionInstance;
class QLabel;
class QListView;

// The command palette's result list: the connected database's tables, views, collections and
// routines whose names contain the search text, under "Top matches". Return, Up and Down act on it
// only in the selected tab of the active window; the mouse hovers and opens rows.
class CommandPaletteCollectionsList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 37;
    static constexpr int maximumListHeight = 320;

    CommandPaletteCollectionsList(ConnectionInstance *instance, QUuid tabID, QWidget *parent = nullptr);
    ~CommandPaletteCollectionsList() override;

    // Leaves the palette after an entry was opened.
    std::function<void()> onBack;
    // The host empties the shared search text after an opening.
    std::function<void()> onClearSearchText;

    void setSearchText(const QString &text);
    QList<CollectionWrapper> filteredCollections() const;
    int activeIndex() const { return m_activeIndex; }
    std::optional<int> hoveredIndex() const { return m_hoveredIndex; }
    QColor rowBackground(int index) const;
    QListView *listView() const { return m_list; }
    bool isMonitoringKeys() const { return m_monitoring; }

    void openCollection(int index);
    void moveSelectionUp();
    void moveSelectionDown();
    // The event reached a widget of this list's window page, that page is the active one, and the
    // connection's selected tab is the one this palette belongs to.
    bool isKeyEventForThisTab(QObject *receiver) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void resetSelection();
    void setActiveIndex(int index);
    void installEventMonitor();
    void removeEventMonitor();
    bool handleKeyDown(QKeyEvent *event);

    QPointer<ConnectionInstance> m_instance;
    QUuid m_tabID;
    CommandPaletteEntriesModel *m_model;
    QLabel *m_header;
    QListView *m_list;
    int m_activeIndex = 0;
    std::optional<int> m_hoveredIndex;
    bool m_monitoring = false;
};
