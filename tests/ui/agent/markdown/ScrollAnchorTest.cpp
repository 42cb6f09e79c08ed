/*
 * Checks how a scroll area keeps to the end of a growing document until the user scrolls away.
 * Rows are added to a fixture, the anchor is asked to scroll, and the scroll bar is then moved
 * directly to stand in for the user. The anchor's own scrolls open a short phase in which moves
 * aren't counted as the user's, and it lasts until the event loop has run. The tests therefore
 * call settle() before each move that is meant to count.
 */
#include "ui/agent/markdown/ScrollAnchor.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 100-point window on a document of fixed-height rows.
struct ScrollFixture {
    // The order of the members matters: the window must exist before the scroll view is made in
    // it, and the anchor comes last so that it is destroyed before the widgets it watches.
    QWidget window;
    QWidget *document = new QWidget;
    QVBoxLayout *rows = new QVBoxLayout(document);
    QScrollArea *scrollView = ScrollAnchor::makeScrollView(document, &window);
    std::unique_ptr<ScrollAnchor> anchor = std::make_unique<ScrollAnchor>(scrollView);

    ScrollFixture()
    {
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        scrollView->setGeometry(0, 0, 200, 100);
        window.resize(200, 100);
        window.show();
        settle();
    }

    void addRow(int height)
    {
        auto *row = new QWidget;
        row->setFixedHeight(height);
        rows->addWidget(row);
        // A widget added to a visible parent isn't shown at once; showing it here makes the layout
        // count its height right away.
        row->show();
    }

    QScrollBar *bar() const { return scrollView->verticalScrollBar(); }
};

TEST(ScrollAnchor, FollowsUntilTheUserScrollsMoreThanThirtyPointsAway)
{
    ScrollFixture area;
    area.addRow(300);
    area.anchor->scrollToBottomIfNeeded(&area.window);
    // A document of 300 in a window of 100 can scroll by 200.
    ASSERT_EQ(area.bar()->value(), 200);
    settle();
    EXPECT_FALSE(area.anchor->isTrackingSuppressed());

    // Distances above the bottom: 30 still counts as following, 31 doesn't. The later entries show
    // that following can end and resume in either order.
    const struct {
        int up;
        bool away;
    } moves[] = {{30, false}, {31, true}, {0, false}, {100, true}, {10, false}};
    for (const auto &move : moves) {
        area.bar()->setValue(area.bar()->maximum() - move.up);
        EXPECT_EQ(area.anchor->userScrolled(), move.away) << move.up;
        EXPECT_EQ(area.anchor->isNearBottom(ScrollAnchor::userScrollThreshold), !move.away) << move.up;
        // The new row raises the maximum by 50 but leaves the value alone, so only a scroll by the
        // anchor can change it. With 30 up from 200, the bar goes from 170 to 250.
        const int before = area.bar()->value();
        area.addRow(50);
        area.anchor->scrollToBottomIfNeeded(&area.window);
        settle();
        if (move.away) {
            EXPECT_EQ(area.bar()->value(), before) << move.up;
        } else {
            EXPECT_EQ(area.bar()->value(), area.bar()->maximum()) << move.up;
        }
        // Put the user back where the case expects to start.
        area.anchor->setUserScrolled(false);
        area.anchor->scrollToBottomIfNeeded(&area.window);
        settle();
    }
}

TEST(ScrollAnchor, ItsOwnScrollsNeverCountAsTheUsers)
{
    ScrollFixture area;
    area.addRow(50);
    area.anchor->scrollToBottomIfNeeded(&area.window);
    // A document shorter than the window: no scroll, tracking at once.
    EXPECT_EQ(area.bar()->value(), 0);
    EXPECT_FALSE(area.anchor->isTrackingSuppressed());
    area.addRow(400);
    area.anchor->scrollToBottomIfNeeded(&area.window);
    // 50 + 400 points of rows less the 100 visible ones.
    EXPECT_EQ(area.bar()->value(), 350);
    // Until the next turn of the loop, moves are not attributed to the user.
    EXPECT_TRUE(area.anchor->isTrackingSuppressed());
    // The same kind of move counts as the user's after settle(): there, 10 is far from the bottom
    // at 350.
    area.bar()->setValue(0);
    EXPECT_FALSE(area.anchor->userScrolled());
    settle();
    EXPECT_FALSE(area.anchor->isTrackingSuppressed());
    area.bar()->setValue(10);
    EXPECT_TRUE(area.anchor->userScrolled());
}

TEST(ScrollAnchor, WithoutADocumentItCountsAsAtTheBottom)
{
    QScrollArea empty;
    ScrollAnchor anchor(&empty);
    EXPECT_TRUE(anchor.isNearBottom(0));
    anchor.scrollToBottomIfNeeded(&empty);
    EXPECT_FALSE(anchor.isTrackingSuppressed());
}

TEST(ScrollAnchor, AReleasedAnchorIsNotTouchedByItsPendingReset)
{
    ScrollFixture area;
    area.addRow(500);
    area.anchor->scrollToBottomIfNeeded(&area.window);
    ASSERT_TRUE(area.anchor->isTrackingSuppressed());
    // Deletes the anchor while its reset is still waiting; settle() then runs the event loop,
    // where that reset would come due.
    area.anchor.reset();
    settle();
    // The scroll area lives on and a new anchor on it tracks the user from the start.
    ScrollAnchor fresh(area.scrollView);
    area.bar()->setValue(0);
    EXPECT_TRUE(fresh.userScrolled());
}

} // namespace
