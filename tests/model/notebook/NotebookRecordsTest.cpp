/*
 * Checks the notebook, block, chat and message records and the two stores that save, list and
 * delete them on top of one ObjectStore in a temporary folder. Records are changed in memory
 * through their setters and reach the ObjectStore when NotebookStore or AgentChatStore saves them.
 * Blocks and chats hang on a notebook's id and messages on a chat's id, which is the chain that
 * deletion has to follow. A chat can also hang on a scope id derived from a text.
 */
#include "support/SignalCounter.h"
#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and
// store.
class NotebookRecords : public testing::Test {
protected:
    // Declared before store, whose initializer asks for the folder's path; destruction runs the
    // other way, so the store goes before its folder is removed.
    QTemporaryDir folder;
    ObjectStore store{folder.filePath(QStringLiteral("default.store")),
                      {Notebook::storeModel(), NotebookBlock::storeModel(), AgentChat::storeModel(),
                       AgentMessage::storeModel()}};
};

TEST_F(NotebookRecords, EnumerationsMatchTheirRawValuesExactly)
{
    // The stored word for singleValue is metric, so the enumerator's own name is not accepted.
    EXPECT_EQ(fromRawValue<NotebookBlockKind>(QStringLiteral("metric")), NotebookBlockKind::singleValue);
    EXPECT_EQ(fromRawValue<NotebookBlockKind>(QStringLiteral("singleValue")), std::nullopt);
    // Case and the space both matter, and a near match gives nullopt instead of a default.
    EXPECT_EQ(fromRawValue<NotebookStatus>(QStringLiteral("In Progress")), NotebookStatus::inProgress);
    EXPECT_EQ(fromRawValue<NotebookStatus>(QStringLiteral("inProgress")), std::nullopt);
    EXPECT_EQ(fromRawValue<NotebookStatus>(QStringLiteral("in progress")), std::nullopt);
    EXPECT_EQ(allCases<NotebookBlockKind>(), (std::vector{NotebookBlockKind::chart, NotebookBlockKind::text,
                                                          NotebookBlockKind::singleValue, NotebookBlockKind::query}));
}

TEST_F(NotebookRecords, NewRecordsTakeTheirDefaults)
{
    const Notebook notebook;
    EXPECT_EQ(notebook.title(), QStringLiteral("Untitled Notebook"));
    EXPECT_FALSE(notebook.isPublished());
    EXPECT_FALSE(notebook.lastRefreshedAt().has_value());
    const NotebookBlock block(notebook.id(), NotebookBlockKind::chart, 3);
    EXPECT_EQ(block.notebookId(), notebook.id());
    EXPECT_EQ(block.sortOrder(), 3);
    EXPECT_EQ(block.title(), QString());
    EXPECT_EQ(block.blockHeight(), 380);
    EXPECT_EQ(block.blockWidthFraction(), 1.0);
    EXPECT_TRUE(block.configJSON().isEmpty() && block.cachedResultJSON().isEmpty());
    EXPECT_FALSE(block.isHiddenInDashboard() || block.dashboardInline() || block.notebookInline());
    EXPECT_EQ(block.dashboardSortOrder(), 0);
    const NotebookBlock twin(notebook.id(), NotebookBlockKind::chart, 3);
    EXPECT_FALSE(block.isSameRecord(twin)) << "equal fields, two records";

    const AgentChat chat(notebook.id());
    EXPECT_EQ(chat.title(), QStringLiteral("New Chat"));
    EXPECT_EQ(chat.notebookId(), notebook.id());
    // Allows updatedAt to lie up to 5 ms after createdAt, which leaves room for two separate clock
    // readings.
    EXPECT_LE(chat.createdAt().msecsTo(chat.updatedAt()), 5);
}

TEST_F(NotebookRecords, TextContentBelongsToTextBlocksOnly)
{
    NotebookBlock query(QUuid::createUuid(), NotebookBlockKind::query, 0);
    query.setConfigJSON(QStringLiteral("{\"queryText\":\"x\"}"));
    // A stamp one day back makes a touched updatedAt stand out: the ignored write must leave it as
    // it is, and the accepted one below must move it forward.
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-1);
    query.setUpdatedAt(stamp);
    // On a block that is not text the call does nothing: no content, no change to the JSON, no new
    // time.
    query.setTextContent(QStringLiteral("# Title"));
    EXPECT_EQ(query.textContent(), QString());
    EXPECT_EQ(query.configJSON(), QStringLiteral("{\"queryText\":\"x\"}"));
    EXPECT_EQ(query.updatedAt(), stamp);

    NotebookBlock text(QUuid::createUuid(), NotebookBlockKind::text, 0);
    text.setUpdatedAt(stamp);
    // Counting starts before the first write, so the total of 1 below is that write, and setting
    // the equal value adds none.
    SignalCounter configChanges(&text, &NotebookBlock::configJSONChanged);
    text.setTextContent(QStringLiteral("# Title\n\"quoted\""));
    EXPECT_EQ(text.configJSON(), QStringLiteral("# Title\n\"quoted\"")) << "markdown is stored unwrapped";
    EXPECT_EQ(text.textContent(), text.configJSON());
    EXPECT_GT(text.updatedAt(), stamp);
    text.setConfigJSON(text.configJSON());
    EXPECT_EQ(configChanges.count(), 1) << "an equal value signals nothing";
}

