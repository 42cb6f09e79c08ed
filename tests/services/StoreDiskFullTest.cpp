// The store on a disk that fills while a notebook or a chat saves: the failure is shown, nothing
// saved before is lost, and the first save after room is made writes everything.
#include "services/agent/ScriptedAgentEngine.h"

#include "support/SmallDisk.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "model/chat/AgentChatStore.h"
#include "model/notebook/NotebookStore.h"
#include "services/notebook/NotebookDocument.h"
#include "services/agent/AgentChatController.h"
#include "support/ScriptedAIClients.h"

#include <gtest/gtest.h>

namespace {

// Larger than anything the store's log already holds room for, so saving it needs new blocks.
QString largeText(const QString &what)
{
    return what + QLatin1Char(' ') + QString(400 * 1024, u'x');
}

// Opens the store with the models of both tests, so one helper serves notebooks and chats, and
// opening the same path again reads back what reached the disk.
std::unique_ptr<ObjectStore> openStore(const QString &path)
{
    return std::make_unique<ObjectStore>(path, QList<StoreModel>{Notebook::storeModel(), NotebookBlock::storeModel(),
                                                                 AgentChat::storeModel(), AgentMessage::storeModel()});
}

TEST(StoreDiskFull, ANotebookKeepsWhatItSavedShowsTheFailureAndWritesEverythingOnceThereIsRoom)
{
    // Four MiB has room for the store and the large text of some 409,600 characters, and is little
    // enough to fill quickly.
    TAVO_REQUIRE_SMALL_DISK(disk, 4 * 1024 * 1024);
    const QString path = disk.filePath(QStringLiteral("default.store"));
    TestApplicationEnvironment app;
    std::unique_ptr<ObjectStore> store = openStore(path);
    app.environment.objectStore = store.get();
    const std::shared_ptr<Notebook> notebook = NotebookStore(*store).createNotebook();
    NotebookBlock saved(notebook->id(), NotebookBlockKind::text, 0);
    saved.setTextContent(QStringLiteral("# Saved before"));
    NotebookStore(*store).save(saved);

    {
        NotebookDocument controller(notebook->id(), app.environment);
        controller.load();
        ASSERT_EQ(controller.blocks().size(), 1);
        // Filled after loading, so the failure under test comes from a save and not from opening
        // the store.
        ASSERT_TRUE(disk.fill());

        // Three changes pile up while the disk is full: a title, a new block and that block's
        // text. The last is the one sure to need new disk space, which is why the failure is
        // asserted after saveBlock and not before.
        controller.updateTitle(QStringLiteral("Quarterly"));
        controller.addBlock(NotebookBlockKind::text, QStringLiteral("manual"));
        ASSERT_EQ(controller.blocks().size(), 2);
        const std::shared_ptr<NotebookBlock> added = controller.blocks().last();
        added->setTextContent(largeText(QStringLiteral("# Written later")));
        controller.saveBlock(added);
        ASSERT_TRUE(controller.saveFailure()) << "the full disk went unnoticed";
        EXPECT_FALSE(controller.saveFailure()->isEmpty());
        // What was saved before is still there, and nothing of the failed save.
        EXPECT_EQ(NotebookStore(*store).notebook(notebook->id())->title(), QStringLiteral("Untitled Notebook"));
        // Reads through a new NotebookStore on the same ObjectStore: one block, though the
        // controller holds two, so the failed save left no half-written notebook behind.
        ASSERT_EQ(NotebookStore(*store).blocks(notebook->id()).size(), 1);
        EXPECT_EQ(NotebookStore(*store).blocks(notebook->id()).first()->textContent(), QStringLiteral("# Saved before"));

        disk.makeRoom();
        // A small edit to something else is enough to trigger a save. The failure must clear, and
        // the title and block that failed earlier have to go out with it.
        controller.updateDescription(QStringLiteral("By month"));
        EXPECT_FALSE(controller.saveFailure()) << controller.saveFailure().value_or(QString()).toStdString();
    }
    // The controller is gone by now. The environment holds a plain pointer, so it is cleared
    // before the store it points to is destroyed.
    app.environment.objectStore = nullptr;
    store.reset();

    const std::unique_ptr<ObjectStore> reopened = openStore(path);
    const std::shared_ptr<Notebook> read = NotebookStore(*reopened).notebook(notebook->id());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title(), QStringLiteral("Quarterly"));
    EXPECT_EQ(read->descriptionText(), QStringLiteral("By month"));
    const auto blocks = NotebookStore(*reopened).blocks(notebook->id());
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0]->textContent(), QStringLiteral("# Saved before"));
    EXPECT_EQ(blocks[1]->textContent(), largeText(QStringLiteral("# Written later")));
}

