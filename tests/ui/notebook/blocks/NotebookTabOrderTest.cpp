#include "ui/notebook/blocks/NotebookTabOrder.h"

#include "ui/notebook/query/QueryBlockTestSupport.h"

#include "support/ShowActive.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"
#include "ui/editor/CodeEditorViewController.h"
#include "ui/editor/CodeView.h"
#include "ui/grid/TableListViewController.h"
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookBaseItem.h"
#include "ui/notebook/blocks/NotebookBlocksController.h"
#include "ui/notebook/query/QueryBlockController.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QueryResult tabOrderRows()
{
    QueryResult result({QueryColumnInfo{"n", "int8", std::nullopt, 0}});
    for (const qint64 value : {1, 2, 3})
        result.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(value), "int8")}});
    result.totalCount = result.rowCount();
    return result;
}

// Tab (Shift+Tab backward) where the keyboard is, as a person presses it: with Ctrl in a text view
// that types Tab. Gives the widget that has the keyboard then.
QWidget *pressTabWhereTheKeyboardIs(bool forward)
{
    QWidget *from = QApplication::focusWidget();
    const bool typesTab = qobject_cast<CodeView *>(from) || qobject_cast<QTextEdit *>(from);
    Qt::KeyboardModifiers modifiers = forward ? Qt::NoModifier : Qt::ShiftModifier;
    if (typesTab)
        modifiers |= Qt::ControlModifier;
    SyntheticInput::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab, modifiers);
    return QApplication::focusWidget();
}