TEST_F(NotebookRecords, RecordsComeBackFromTheStore)
{
    Notebook notebook(QStringLiteral("Sales"), QStringLiteral("Q3"), NotebookStatus::endorsed);
    notebook.setIsPublished(true);
    // The odd 123 milliseconds would reveal a store that keeps whole seconds only.
    notebook.setLastRefreshedAt(QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone::utc()));
    NotebookStore(store).save(notebook);
    const auto readNotebook = NotebookStore(store).notebook(notebook.id());
    ASSERT_NE(readNotebook, nullptr);
    EXPECT_EQ(readNotebook->title(), QStringLiteral("Sales"));
    EXPECT_EQ(readNotebook->descriptionText(), QStringLiteral("Q3"));
    EXPECT_EQ(readNotebook->status(), NotebookStatus::endorsed);
    EXPECT_TRUE(readNotebook->isPublished());
    EXPECT_EQ(readNotebook->lastRefreshedAt(), notebook.lastRefreshedAt());
    EXPECT_EQ(readNotebook->createdAt(), notebook.createdAt());
    // Read directly from the ObjectStore, the status is the raw word, not the enumerator's name.
    EXPECT_EQ(store.fetch(Notebook::storeModelName, notebook.id())->value("status"), QStringLiteral("Endorsed"));

    // Saved in the order 2, 1, so the list below must be sorted by sortOrder and not by arrival.
    NotebookBlock later(notebook.id(), NotebookBlockKind::singleValue, 2);
    NotebookBlock first(notebook.id(), NotebookBlockKind::text, 1);
    later.setBlockHeight(120.5);
    later.setBlockWidthFraction(0.25);
    later.setDashboardInline(true);
    later.setDashboardSortOrder(-4);
    later.setCachedResultJSON(QStringLiteral("{\"value\":1}"));
    first.setTextContent(QString());
    NotebookStore(store).save(later);
    NotebookStore(store).save(first);
    // Carries a different notebook id, so it must not appear among the two blocks listed below.
    NotebookStore(store).save(NotebookBlock(QUuid::createUuid(), NotebookBlockKind::chart, 0));
    const auto blocks = NotebookStore(store).blocks(notebook.id());
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0]->id(), first.id()) << "ascending sortOrder";
    EXPECT_EQ(blocks[1]->blockType(), NotebookBlockKind::singleValue);
    EXPECT_EQ(blocks[1]->blockHeight(), 120.5);
    EXPECT_EQ(blocks[1]->blockWidthFraction(), 0.25);
    EXPECT_TRUE(blocks[1]->dashboardInline());
    EXPECT_EQ(blocks[1]->dashboardSortOrder(), -4);
    EXPECT_EQ(blocks[1]->cachedResultJSON(), QStringLiteral("{\"value\":1}"));
    EXPECT_EQ(store.fetch(NotebookBlock::storeModelName, later.id())->value("blockType"), QStringLiteral("metric"));

    // A stored raw value the enumeration does not know makes the record unreadable.
    store.save(Notebook::storeModelName, {{"id", notebook.id()}, {"status", QStringLiteral("Draft")}});
    EXPECT_EQ(NotebookStore(store).notebook(notebook.id()), nullptr);
}

