#include "TableDataTestSupport.h"

#include <QTimer>

namespace {

TEST_F(TableDataControllerTest, SaveWritesEditsAndKeepsWhatFailed)
{
    auto controller = loadedController();
    controller->modificationTracker()->trackCellModification(0, "name", QString("first"), QString("a"), "text");
    controller->modificationTracker()->trackCellModification(1, "name", std::nullopt, QString("b"), "text");
    controller->markRowsDeleted(1, "items");          // the delete wins over the edit
    controller->addRow();
    controller->modificationTracker()->trackCellModification(3, "name", QString("new"), QString(), "text");

    awaitTask(controller->saveModifications());
    const QStringList calls = table->log();
    EXPECT_TRUE(calls.contains("update items id=1 name=first")) << calls.join("\n").toStdString();
    EXPECT_TRUE(calls.contains("insert items name=new")) << calls.join("\n").toStdString();
    EXPECT_TRUE(calls.contains("delete items id=2")) << calls.join("\n").toStdString();
    EXPECT_FALSE(calls.filter("update items id=2").size());
    EXPECT_EQ(controller->pendingChangeCount(), 0);
    EXPECT_FALSE(controller->showingErrorAlert());
    EXPECT_FALSE(controller->isProcessingUpdates());
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(controller->viewState().kind, TableListViewState::Kind::loaded) << "saved rows are read again";

    // A failing write is reported through the error flags and stops the save: it and what
    // follows stay pending.
    table->updateError = DatabaseError(DatabaseError::Code::operationFailed, "permission denied for table items");
    controller->modificationTracker()->trackCellModification(0, "name", QString("again"), QString("a"), "text");
    controller->addRow();
    awaitTask(controller->saveModifications());
    EXPECT_TRUE(controller->showingErrorAlert());
    ASSERT_TRUE(controller->currentError());
    EXPECT_TRUE(controller->currentError()->contains("permission denied for table items"));
    EXPECT_EQ(controller->pendingChangeCount(), 2);
    EXPECT_NE(controller->modificationTracker()->cellModification(0, "name"), nullptr);
    EXPECT_EQ(controller->modificationTracker()->newRows().size(), 1);
    EXPECT_TRUE(table->log().filter("insert").size() == 1) << "the new row after the failure is not written";
}

// The floating bar raises the processing flag before it starts the save; the save must still
// write, and a second save started while one runs must not write the same edits again.
TEST_F(TableDataControllerTest, SaveStartedUnderTheProcessingFlagWritesOnce)
{
    auto controller = loadedController();
    controller->modificationTracker()->trackCellModification(0, "name", QString("from the bar"), QString("a"), "text");
    controller->setProcessingUpdates(true);
    QCoro::Task<> first = controller->saveModifications();
    QCoro::Task<> second = controller->saveModifications();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(table->log().filter("update items id=1 name=from the bar").size(), 1) << table->log().join("\n").toStdString();
    EXPECT_EQ(controller->pendingChangeCount(), 0);
    EXPECT_FALSE(controller->isProcessingUpdates());
}

// What the grid draws for a cell: its pending value, else the page shown (or the one cached
// while a page is read).
QString drawnText(const TableDataController &controller, int row, const QString &column)
{
    if (const CellModification *pending = controller.modificationTracker()->cellModification(row, column))
        return pending->newValue.value_or(QString());
    const TableListViewState state = controller.viewState();
    const std::optional<QueryResult> page =
        state.kind == TableListViewState::Kind::loaded ? state.result : controller.cachedDocuments();
    return page ? cellText(*page, row, column) : QString();
}

// The page read after a save can take a while on a large table; at no turn of the event loop
// may the saved cell show its old value, and the save runs ("Saving…") until that page shows.
// The page shown stays in place meanwhile: no loading state makes the views take it again.
TEST_F(TableDataControllerTest, ASavedValueNeverGoesBackOnScreenWhileThePageIsReadAgain)
{
    auto controller = loadedController();
    controller->modificationTracker()->trackCellModification(0, "name", QString("saved"), QString("a"), "text");
    {
        std::lock_guard lock(table->mutex);
        table->rowNames = {"saved", "b", "c"}; // what the table holds once the update is written
        table->heldFinds = 1;
    }
    QStringList drawn;
    QList<bool> saving;
    int loadingTurns = 0;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    QObject::connect(&everyTurn, &QTimer::timeout, [&] {
        drawn.append(drawnText(*controller, 0, "name"));
        saving.append(controller->isProcessingUpdates());
        loadingTurns += controller->viewState().kind == TableListViewState::Kind::loading ? 1 : 0;
    });
    everyTurn.start();
    QCoro::Task<> save = controller->saveModifications();
    ASSERT_TRUE(waitUntil([&] { return table->log().contains("find items"); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(controller->isProcessingUpdates()) << "the save ended before its page was read";
    EXPECT_EQ(controller->modificationTracker()->hasChanges(), true) << "the written value stays drawn as pending";
    table->release();
    awaitTask(std::move(save));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    everyTurn.stop();

    ASSERT_GT(drawn.size(), 20);
    EXPECT_FALSE(drawn.contains("a")) << drawn.join(",").toStdString();
    EXPECT_EQ(loadingTurns, 0) << "the page shown went to loading while it was read again";
    EXPECT_EQ(drawn.last(), "saved");
    EXPECT_EQ(saving.first(), true);
    EXPECT_EQ(saving.last(), false);
    EXPECT_EQ(controller->pendingChangeCount(), 0);
    EXPECT_EQ(shownNames(*controller), (QStringList{"saved", "b", "c"}));
    EXPECT_TRUE(table->log().contains("update items id=1 name=saved"));
}

} // namespace
