/*
 * Runs a table of block operations against a NotebookDocument and compares the outcome in its own
 * lists, in the stored records and in a second document opened on the same store. Each row gives a
 * start notebook in a short text notation; the fixture stores its blocks and loads a document on
 * them before the row's call is made. The results are turned back into that notation, so input and
 * expectation read alike. A separate test covers the sizes, order and analytics events of new
 * blocks.
 */
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"
#include "support/TestApplicationEnvironment.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "services/notebook/NotebookDocument.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

namespace {

using Blocks = NotebookDocument::Blocks;

// A block written as its title, then "+" when it is inline in the notebook, "^" when it is
// inline on the dashboard and "!" when it is hidden from the dashboard; a block without a title
// shows its kind in brackets. In a list before a call, ":N" sets the dashboard position (the
// list position otherwise).
QString describe(const NotebookBlock &block)
{
    QString text = block.title().isEmpty() ? QStringLiteral("(%1)").arg(rawValue(block.blockType())) : block.title();
    if (block.notebookInline())
        text += u'+';
    if (block.dashboardInline())
        text += u'^';
    if (block.isHiddenInDashboard())
        text += u'!';
    return text;
}

// Both inline marks are printed whichever list is described, so a dashboard list can read "A B+ C"
// although "+" concerns the notebook.
QString describe(const Blocks &blocks)
{
    QStringList parts;
    for (const auto &block : blocks)
        parts.append(describe(*block));
    return parts.join(u' ');
}

// The first match wins, so titles within one row must differ. A miss is recorded without ending
// the test and null goes back to the caller, so a row must name a title from its start list.
std::shared_ptr<NotebookBlock> named(const Blocks &blocks, const QString &title)
{
    for (const auto &block : blocks)
        if (block->title() == title)
            return block;
    ADD_FAILURE() << "no block " << title.toStdString();
    return nullptr;
}

struct Case {
    const char *name;
    const char *before;
    std::function<void(NotebookDocument &)> call;
    const char *notebookAfter;
    const char *dashboardAfter;
    // True if the call must change the store's revision; a refused or pointless call, such as a
    // move past the end, has to leave it as it was.
    bool saved;
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class NotebookBlockOperations : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        notebook = NotebookStore(*app.store).createNotebook();
        const QStringList specs = QString(GetParam().before).split(u' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < specs.size(); ++i) {
            QString spec = specs[i];
            NotebookBlock block(notebook->id(), NotebookBlockKind::text, i);
            qint64 dashboardOrder = i;
            // The position is cut off before the marks are read: "A:5" gives position 5 and leaves
            // "A". Marks belong in front of the colon, because what follows it goes into the
            // number and is dropped from the spec.
            if (const qsizetype colon = spec.indexOf(u':'); colon >= 0) {
                dashboardOrder = spec.mid(colon + 1).toLongLong();
                spec.truncate(colon);
            }
            // Without ":N" this is the list index, so two or more plain blocks are not all stored
            // at zero, which loading would answer by numbering the dashboard anew.
            block.setDashboardSortOrder(dashboardOrder);
            block.setNotebookInline(spec.contains(u'+'));
            block.setDashboardInline(spec.contains(u'^'));
            block.setIsHiddenInDashboard(spec.contains(u'!'));
            // The title comes last because remove() edits spec in place and the marks must have
            // been read by then. "C+^" sets both inline flags and ends as the title "C".
            block.setTitle(spec.remove(u'+').remove(u'^').remove(u'!'));
            NotebookStore(*app.store).save(block);
        }
        controller = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
        controller->load();
    }

    // The stored block records by id, without the time of their last save.
    QHash<QUuid, StoreRecord> storedBlocks() const
    {
        QHash<QUuid, StoreRecord> records;
        for (StoreRecord record : app.store->fetchAll(NotebookBlock::storeModelName)) {
            record.remove(QStringLiteral("updatedAt"));
            records.insert(record.value(QStringLiteral("id")).toUuid(), record);
        }
        return records;
    }

    // Declared first and so destroyed last: a document can still write to the store when it
    // closes, so the controller has to go before the environment.
    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<NotebookDocument> controller;
};

