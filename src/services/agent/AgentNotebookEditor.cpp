/*
 * Writes the agent's queued requests into the blocks of an open notebook, then saves them and
 * refreshes what shows them. A creation request makes a block or, when it carries a target id,
 * goes to the update path instead. An arrangement changes the dashboard fields of existing blocks
 * in one pass and saves them together. Blocks coming out of hiding are staggered through the
 * scheduler, each step handing the remaining list to the next. The notebook is locked anew at each
 * entry and step, because it may close in between.
 */
#include "services/agent/AgentNotebookEditor.h"

#include "model/UuidText.h"
#include "model/notebook/NotebookBlock.h"

#include <QTimer>

#include <algorithm>

namespace {

// The chart reads the result of the first query block whose output has the name.
ChartBlockConfig withSourceQuery(ChartBlockConfig config, const std::optional<QString> &outputName, const AgentBlocks &blocks)
{
    // With no name given, or no query block that has it, the configuration goes back with its
    // sourceQueryBlockId as it came.
    if (!outputName)
        return config;
    for (const std::shared_ptr<NotebookBlock> &block : blocks) {
        if (block->blockType() != NotebookBlockKind::query)
            continue;
        const std::optional<QueryBlockConfig> query = block->queryConfig();
        if (query && query->outputName == *outputName) {
            config.sourceQueryBlockId = upperCaseUuidText(block->id());
            return config;
        }
    }
    return config;
}

} // namespace

AgentNotebookEditor::AgentNotebookEditor(std::weak_ptr<AgentNotebookBlocks> notebook, Scheduler scheduler)
    : m_notebook(std::move(notebook)), m_scheduler(std::move(scheduler))
{
    // Calling an empty std::function throws, so the default is filled in here and revealLater can
    // call the scheduler unchecked.
    if (!m_scheduler)
        m_scheduler = [](std::chrono::milliseconds pause, std::function<void()> step) {
            // The timer fires from the event loop of the thread that called, so the steps stay on
            // that thread.
            QTimer::singleShot(pause, std::move(step));
        };
}

void AgentNotebookEditor::applyBlockCreation(const BlockCreationRequest &request)
{
    const std::shared_ptr<AgentNotebookBlocks> notebook = m_notebook.lock();
    if (!notebook)
        return;
    if (request.targetBlockId) {
        applyBlockUpdate(*notebook, request, *request.targetBlockId);
        return;
    }
    std::shared_ptr<NotebookBlock> block;
    if (request.kind == NotebookBlockKind::singleValue) {
        const AgentBlocks before = notebook->blocks();
        // Ends as one past the last single value, or 0 when there is none. For text, value, value,
        // query it becomes 3, which puts the new value between the last value and the query.
        qsizetype position = 0;
        for (qsizetype i = 0; i < before.size(); ++i)
            if (before[i]->blockType() == NotebookBlockKind::singleValue)
                position = i + 1;
        notebook->insertBlock(request.kind, position, blockSource);
        const AgentBlocks after = notebook->blocks();
        block = after.value(position);
        if (block && request.singleValueConfig) {
            block->setTitle(request.title);
            // New blocks start off the dashboard; an arrangement that lists one without hidden set
            // to true brings it out.
            block->setIsHiddenInDashboard(true);
            // A value right after another value sits beside it in the notebook.
            if (position > 0 && after[position - 1]->blockType() == NotebookBlockKind::singleValue)
                block->setNotebookInline(true);
            block->setSingleValueConfig(*request.singleValueConfig);
            notebook->saveBlock(block);
        }
    } else {
        notebook->addBlock(request.kind, blockSource);
        const AgentBlocks after = notebook->blocks();
        block = after.isEmpty() ? nullptr : after.last();
        // addBlock reports nothing back, so the new block is looked for at the end, and the kind
        // check keeps the request's settings off a last block of another kind.
        if (block && block->blockType() == request.kind) {
            bool configured = true;
            switch (request.kind) {
            case NotebookBlockKind::chart:
                // The source name is looked up among the blocks as they are now, so the query
                // block that feeds a chart has to be applied before the chart.
                configured = request.config.has_value();
                if (configured)
                    block->setChartConfig(withSourceQuery(*request.config, request.sourceQueryOutputName, after));
                break;
            case NotebookBlockKind::text: block->setTextContent(request.textContent.value_or(QString())); break;
            case NotebookBlockKind::query:
                configured = request.queryBlockConfig.has_value();
                if (configured)
                    block->setQueryConfig(*request.queryBlockConfig);
                break;
            case NotebookBlockKind::singleValue: break;
            }
            if (configured) {
                block->setTitle(request.title);
                block->setIsHiddenInDashboard(true);
                notebook->saveBlock(block);
            }
        }
    }
    notebook->refreshDashboardBlocks();
}

