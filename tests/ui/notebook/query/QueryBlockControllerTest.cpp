/*
 * Drives a QueryBlockController over a notebook whose connections answer from scripted drivers,
 * then checks what the widgets show, what the store holds and which statements reached the driver.
 * A test scripts the driver results, stores its blocks, opens the notebook and only then builds a
 * controller, because at() and the block models exist only once open() has run. Saves, runs and
 * repaints can arrive later than the call that caused them, so such effects are awaited with
 * waitUntil, while a plain check right after a call demands that the effect is immediate.
 * Controllers point into the notebook's document and models and must be destroyed before it.
 */
#include "ui/notebook/query/QueryBlockController.h"

#include "ui/notebook/query/QueryBlockTestSupport.h"

#include "services/notebook/QueryBlockViewModel.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"
#include "ui/editor/CodeView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/TableListViewController.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/notebook/query/QuerySplitterView.h"
#include "ui/notebook/query/QueryStateViews.h"
#include "ui/notebook/query/QueryToolbarButtons.h"
#include "ui/notebook/query/QueryToolbarView.h"
#include "model/Connection.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A result with one int8 column n and one row per value, so the row count alone tells which
// scripted answer a test is looking at.
QueryResult numbers(std::initializer_list<qint64> values)
{
    QueryResult result({QueryColumnInfo{"n", "int8", std::nullopt, 0}});
    for (const qint64 value : values)
        result.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(value), "int8")}});
    // Taken from the rows already appended, so it has to stay after the loop.
    result.totalCount = result.rowCount();
    return result;
}

// Counts the rows in the grid's model, which says nothing about whether the grid is on screen;
// tests that care check its visibility as well.
qsizetype gridRows(QueryBlockController &block)
{
    return block.resultsGrid()->coordinator()->model()->rowCount();
}

// The two connections differ in kind because the scripted driver factory finds a script by
// database type. Two postgres connections would both be answered by the script whose name sorts
// first.
class QueryBlockControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        warehouse = notebook.addConnection("warehouse", DatabaseType::postgres);
        shop = notebook.addConnection("shop", DatabaseType::mysql);
    }
    // Needs notebook.open() first. The widget takes the height stored in the block, as a notebook
    // would give it, and the caller owns it. Being a local of the test body, it is destroyed
    // before the fixture's notebook that it points into.
    std::unique_ptr<QueryBlockController> makeController(qsizetype index = 0)
    {
        auto block = std::make_unique<QueryBlockController>(notebook.at(index), &notebook.controller->document(),
                                                            &notebook.controller->blockModels(),
                                                            notebook.app.environment);
        block->resize(600, int(notebook.at(index)->blockHeight()));
        block->show();
        return block;
    }

    ScriptedNotebook notebook;
    std::shared_ptr<Connection> warehouse;
    std::shared_ptr<Connection> shop;
};

TEST_F(QueryBlockControllerTest, AFreshBlockStartsCollapsedAndRemembersItsStoredHeight)
{
    notebook.control("warehouse")->rawResults = {numbers({1, 2})};
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT n FROM t", "numbers"), 150);
    notebook.open();
    // The result is loaded before the view exists, so a hidden grid further down can only come
    // from the collapsed state and not from a lack of rows.
    awaitTask(notebook.controller->blockModels().queryViewModel(notebook.at(0))->refresh());
    ASSERT_TRUE(notebook.controller->blockModels().queryViewModel(notebook.at(0))->queryResult());

    auto block = makeController();
    EXPECT_TRUE(block->isResultsCollapsed());
    EXPECT_TRUE(block->splitter()->isHidden());
    EXPECT_TRUE(block->resultsGrid()->isHidden()) << "a result waits until the block is expanded";
    EXPECT_TRUE(block->emptyState()->isHidden());
    EXPECT_TRUE(block->errorState()->isHidden());
    // The stored 150 comes back as 200, while the 380 used by the splitter test comes back
    // unchanged. The raised value stays in the controller until the block is expanded.
    EXPECT_EQ(block->expandedBlockHeight(), 200);
    EXPECT_EQ(notebook.at(0)->blockHeight(), 150) << "building the view writes nothing";
    EXPECT_EQ(block->blockContainer()->geometry(), block->rect());
    // Collapsed, the editor fills the card above the toolbar.
    EXPECT_EQ(block->toolbar()->geometry().bottom(), block->blockContainer()->height() - 1);
}