TEST_P(NotebookBlockOperations, ChangesTheListsAsTheyShouldAndSavesThem)
{
    const Case &c = GetParam();
    // Both snapshots are taken after SetUp, so what storing and loading wrote is not counted
    // against the call.
    const QHash<QUuid, StoreRecord> storedBefore = storedBlocks();
    const quint64 revision = app.store->revision();
    c.call(*controller);

    EXPECT_EQ(describe(controller->blocks()), c.notebookAfter);
    EXPECT_EQ(describe(controller->cachedDashboardBlocks()), c.dashboardAfter);
    for (qsizetype i = 0; i < controller->blocks().size(); ++i)
        EXPECT_EQ(controller->blocks()[i]->sortOrder(), i) << describe(*controller->blocks()[i]).toStdString();
    EXPECT_EQ(app.store->revision() != revision, c.saved);
    EXPECT_FALSE(controller->saveFailure());
    // The save writes the rows that changed, and only those.
    const QHash<QUuid, StoreRecord> storedAfter = storedBlocks();
    QSet<QUuid> changed;
    // Both maps are walked because a deleted block is found only in the first and a new one only
    // in the second. value() gives an empty record for the missing side, which differs from the
    // real one.
    for (const QHash<QUuid, StoreRecord> *records : {&storedBefore, &storedAfter})
        for (auto record = records->cbegin(); record != records->cend(); ++record)
            if (storedBefore.value(record.key()) != storedAfter.value(record.key()))
                changed.insert(record.key());
    // An id on one side only fails the row: a block that changed without being saved, or one that
    // the store lists as written although its content is the same.
    EXPECT_EQ(app.store->changedSince(NotebookBlock::storeModelName, revision).value_or(QSet<QUuid>{}), changed);

    // What the store holds opens as the same notebook.
    NotebookDocument reopened(notebook->id(), app.environment);
    reopened.load();
    EXPECT_EQ(describe(reopened.blocks()), c.notebookAfter);
    EXPECT_EQ(describe(reopened.cachedDashboardBlocks()), c.dashboardAfter);
}

void add(NotebookDocument &c, NotebookBlockKind kind) { c.addBlock(kind, QStringLiteral("manual")); }
void insert(NotebookDocument &c, NotebookBlockKind kind, qsizetype at)
{
    c.insertBlock(kind, at, QStringLiteral("manual"));
}
// The block is looked up when the call runs, because the table is filled before a document exists.
// Only the pointer to the title is captured, so it must outlive the returned function, as a string
// literal does.
auto on(const char *title, void (NotebookDocument::*operation)(const std::shared_ptr<NotebookBlock> &))
{
    return [title, operation](NotebookDocument &c) { (c.*operation)(named(c.blocks(), title)); };
}
// The target is a gap in the list as it stands before the move, from 0 up to the number of blocks:
// moving(0, 2) turns "A B C" into "B A C". The source must be the index of a block; otherwise
// nothing moves.
auto moving(qsizetype from, qsizetype to) { return [=](NotebookDocument &c) { c.moveBlock(from, to); }; }
// Both numbers count the dashboard list without its hidden blocks. With "A B C!" the last gap is
// 2, so (0, 2) gives "B A" and (0, 3) is refused.
auto movingOnDashboard(qsizetype from, qsizetype to)
{
    return [=](NotebookDocument &c) { c.moveDashboardBlock(from, to); };
}
using C = NotebookDocument;

