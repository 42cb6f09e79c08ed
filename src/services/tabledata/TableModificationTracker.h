#pragma once

#include "model/ColumnMap.h"
#include "model/QueryResult.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// What happens to a row on save.
enum class RowModificationType { update, insert, delete_ };

// A cell's text as the grid shows and edits it. No text is SQL NULL, distinct from the empty
// text and from the text "NULL".
using CellText = std::optional<QString>;

// One pending cell value. Changed when newValue differs from originalValue.
struct CellModification {
    int rowIndex = 0;
    QString columnName;
    CellText originalValue;
    CellText newValue;
    QString dataType;

    bool isChanged() const { return newValue != originalValue; }
    friend bool operator==(const CellModification &, const CellModification &) = default;
};

// The pending state of one row.
struct RowModification {
    // Position in the shown rows (the page, then the new rows); -1 while the row is not on the page.
    int rowIndex = 0;
    RowModificationType type = RowModificationType::update;
    QHash<QString, CellModification> cellModifications;
    // The stored row's identity when its first change was recorded; none for new rows and for
    // rows without a usable identity (those cannot be written).
    std::optional<DatabaseRecordID> recordID;
    // A row added in the grid: written by an insert unless marked deleted.
    bool isNewRow = false;
    // Stable while the entry lives (its row index may move).
    quint64 serial = 0;

    bool hasChangedCell() const;
    const CellModification *cell(const QString &column) const;
    friend bool operator==(const RowModification &, const RowModification &) = default;
};

// One undoable cell change.
struct ModificationHistoryEntry {
    QUuid id;
    QDateTime timestamp;
    int rowIndex = 0;
    QString columnName;
    CellText previousValue;
    CellText newValue;
    QString dataType;
    std::optional<DatabaseRecordID> recordID;
};

// One undoable row change (only row inserts are recorded).
struct RowHistoryEntry {
    QUuid id;
    QDateTime timestamp;
    int rowIndex = 0;
    RowModificationType type = RowModificationType::insert;
    ColumnMap<CellText> rowData;
};

// Told of undone cell changes: the row, the column and the text the cell returns to.
class TableModificationUndoDelegate {
public:
    virtual ~TableModificationUndoDelegate() = default;
    virtual void didUndoCellModification(int rowIndex, const QString &columnName, const CellText &value) = 0;
};

// Told of undone row inserts and deletions.
class RowUndoDelegate {
public:
    virtual ~RowUndoDelegate() = default;
    virtual void didUndoRowInsert(int rowIndex) = 0;
    virtual void didUndoRowDelete(int rowIndex) = 0;
};

// The unsaved row edits of one table tab with their undo histories. Every operation takes the
// shown row index, as the grid has it. With a page set (setPage), each entry also keeps the
// identity of its stored row taken when it was recorded, so a new page (re-sorted, reloaded,
// live) moves entries to where their rows are now; an entry whose row left the page stays pending
// and counted, off the page. New rows sit after the page's rows, in the order they were added.
// Lookups by row index are constant time. Main thread only.
class TableModificationTracker : public QObject {
    Q_OBJECT
public:
    explicit TableModificationTracker(QObject *parent = nullptr);

    // Delegates are held weakly; the grid's coordinator makes itself both.
    template <typename Delegate>
    void setUndoDelegate(Delegate *delegate)
    {
        m_undoDelegateObject = delegate;
        m_undoDelegate = delegate;
    }
    template <typename Delegate>
    void setRowUndoDelegate(Delegate *delegate)
    {
        m_rowUndoDelegateObject = delegate;
        m_rowUndoDelegate = delegate;
    }
    TableModificationUndoDelegate *undoDelegate() const;
    RowUndoDelegate *rowUndoDelegate() const;
    // The time stamped on history entries (tests inject one).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The stored rows now shown, by their identities (none where a row has no usable identity;
    // identities met twice count as none). Entries follow their identities; new rows follow the page.
    void setPage(const QList<std::optional<DatabaseRecordID>> &recordIDs);
    // Stored rows of the page; new rows start at this index. Without a page, nothing is new.
    int pageRowCount() const { return m_pageRowCount.value_or(0); }
    bool hasPage() const { return m_pageRowCount.has_value(); }
    std::optional<DatabaseRecordID> pageRecordID(int rowIndex) const;

