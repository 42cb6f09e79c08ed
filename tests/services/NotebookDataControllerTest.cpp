#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"
#include "services/NotebookDataController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class NotebookData : public testing::Test {
protected:
    void SetUp() override
    {
        notebook = NotebookStore(store).createNotebook();
        for (const char *title : {"Second", "First"}) {
            NotebookBlock block(notebook->id(), NotebookBlockKind::text, QString(title) == "First" ? 0 : 1);
            block.setTitle(title);
            NotebookStore(store).save(block);
        }
    }

    QTemporaryDir folder;
    ObjectStore store{folder.filePath(QStringLiteral("default.store")), {Notebook::storeModel(), NotebookBlock::storeModel()}};
    std::shared_ptr<Notebook> notebook;
};

TEST_F(NotebookData, LoadsTheBlocksInNotebookOrderAndSavesTitleAndDescription)
{
    NotebookDataController controller(notebook->id(), &store);
    EXPECT_FALSE(controller.isLoaded());
    controller.setNotebookTitle("ignored before loading");
    EXPECT_EQ(NotebookStore(store).notebook(notebook->id())->title(), "Untitled Notebook");

    controller.load();
    ASSERT_TRUE(controller.isLoaded());
    ASSERT_EQ(controller.blocks().size(), 2);
    EXPECT_EQ(controller.blocks()[0]->title(), "First");
    EXPECT_EQ(controller.blocks()[1]->title(), "Second");

    const QDateTime before = NotebookStore(store).notebook(notebook->id())->updatedAt();
    controller.setNotebookTitle("Revenue");
    controller.setNotebookDescription("By month");
    const auto reread = NotebookStore(store).notebook(notebook->id());
    EXPECT_EQ(reread->title(), "Revenue");
    EXPECT_EQ(reread->descriptionText(), "By month");
    EXPECT_GE(reread->updatedAt(), before);
}

TEST_F(NotebookData, TheAgentStreamingFlagSignalsOnlyChanges)
{
    NotebookDataController controller(notebook->id(), &store);
    SignalCounter changes(&controller, &AgentNotebookData::isAgentStreamingChanged);
    for (const bool value : {true, true, false, false, true})
        controller.setAgentStreaming(value);
    EXPECT_TRUE(controller.isAgentStreaming());
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(NotebookData, AMissingNotebookStaysUnloaded)
{
    NotebookDataController controller(QUuid::createUuid(), &store);
    controller.load();
    EXPECT_FALSE(controller.isLoaded());
    EXPECT_TRUE(controller.blocks().isEmpty());
}

} // namespace
