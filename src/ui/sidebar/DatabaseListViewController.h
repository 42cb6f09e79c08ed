#pragma once

#include "platform/CoalescedCall.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "ui/sidebar/TablesOutlineRow.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class NotificationCenter;
class HoverTrackingOutlineView;
class QLabel;
class QMenu;
class SidebarViewModel;
class TablesOutlineModel;

// The tables outline of a connection sidebar: the tables, views and collections of the connected
// database sorted by name, then the "Functions" group; filtered by the sidebar's search text;
// columns loaded when a table is first expanded. A click opens a table (or toggles it in its
// trailing 32 points), a function opens in its editor; the context menu opens, copies, renames
// in place and deletes after a confirmation. The selection follows the selected tab.
class DatabaseListViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int chevronZoneWidth = 32;
    static constexpr qreal scrolledFromTopThreshold = 20;

    DatabaseListViewController(ConnectionInstance *instance, SidebarViewModel *viewModel,
                               NotificationCenter &notifications, QWidget *parent = nullptr);
    ~DatabaseListViewController() override;

    std::function<void(bool)> onScrolledFromTopChanged;
    void setSidebarHovered(bool hovered);

    HoverTrackingOutlineView *outlineView() const { return m_outline; }
    TablesOutlineModel *outlineModel() const { return m_model; }
    QLabel *emptyStateLabel() const { return m_emptyStateLabel; }
    bool isScrolledFromTop() const { return m_isScrolledFromTop; }
    std::optional<Row> renamingRow() const { return m_renamingRow; }
    bool functionsExpanded() const { return m_functionsExpanded; }

    // The row's context menu (the caller owns it), or null for rows without one.
    QMenu *makeContextMenu(const QModelIndex &index);
    // A left click at a point of the outline's viewport.
    void rowClicked(const QModelIndex &index, const QPoint &viewportPoint);
    // Enter on a row: what a click outside the chevron zone does.
    void rowActivated(const QModelIndex &index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void reloadRows();
    void updateEmptyState(const QString &searchText);
    void startObserving();
    void observeSelectedTab();
    void scheduleRefresh(bool readiness);
    void runRefreshPass();
    void loadCollectionsIfReady();
    QCoro::Task<> runCollectionLoad(quint64 attempt);
    void loadColumnsIfNeeded(const Row &row);
    QCoro::Task<> runColumnLoad(Row row, QString database);
    void syncSelectionWithSelectedTab();
    void itemExpansionChanged(const QModelIndex &index, bool expanded);
    void toggleTableExpansion(const QModelIndex &index);
    void openTable(const Row &row);
    void openFunction(const Row &row);
    void copyName(const Row &row);
    void openStructure(const Row &row);
    void beginRename(const Row &row);
    void commitRename(const Row &row, const QString &currentName, const std::optional<QString> &schema,
                      const QString &editedText);
    QCoro::Task<> runRename(std::optional<QString> schema, QString currentName, QString newName, Row row);
    void cancelRename(const Row &row);
    void reloadEditedRow(const Row &row);
    void confirmDelete(const Row &row);
    QCoro::Task<> performDelete(Row row);
    bool isDocumentStore() const;
    QString connectedDatabaseName() const;

    QPointer<ConnectionInstance> m_instance;
    QPointer<SidebarViewModel> m_viewModel;
    HoverTrackingOutlineView *m_outline = nullptr;
    TablesOutlineModel *m_model = nullptr;
    QLabel *m_emptyStateLabel = nullptr;
    bool m_isScrolledFromTop = false;
    bool m_isSidebarHovered = false;
    bool m_functionsExpanded = false;
    std::optional<Row> m_renamingRow;
    quint64 m_collectionLoadAttempt = 0;
    bool m_collectionLoadFailed = false;
    // The database the column states belong to; another one clears them.
    QString m_columnStatesDatabase;
    bool m_readinessPending = false;
    // Status, database and generation change one after another on a connect: one pass for all.
    CoalescedCall m_refreshPass{[this] { runRefreshPass(); }};
    std::optional<ConnectionReadiness> m_lastReadiness;
    qint64 m_lastGeneration = -1;
    QList<QMetaObject::Connection> m_selectedTabConnections;

    // The sorted entries of the current list, kept while the list stays the same, with the folded
    // names the search compares against.
    QList<CollectionWrapper> m_sortedSource;
    QList<CollectionWrapper> m_sortedEntries;
    QStringList m_foldedNames;
};