TEST(StoreDiskFull, AChatKeepsWhatItSavedShowsTheFailureAndWritesEverythingOnceThereIsRoom)
{
    TAVO_REQUIRE_SMALL_DISK(disk, 4 * 1024 * 1024);
    const QString path = disk.filePath(QStringLiteral("default.store"));
    std::unique_ptr<ObjectStore> store = openStore(path);
    ScriptedAIClients ai;
    auto engine = std::make_shared<ScriptedAgentEngine>();
    // Numbers the replies by round, which lets the final list show that each question kept its own
    // answer.
    engine->roundAfterScript = [](int round) { return ScriptedAgentEngine::answer(QStringLiteral("Answer %1").arg(round)); };
    AgentChatScope scope;
    scope.scopeId = QUuid::createUuid();
    scope.modelContainer = store.get();
    scope.ai = &ai.clients;
    // Declared outside the block, since the chat is looked up again after the controller is
    // destroyed.
    QUuid chatId;
    // Waits for both the stream and its task to end, so the checks that follow do not look at a
    // turn still being finished.
    const auto settled = [](AgentChatController &controller) {
        return waitUntil([&controller] { return !controller.isStreaming() && !controller.hasStreamingTask(); }, 20000);
    };
    {
        AgentChatController controller(scope, [engine] { return engine; });
        controller.loadChats();
        chatId = controller.currentChat()->id();
        ASSERT_TRUE(controller.sendMessage(QStringLiteral("Saved before")));
        ASSERT_TRUE(settled(controller));
        ASSERT_FALSE(controller.saveFailure());

        ASSERT_TRUE(disk.fill());
        ASSERT_TRUE(controller.sendMessage(largeText(QStringLiteral("Written later"))));
        ASSERT_TRUE(settled(controller));
        ASSERT_TRUE(controller.saveFailure()) << "the full disk went unnoticed";
        EXPECT_FALSE(controller.saveFailure()->isEmpty());
        // Two turns of question and answer make four messages in memory, against the two of the
        // first turn in the store.
        EXPECT_EQ(controller.messages().size(), 4) << "the conversation goes on in memory";
        EXPECT_EQ(AgentChatStore(*store).messages(chatId).size(), 2) << "what was saved before is still there";

        disk.makeRoom();
        // One more turn saves the third pair and also the second pair that failed, so the reopened
        // store has six messages in order.
        ASSERT_TRUE(controller.sendMessage(QStringLiteral("Room again")));
        ASSERT_TRUE(settled(controller));
        EXPECT_FALSE(controller.saveFailure()) << controller.saveFailure().value_or(QString()).toStdString();
    }
    store.reset();

    const std::unique_ptr<ObjectStore> reopened = openStore(path);
    QStringList contents;
    for (const auto &message : AgentChatStore(*reopened).messages(chatId))
        contents.append(message->content());
    EXPECT_EQ(contents, (QStringList{QStringLiteral("Saved before"), QStringLiteral("Answer 1"),
                                     largeText(QStringLiteral("Written later")), QStringLiteral("Answer 2"),
                                     QStringLiteral("Room again"), QStringLiteral("Answer 3")}));
}

} // namespace