    // Queries.
    const QHash<int, RowModification> &rowModifications() const { return m_rowModifications; }
    const RowModification *rowModification(int rowIndex) const;
    const CellModification *cellModification(int rowIndex, const QString &columnName) const;
    bool isRowDeleted(int rowIndex) const;
    bool isRowInserted(int rowIndex) const;
    // Pending entries whose rows are not on the page.
    const QList<RowModification> &offPageModifications() const { return m_offPageModifications; }
    // Rows with a changed cell or new rows; a deleted row without a changed cell is not counted.
    int modifiedRowCount() const;
    // Rows with pending work (a changed cell, new, or deleted), on the page and off it.
    QList<RowModification> modifiedRows() const;
    bool hasDeletedRows() const { return deletedRowCount() > 0; }
    int deletedRowCount() const;
    bool hasChanges() const;
    // The new rows in shown order (their indexes follow the page's rows one after another).
    QList<RowModification> newRows() const;
    const QList<ModificationHistoryEntry> &modificationHistory() const { return m_modificationHistory; }
    const QList<RowHistoryEntry> &rowHistory() const { return m_rowHistory; }

    // Changes.
    void trackRowInsert(int rowIndex, const ColumnMap<CellText> &values = {});
    // Several new rows from firstRowIndex on, announced once (pasted rows).
    void trackRowInserts(int firstRowIndex, const QList<ColumnMap<CellText>> &rows);
    // Forgets the row's entry. A new row goes with its history, and later new rows move up one.
    void removeRowModification(int rowIndex);
    // Toggles the row's deletion mark.
    void trackRowDeletion(int rowIndex);
    void trackCellModification(int rowIndex, const QString &columnName, const CellText &newValue,
                               const CellText &originalValue, const QString &dataType);
    void resetCell(int rowIndex, const QString &columnName);
    // Drops the entries of these kinds; cleared cell changes stay undoable.
    void clearModifications(const QList<RowModificationType> &kinds);
    // After a live page replaced the rows: drops pending cells the page now holds.
    void reconcileWithUpdatedRows(const QHash<int, QSet<QString>> &changedColumns, const QueryResult &rows);
    // Written rows leave, so no save writes them twice: a new row by its serial (later new rows
    // move up), a stored row's cells only where they still hold the written values.
    void removeSavedRows(const QList<RowModification> &saved);
    bool undo();

    // The text form of a loaded value that the tracker compares pending texts with.
    static CellText cellText(const std::optional<DatabaseValue> &value);

signals:
    void changed();
    // New rows were added or removed (the shown rows change).
    void newRowsChanged();

private:
    struct RowLocation {
        int rowIndex = -1;
        std::optional<DatabaseRecordID> recordID;
    };

    QDateTime now() const;
    RowLocation locationOf(int rowIndex) const;
    RowModification *entry(const RowLocation &location);
    const RowModification *entry(const RowLocation &location) const;
    // Nothing where no entry can be made (a new row's place without its row, an off-page row
    // without identity).
    RowModification *ensureEntry(const RowLocation &location);
    void removeEntry(const RowLocation &location);
    bool isNewRowIndex(int rowIndex) const;
    void recordCellChange(const RowLocation &location, const QString &columnName, const CellText &previousValue,
                          const CellText &newValue, const QString &dataType);
    void prune(const RowLocation &location);
    bool undoRowChange(const RowHistoryEntry &historyEntry);
    bool undoCellChange(const ModificationHistoryEntry &historyEntry);
    CellText originalCellValue(const RowLocation &location, const QString &columnName) const;
    static bool historyMatches(const ModificationHistoryEntry &historyEntry, const RowLocation &location);
    void moveRowIndex(RowModification &modification, int rowIndex);
    // These new rows go with their history; later new rows and their history move up.
    void removeNewRows(const QSet<int> &rowIndexes);
    RowModification makeEntry(const RowLocation &location, RowModificationType type);
    QList<RowModification *> allEntries();

    QPointer<QObject> m_undoDelegateObject;
    TableModificationUndoDelegate *m_undoDelegate = nullptr;
    QPointer<QObject> m_rowUndoDelegateObject;
    RowUndoDelegate *m_rowUndoDelegate = nullptr;
    std::function<QDateTime()> m_clock;

    std::optional<int> m_pageRowCount;
    QList<std::optional<DatabaseRecordID>> m_pageRecordIDs;
    QHash<int, RowModification> m_rowModifications;
    QList<RowModification> m_offPageModifications;
    QList<ModificationHistoryEntry> m_modificationHistory;
    QList<RowHistoryEntry> m_rowHistory;
    quint64 m_nextSerial = 1;
};
