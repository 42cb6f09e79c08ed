/*
 * Exercises the bar of buttons that add a block, both as an insert bar with an index and as an
 * append bar without one. Each test passes in a callback that records the kind and index
 * requested, then clicks or types and compares the record. The order of the two callbacks, the
 * bar's geometry, keyboard use and a cancelled press are covered too.
 */
#include "ui/notebook/blocks/NotebookActionBarView.h"

#include <QApplication>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

struct Inserts {
    // The index stays optional so that appending, which has none, differs from inserting at 0.
    std::vector<std::pair<NotebookBlockKind, std::optional<int>>> made;
    int didInsert = 0;
    NotebookActionBarView::InsertBlock insert()
    {
        // Captures this object by address, so it has to outlive the bar.
        return [this](NotebookBlockKind kind, std::optional<int> index) { made.emplace_back(kind, index); };
    }
};

TEST(NotebookActionBarView, OffersFourKindsInOrder)
{
    Inserts inserts;
    NotebookActionBarView bar(inserts.insert(), std::nullopt, nullptr);
    std::vector<std::string> labels;
    for (NotebookActionButtonView *button : bar.buttons())
        labels.push_back(button->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"Query", "Text", "Chart", "Single Value"}));
    EXPECT_EQ(bar.buttons()[3]->accessibleName(), QStringLiteral("Add Single Value block"));
}

TEST(NotebookActionBarView, AClickMakesTheBlockThenTellsTheOwner)
{
    struct ModeCase {
        std::optional<int> index;
        int button;
        NotebookBlockKind kind;
        int height;
    };
    // The append bar's slot is 56 high, and its pill stands 16 above the slot.
    const ModeCase cases[] = {
        {std::nullopt, 2, NotebookBlockKind::chart, 16 + 56},
        {2, 1, NotebookBlockKind::text, 46},
        {0, 0, NotebookBlockKind::query, 46},
    };
    // Index 0 is among the cases because it must arrive as 0 and not be taken for a missing index.
    for (const ModeCase &c : cases) {
        Inserts inserts;
        std::vector<std::string> order;
        // Written out here instead of using the shared helper, since this test also logs which
        // callback came first: the block must exist before the owner is told.
        NotebookActionBarView bar(
            [&](NotebookBlockKind kind, std::optional<int> index) {
                inserts.made.emplace_back(kind, index);
                order.push_back("insert");
            },
            c.index, [&] { order.push_back("did insert"); });
        // Takes the height the bar itself asks for, which is compared with the expected one
        // further down.
        bar.resize(800, bar.sizeHint().height());
        bar.show();
        QApplication::processEvents();
        SyntheticInput::mouseClick(bar.buttons()[c.button], Qt::LeftButton);
        ASSERT_EQ(inserts.made.size(), 1u);
        EXPECT_EQ(inserts.made[0].first, c.kind);
        EXPECT_EQ(inserts.made[0].second, c.index);
        EXPECT_EQ(order, (std::vector<std::string>{"insert", "did insert"}));
        EXPECT_EQ(bar.height(), c.height);
        EXPECT_EQ(bar.chromeRect().top(), 0);
        // The pill is 46 high in both modes and starts at the top; in the 72 high append bar that
        // leaves 26 free beneath it.
        EXPECT_EQ(bar.chromeRect().height(), 46);
        EXPECT_EQ(bar.chromeRect().center().x(), bar.rect().center().x());
    }
}

TEST(NotebookActionBarView, WorksWithoutAnOwnerCallbackAndFromTheKeyboard)
{
    Inserts inserts;
    // The last argument is the owner's callback; with null, adding a block must still work.
    NotebookActionBarView bar(inserts.insert(), std::nullopt, nullptr);
    bar.resize(800, 72);
    bar.show();
    // Moving the focus between buttons needs an active window.
    bar.activateWindow();
    QApplication::processEvents();
    bar.buttons()[0]->setFocus();
    SyntheticInput::keyClick(bar.buttons()[0], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), bar.buttons()[1]);
    // Sent to the focused button, so the block made is "Text" and not the "Query" the test started
    // on.
    SyntheticInput::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(inserts.made.size(), 1u);
    EXPECT_EQ(inserts.made[0].first, NotebookBlockKind::text);
}

TEST(NotebookActionBarView, APressDraggedOutMakesNothing)
{
    Inserts inserts;
    NotebookActionBarView bar(inserts.insert(), 1, nullptr);
    bar.resize(800, 46);
    bar.show();
    QApplication::processEvents();
    SyntheticInput::mousePress(bar.buttons()[0], Qt::LeftButton, {}, QPoint(5, 5));
    // Released outside the button, to the left and below, which cancels the press.
    SyntheticInput::mouseRelease(bar.buttons()[0], Qt::LeftButton, {}, QPoint(-50, 200));
    EXPECT_TRUE(inserts.made.empty());
    // A cancelled press must not leave the button stuck in its pressed state.
    EXPECT_FALSE(bar.buttons()[0]->isDown());
}

} // namespace
