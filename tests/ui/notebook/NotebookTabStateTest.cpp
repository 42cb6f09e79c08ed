/*
 * Runs one NotebookTabState through a table in which each row names a property, its change signal
 * and a writer that takes 0, 1 or 2. The same write sequence is applied to every row and the
 * emitted signals are counted. All rows share the one state object, so the getters at the end read
 * what the last write of each row left behind.
 */
#include "ui/notebook/NotebookTabState.h"

#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"

#include "model/Connection.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every piece of presentation state signals only when its value really changes; a list of
// connections compares by record.
TEST(NotebookTabState, EachFlagSignalsOnlyRealChanges)
{
    NotebookTabState state;
    const auto chosen = std::make_shared<Connection>(DatabaseType::mysql, std::nullopt, "chosen", ConnectionColor::pink);
    // A second object built from the first one's stored record: equal content at another address.
    // It lets the connections row tell comparison by record from comparison by pointer.
    const std::shared_ptr<Connection> sameRecord(Connection::fromStoreRecord(chosen->toStoreRecord()).release());
    ASSERT_NE(sameRecord, chosen);
    const struct {
        const char *field;
        void (NotebookTabState::*signal)();
        // Writes one of three values: 0 and 1 are equal, 2 differs.
        std::function<void(int)> write;
    } cases[] = {
        {"viewMode", &NotebookTabState::viewModeChanged,
         [&](int v) { state.setViewMode(v < 2 ? NotebookViewMode::dashboard : NotebookViewMode::notebook); }},
        {"isRightSidebarVisible", &NotebookTabState::isRightSidebarVisibleChanged,
         [&](int v) { state.setRightSidebarVisible(v < 2); }},
        {"pendingAgentMessage", &NotebookTabState::pendingAgentMessageChanged,
         [&](int v) { state.setPendingAgentMessage(v < 2 ? std::optional<QString>("hello") : std::nullopt); }},
        {"pendingAgentConnections", &NotebookTabState::pendingAgentConnectionsChanged,
         [&](int v) {
             // Going from 0 to 1 swaps the pointer in the list but not the record, so no signal
             // may follow.
             state.setPendingAgentConnections(v == 2   ? std::nullopt
                                              : v == 0 ? std::optional<NotebookTabState::Connections>({chosen})
                                                       : std::optional<NotebookTabState::Connections>({sameRecord}));
         }},
        {"isScrolled", &NotebookTabState::isScrolledChanged, [&](int v) { state.setScrolled(v < 2); }},
        {"isPublishPreviewing", &NotebookTabState::isPublishPreviewingChanged,
         [&](int v) { state.setPublishPreviewing(v < 2); }},
        {"isViewingPublished", &NotebookTabState::isViewingPublishedChanged,
         [&](int v) { state.setViewingPublished(v < 2); }},
        {"isRefreshing", &NotebookTabState::isRefreshingChanged, [&](int v) { state.setRefreshing(v < 2); }},
        {"isAgentStreaming", &NotebookTabState::isAgentStreamingChanged, [&](int v) { state.setAgentStreaming(v < 2); }},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.field);
        SignalCounter changes(&state, entry.signal);
        for (const int value : {0, 1, 1, 2, 2, 0})
            entry.write(value);
        // The writes 0, 1, 1, 2, 2, 0 change the value at the first 0, at the first 2 and at the
        // final 0. The first of these counts only because each property starts out different from
        // its value 0.
        EXPECT_EQ(changes.count(), 3);
    }
    EXPECT_EQ(state.viewMode(), NotebookViewMode::dashboard);
    EXPECT_TRUE(state.isRightSidebarVisible());
    EXPECT_EQ(state.pendingAgentMessage(), "hello");
    ASSERT_TRUE(state.pendingAgentConnections());
    // This compares pointers: the last write went from no list to the list with chosen, so that
    // very object must come back.
    EXPECT_EQ(state.pendingAgentConnections()->value(0), chosen);
}

} // namespace