// The inline marks follow rules of their own. Deleting the start of a row makes its inline
// follower the new start: "A B+^ C" without A becomes "B C", but "A^ B+^ C" becomes "B^ C", since
// A did not start a dashboard row. A step up or down can also detach a follower: B up in "A B C+"
// gives "B A C". moveBlock keeps the marks. A copy lands behind its original in the notebook but
// last on the dashboard, and takes over "^" but not "+".
const Case cases[] = {
    {"AddToAnEmptyNotebook", "", [](C &c) { add(c, NotebookBlockKind::query); }, "(query)", "(query)", true},
    {"AddComesLastEverywhere", "A:2 B:0", [](C &c) { add(c, NotebookBlockKind::chart); }, "A B (chart)",
     "B A (chart)", true},
    {"InsertFirst", "A B C", [](C &c) { insert(c, NotebookBlockKind::chart, 0); }, "(chart) A B C",
     "A B C (chart)", true},
    {"InsertAtTheEnd", "A B", [](C &c) { insert(c, NotebookBlockKind::singleValue, 2); }, "A B (metric)",
     "A B (metric)", true},
    {"InsertPastTheEnd", "A B", [](C &c) { insert(c, NotebookBlockKind::text, 3); }, "A B", "A B", false},
    {"InsertBeforeTheStart", "A B", [](C &c) { insert(c, NotebookBlockKind::text, -1); }, "A B", "A B", false},
    {"DuplicateTheLastInlineBlock", "A B C+^", on("C", &C::duplicateBlock), "A B C+^ (text)^", "A B C+^ (text)^",
     true},
    {"DuplicateAMiddleBlock", "A B C", on("B", &C::duplicateBlock), "A B (text) C", "A B C (text)", true},
    {"DuplicateNumbersTheDashboard", "A:5 B:9", on("A", &C::duplicateBlock), "A (text) B", "A B (text)", true},
    {"DeleteARowStartHandsItOn", "A B+^ C", on("A", &C::deleteBlock), "B C", "B C", true},
    {"DeleteKeepsADashboardRow", "A^ B+^ C", on("A", &C::deleteBlock), "B^ C", "B^ C", true},
    {"DeleteKeepsANotebookRow", "A+ B+^ C", on("A", &C::deleteBlock), "B+ C", "B+ C", true},
    {"DeleteTheLast", "A B+", on("B", &C::deleteBlock), "A", "A", true},
    {"DeleteRenumbersTheDashboard", "A:0 B:7 C:9", on("B", &C::deleteBlock), "A C", "A C", true},
    {"MoveTheFirstUp", "A B", on("A", &C::moveBlockUp), "A B", "A B", false},
    {"MoveTheLastDown", "A B", on("B", &C::moveBlockDown), "A B", "A B", false},
    {"MoveUpDetachesTheFollower", "A B C+", on("B", &C::moveBlockUp), "B A C", "A B C", true},
    {"MoveUpUnderAnInlineBlock", "A B+ C", on("C", &C::moveBlockUp), "A C B", "A B C", true},
    {"MoveUpAnInlineBlock", "A B+ C", on("B", &C::moveBlockUp), "B+ A C", "A B+ C", true},
    {"MoveDownAnInlineBlock", "A B+ C", on("B", &C::moveBlockDown), "A C B", "A B C", true},
    {"MoveDownDetachesTheFollower", "A B C+ D", on("B", &C::moveBlockDown), "A C B D", "A B C D", true},
    {"MoveFirstBehindSecond", "A B C", moving(0, 2), "B A C", "A B C", true},
    {"MoveLastToTheFront", "A B C", moving(2, 0), "C A B", "A B C", true},
    {"MoveToTheEndKeepsFlags", "A B+ C^", moving(0, 3), "B+ C^ A", "A B+ C^", true},
    {"MoveOntoItself", "A B C", moving(1, 1), "A B C", "A B C", false},
    {"MovePastTheEnd", "A B C", moving(0, 4), "A B C", "A B C", false},
    {"MoveFromNowhere", "A B C", moving(3, 0), "A B C", "A B C", false},
    {"MoveOnTheDashboard", "A B C", movingOnDashboard(0, 2), "A B C", "B A C", true},
    {"MoveOnTheDashboardToItsEnd", "A B C!", movingOnDashboard(0, 2), "A B C!", "B A", true},
    {"MoveOnTheDashboardPastItsEnd", "A B C!", movingOnDashboard(0, 3), "A B C!", "A B", false},
    {"EqualDashboardPositionsKeepNotebookOrder", "A:1 B:0 C:1", [](C &c) { c.refreshDashboardBlocks(); },
     "A B C", "B A C", false},
    {"HideFromTheDashboard", "A B C", on("B", &C::toggleDashboardVisibility), "A B! C", "A C", true},
    {"ShowOnTheDashboardAgain", "A B! C:1", on("B", &C::toggleDashboardVisibility), "A B C", "A B C", true},
};

// The empty prefix leaves the suite name as it is, and the row's name ends the test name.
// GoogleTest needs these names to be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(, NotebookBlockOperations, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(NotebookNewBlocks, TakeTheirKindsSizesAndAreReported)
{
    TestApplicationEnvironment app;
    app.analytics.setUserDefaults(app.defaults.get());
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    NotebookDocument c(notebook->id(), app.environment);
    c.load();
    // Opening the notebook is itself reported, so that event is dropped before blocks are added.
    app.analytics.clearEvents();
    const struct {
        NotebookBlockKind kind;
        double height;
        double widthFraction;
    } kinds[] = {
        {NotebookBlockKind::chart, NotebookBlock::defaultHeight, 1.0},
        {NotebookBlockKind::text, 140, 1.0},
        {NotebookBlockKind::singleValue, 120, 0.25},
        {NotebookBlockKind::query, 380, 1.0},
    };
    for (const auto &k : kinds)
        c.addBlock(k.kind, QStringLiteral("agent"));
    c.duplicateBlock(c.blocks()[2]);
    ASSERT_EQ(c.blocks().size(), 5);
    const auto storedBlocks = NotebookStore(*app.store).blocks(notebook->id());
    ASSERT_EQ(storedBlocks.size(), 5);
    for (qsizetype i = 0; i < 4; ++i) {
        const qsizetype at = i < 3 ? i : 4; // the copy of the single value sits at 3
        SCOPED_TRACE(rawValue(kinds[i].kind).toStdString());
        EXPECT_EQ(storedBlocks[at]->blockType(), kinds[i].kind);
        EXPECT_EQ(storedBlocks[at]->blockHeight(), kinds[i].height);
        EXPECT_EQ(storedBlocks[at]->blockWidthFraction(), kinds[i].widthFraction);
        EXPECT_EQ(storedBlocks[at]->notebookId(), notebook->id());
    }
    EXPECT_EQ(storedBlocks[3]->blockType(), NotebookBlockKind::singleValue);
    EXPECT_EQ(storedBlocks[3]->blockHeight(), 120);

    QStringList reported;
    for (const auto &event : app.analytics.events())
        reported.append(event.properties.value("block_type").toString() + " " +
                        event.properties.value("source").toString());
    // The copy is reported with the source "duplicate", although its original was added by
    // "agent".
    EXPECT_EQ(reported, (QStringList{"chart agent", "text agent", "metric agent", "query agent", "metric duplicate"}));
}

} // namespace