TEST_F(NotebookRecords, ChatsAndMessagesListInTheirOrders)
{
    const QUuid scope = QUuid::createUuid();
    AgentChat older(scope);
    // Sixty seconds apart, so the newest-first order does not depend on two clock readings falling
    // in different milliseconds.
    older.setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-60));
    AgentChat newer(scope, QStringLiteral("Revenue question"));
    AgentChatStore chats(store);
    chats.save(older);
    chats.save(newer);
    chats.save(AgentChat(QUuid::createUuid()));
    const auto listed = chats.chats(scope);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0]->id(), newer.id()) << "newest first";
    EXPECT_EQ(listed[0]->title(), QStringLiteral("Revenue question"));

    AgentMessage answer(newer.id(), AgentMessageRole::assistant,
                        QStringLiteral("<thinking duration=\"3\">\nwhy\n</thinking>\nDone"));
    AgentMessage question(newer.id(), AgentMessageRole::user, QStringLiteral("How much?"));
    // The answer is saved first but dated 10 ms later, so ordering by creation time puts the
    // question ahead.
    question.setCreatedAt(answer.createdAt().addMSecs(-10));
    answer.setFeedback(AgentMessageFeedback::down);
    EXPECT_EQ(answer.feedbackRaw(), QStringLiteral("down"));
    chats.save(answer);
    chats.save(question);
    const auto messages = chats.messages(newer.id());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]->id(), question.id()) << "oldest first";
    EXPECT_EQ(messages[1]->content(), answer.content()) << "markup is stored unchanged";
    EXPECT_EQ(messages[1]->feedback(), AgentMessageFeedback::down);
    EXPECT_TRUE(messages[1]->isSameRecord(answer));
    EXPECT_FALSE(messages[0]->feedback().has_value());

    // Unlike an unknown notebook status, an unknown feedback word does not make the record
    // unreadable.
    messages[1]->setFeedbackRaw(QStringLiteral("sideways"));
    EXPECT_FALSE(messages[1]->feedback().has_value()) << "an unknown word reads as no feedback";
    // Clearing the feedback also removes the raw word, even one that was not understood.
    messages[1]->setFeedback(std::nullopt);
    EXPECT_FALSE(messages[1]->feedbackRaw().has_value());
}

TEST_F(NotebookRecords, DeletingANotebookTakesItsBlocksChatsAndMessagesAtOnce)
{
    Notebook notebook;
    Notebook other;
    NotebookStore notebooks(store);
    AgentChatStore chats(store);
    notebooks.save(notebook);
    notebooks.save(other);
    notebooks.save(NotebookBlock(notebook.id(), NotebookBlockKind::text, 0));
    notebooks.save(NotebookBlock(other.id(), NotebookBlockKind::text, 0));
    AgentChat chat(notebook.id());
    AgentChat otherChat(other.id());
    chats.save(chat);
    chats.save(otherChat);
    chats.save(AgentMessage(chat.id(), AgentMessageRole::user, QStringLiteral("hi")));
    chats.save(AgentMessage(otherChat.id(), AgentMessageRole::user, QStringLiteral("hi")));

    QStringList signalled;
    // Connected after the saves, so only the signals of the removal are in the list when it is
    // compared.
    QObject::connect(&store, &ObjectStore::changed, [&](const QString &model) { signalled << model; });
    notebooks.removeNotebook(notebook.id());
    EXPECT_EQ(notebooks.notebook(notebook.id()), nullptr);
    EXPECT_TRUE(notebooks.blocks(notebook.id()).isEmpty());
    EXPECT_TRUE(chats.chats(notebook.id()).isEmpty());
    // Asked by chat id, which shows that the messages themselves are gone and not just out of
    // reach behind their deleted chat.
    EXPECT_TRUE(chats.messages(chat.id()).isEmpty());
    EXPECT_EQ(notebooks.blocks(other.id()).size(), 1) << "other notebooks keep theirs";
    EXPECT_EQ(chats.messages(otherChat.id()).size(), 1);
    // Sorting makes the check independent of the order of the signals, while a repeated name would
    // still fail.
    signalled.sort();
    EXPECT_EQ(signalled, (QStringList{"AgentChat", "AgentMessage", "Notebook", "NotebookBlock"}))
        << "one signal per model, after the commit";

    // A chat can also be deleted by itself, and its messages go with it.
    chats.removeChat(otherChat.id());
    EXPECT_TRUE(chats.messages(otherChat.id()).isEmpty());
}

TEST_F(NotebookRecords, TableChatScopesAreStable)
{
    const QUuid keychainUuid = QUuid::createUuid();
    // Text that is a UUID, here in capitals and without braces, is used as that same UUID.
    EXPECT_EQ(AgentChat::tableChatScopeId(keychainUuid.toString(QUuid::WithoutBraces).toUpper()), keychainUuid);
    // Text that is no UUID still gets one: not null, equal for the same text and different for the
    // other text tried, so its chats can be listed again.
    const QUuid named = AgentChat::tableChatScopeId(QStringLiteral("legacy-connection-7"));
    EXPECT_FALSE(named.isNull());
    EXPECT_EQ(AgentChat::tableChatScopeId(QStringLiteral("legacy-connection-7")), named) << "found again";
    EXPECT_NE(AgentChat::tableChatScopeId(QStringLiteral("legacy-connection-8")), named);
}

} // namespace
