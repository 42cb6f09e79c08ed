/*
 * Defines the records for unsaved schema edits and the QObject that collects them for one table.
 * Each column or index record carries an id, a kind and the old or new values that this kind
 * needs. The tracker files them in pending lists, keeps copies in a history for undo, and hands
 * them out filtered by kind, which is how SchemaModificationService picks them up. Listeners learn
 * of updates through changed().
 */
#pragma once

#include "model/SchemaTypes.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>
#include <variant>

// The first three values go with ColumnModification and the last three with IndexModification. The
// types do not enforce this; the tracker's methods keep to it, and the pending accessors rely on
// it.
enum class SchemaModificationType { addColumn, modifyColumn, dropColumn, createIndex, modifyIndex, dropIndex };

// One pending column edit; entries are the same entry exactly when their ids are.
struct ColumnModification {
    QUuid id;
    SchemaModificationType type = SchemaModificationType::addColumn;
    QDateTime timestamp;
    // The wanted state: filled for an added or modified column, empty for a dropped one.
    std::optional<DatabaseSchemaInfo> column;
    // The state before the edit: filled for a modified or dropped column, empty for an added one.
    std::optional<DatabaseSchemaInfo> originalColumn;
    // The key for lookups by name. For a modification it is the name before the edit, so a column
    // renamed from a to b is found under a.
    std::optional<QString> columnName;
    friend bool operator==(const ColumnModification &a, const ColumnModification &b) { return a.id == b.id; }
};

// The index counterpart of ColumnModification, likewise equal by id alone, so two entries with the
// same contents still differ.
struct IndexModification {
    QUuid id;
    SchemaModificationType type = SchemaModificationType::createIndex;
    QDateTime timestamp;
    std::optional<DatabaseIndexInfo> index;
    // Filled only for a modified index. Unlike a dropped column, a dropped index keeps no copy of
    // its former state.
    std::optional<DatabaseIndexInfo> originalIndex;
    std::optional<QString> indexName;
    friend bool operator==(const IndexModification &a, const IndexModification &b) { return a.id == b.id; }
};

// Has no id, so it is compared by both names; setTableRename depends on this to notice that
// nothing changed.
struct TableRename {
    QString oldName;
    QString newName;
    friend bool operator==(const TableRename &, const TableRename &) = default;
};

// The schema edits of one table tab not yet saved: columns, indexes and a new table name, with
// undo. Compares no values: the caller decides when an edit is undone by hand. Main thread only.
class SchemaModificationTracker : public QObject {
    Q_OBJECT
public:
    using HistoryEntry = std::variant<ColumnModification, IndexModification>;

    using QObject::QObject;

    // A reference to the live list, which later edits alter; the pending accessors below return
    // copies that stay as they were.
    const QList<ColumnModification> &columnModifications() const { return m_columnModifications; }
    const QList<IndexModification> &indexModifications() const { return m_indexModifications; }
    const std::optional<TableRename> &tableRename() const { return m_tableRename; }
    void setTableRename(const std::optional<TableRename> &rename);
    const QList<HistoryEntry> &modificationHistory() const { return m_modificationHistory; }

    bool hasModifications() const;
    int modificationCount() const;
    QList<ColumnModification> pendingColumnAdditions() const { return columnsOf(SchemaModificationType::addColumn); }
    QList<ColumnModification> pendingColumnModifications() const { return columnsOf(SchemaModificationType::modifyColumn); }
    QList<ColumnModification> pendingColumnDeletions() const { return columnsOf(SchemaModificationType::dropColumn); }
    QList<IndexModification> pendingIndexCreations() const { return indexesOf(SchemaModificationType::createIndex); }
    QList<IndexModification> pendingIndexModifications() const { return indexesOf(SchemaModificationType::modifyIndex); }
    QList<IndexModification> pendingIndexDeletions() const { return indexesOf(SchemaModificationType::dropIndex); }

    std::optional<ColumnModification> columnModification(const QString &columnName) const;
    bool isColumnDropped(const QString &columnName) const;
    bool isColumnAdded(const QString &columnName) const;
    // Both position lookups consider added columns only and find nothing when the position is
    // empty.
    bool isPendingAddition(std::optional<qint64> ordinalPosition) const;
    std::optional<QString> pendingAddition(std::optional<qint64> ordinalPosition) const;
    std::optional<IndexModification> indexModification(const QString &indexName) const;
    bool isIndexDropped(const QString &indexName) const;
    bool isIndexAdded(const QString &indexName) const;

    void trackColumnAddition(const DatabaseSchemaInfo &column);
    // columnName is the name the addition is pending under now; column may bring a different one.
    void updateColumnAddition(const QString &columnName, const DatabaseSchemaInfo &column);
    void trackColumnModification(const DatabaseSchemaInfo &previous, const DatabaseSchemaInfo &modified);
    void trackColumnDeletion(const DatabaseSchemaInfo &column);
    void removeColumnModification(const QString &columnName);
    void trackIndexAddition(const DatabaseIndexInfo &index);
    void updateIndexAddition(const QString &indexName, const DatabaseIndexInfo &index);
    void trackIndexModification(const DatabaseIndexInfo &previous, const DatabaseIndexInfo &modified);
    void trackIndexDeletion(const DatabaseIndexInfo &index);
    void removeIndexModification(const QString &indexName);
    void trackTableRename(const QString &oldName, const QString &newName);
    // Returns true only if a pending entry was removed; an empty history gives false without a
    // signal.
    bool undoLastModification();
    void clearAll();
    // Drops entries that were written (a save that could not roll back), keeping the others.
    void removeApplied(const QList<QUuid> &columnIDs, const QList<QUuid> &indexIDs, bool renameApplied);
    // Messages for duplicate names among the pending additions; empty when valid.
    QStringList validate() const;

signals:
    // Carries no details, so a slot has to read the tracker again. It may also come when no
    // pending entry changed, as clearAll and removeApplied send it regardless.
    void changed();

private:
    QList<ColumnModification> columnsOf(SchemaModificationType type) const;
    QList<IndexModification> indexesOf(SchemaModificationType type) const;
    ColumnModification makeColumnEntry(SchemaModificationType type, const std::optional<DatabaseSchemaInfo> &column,
                                       const std::optional<DatabaseSchemaInfo> &original, const QString &name) const;
    IndexModification makeIndexEntry(SchemaModificationType type, const std::optional<DatabaseIndexInfo> &index,
                                     const std::optional<DatabaseIndexInfo> &original, const QString &name) const;

    // Can hold two entries for one column, an edit and a later drop, so a lookup by name alone may
    // not tell the whole story.
    QList<ColumnModification> m_columnModifications;
    QList<IndexModification> m_indexModifications;
    std::optional<TableRename> m_tableRename;
    // Copies of the entries with the newest last, tied to the pending lists by id only. The table
    // rename is not part of it.
    QList<HistoryEntry> m_modificationHistory;
};
