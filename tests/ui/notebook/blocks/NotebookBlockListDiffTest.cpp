/*
 * Checks how a change of block order is turned into an update for the list view: nothing, one
 * insert, one removal, a set of moves, or a full reload. Orders are written as strings of letters
 * and turned into ids, and the moves are replayed on the old order to see whether they give the
 * new one.
 */
#include "ui/notebook/blocks/NotebookBlockListDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using UpdateKind = NotebookBlockListUpdate::Kind;

// Ids named by letters, so a case reads as the order it stands for.
std::vector<QUuid> ids(const std::string &letters)
{
    // Static, so a letter keeps its id across calls; without that, two orders built by separate
    // calls would share no ids. try_emplace puts in a null id first, and only a new letter gets a
    // fresh one.
    static std::map<char, QUuid> byLetter;
    std::vector<QUuid> result;
    for (char letter : letters) {
        auto [it, added] = byLetter.try_emplace(letter, QUuid());
        if (added)
            it->second = QUuid::createUuid();
        result.push_back(it->second);
    }
    return result;
}

// Replays the moves one after another. Each pair refers to the order left by the moves before it,
// and the target counts after the removal: {5, 0} on abcdef takes out f, leaving abcde, and puts
// it in front for fabcde.
std::vector<QUuid> applied(std::vector<QUuid> order, const std::vector<std::pair<int, int>> &moves)
{
    for (const auto &[from, to] : moves) {
        const QUuid id = order[static_cast<size_t>(from)];
        order.erase(order.begin() + from);
        order.insert(order.begin() + to, id);
    }
    return order;
}

TEST(NotebookBlockListDiff, ChoosesTheSmallestUpdate)
{
    struct DiffCase {
        const char *oldOrder;
        const char *newOrder;
        UpdateKind kind;
        int index;
    };
    // The index matters only for one insert or one removal and is -1 otherwise. In "abcc" one id
    // is added but it repeats c, so the answer is a reload and not an insert at 3.
    const DiffCase cases[] = {
        {"", "", UpdateKind::none, -1},
        {"", "a", UpdateKind::reload, -1},
        {"abc", "abc", UpdateKind::none, -1},
        {"abc", "ac", UpdateKind::removeOne, 1},
        {"abc", "bc", UpdateKind::removeOne, 0},
        {"abc", "ca", UpdateKind::reload, -1},
        {"abc", "abdc", UpdateKind::insertOne, 2},
        {"abc", "dabc", UpdateKind::insertOne, 0},
        {"abc", "abcde", UpdateKind::reload, -1},
        {"abc", "dbac", UpdateKind::reload, -1},
        {"abc", "abd", UpdateKind::reload, -1},
        {"abc", "", UpdateKind::reload, -1},
        {"abc", "cab", UpdateKind::moves, -1},
        {"abc", "abcc", UpdateKind::reload, -1},
    };
    for (const DiffCase &c : cases) {
        const NotebookBlockListUpdate update = NotebookBlockListDiff::diff(ids(c.oldOrder), ids(c.newOrder));
        EXPECT_EQ(update.kind, c.kind) << c.oldOrder << " to " << c.newOrder;
        EXPECT_EQ(update.index, c.index) << c.oldOrder << " to " << c.newOrder;
    }
}

TEST(NotebookBlockListDiff, MovesReachTheNewOrder)
{
    const std::pair<const char *, const char *> cases[] = {
        {"abcdef", "fedcba"}, {"abcdef", "bcdefa"}, {"abcdef", "fabcde"},
        {"abcdef", "acbdfe"}, {"ab", "ba"},         {"abcdef", "abcdef"},
    };
    for (const auto &[oldOrder, newOrder] : cases) {
        const NotebookBlockListUpdate update = NotebookBlockListDiff::diff(ids(oldOrder), ids(newOrder));
        const std::vector<std::pair<int, int>> moves = NotebookBlockListDiff::blockMoves(ids(oldOrder), ids(newOrder));
        EXPECT_EQ(applied(ids(oldOrder), moves), ids(newOrder)) << oldOrder << " to " << newOrder;
        EXPECT_TRUE(std::none_of(moves.begin(), moves.end(), [](const auto &m) { return m.first == m.second; }));
        // An unchanged order gives an update of kind none, so its moves are compared only where
        // the order differs.
        if (std::string(oldOrder) != newOrder) {
            EXPECT_EQ(update.moves, moves);
        }
    }
    // The last block to the front is one move.
    EXPECT_EQ(NotebookBlockListDiff::blockMoves(ids("abcdef"), ids("fabcde")),
              (std::vector<std::pair<int, int>>{{5, 0}}));
}

TEST(NotebookBlockListDiff, IdsMissingFromTheOldOrderAreSkipped)
{
    // Every move stays within the items the view holds.
    for (const char *newOrder : {"xcab", "axbc", "cxyb"}) {
        const auto moves = NotebookBlockListDiff::blockMoves(ids("abc"), ids(newOrder));
        for (const auto &[from, to] : moves) {
            EXPECT_TRUE(from >= 0 && from < 3 && to >= 0 && to < 3) << newOrder << ": " << from << " to " << to;
        }
    }
    // c stands at index 1 of xcab, with the unknown x still counted in front of it, so the first
    // move goes from 2 to 1 and not to 0.
    EXPECT_EQ(NotebookBlockListDiff::blockMoves(ids("abc"), ids("xcab")).front(), (std::pair<int, int>{2, 1}));
}

} // namespace