// The results button tells what a press does, from the first look on: a fresh block's results are
// collapsed, so it offers to expand them, and each press turns the name with the state.
TEST_F(QueryBlockControllerTest, TheResultsButtonsNameFollowsTheCollapsedStateFromTheStart)
{
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT n FROM t", "numbers"), 150);
    notebook.open();
    auto block = makeController();
    QueryCollapseButton *button = block->toolbar()->collapseButton();
    ASSERT_TRUE(block->isResultsCollapsed());
    // Each round checks first and presses afterwards: collapsed offers Expand, the first press
    // makes it Collapse, the second makes it Expand again. The last press has no check after it
    // and leaves the block expanded.
    for (const char *expected : {"Expand results", "Collapse results", "Expand results"}) {
        EXPECT_EQ(button->accessibleName(), QString::fromLatin1(expected));
        EXPECT_EQ(button->accessibleName() == QStringLiteral("Expand results"), block->isResultsCollapsed());
        button->click();
    }
}

// One stored block and what its editor should look like. The database type is the raw text of the
// configuration and not the enum, so that a spelling the enum would never produce can be tried
// too.
struct EditorCase {
    const char *name;
    std::optional<QString> databaseType; // none: no configuration
    QString storedText;
    QString language;
    bool showsTemplate;
    std::optional<QString> icon;
};

// The type is matched in two ways here: "MongoDB" still gets its language and icon, whereas
// "Postgres" gets no icon and the SQL language that serves as the fallback.
TEST_F(QueryBlockControllerTest, TheDatabaseKindChoosesLanguageStartingTextAndIcon)
{
    const EditorCase cases[] = {
        {"convex empty", "convex", "", "JavaScript", true, "convex"},
        {"convex with text", "convex", "return 1", "JavaScript", false, "convex"},
        {"mongodb", "MongoDB", "db.items.find()", "MongoDB", false, "mongodb"},
        {"postgres empty", "postgres", "", "SQLite", false, "postgres"},
        {"supabase", "supabase", "SELECT 1", "SQLite", false, "supabase"},
        {"mysql", "mysql", "SELECT 1", "SQLite", false, "mysql"},
        {"sqlite", "sqlite", "SELECT 1", "SQLite", false, "sqlite"},
        {"wrong letter case", "Postgres", "SELECT 1", "SQLite", false, std::nullopt},
        {"no configuration", std::nullopt, "", "SQLite", false, std::nullopt},
    };
    // All blocks are stored before the notebook is opened, in table order, so at(i) below belongs
    // to cases[i].
    for (const EditorCase &c : cases) {
        std::optional<QueryBlockConfig> config;
        if (c.databaseType) {
            config = ScriptedNotebook::configOn(*warehouse, c.storedText, "out");
            // Only the type text is replaced; the connection in the configuration stays the
            // postgres one. The language and icon must therefore follow this text.
            config->databaseType = *c.databaseType;
        }
        notebook.storeQueryBlock(config);
    }
    notebook.open();
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const EditorCase &c = cases[i];
        auto block = makeController(i);
        EXPECT_EQ(block->editor()->codeView()->language().name, c.language) << c.name;
        EXPECT_EQ(block->editor()->codeView()->string(), block->queryText()) << c.name;
        if (c.showsTemplate) {
            // The length and the opening words together pin the starting text without copying it
            // here, so any edit that changes its length has to change 173 as well.
            EXPECT_EQ(block->queryText().size(), 173) << c.name;
            EXPECT_TRUE(block->queryText().startsWith("export default query({\n  handler")) << c.name;
        } else {
            EXPECT_EQ(block->queryText(), c.storedText) << c.name;
        }
        EXPECT_EQ(block->connectionButton()->iconName(), c.icon) << c.name;
        // queryText() may differ from the stored statement while the template is showing. Reading
        // the block's own configuration proves that showing it did not write it back.
        EXPECT_EQ(notebook.at(i)->queryConfig() ? notebook.at(i)->queryConfig()->queryText : QString(), c.storedText)
            << c.name << ": the template is not saved by showing it";
        const QStringList hint = block->emptyState()->texts();
        // An optional without a value is unequal to "convex", so the row with no configuration
        // expects the SQL wording.
        EXPECT_EQ(hint.front(), c.databaseType == "convex" ? "Write a query and press" : "Write a SQL query and press") << c.name;
        EXPECT_EQ(hint.at(1), "Ctrl ↵");
    }
}

