#pragma once

#include "ui/editor/CodeStorage.h"

#include <optional>
#include <vector>

// The editor's own undo stack over the text of record: each step holds the changes it made, in
// order, and the selections before and after it. Consecutive typing coalesces into one step.
class EditHistory {
public:
    struct Step {
        std::vector<CodeStorage::Change> changes;
        std::vector<CharacterRange> selectionsBefore;
        std::vector<CharacterRange> selectionsAfter;
        bool typing = false;
    };

    // Opens a step, or goes on with the last one when it is typing that continues where it stopped.
    void begin(const std::vector<CharacterRange> &selectionsBefore, bool typing);
    void record(const CodeStorage::Change &change);
    void end(const std::vector<CharacterRange> &selectionsAfter);
    bool isRecording() const { return m_open; }

    void breakCoalescing() { m_coalescing = false; }
    void clear();

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The step to revert (moved onto the redo stack) or to apply again (moved back).
    std::optional<Step> takeUndo();
    std::optional<Step> takeRedo();

private:
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_open = false;
    bool m_continuing = false;
    bool m_coalescing = false;
};
