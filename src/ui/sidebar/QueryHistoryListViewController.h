#pragma once

#include "platform/CoalescedCall.h"
#include "services/history/QueryHistoryService.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>

class NotificationCenter;
class ConnectionInstance;
class HoverRowTracker;
class QLabel;
class QMenu;

// The history list's table: hover followed also while scrolling, and a context menu per row
// from its owner.
class HoverTrackingHistoryTableView : public QListView {
    Q_OBJECT
public:
    explicit HoverTrackingHistoryTableView(QWidget *parent = nullptr);
    std::function<QMenu *(const QModelIndex &)> contextMenuProvider;
    HoverRowTracker *hoverTracker() const { return m_hover; }
    QMenu *menuAt(const QPoint &viewportPoint) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    HoverRowTracker *m_hover;
};

// The statements recorded for the window's connection, newest first, at most 500, only those of
// the connected database (all when none is), under day headers. A click opens the statement in
// a new query editor tab; the menu copies it, opens it or its table, or deletes the entry.
class QueryHistoryListViewController : public QWidget {
    Q_OBJECT
public:
    struct Row {
        bool isHeader = false;
        QString text; // the header's title or the entry's id
        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit QueryHistoryListViewController(ConnectionInstance *instance, NotificationCenter &notifications,
                                            QWidget *parent = nullptr);

    // The moment and locale the day headers are computed from; the clock and system locale by default.
    std::function<QDateTime()> now;
    QLocale locale;

    HoverTrackingHistoryTableView *tableView() const { return m_table; }
    QLabel *emptyStateLabel() const { return m_emptyStateLabel; }
    const QList<Row> &rows() const { return m_rows; }
    const QHash<QString, QueryHistoryEntryViewModel> &entriesById() const { return m_entriesById; }
    // Shows the entries once the history has them; a later reload overtakes an earlier one.
    void reloadHistory();
    QMenu *makeContextMenu(int row);
    void rowClicked(int row);

private:
    NotificationCenter &m_notifications;
    const QueryHistoryEntryViewModel *entryAt(int row) const;
    static QCoro::Task<void> loadHistory(QPointer<QueryHistoryListViewController> self, quint64 attempt);
    void showEntries(const QList<QueryHistoryEntryViewModel> &fetched);
    void observeConnectionChanges();
    void copyQuery(const QString &id);
    void loadInEditor(const QString &id);
    void openTable(const QString &id);
    void deleteEntry(const QString &id);

    QPointer<ConnectionInstance> m_instance;
    HoverTrackingHistoryTableView *m_table;
    QAbstractListModel *m_model;
    QLabel *m_emptyStateLabel;
    QList<Row> m_rows;
    QHash<QString, QueryHistoryEntryViewModel> m_entriesById;
    quint64 m_reloadAttempt = 0;
    // A connect changes the database and the generation one after another: one reload for both.
    CoalescedCall m_reloadPass{[this] { reloadHistory(); }};

    friend class QueryHistoryRowsModel;
};
