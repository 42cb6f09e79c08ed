/*
 * Checks that a NotebookDocument and the store agree through loading, editing, publishing and
 * failed saves. The fixture creates one empty notebook; a test stores blocks or connections
 * directly, opens a document and compares what it shows with what the store returns when asked
 * again. Failures come from SQLite triggers put into the same database file over a second
 * connection. They vanish with their guard object, so a later save or the closing of the document
 * can show whether held-back changes get through.
 */
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"
#include "support/TestApplicationEnvironment.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "services/ConnectionStore.h"
#include "services/notebook/NotebookDocument.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Makes every write of the notebook tables fail inside SQLite, as a full or broken disk would,
// until it is lifted.
class FailingNotebookWrites {
public:
    // Triggers are part of the database schema, so those created over this connection also act on
    // the one the store uses. RAISE(ABORT) undoes the statement and hands its text back as the
    // error message, which a test later looks for in saveFailure().
    explicit FailingNotebookWrites(const QString &storePath)
    {
        EXPECT_EQ(sqlite3_open(storePath.toUtf8().constData(), &m_db), SQLITE_OK);
        // Two tables and two events make four triggers, such as fail_Notebook_INSERT. A plain
        // UPDATE statement is not stopped by them.
        for (const char *table : {"Notebook", "NotebookBlock"})
            for (const char *event : {"INSERT", "DELETE"})
                exec(QStringLiteral("CREATE TRIGGER \"fail_%1_%2\" BEFORE %2 ON \"%1\" BEGIN SELECT RAISE(ABORT, "
                                    "'database or disk is full'); END")
                         .arg(table, event));
    }
    // Dropping comes before closing because it needs the connection. IF EXISTS lets lift() run
    // more than once.
    ~FailingNotebookWrites()
    {
        lift();
        sqlite3_close(m_db);
    }
    void lift()
    {
        for (const char *table : {"Notebook", "NotebookBlock"})
            for (const char *event : {"INSERT", "DELETE"})
                exec(QStringLiteral("DROP TRIGGER IF EXISTS \"fail_%1_%2\"").arg(table, event));
    }

private:
    void exec(const QString &sql)
    {
        // No pointer for the error text is passed, so there is nothing to free; the message is
        // read from the connection instead.
        EXPECT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }

    sqlite3 *m_db = nullptr;
};

class NotebookData : public testing::Test {
protected:
    void SetUp() override { notebook = NotebookStore(*app.store).createNotebook(); }

    // Stores blocks of the notebook, titled by their position in the list.
    void storeBlocks(const QList<qint64> &dashboardOrders, bool reverseSortOrder = false)
    {
        for (qsizetype i = 0; i < dashboardOrders.size(); ++i) {
            // Reversed, blocks are stored from the last position to the first: two of them get 1
            // and then 0, so a load has to sort to restore the notebook order. The dashboard
            // positions still follow the order of storing.
            const qint64 sortOrder = reverseSortOrder ? dashboardOrders.size() - 1 - i : i;
            NotebookBlock block(notebook->id(), NotebookBlockKind::text, sortOrder);
            block.setTitle(QString::number(sortOrder));
            block.setDashboardSortOrder(dashboardOrders[i]);
            NotebookStore(*app.store).save(block);
        }
    }

    std::unique_ptr<NotebookDocument> open()
    {
        auto document = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
        document->load();
        return document;
    }

