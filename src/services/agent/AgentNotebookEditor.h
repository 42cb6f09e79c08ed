#pragma once

#include "services/agent/AgentNotebookChanges.h"
#include "services/agent/AgentRoundTypes.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// What applying the agent's notebook changes needs of an open notebook: its blocks, adding and
// saving them, its dashboard list and view mode, and the views of a block that read its stored
// configuration. The notebook tab's agent adapter provides it.
class AgentNotebookBlocks {
public:
    virtual ~AgentNotebookBlocks() = default;

    // In notebook order.
    virtual AgentBlocks blocks() const = 0;
    // A new block of the kind at the end, or at the position; made with its kind's defaults and
    // saved. Either may make nothing.
    virtual void addBlock(NotebookBlockKind kind, const QString &source) = 0;
    virtual void insertBlock(NotebookBlockKind kind, qsizetype position, const QString &source) = 0;
    virtual void saveBlock(const std::shared_ptr<NotebookBlock> &block) = 0;
    // Rebuilds the dashboard's list from the blocks' dashboard fields.
    virtual void refreshDashboardBlocks() = 0;
    // Saves every pending change of the notebook's store; a failure is dropped.
    virtual void saveAll() = 0;
    virtual bool isShowingDashboard() const = 0;
    virtual void showDashboard() = 0;
    // The block's view (chart, query or single value) takes its configuration again from the block;
    // a query view runs again.
    virtual void reloadBlockView(const QUuid &blockId) = 0;
};

// Applies the block, dashboard and reveal changes the agent's tools queued, between the rounds of
// a turn. Main thread.
class AgentNotebookEditor : public AgentNotebookChanges {
public:
    // Runs the step after the pause; a QTimer by default, a test's clock in tests.
    using Scheduler = std::function<void(std::chrono::milliseconds pause, std::function<void()> step)>;

    static inline const QString blockSource = QStringLiteral("agent");
    static constexpr double smallestWidthFraction = 0.1;
    static constexpr double smallestHeight = 80;
    static constexpr std::chrono::milliseconds pauseBeforeSecondReveal{300};
    static constexpr std::chrono::milliseconds pauseBetweenReveals{200};

    // The notebook is held weakly: once it is gone every operation does nothing.
    explicit AgentNotebookEditor(std::weak_ptr<AgentNotebookBlocks> notebook, Scheduler scheduler = {});

    // A new block, or, with a target id, the update of that block. An update whose kind differs
    // from the block's changes nothing.
    void applyBlockCreation(const BlockCreationRequest &request) override;
    // Orders, sizes and shows or hides the listed blocks; blocks that come out of hiding appear one
    // after another (the first at once, the next 0.3 s later, then every 0.2 s).
    void applyDashboardArrangement(const QList<DashboardBlockLayout> &layouts, bool switchToDashboard) override;

private:
    void applyBlockUpdate(AgentNotebookBlocks &notebook, const BlockCreationRequest &request, const QUuid &targetId);
    void revealLater(QList<std::shared_ptr<NotebookBlock>> blocks, std::chrono::milliseconds pause);

    std::weak_ptr<AgentNotebookBlocks> m_notebook;
    Scheduler m_scheduler;
};
