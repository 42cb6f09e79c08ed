/*
 * Keeps the home list's sorted items and two sets of keychain ids, and turns them into row texts.
 * New data arrives either through setItems, which resets the view, or through updateItems, which
 * compares old and new ids and reports a move, a removal or an insertion. Both take a fresh m_now,
 * so all rows measure their "last opened" text against one instant until the next change.
 */
#include "ui/home/WorkspaceListModel.h"

#include "model/Connection.h"
#include "ui/home/RelativeTimeText.h"

#include <algorithm>

namespace {

// The container and stopped sets are keyed by keychain id, not by the id() that updateItems
// matches rows with. A notebook has no connection record to ask, so it gets an empty id.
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

void WorkspaceListModel::updateItems(QList<WorkspaceItem> items, QSet<QString> containerBackedIds,
                                     QSet<QString> stoppedIds)
{
    // Rows count as the same when their ids match, even if title or dates differ; such differences
    // reach the view through the dataChanged at the end.
    const auto sameId = [](const WorkspaceItem &a, const WorkspaceItem &b) { return a.id() == b.id(); };
    // Rows alike at both ends stay; what lies between them changed.
    const qsizetype common = std::min(m_items.size(), items.size());
    qsizetype prefix = 0;
    while (prefix < common && sameId(m_items.at(prefix), items.at(prefix)))
        ++prefix;
    qsizetype suffix = 0;
    // Bounded by what the prefix left, so no row is counted twice: for three unchanged rows the
    // prefix is 3 and the suffix stays 0, where an unbounded one would give a middle of -3.
    while (suffix < common - prefix && sameId(m_items.at(m_items.size() - 1 - suffix), items.at(items.size() - 1 - suffix)))
        ++suffix;
    const qsizetype oldMiddle = m_items.size() - prefix - suffix;
    const qsizetype newMiddle = items.size() - prefix - suffix;
    const auto middleShifted = [&](qsizetype oldFrom, qsizetype newFrom, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            if (!sameId(m_items.at(prefix + oldFrom + i), items.at(prefix + newFrom + i)))
                return false;
        return true;
    };
    const int first = int(prefix);
    const int last = int(prefix + oldMiddle - 1);
    // Replaced before any row signal goes out, so a view that asks for texts while handling one
    // already gets the new sets and time.
    m_containerBacked = std::move(containerBackedIds);
    m_stopped = std::move(stoppedIds);
    m_now = QDateTime::currentDateTimeUtc();
    // Old A B C D and new A D B C share the prefix A, leaving a middle of three. D is last in the
    // old middle and first in the new, and B C only shifted by one, so row 3 is announced as
    // moving to row 1. A swap of two neighbours also ends here.
    if (oldMiddle == newMiddle && oldMiddle >= 2 && sameId(m_items.at(last), items.at(first))
        && middleShifted(0, 1, oldMiddle - 1)) {
        // One row moved up, as a re-sorted row does.
        beginMoveRows({}, last, last, {}, first);
        m_items = std::move(items);
        endMoveRows();
    } else if (oldMiddle == newMiddle && oldMiddle >= 2 && sameId(m_items.at(first), items.at(int(prefix + newMiddle - 1)))
               && middleShifted(1, 0, oldMiddle - 1)) {
        // Qt counts the destination before the row is taken out, hence last + 1: from A B C D to A
        // C D B, row 1 moves to 4 and ends up at row 3.
        beginMoveRows({}, first, first, {}, last + 1);
        m_items = std::move(items);
        endMoveRows();
    } else if (oldMiddle > 0 || newMiddle > 0) {
        if (oldMiddle > 0) {
            beginRemoveRows({}, first, last);
            // Only the old middle goes here, so rowCount() agrees with the removal just announced;
            // the insertion below then brings in the whole new list, whose size is larger by
            // exactly newMiddle.
            m_items.remove(prefix, oldMiddle);
            endRemoveRows();
        }
        if (newMiddle > 0) {
            beginInsertRows({}, first, int(prefix + newMiddle - 1));
            m_items = std::move(items);
            endInsertRows();
        } else {
            m_items = std::move(items);
        }
    } else {
        // Same ids in the same order: no row signal is needed, but the items themselves may carry
        // new titles or dates.
        m_items = std::move(items);
    }
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1));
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
    // Tested before the container case, so an id found in both sets reads "Stopped".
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
    // An index can outlive the rows it was made for, and at() must not be called past the end.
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