    std::shared_ptr<Notebook> stored() { return NotebookStore(*app.store).notebook(notebook->id()); }
    QStringList storedTitles()
    {
        QStringList titles;
        for (const auto &block : NotebookStore(*app.store).blocks(notebook->id()))
            titles.append(block->title());
        return titles;
    }
    QStringList eventNames()
    {
        QStringList names;
        for (const AnalyticsService::Event &event : app.analytics.events())
            names.append(event.name);
        return names;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
};

TEST_F(NotebookData, LoadsTheBlocksInNotebookOrderAndSavesTitleAndDescription)
{
    storeBlocks({0, 0}, true);
    NotebookDocument document(notebook->id(), app.environment);
    EXPECT_FALSE(document.isLoaded());
    // Without a loaded record the edit is dropped, and title() falls back to the default text.
    document.updateTitle("ignored before loading");
    EXPECT_EQ(stored()->title(), "Untitled Notebook");
    EXPECT_EQ(document.title(), "Untitled Notebook");

    document.load();
    ASSERT_TRUE(document.isLoaded());
    ASSERT_EQ(document.blocks().size(), 2);
    EXPECT_EQ(document.blocks()[0]->title(), "0");
    EXPECT_EQ(document.blocks()[1]->title(), "1");

    const QDateTime before = document.notebook()->updatedAt();
    SignalCounter titles(&document, &NotebookDocument::titleChanged);
    document.updateTitle("Revenue");
    document.updateDescription("By month");
    document.updateStatus(NotebookStatus::approved);
    // Three fields were updated but only one of them is the title; the other two must not emit
    // titleChanged.
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(document.title(), "Revenue");
    // Equality is allowed because both times can fall in the same clock tick.
    EXPECT_GE(document.notebook()->updatedAt(), before);
    const auto reread = stored();
    EXPECT_EQ(reread->title(), "Revenue");
    EXPECT_EQ(reread->descriptionText(), "By month");
    EXPECT_EQ(reread->status(), NotebookStatus::approved);

    // An empty title is a title; the default stands only for a missing record.
    document.updateTitle(QString());
    EXPECT_EQ(document.title(), QString());
    EXPECT_EQ(stored()->title(), QString());
}

TEST_F(NotebookData, AMissingNotebookStaysUnloadedAndCreatesNoBlocks)
{
    // A random id that the store does not know. Adding, inserting and publishing must then leave
    // neither blocks nor events behind.
    NotebookDocument document(QUuid::createUuid(), app.environment);
    document.load();
    EXPECT_FALSE(document.isLoaded());
    EXPECT_TRUE(document.blocks().isEmpty());
    EXPECT_EQ(document.title(), "Untitled Notebook");
    EXPECT_EQ(document.status(), NotebookStatus::exploratory);
    app.analytics.clearEvents();

    document.addBlock(NotebookBlockKind::text, "manual");
    document.insertBlock(NotebookBlockKind::chart, 0, "manual");
    EXPECT_FALSE(document.publish());
    EXPECT_TRUE(document.blocks().isEmpty());
    EXPECT_FALSE(document.isPublished());
    EXPECT_TRUE(app.analytics.events().isEmpty());
}

TEST_F(NotebookData, NumbersTheDashboardOnlyWhenEveryBlockHasPositionZero)
{
    // One position other than zero is enough to keep the stored numbers: {0, 4, 0} stays as it is,
    // ties included, while {0, 0, 0} becomes 0, 1, 2.
    const struct {
        QList<qint64> stored;
        QList<qint64> loaded;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{0}, {0}},
        {{0, 4, 0}, {0, 4, 0}},
        {{3, 1}, {3, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.size() << " blocks, second " << c.stored.value(1));
        NotebookStore(*app.store).removeNotebook(notebook->id());
        notebook = NotebookStore(*app.store).createNotebook();
        storeBlocks(c.stored);
        // Opened before the store is read again below, because loading also writes the new numbers
        // back; loaded and saved must both show them.
        const auto document = open();
        QList<qint64> loaded, saved;
        for (const auto &block : document->blocks())
            loaded.append(block->dashboardSortOrder());
        for (const auto &block : NotebookStore(*app.store).blocks(notebook->id()))
            saved.append(block->dashboardSortOrder());
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(saved, c.loaded);
    }
}

TEST_F(NotebookData, OpeningIsReportedWithTheBlockCountAndThePublishedFlag)
{
    storeBlocks({0, 1, 2});
    for (const bool published : {false, true}) {
        SCOPED_TRACE(published);
        notebook->setIsPublished(published);
        NotebookStore(*app.store).save(*notebook);
        app.analytics.clearEvents();
        const auto document = open();
        EXPECT_EQ(document->isPublished(), published);
        ASSERT_EQ(eventNames(), QStringList{"notebook_opened"});
        EXPECT_EQ(app.analytics.events()[0].properties.value("block_count").toInt(), 3);
        EXPECT_EQ(app.analytics.events()[0].properties.value("is_published").toBool(), published);
    }
}

TEST_F(NotebookData, PublishingIsStoredAndReportedEachTime)
{
    storeBlocks({0, 1});
    app.analytics.setUserDefaults(app.defaults.get());
    const auto document = open();
    app.analytics.clearEvents();
    EXPECT_TRUE(document->publish());
    EXPECT_TRUE(document->isPublished());
    EXPECT_TRUE(stored()->isPublished());
    EXPECT_EQ(eventNames(), (QStringList{"notebook_published", "first_notebook_published"}));
    EXPECT_EQ(app.analytics.events()[0].properties.value("block_count").toInt(), 2);

    // Taking the notebook back adds no event, and the second publishing adds only the plain one,
    // which makes three names instead of four.
    document->setPublished(false);
    EXPECT_FALSE(stored()->isPublished());
    document->publish();
    EXPECT_EQ(eventNames(), (QStringList{"notebook_published", "first_notebook_published", "notebook_published"}));
}

TEST_F(NotebookData, ConnectionsComeNewestOpenedFirstAndSignalOnlyRealChanges)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<std::shared_ptr<Connection>> saved;
    // Saved as old, newest, middle, opened 300, 1 and 60 seconds ago, so neither the order of
    // saving nor that of the names gives the expected list.
    for (const auto &[name, age] : {std::pair{"old", 300}, std::pair{"newest", 1}, std::pair{"middle", 60}}) {
        auto connection = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, name, ConnectionColor::pink);
        connection->setLastOpenedAt(now.addSecs(-age));
        ConnectionStore(*app.store).save(*connection);
        saved.append(connection);
    }
    const auto document = open();
    QStringList names;
    for (const auto &connection : document->connections())
        names.append(connection->name());
    EXPECT_EQ(names, (QStringList{"newest", "middle", "old"}));

    // Created after open(), so signals from the first load are not counted.
    SignalCounter changes(document.get(), &NotebookDocument::connectionsChanged);
    document->loadConnections();
    EXPECT_EQ(changes.count(), 0);
    // This connection is the last in the list and stays there, so only a name differs; comparing
    // the order or the count would miss the change.
    saved[0]->setName("renamed");
    ConnectionStore(*app.store).save(*saved[0]);
    document->loadConnections();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(document->connections().last()->name(), "renamed");
}

