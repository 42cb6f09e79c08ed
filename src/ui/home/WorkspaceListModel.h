#pragma once

#include "ui/home/WorkspaceItem.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>

// The rows of the workspace list: its sorted items and whether each connection stands for a
// container and whether that container is stopped. Display and accessible texts come from the
// items, so nothing here reads the store or the keyring.
class WorkspaceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, StoppedRole };

    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<WorkspaceItem> items, QSet<QString> containerBackedIds, QSet<QString> stoppedIds);
    // The same end as setItems, told to the view as the rows that went, came or moved (rows are
    // matched by item id), so the current row and the scroll position stay with their item. Every
    // row's texts are told changed: they are measured against a new now.
    void updateItems(QList<WorkspaceItem> items, QSet<QString> containerBackedIds, QSet<QString> stoppedIds);
    const QList<WorkspaceItem> &items() const { return m_items; }
    const WorkspaceItem &item(int row) const { return m_items.at(row); }
    bool isContainerBacked(const WorkspaceItem &item) const;
    bool isStopped(const WorkspaceItem &item) const;
    // "Stopped", "Container", "Connection" or "Notebook".
    QString kindColumnText(const WorkspaceItem &item) const;
    // The time the row texts are measured against; taken at every setItems.
    QDateTime now() const { return m_now; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WorkspaceItem> m_items;
    QSet<QString> m_containerBacked;
    QSet<QString> m_stopped;
    QDateTime m_now;
};
