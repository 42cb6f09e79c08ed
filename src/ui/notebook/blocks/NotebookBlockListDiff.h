#pragma once

#include <QUuid>

#include <utility>
#include <vector>

// The smallest update that brings the canvas from the block ids it shows to the current ones.
struct NotebookBlockListUpdate {
    enum class Kind { none, reload, removeOne, insertOne, moves };
    Kind kind = Kind::none;
    // The removed item's old index, or the inserted item's new index.
    int index = -1;
    // (from, to) item moves, applied one after another.
    std::vector<std::pair<int, int>> moves;

    bool operator==(const NotebookBlockListUpdate &) const = default;
};

namespace NotebookBlockListDiff {

// One removal or one insertion that leaves the other ids in order, a pure reorder, nothing, or
// else a full reload.
NotebookBlockListUpdate diff(const std::vector<QUuid> &oldIds, const std::vector<QUuid> &newIds);

// The item moves that turn the old order into the new one: for each new position in turn the
// item found there in the working order is moved into place. Ids missing from the old order are skipped.
std::vector<std::pair<int, int>> blockMoves(const std::vector<QUuid> &oldIds, const std::vector<QUuid> &newIds);

} // namespace NotebookBlockListDiff