TEST_F(NotebookData, AFailedSaveIsReportedAndItsChangesAreWrittenWithTheNextSave)
{
    storeBlocks({0, 1});
    const auto document = open();
    SignalCounter failures(document.get(), &NotebookDocument::saveFailureChanged);
    {
        // The inner block limits the life of the triggers; its closing brace drops them.
        FailingNotebookWrites failing(app.store->filePath());
        document->updateTitle("Kept");
        document->addBlock(NotebookBlockKind::query, "manual");
        document->deleteBlock(document->blocks().first());
        ASSERT_TRUE(document->saveFailure());
        EXPECT_TRUE(document->saveFailure()->contains("database or disk is full")) << document->saveFailure()->toStdString();
        // Three edits fail in a row but the signal comes once, when the failure goes from none to
        // set. Its clearing after the next good save is the second change.
        EXPECT_EQ(failures.count(), 1);
        EXPECT_EQ(stored()->title(), "Untitled Notebook");
        EXPECT_EQ(storedTitles(), (QStringList{"0", "1"}));
    }
    // The document's list is now "1" and the query, since the add and the delete took hold there.
    // Moving index 0 to gap 2 puts the query first, and this save also carries the held-back
    // title, the new block and the deletion.
    document->moveBlock(0, 2);
    EXPECT_FALSE(document->saveFailure());
    EXPECT_EQ(failures.count(), 2);

    const auto reopened = open();
    EXPECT_EQ(reopened->title(), "Kept");
    ASSERT_EQ(reopened->blocks().size(), 2);
    EXPECT_EQ(reopened->blocks()[0]->blockType(), NotebookBlockKind::query);
    EXPECT_EQ(reopened->blocks()[1]->title(), "1");
}

TEST_F(NotebookData, ChangesLeftByAFailedSaveAreWrittenWhenTheNotebookCloses)
{
    storeBlocks({0});
    auto document = open();
    {
        FailingNotebookWrites failing(app.store->filePath());
        document->updateDescription("Written on close");
        document->blocks().first()->setTitle("edited");
        document->saveBlock(document->blocks().first());
        ASSERT_TRUE(document->saveFailure());
    }
    // The triggers are gone by now, so destroying the document can write what is still pending.
    // Inside the inner block that write would fail as well.
    document.reset();
    EXPECT_EQ(stored()->descriptionText(), "Written on close");
    EXPECT_EQ(storedTitles(), QStringList{"edited"});
}

} // namespace
