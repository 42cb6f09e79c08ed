#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

// The unsaved edits of one table tab. Stored rows are addressed by their record id, so a reload
// that reorders or pages the rows cannot make an edit land on another row; new rows are
// addressed by their position among the rows inserted so far. Values use the loose form of the
// database service's row operations (an invalid QVariant is SQL NULL).
class TableModificationTracker : public QObject {
    Q_OBJECT
public:
    struct PendingUpdate {
        DatabaseRecordID id;
        ColumnMap<QVariant> changes;
    };

    using QObject::QObject;

    // The grid coordinator makes itself both; held weakly.
    QObject *undoDelegate() const { return m_undoDelegate; }
    void setUndoDelegate(QObject *delegate) { m_undoDelegate = delegate; }
    QObject *rowUndoDelegate() const { return m_rowUndoDelegate; }
    void setRowUndoDelegate(QObject *delegate) { m_rowUndoDelegate = delegate; }

    // Stored rows.
    void trackCellUpdate(const DatabaseRecordID &id, const QString &column, const QVariant &value);
    // Marks a stored row deleted until the next save.
    void trackRowDeletion(const DatabaseRecordID &id);
    bool isRowDeleted(const DatabaseRecordID &id) const { return m_deletions.contains(id); }
    const QList<PendingUpdate> &pendingUpdates() const { return m_updates; }
    const QList<DatabaseRecordID> &pendingDeletions() const { return m_deletions; }
    void removeUpdate(const DatabaseRecordID &id);
    // Drops one column's pending value; a row left without changes leaves the list.
    void removeCellUpdate(const DatabaseRecordID &id, const QString &column);
    void removeDeletion(const DatabaseRecordID &id);

    // New rows; returns the new row's position among the inserted rows.
    int trackRowInsertion(const ColumnMap<QVariant> &values = {});
    void setInsertedValue(int insertedIndex, const QString &column, const QVariant &value);
    bool removeInsertedRow(int insertedIndex);
    const QList<ColumnMap<QVariant>> &insertedRows() const { return m_insertions; }

    // Updates, insertions and deletions waiting to be saved.
    int changeCount() const;
    bool hasChanges() const { return changeCount() > 0; }
    void clear();

signals:
    void changed();

private:
    QPointer<QObject> m_undoDelegate;
    QPointer<QObject> m_rowUndoDelegate;
    QList<PendingUpdate> m_updates;
    QList<DatabaseRecordID> m_deletions;
    QList<ColumnMap<QVariant>> m_insertions;
};
