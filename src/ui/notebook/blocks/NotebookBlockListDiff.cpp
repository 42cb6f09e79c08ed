/*
 * Compares two ordered lists of block ids and picks an update: nothing, one removal, one
 * insertion, a series of moves or a full reload. Set differences suggest the case, and comparing
 * the lists themselves confirms it.
 */
#include "ui/notebook/blocks/NotebookBlockListDiff.h"

#include <QSet>

#include <algorithm>

namespace NotebookBlockListDiff {
namespace {

QSet<QUuid> idSet(const std::vector<QUuid> &ids) { return QSet<QUuid>(ids.begin(), ids.end()); }

// Works on its own copy. The index must be that of an existing element.
std::vector<QUuid> without(std::vector<QUuid> ids, int index)
{
    ids.erase(ids.begin() + index);
    return ids;
}

// Gives the list's size when the id is absent, which blockMoves relies on to skip unknown ids.
int indexOf(const std::vector<QUuid> &ids, const QUuid &id)
{
    return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin());
}

} // namespace

NotebookBlockListUpdate diff(const std::vector<QUuid> &oldIds, const std::vector<QUuid> &newIds)
{
    using Kind = NotebookBlockListUpdate::Kind;
    // Filling an empty canvas is a reload, even for a single block.
    if (oldIds.empty())
        return {newIds.empty() ? Kind::none : Kind::reload, -1, {}};
    const QSet<QUuid> oldSet = idSet(oldIds);
    const QSet<QUuid> newSet = idSet(newIds);
    const QSet<QUuid> removed = oldSet - newSet;
    const QSet<QUuid> inserted = newSet - oldSet;
    // Sets drop repeated ids, so the lengths are checked too. From A B C to A C gives removeOne at
    // 1; from A B C to C A also loses only B, but the rest changed order, so it reloads.
    if (removed.size() == 1 && inserted.isEmpty() && newIds.size() + 1 == oldIds.size()) {
        const int index = indexOf(oldIds, *removed.begin());
        return without(oldIds, index) == newIds ? NotebookBlockListUpdate{Kind::removeOne, index, {}}
                                                 : NotebookBlockListUpdate{Kind::reload, -1, {}};
    }
    if (removed.isEmpty() && inserted.size() == 1 && newIds.size() == oldIds.size() + 1) {
        const int index = indexOf(newIds, *inserted.begin());
        return without(newIds, index) == oldIds ? NotebookBlockListUpdate{Kind::insertOne, index, {}}
                                                 : NotebookBlockListUpdate{Kind::reload, -1, {}};
    }
    if (removed.isEmpty() && inserted.isEmpty()) {
        if (newIds == oldIds)
            return {};
        // Equal sets can still differ in length when an id repeats; that takes a full reload.
        if (newIds.size() == oldIds.size())
            return {Kind::moves, -1, blockMoves(oldIds, newIds)};
    }
    return {Kind::reload, -1, {}};
}

// Each pair refers to the order left by the moves before it. From A B C to B C A gives (1, 0),
// making B A C, then (2, 1).
std::vector<std::pair<int, int>> blockMoves(const std::vector<QUuid> &oldIds, const std::vector<QUuid> &newIds)
{
    std::vector<QUuid> working = oldIds;
    std::vector<std::pair<int, int>> moves;
    for (int target = 0; target < static_cast<int>(newIds.size()); ++target) {
        const int current = indexOf(working, newIds[static_cast<size_t>(target)]);
        if (current == static_cast<int>(working.size()) || current == target)
            continue;
        const QUuid id = working[static_cast<size_t>(current)];
        working.erase(working.begin() + current);
        // Skipped ids can push the target past the end of the working list, so it is clamped. From
        // A to X A, the target 1 becomes 0, where A already was, and no move is recorded.
        const int placed = std::min(target, static_cast<int>(working.size()));
        working.insert(working.begin() + placed, id);
        if (placed != current)
            moves.emplace_back(current, placed);
    }
    return moves;
}

} // namespace NotebookBlockListDiff
