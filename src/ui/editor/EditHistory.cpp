/*
 * An edit runs as begin, a record for each change, then end, which drops a new step that changed
 * nothing. takeUndo and takeRedo move the last step from one stack to the other and return a copy
 * for the caller to apply.
 */
#include "ui/editor/EditHistory.h"

void EditHistory::begin(const std::vector<CharacterRange> &selectionsBefore, bool typing)
{
    m_open = true;
    // Typing joins the last step only while the selections are still where that step left them, so
    // a moved caret starts a new step.
    m_continuing = typing && m_coalescing && !m_undo.empty() && m_undo.back().typing
                   && m_undo.back().selectionsAfter == selectionsBefore;
    if (!m_continuing)
        m_undo.push_back(Step{{}, selectionsBefore, {}, typing});
}

void EditHistory::record(const CodeStorage::Change &change)
{
    if (!m_open)
        return;
    m_undo.back().changes.push_back(change);
    // Undone steps no longer fit the text once it has changed another way.
    m_redo.clear();
}

void EditHistory::end(const std::vector<CharacterRange> &selectionsAfter)
{
    if (!m_open)
        return;
    m_open = false;
    Step &step = m_undo.back();
    if (step.changes.empty() && !m_continuing) {
        m_undo.pop_back();
        return;
    }
    step.selectionsAfter = selectionsAfter;
    m_coalescing = step.typing;
}

void EditHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    m_open = false;
    m_coalescing = false;
}

std::optional<EditHistory::Step> EditHistory::takeUndo()
{
    if (m_undo.empty())
        return std::nullopt;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    m_redo.push_back(step);
    // Typing after an undo must not join the older step that is now on top.
    m_coalescing = false;
    return step;
}

std::optional<EditHistory::Step> EditHistory::takeRedo()
{
    if (m_redo.empty())
        return std::nullopt;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back(step);
    m_coalescing = false;
    return step;
}