// Typing has two states to keep apart: queryText() follows at once, the store follows after a
// pause. The run button goes by the saved statement, so it lags behind the editor.
TEST_F(QueryBlockControllerTest, TypingIsSavedOnceAfterAPauseAndAtOnceWhenTheControllerGoes)
{
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "", "out"));
    notebook.open();
    const QUuid id = notebook.at(0)->id();
    auto block = makeController();
    // The reports go straight to the delegate, one after the other with no waiting between them,
    // so the store still holds the old statement when it is read below.
    for (const char *text : {"S", "SE", "SEL"})
        block->editor()->delegate->didChangeText(block->editor(), text);
    EXPECT_EQ(block->queryText(), "SEL");
    EXPECT_EQ(notebook.storedConfig(id)->queryText, "");
    EXPECT_FALSE(block->toolbar()->runButton()->isEnabled()) << "nothing saved yet to run";
    ASSERT_TRUE(waitUntil([&] { return notebook.storedConfig(id)->queryText == "SEL"; }));
    // The store can have the text before the toolbar has caught up. An already enabled button
    // passes at once, otherwise the second half waits for it.
    EXPECT_TRUE(block->toolbar()->runButton()->isEnabled() || waitUntil([&] { return block->toolbar()->runButton()->isEnabled(); }));

    // Whitespace is stored exactly as typed and not trimmed. It only keeps the statement from
    // being run.
    block->editor()->delegate->didChangeText(block->editor(), " \n\t ");
    ASSERT_TRUE(waitUntil([&] { return notebook.storedConfig(id)->queryText == " \n\t "; }));
    EXPECT_TRUE(waitUntil([&] { return !block->toolbar()->runButton()->isEnabled(); })) << "a blank statement cannot run";

    block->editor()->delegate->didChangeText(block->editor(), "SELECT 2");
    // Guards the next step: without a save still waiting, destroying the controller would prove
    // nothing.
    EXPECT_TRUE(block->hasPendingSave());
    block.reset();
    // Read with no wait, so the destructor itself has to finish the save before it returns.
    EXPECT_EQ(notebook.storedConfig(id)->queryText, "SELECT 2") << "the waiting save is not lost";
}

TEST_F(QueryBlockControllerTest, TheOutputNameIsStoredWhenEditingEndsAndOnlyWithAConfiguration)
{
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT 1", "before"));
    notebook.storeQueryBlock(std::nullopt);
    notebook.open();
    auto configured = makeController(0);
    EXPECT_EQ(configured->outputNameField()->text(), "before");
    // In Qt, setText() does not emit editingFinished, so the field now differs from the store
    // until the signal is emitted by hand.
    configured->outputNameField()->setText("after ünïcode");
    EXPECT_EQ(notebook.storedConfig(notebook.at(0)->id())->outputName, "before") << "not while typing";
    emit configured->outputNameField()->editingFinished();
    EXPECT_EQ(notebook.storedConfig(notebook.at(0)->id())->outputName, "after ünïcode");

    auto bare = makeController(1);
    bare->outputNameField()->setText("ignored");
    // Ending the edit must not create a configuration merely to have somewhere to keep the name.
    emit bare->outputNameField()->editingFinished();
    EXPECT_FALSE(notebook.storedConfig(notebook.at(1)->id()));
}

// Three heights are in play: the one the controller records, the one in the open document and the
// one in the store. Expanding brings all three to 200; collapsing changes only the recorded one,
// so the expanded height survives for the next time.
TEST_F(QueryBlockControllerTest, ExpandingRestoresAndStoresTheHeightAndCollapsingRecordsTheCompactOne)
{
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT 1", "out"), 150);
    notebook.open();
    auto block = makeController();
    block->toggleResultsCollapsed();
    EXPECT_FALSE(block->isResultsCollapsed());
    EXPECT_EQ(block->recordedBlockHeight(), 200);
    EXPECT_EQ(notebook.at(0)->blockHeight(), 200);
    // Reads through a separate NotebookStore, so the height must have been saved and not just set
    // on the open document.
    EXPECT_EQ(NotebookStore(*notebook.app.store).blocks(notebook.notebook->id()).front()->blockHeight(), 200);
    EXPECT_FALSE(block->splitter()->isHidden());
    EXPECT_EQ(block->splitter()->height(), QueryBlockController::splitterHeight);
    EXPECT_FALSE(block->emptyState()->isHidden()) << "no result yet: the hint";
    EXPECT_FALSE(block->toolbar()->collapseButton()->isCollapsed());

    block->toggleResultsCollapsed();
    const int toolbar = block->toolbar()->sizeHint().height();
    // The compact height depends on the toolbar's size hint, which varies with fonts and style.
    // With a hint of 40 it would be 100 + 38 + 40 = 178, above the floor of 100.
    EXPECT_EQ(block->recordedBlockHeight(), std::max(100 + 38 + toolbar, 100));
    EXPECT_EQ(notebook.at(0)->blockHeight(), 200) << "collapsing stores nothing";
    EXPECT_TRUE(block->splitter()->isHidden());
    EXPECT_TRUE(block->emptyState()->isHidden());
    EXPECT_TRUE(block->toolbar()->collapseButton()->isCollapsed());
}

