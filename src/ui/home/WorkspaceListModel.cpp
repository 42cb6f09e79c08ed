#include "ui/home/WorkspaceListModel.h"

#include "model/Connection.h"
#include "ui/home/RelativeTimeText.h"

namespace {

QString keychainIdOf(const WorkspaceItem &item)
{
    return item.isConnection() ? item.connectionRecord()->keychainId() : QString();
}

} // namespace

void WorkspaceListModel::setItems(QList<WorkspaceItem> items, QSet<QString> containerBackedIds, QSet<QString> stoppedIds)
{
    beginResetModel();
    m_items = std::move(items);
    m_containerBacked = std::move(containerBackedIds);
    m_stopped = std::move(stoppedIds);
    m_now = QDateTime::currentDateTimeUtc();
    endResetModel();
}

bool WorkspaceListModel::isContainerBacked(const WorkspaceItem &item) const
{
    return item.isConnection() && m_containerBacked.contains(keychainIdOf(item));
}

bool WorkspaceListModel::isStopped(const WorkspaceItem &item) const
{
    return item.isConnection() && m_stopped.contains(keychainIdOf(item));
}

QString WorkspaceListModel::kindColumnText(const WorkspaceItem &item) const
{
    if (!item.isConnection())
        return tr("Notebook");
    if (isStopped(item))
        return tr("Stopped");
    if (isContainerBacked(item))
        return tr("Container");
    return tr("Connection");
}

int WorkspaceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant WorkspaceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const WorkspaceItem &row = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title();
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return QStringList{row.title(), kindColumnText(row),
                           tr("last opened %1").arg(RelativeTimeText::rowLastOpened(row.lastOpenedAt(), m_now))}
            .join(QStringLiteral(", "));
    case Qt::AccessibleDescriptionRole:
        return row.subtitle().value_or(QString());
    case KindRole:
        return kindColumnText(row);
    case StoppedRole:
        return isStopped(row);
    default:
        return {};
    }
}