QString describeStop(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const QString name = widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
    return QStringLiteral("%1 '%2'").arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

// A notebook in a window as the tab shows it: a toolbar button before it, its title field as the
// header, its blocks, and the agent's button after it. The query blocks read over a scripted
// connection and show their results; a block inserted after the cards were made stands at the
// end of Qt's chain until it is ordered.
struct NotebookInItsWindow {
    enum class Block { query, text };

    void open(const std::vector<Block> &blocks, std::optional<Block> insertedOnTop = std::nullopt)
    {
        const auto connection = notebook.addConnection("warehouse", DatabaseType::postgres);
        notebook.control("warehouse")->rawResults = {tabOrderRows()};
        for (const Block block : blocks) {
            if (block == Block::query)
                notebook.storeQueryBlock(ScriptedNotebook::configOn(*connection, "select n", "out"), 380);
            else
                notebook.storeBlock(NotebookBlockKind::text);
        }
        notebook.open();
        frame.resize(1000, 2400);
        auto *column = new QVBoxLayout(&frame);
        toolbar = new QPushButton(QStringLiteral("Toolbar"), &frame);
        toolbar->setAccessibleName(toolbar->text());
        column->addWidget(toolbar);
        header = new QLineEdit;
        header->setAccessibleName(QStringLiteral("Notebook title"));
        canvas = new NotebookBlocksController(notebook.controller.get(), header, notebook.app.notifications, &frame);
        column->addWidget(canvas, 1);
        chat = new QPushButton(QStringLiteral("Chat"), &frame);
        chat->setAccessibleName(chat->text());
        column->addWidget(chat);
        showActive(&frame);
        ASSERT_TRUE(waitUntil([&] { return canvas->item(static_cast<int>(blocks.size()) - 1) != nullptr; }));
        if (insertedOnTop) {
            notebook.controller->document().insertBlock(
                *insertedOnTop == Block::query ? NotebookBlockKind::query : NotebookBlockKind::text, 0, "agent");
            ASSERT_TRUE(waitUntil([&] { return canvas->item(static_cast<int>(blocks.size())) != nullptr; }));
        }
        // Every query block shows its grid, then the pass has run.
        for (QueryBlockController *query : queries()) {
            if (query->isResultsCollapsed())
                query->toggleResultsCollapsed();
        }
        ASSERT_TRUE(waitUntil([&] {
            for (QueryBlockController *query : queries())
                if (query->queryText() == "select n" && !query->resultsGrid()->isVisible())
                    return false;
            return true;
        })) << "a query block shows no result";
        runQueuedEvents();
    }
    std::vector<QueryBlockController *> queries() const
    {
        std::vector<QueryBlockController *> found;
        for (const auto &block : notebook.controller->document().blocks())
            if (auto *query = qobject_cast<QueryBlockController *>(canvas->existingBlockController(block->id())))
                found.push_back(query);
        return found;
    }
    // What Tab visits from the widget on, once round the window; empty when the round never comes back.
    QList<QWidget *> round(QWidget *start, bool forward)
    {
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops{QApplication::focusWidget()};
        for (int presses = 0; presses < 200; ++presses) {
            QWidget *next = pressTabWhereTheKeyboardIs(forward);
            if (next == stops.first())
                return stops;
            if (!next || stops.contains(next)) {
                ADD_FAILURE() << "Tab comes back to " << describeStop(next).toStdString() << " before the start, after "
                              << stops.size() << " stops";
                return {};
            }
            stops.append(next);
        }
        ADD_FAILURE() << "the round never closes";
        return {};
    }
    // The band under the card's row, or the first button of the bar under the blocks for the last row.
    QWidget *bandBelow(int index) const
    {
        const QList<BlockInsertionIndicatorView *> &bands = canvas->insertionIndicators();
        if (index + 1 < bands.size())
            return bands[index + 1];
        return canvas->actionBarView()->buttons().first();
    }

    ScriptedNotebook notebook;
    QWidget frame;
    QPushButton *toolbar = nullptr;
    QLineEdit *header = nullptr;
    NotebookBlocksController *canvas = nullptr;
    QPushButton *chat = nullptr;
};

// From a query block's editor, Tab goes through that block's own controls, its result grid among
// them, to the band below it, whichever order the cards were made in.
using Block = NotebookInItsWindow::Block;

TEST(NotebookTabOrder, FromAnEditorTabReachesItsOwnControlsThenTheBandBelow)
{
    struct Case {
        const char *name;
        std::vector<Block> blocks;
        std::optional<Block> insertedOnTop;
    };
    const Case cases[] = {
        {"a query over a text block", {Block::query, Block::text}, std::nullopt},
        {"two queries", {Block::query, Block::query}, std::nullopt},
        {"a query inserted over two made before", {Block::text, Block::query}, Block::query},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookInItsWindow fresh;
        fresh.open(c.blocks, c.insertedOnTop);
        if (::testing::Test::HasFatalFailure())
            return;
        const auto blocks = fresh.notebook.controller->document().blocks();
        for (int index = 0; index < blocks.size(); ++index) {
            auto *query = qobject_cast<QueryBlockController *>(fresh.canvas->existingBlockController(blocks[index]->id()));
            if (!query)
                continue;
            SCOPED_TRACE(index);
            NotebookBaseItem *card = fresh.canvas->item(index);
            query->editor()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(query->editor()->isAncestorOf(QApplication::focusWidget()));
            QStringList inside;
            bool reachedGrid = false;
            QWidget *stop = QApplication::focusWidget();
            for (int presses = 0; presses < 40 && stop && card->isAncestorOf(stop); ++presses) {
                inside << describeStop(stop);
                reachedGrid = reachedGrid || query->resultsGrid()->isAncestorOf(stop);
                stop = pressTabWhereTheKeyboardIs(true);
            }
            EXPECT_EQ(stop, fresh.bandBelow(index)) << "Tab left the block for " << describeStop(stop).toStdString()
                                                    << " after " << inside.join(", ").toStdString();
            EXPECT_EQ(reachedGrid, query->queryText() == "select n") << inside.join(", ").toStdString();
        }
    }
}

// Tab round the window and Shift+Tab back pass every stop once each, the notebook's in reading
// order between the header and what follows the notebook.
TEST(NotebookTabOrder, TheWindowsRoundStaysWholeBothWays)
{
    NotebookInItsWindow window;
    window.open({Block::text, Block::query, Block::query}, Block::query);
    if (::testing::Test::HasFatalFailure())
        return;
    const QList<QWidget *> forward = window.round(window.toolbar, true);
    ASSERT_FALSE(forward.isEmpty());
    QList<QWidget *> backward = window.round(window.toolbar, false);
    ASSERT_FALSE(backward.isEmpty());
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(forward, backward);

    // Every control a person can reach is in the round.
    for (QWidget *widget : window.frame.findChildren<QWidget *>())
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisible() && widget->isEnabled()
            && !widget->isWindow()) {
            EXPECT_TRUE(forward.contains(widget)) << describeStop(widget).toStdString() << " is never reached";
        }

    // The header, then each band before its row's card, the card's stops, and the bar below; then the chat.
    const auto place = [&forward](const QWidget *widget) {
        for (qsizetype at = 0; at < forward.size(); ++at)
            if (forward[at] == widget || widget->isAncestorOf(forward[at]))
                return at;
        return qsizetype(-1);
    };
    EXPECT_EQ(place(window.header), 1);
    qsizetype last = place(window.header);
    for (int index = 0; index < window.notebook.controller->document().blocks().size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_GT(place(window.canvas->insertionIndicators()[index]), last);
        last = place(window.canvas->insertionIndicators()[index]);
        NotebookBaseItem *card = window.canvas->item(index);
        for (qsizetype at = 0; at < forward.size(); ++at)
            if (card->isAncestorOf(forward[at])) {
                EXPECT_EQ(at, last + 1) << describeStop(forward[at]).toStdString() << " stands apart from its block";
                last = at;
            }
    }
    EXPECT_EQ(place(window.canvas->actionBarView()), last + 1);
    EXPECT_EQ(forward.last(), window.chat);
}

} // namespace