// Positive deltas shrink the editor and negative ones grow it. The block is stored at 380 so that
// it has room for the limits tried here, 60 at the lower end and 280 at the upper.
TEST_F(QueryBlockControllerTest, TheSplitterResizesTheEditorWithinItsLimits)
{
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT 1", "out"), 380);
    notebook.open();
    auto block = makeController();
    block->toggleResultsCollapsed();
    ASSERT_EQ(block->recordedBlockHeight(), 380);
    struct Step {
        double delta;
        int editor;
    };
    // Each step starts from the height the last one left, so their order matters: -500 stops at
    // 280, +500 from there stops at 60, -40 gives 60 + 40 = 100 and +10 gives 90.
    for (const Step step : {Step{-500, 280}, Step{+500, 60}, Step{-40, 100}, Step{+10, 90}}) {
        block->handleSplitterDrag(step.delta);
        EXPECT_EQ(block->editorHeight(), step.editor) << step.delta;
        EXPECT_EQ(block->editor()->height(), step.editor);
        // QRect::bottom() is the last row inside the rectangle, so one more is the first row under
        // the toolbar, where the splitter has to follow each change.
        EXPECT_EQ(block->splitter()->y(), block->toolbar()->geometry().bottom() + 1);
    }

    // A drag by the pointer: upward movement shrinks the editor.
    QuerySplitterView *splitter = block->splitter();
    // The editor is at 90 when the press lands at y 3. Moving to -7 is 10 upward and gives 80;
    // going on to 13 is 20 downward and gives 100.
    SyntheticInput::mousePress(splitter, Qt::LeftButton, {}, QPoint(50, 3));
    EXPECT_TRUE(splitter->isDragging());
    SyntheticInput::mouseDrag(splitter, QPointF(50, -2));
    SyntheticInput::mouseDrag(splitter, QPointF(50, -7));
    EXPECT_EQ(block->editorHeight(), 80);
    SyntheticInput::mouseDrag(splitter, QPointF(50, 13));
    EXPECT_EQ(block->editorHeight(), 100) << "downward grows it";
    // A wheel turn anywhere ends the drag; later movement does nothing.
    QWheelEvent wheel(QPointF(5, 5), block->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::LeftButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(block->editor(), &wheel);
    EXPECT_FALSE(splitter->isDragging());
    // The press was never released, so this movement would change the height if the wheel had not
    // ended the drag.
    SyntheticInput::mouseDrag(splitter, QPointF(50, -50));
    EXPECT_EQ(block->editorHeight(), 100);
    // So does taking the splitter out of its window.
    SyntheticInput::mousePress(splitter, Qt::LeftButton, {}, QPoint(50, 3));
    ASSERT_TRUE(splitter->isDragging());
    splitter->setParent(nullptr);
    EXPECT_FALSE(splitter->isDragging());
    // With no parent left, Qt's object tree no longer deletes the widget, so the test has to.
    delete splitter;
}

// The first two flags say what happens to the block, the last three which view should be visible.
// In each row exactly one of those three is true.
struct VisibilityCase {
    const char *name;
    bool result;
    bool error;
    bool grid, empty, errorView;
};

TEST_F(QueryBlockControllerTest, TheResultsAreaShowsTheGridTheHintOrTheError)
{
    const VisibilityCase cases[] = {
        {"nothing yet", false, false, false, true, false},
        {"a result", true, false, true, false, false},
        {"an error", false, true, false, false, true},
        {"an error after a result", true, true, false, false, true},
    };
    for (const VisibilityCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own notebook instead of the fixture's, so a result or an error from
        // one row cannot leak into the next. The controller is declared later in the loop body and
        // is therefore destroyed first.
        ScriptedNotebook fresh;
        auto connection = fresh.addConnection("warehouse", DatabaseType::postgres);
        fresh.control("warehouse")->rawResults = {numbers({4, 5, 6})};
        fresh.storeQueryBlock(ScriptedNotebook::configOn(*connection, "SELECT n FROM t", "out"));
        fresh.open();
        QueryBlockViewModel *model = fresh.controller->blockModels().queryViewModel(fresh.at(0));
        QueryBlockController block(fresh.at(0), &fresh.controller->document(), &fresh.controller->blockModels(),
                                   fresh.app.environment);
        block.resize(600, 300);
        block.show();
        block.toggleResultsCollapsed();
        if (c.result)
            awaitTask(model->refresh());
        if (c.error) {
            // Set just before a refresh, so in the last row the first refresh succeeds and the
            // second fails. That error must then cover a result the model received earlier.
            fresh.control("warehouse")->rawQueryError =
                DatabaseError(DatabaseError::Code::operationFailed, "relation \"t\" does not exist");
            awaitTask(model->refresh());
            ASSERT_TRUE(model->queryError());
        }
        // The view follows the model in its own passes: wait for the whole area, not its first change.
        waitUntil([&] {
            return block.resultsGrid()->isVisible() == c.grid && block.emptyState()->isVisible() == c.empty &&
                   block.errorState()->isVisible() == c.errorView;
        });
        // The wait's own outcome is not checked. If it runs out, these three checks tell which
        // view is in the wrong state.
        EXPECT_EQ(block.resultsGrid()->isVisible(), c.grid);
        EXPECT_EQ(block.emptyState()->isVisible(), c.empty);
        EXPECT_EQ(block.errorState()->isVisible(), c.errorView);
        if (c.grid) {
            EXPECT_EQ(gridRows(block), 3);
        }
        if (c.errorView) {
            EXPECT_TRUE(block.errorState()->message().contains("relation \"t\" does not exist"))
                << block.errorState()->message().toStdString();
        }
    }
}

// A run is held on the first connection while the block moves to the second and runs there. The
// scripts return one row and two rows, so the grid's row count shows whose result is displayed.
TEST_F(QueryBlockControllerTest, AStaleRunOnTheOldConnectionNeverReplacesTheNewOnesResult)
{
    notebook.control("warehouse")->rawResults = {numbers({1})};
    notebook.control("shop")->rawResults = {numbers({7, 8})};
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT n FROM t", "out"));
    notebook.open();
    QueryBlockViewModel *model = notebook.controller->blockModels().queryViewModel(notebook.at(0));
    auto block = makeController();
    block->toggleResultsCollapsed();
    // Keeps the warehouse run unanswered until release(), which guarantees that it is still going
    // when the connection changes.
    notebook.control("warehouse")->holdReadOnly = true;
    block->runQuery();
    ASSERT_TRUE(waitUntil([&] { return model->isExecutingQuery(); }));
    EXPECT_TRUE(block->toolbar()->runButton()->isRunning() || waitUntil([&] { return block->toolbar()->runButton()->isRunning(); }));
    EXPECT_EQ(block->toolbar()->runButton()->texts(), QStringList{"Running"});

    block->didSelectConnection(shop);
    // Selecting a connection completes later. The new session and the new name are both awaited,
    // or the next run could still start on the old connection.
    ASSERT_TRUE(waitUntil([&] { return model->holdsSession() && model->config()->connectionName == "shop"; }));
    EXPECT_EQ(model->config()->queryText, "SELECT n FROM t") << "another connection keeps the statement";
    EXPECT_EQ(block->queryText(), "SELECT n FROM t");
    EXPECT_TRUE(waitUntil([&] { return block->connectionButton()->title() == "shop"; }));
    EXPECT_EQ(block->connectionButton()->iconName(), "mysql");
    block->runQuery();
    ASSERT_TRUE(waitUntil([&] { return gridRows(*block) == 2 && !block->resultsGrid()->isHidden(); }));

    notebook.control("warehouse")->release();
    // Nothing visible happens when a late result is dropped, so there is no condition to wait for.
    // The fixed pause gives the released run time to arrive and do harm if it could.
    SyntheticInput::wait(150);
    EXPECT_EQ(gridRows(*block), 2) << "the overtaken run's one row was dropped";
    EXPECT_FALSE(model->isExecutingQuery());
    EXPECT_EQ(block->toolbar()->runButton()->texts(), (QStringList{"Run", "Ctrl ↵"}));
}

// A run's result is new: it shows from its first row, wherever the user had scrolled the last one.
TEST_F(QueryBlockControllerTest, ARunsResultShowsFromItsFirstRow)
{
    // Built by hand because numbers() takes an initializer list, which a loop cannot fill. The 200
    // rows are meant to overflow the 400 high block so that there is something to scroll.
    QueryResult many({QueryColumnInfo{"n", "int8", std::nullopt, 0}});
    for (qint64 value = 0; value < 200; ++value)
        many.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(value), "int8")}});
    many.totalCount = many.rowCount();
    notebook.control("warehouse")->rawResults = {many};
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT n FROM t", "out"));
    notebook.open();
    auto block = makeController();
    block->resize(600, 400);
    block->toggleResultsCollapsed();
    block->runQuery();
    ASSERT_TRUE(waitUntil([&] { return gridRows(*block) == 200 && block->resultsGrid()->isVisible(); }));
    QScrollBar *scroll = block->resultsGrid()->coordinator()->tableView()->verticalScrollBar();
    // The scroll range is set by layout, which may come after the rows. Halving a maximum of 0
    // would leave the view at the top and make the test empty.
    ASSERT_TRUE(waitUntil([&] { return scroll->maximum() > 0; }));
    scroll->setValue(scroll->maximum() / 2);
    ASSERT_GT(scroll->value(), 0);

    QueryBlockViewModel *model = notebook.controller->blockModels().queryViewModel(notebook.at(0));
    block->runQuery();
    // A fast server: the run ends before the block's next pass looks at it.
    QThread::msleep(300);
    // The grid already holds 200 rows, so a row count cannot mark the end of the second run. The
    // driver's log must show the statement twice and the model must be idle. The sleep before this
    // blocks the thread, so the block's own event handling cannot run meanwhile.
    ASSERT_TRUE(waitUntil([&] {
        return notebook.control("warehouse")->count("readOnly SELECT n FROM t") == 2 && !model->isExecutingQuery();
    }));
    EXPECT_TRUE(waitUntil([&] { return scroll->value() == 0; })) << "the new result stays scrolled at " << scroll->value();
}

