#pragma once

#include "model/notebook/NotebookKinds.h"
#include "services/ApplicationEnvironment.h"
#include "services/notebook/NotebookRecordWriter.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Connection;
class Notebook;
class NotebookBlock;
class ObjectStore;

Q_DECLARE_LOGGING_CATEGORY(lcNotebookData)

// One open notebook's document: its record and blocks in notebook order, the saved connections
// offered to its blocks and agent, and the dashboard's list. Every change of a record is saved at
// once; a failed save is logged and reported (saveFailure) and the changes are written again with
// the next save and when the document closes. Main thread; every setter signals only a real change.
class NotebookDocument : public QObject {
    Q_OBJECT
public:
    using Connections = QList<std::shared_ptr<Connection>>;
    using Blocks = QList<std::shared_ptr<NotebookBlock>>;

    NotebookDocument(const QUuid &notebookId, const ApplicationEnvironment &environment, QObject *parent = nullptr);
    // Writes what is still unsaved.
    ~NotebookDocument() override;

    QUuid notebookId() const { return m_notebookId; }
    ObjectStore *modelContainer() const { return m_environment.objectStore; }
    const ApplicationEnvironment &environment() const { return m_environment; }

    // Reads the notebook record, the saved connections and the notebook's blocks; numbers the
    // dashboard when every block has dashboard position 0. A missing or unreadable record leaves
    // notebook() empty.
    void load();
    // Every saved connection, most recently opened first; an unreadable store gives none.
    void loadConnections();
    // A notebook record was found by load.
    bool isLoaded() const { return bool(m_notebook); }

    std::shared_ptr<Notebook> notebook() const { return m_notebook; }
    Connections connections() const { return m_connections; }
    Blocks blocks() const { return m_blocks; }
    // The block of the notebook with the id, or null.
    std::shared_ptr<NotebookBlock> block(const QUuid &blockId) const;
    Blocks cachedDashboardBlocks() const { return m_cachedDashboardBlocks; }

    // The record's fields, or the defaults without one ("Untitled Notebook", empty, exploratory,
    // false, never refreshed).
    QString title() const;
    QString notebookDescription() const;
    NotebookStatus status() const;
    bool isPublished() const;
    std::optional<QDateTime> lastRefreshedAt() const;

    // Store the value unchanged and stamp updatedAt when there is a record; save in any case.
    void updateTitle(const QString &title);
    void updateDescription(const QString &description);
    void updateStatus(NotebookStatus status);
    void setPublished(bool published);
    // Publishes and reports it; false without a notebook record, which publishes nothing.
    bool publish();
    // After a refresh of every block: stamps the refresh time when every block succeeded, and saves.
    void recordRefresh(bool everyBlockSucceeded);

    // The store's reason for the last failed save; none once a save succeeds.
    std::optional<QString> saveFailure() const { return m_saveFailure; }
    // Writes every unsaved change of the notebook's records.
    void save();

    // Block operations. Blocks are matched by id; operations that name a block that is not in
    // the notebook do nothing. A block's source tells who added it: a person ("manual") or the agent.
    static inline const QString manualSource = QStringLiteral("manual");
    void addBlock(NotebookBlockKind kind, const QString &source);
    // Inserts at 0 to the number of blocks; another position inserts nothing and is logged.
    void insertBlock(NotebookBlockKind kind, qsizetype index, const QString &source);
    void duplicateBlock(const std::shared_ptr<NotebookBlock> &block);
    // Announces blockDeleted first; the record goes even when the notebook does not list the block.
    void deleteBlock(const std::shared_ptr<NotebookBlock> &block);
    void moveBlockUp(const std::shared_ptr<NotebookBlock> &block);
    void moveBlockDown(const std::shared_ptr<NotebookBlock> &block);
    // to is an insertion position in the list before the block is taken out (0 to count).
    void moveBlock(qsizetype from, qsizetype to);
    void moveDashboardBlock(qsizetype from, qsizetype to);
    void toggleDashboardVisibility(const std::shared_ptr<NotebookBlock> &block);
    // Stamps updatedAt and saves; the caller has changed the block's fields.
    void saveBlock(const std::shared_ptr<NotebookBlock> &block);
    void saveBlock(const NotebookBlock &block);
    // A new cached result of the block: saved without stamping.
    void saveCachedResult(const NotebookBlock &block);
    // The blocks not hidden from the dashboard, in dashboard order (equal positions keep notebook order).
    void refreshDashboardBlocks();

signals:
    void notebookChanged();
    void titleChanged();
    void notebookDescriptionChanged();
    void statusChanged();
    void isPublishedChanged();
    void lastRefreshedAtChanged();
    void connectionsChanged();
    void blocksChanged();
    // After blocksChanged, for a block added or inserted, with the source it was added from.
    void blockAdded(const QUuid &blockId, const QString &source);
    void cachedDashboardBlocksChanged();
    void saveFailureChanged();
    // The block is leaving the notebook; what was made for it goes now.
    void blockDeleted(const QUuid &blockId);

private:
    void setNotebook(std::shared_ptr<Notebook> notebook);
    void setBlocks(Blocks blocks);
    // Watches the block so that every change of it is written with the next save.
    void adopt(const std::shared_ptr<NotebookBlock> &block);
    std::shared_ptr<NotebookBlock> makeBlock(NotebookBlockKind kind, qint64 sortOrder);
    qsizetype indexOf(const std::shared_ptr<NotebookBlock> &block) const;
    qsizetype indexOf(const QUuid &blockId) const;
    qint64 nextDashboardSortOrder() const;
    void normalizeSortOrders();
    void normalizeDashboardSortOrders();
    void stampAndSave(qsizetype index);

    QUuid m_notebookId;
    ApplicationEnvironment m_environment;
    NotebookRecordWriter m_writer;
    // While set, a block's change is its place in the notebook or the dashboard, nothing else.
    bool m_renumbering = false;

    std::shared_ptr<Notebook> m_notebook;
    Connections m_connections;
    Blocks m_blocks;
    Blocks m_cachedDashboardBlocks;
    std::optional<QString> m_saveFailure;
};