void AgentNotebookEditor::applyBlockUpdate(AgentNotebookBlocks &notebook, const BlockCreationRequest &request,
                                           const QUuid &targetId)
{
    const AgentBlocks blocks = notebook.blocks();
    const auto found = std::find_if(blocks.cbegin(), blocks.cend(),
                                    [&targetId](const std::shared_ptr<NotebookBlock> &block) { return block->id() == targetId; });
    // Another kind's configuration would overwrite what the block holds.
    if (found == blocks.cend() || (*found)->blockType() != request.kind)
        return;
    const std::shared_ptr<NotebookBlock> block = *found;
    // An empty title in an update means that the block keeps the one it has.
    const auto retitle = [&] {
        if (!request.title.isEmpty())
            block->setTitle(request.title);
    };
    switch (request.kind) {
    case NotebookBlockKind::chart:
        // Leaves before the title changes, so an update without its configuration alters nothing.
        if (!request.config)
            return;
        retitle();
        block->setChartConfig(withSourceQuery(*request.config, request.sourceQueryOutputName, blocks));
        break;
    // Missing text counts as empty and clears the block; the request's title is not used for a
    // text update.
    case NotebookBlockKind::text: block->setTextContent(request.textContent.value_or(QString())); break;
    case NotebookBlockKind::singleValue:
        if (!request.singleValueConfig)
            return;
        retitle();
        block->setSingleValueConfig(*request.singleValueConfig);
        break;
    case NotebookBlockKind::query:
        if (!request.queryBlockConfig)
            return;
        retitle();
        block->setQueryConfig(*request.queryBlockConfig);
        break;
    }
    // Written before the view reloads, so that the view picks up the new configuration.
    notebook.saveBlock(block);
    if (request.kind != NotebookBlockKind::text)
        notebook.reloadBlockView(targetId);
}

void AgentNotebookEditor::applyDashboardArrangement(const QList<DashboardBlockLayout> &layouts, bool switchToDashboard)
{
    const std::shared_ptr<AgentNotebookBlocks> notebook = m_notebook.lock();
    if (!notebook)
        return;
    const AgentBlocks blocks = notebook->blocks();
    QList<std::shared_ptr<NotebookBlock>> reveal;
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        const DashboardBlockLayout &layout = layouts[i];
        const QUuid id = QUuid::fromString(layout.blockId);
        // A skipped entry still uses up its index: if the second of three ids is unknown, the
        // other two get sort orders 0 and 2.
        if (id.isNull())
            continue;
        const auto found = std::find_if(blocks.cbegin(), blocks.cend(),
                                        [&id](const std::shared_ptr<NotebookBlock> &block) { return block->id() == id; });
        if (found == blocks.cend())
            continue;
        const std::shared_ptr<NotebookBlock> &block = *found;
        block->setDashboardSortOrder(i);
        // Sizes left out keep their value. A width of 0.05 becomes 0.1 and 1.7 becomes 1.0; a
        // height of 40 becomes 80, with no upper limit.
        if (layout.widthFraction)
            block->setBlockWidthFraction(std::clamp(*layout.widthFraction, smallestWidthFraction, 1.0));
        if (layout.height)
            block->setBlockHeight(std::max(*layout.height, smallestHeight));
        if (layout.isInline)
            block->setDashboardInline(*layout.isInline);
        // Listing a hidden block is enough to reveal it unless hidden is true. Its flag stays set
        // until its turn comes.
        if (block->isHiddenInDashboard() && !layout.hidden.value_or(false))
            reveal.append(block);
        else if (layout.hidden)
            block->setIsHiddenInDashboard(*layout.hidden);
    }
    // A block listed twice keeps its later index, so the gathered order can differ from the final
    // one: A, B, A gives B order 1 and A order 2, and B must come first.
    std::stable_sort(reveal.begin(), reveal.end(), [](const auto &a, const auto &b) {
        return a->dashboardSortOrder() < b->dashboardSortOrder();
    });
    // The first block is shown before the refresh below, so the rebuilt list already has it.
    if (!reveal.isEmpty())
        reveal.takeFirst()->setIsHiddenInDashboard(false);
    if (switchToDashboard && !notebook->isShowingDashboard())
        notebook->showDashboard();
    notebook->refreshDashboardBlocks();
    notebook->saveAll();
    // The first block has left the list by now, so a single reveal needs no timer. Three blocks
    // appear at about 0, 300 and 500 ms.
    if (!reveal.isEmpty())
        revealLater(reveal, pauseBeforeSecondReveal);
}

void AgentNotebookEditor::revealLater(QList<std::shared_ptr<NotebookBlock>> blocks, std::chrono::milliseconds pause)
{
    // The steps hold the notebook weakly and the blocks strongly, so they outlive the turn.
    m_scheduler(pause, [notebook = m_notebook, blocks, scheduler = m_scheduler]() mutable {
        // The editor that scheduled this step may be gone, so the step captures copies instead of
        // this and makes a short-lived editor to schedule the rest.
        AgentNotebookEditor rest(notebook, scheduler);
        // The list has at least one block here, because both callers check that before scheduling.
        const std::shared_ptr<NotebookBlock> next = blocks.takeFirst();
        next->setIsHiddenInDashboard(false);
        if (const std::shared_ptr<AgentNotebookBlocks> open = notebook.lock()) {
            open->refreshDashboardBlocks();
            open->saveAll();
        }
        if (!blocks.isEmpty())
            rest.revealLater(std::move(blocks), pauseBetweenReveals);
    });
}
