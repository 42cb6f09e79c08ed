/*
 * Checks that an edit changes the block in memory at once while the write to the store waits for a
 * pause in typing, and that a pending write is not lost when its controller goes. The fixture
 * stores one block holding "first" and loads it through the tab's models. Each test then hands
 * that block to a controller and reads the store afresh to see what was saved.
 */
#include "ui/notebook/text/TextBlockController.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

class TextBlockControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        notebook = NotebookStore(*app.store).createNotebook();
        NotebookBlock block(notebook->id(), NotebookBlockKind::text, 0);
        block.setTextContent("first");
        // Saved before load(), which is what lets the models find exactly one block.
        NotebookStore(*app.store).save(block);
        data = std::make_unique<NotebookTabModels>(notebook->id(), app.environment);
        data->load();
        ASSERT_EQ(data->document().blocks().size(), 1);
    }
    QString storedText()
    {
        const auto blocks = NotebookStore(*app.store).blocks(notebook->id());
        return blocks.isEmpty() ? QString() : blocks.first()->textContent();
    }
    void runEventsFor(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<NotebookTabModels> data;
};

TEST_F(TextBlockControllerTest, EditsReachTheBlockAtOnceAndTheStoreAfterTheBurst)
{
    TextBlockController controller(data->document().blocks().first(), &data->document());
    QElapsedTimer clock;
    clock.start();
    controller.textDidChange("# draft");
    EXPECT_EQ(controller.block()->textContent(), "# draft") << "the record changes with every edit";
    runEventsFor(300);
    controller.textDidChange("# final");
    // The second edit comes about 300 ms after the first and the store is read about 600 ms after
    // it. A delay counted from the first edit would have saved by then, so each edit has to
    // restart the wait.
    const qint64 lastEdit = clock.elapsed();
    runEventsFor(300);
    EXPECT_EQ(storedText(), "first") << "no save while the burst goes on";
    ASSERT_TRUE(waitUntil([&] { return storedText() == "# final"; }, 3000));
    EXPECT_GE(clock.elapsed() - lastEdit, 490);
    EXPECT_FALSE(controller.hasPendingSave());
}

TEST_F(TextBlockControllerTest, AControllerThatGoesSavesWhatWasTyped)
{
    auto controller = std::make_unique<TextBlockController>(data->document().blocks().first(), &data->document());
    controller->textDidChange("typed just before the tab closed");
    EXPECT_TRUE(controller->hasPendingSave());
    // No events run between the edit and this line, so only the destructor can have written the
    // text.
    controller.reset();
    EXPECT_EQ(storedText(), "typed just before the tab closed");
}

} // namespace