TEST_F(QueryBlockControllerTest, ControlReturnInTheEditorRunsWhatTheEditorShows)
{
    notebook.control("warehouse")->rawResults = {numbers({3})};
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT 1", "out"));
    notebook.open();
    auto block = makeController();
    // Opens the session by running the stored SELECT 1. The statement typed next is different, so
    // its count in the driver's log starts at zero.
    awaitTask(notebook.controller->blockModels().queryViewModel(notebook.at(0))->refresh());
    // As a person's typing arrives: the editor's text, then its report.
    block->editor()->setText("SELECT n FROM fresh");
    block->editor()->delegate->didChangeText(block->editor(), "SELECT n FROM fresh");
    CodeView *view = block->editor()->codeView();
    // Qt offers a key as ShortcutOverride before it looks for shortcuts. Accepting it makes the
    // key arrive as an ordinary press, without which a window shortcut on the same keys could take
    // it.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Return, Qt::ControlModifier, "\r");
    QApplication::sendEvent(view, &override);
    EXPECT_TRUE(override.isAccepted()) << "the block takes the keys before any shortcut";
    SyntheticInput::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    // The keys follow the typing without a pause, so the run has to take the statement from the
    // editor and not the older one in the store.
    EXPECT_TRUE(waitUntil([&] { return notebook.control("warehouse")->count("readOnly SELECT n FROM fresh") == 1; }))
        << notebook.control("warehouse")->log().join("\n").toStdString();
    EXPECT_EQ(view->string(), "SELECT n FROM fresh") << "no line break went into the editor";
    EXPECT_EQ(notebook.storedConfig(notebook.at(0)->id())->queryText, "SELECT n FROM fresh");
}

TEST_F(QueryBlockControllerTest, LettingGoOfTheSessionClosesItWithTheLastBlock)
{
    notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT 1", "out"));
    notebook.open();
    auto block = makeController();
    awaitTask(block->viewModel()->refresh());
    ASSERT_TRUE(block->viewModel()->holdsSession());
    // This block is the only holder, so its release must take the count from 1 to 0. The model
    // lets go at once, while the closing is awaited.
    EXPECT_EQ(notebook.controller->blockModels().openSessionCount(), 1);
    block->releaseSession();
    EXPECT_FALSE(block->viewModel()->holdsSession());
    EXPECT_TRUE(waitUntil([&] { return notebook.controller->blockModels().openSessionCount() == 0; }));
}

} // namespace
