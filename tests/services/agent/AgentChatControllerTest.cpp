/*
 * Drives an agent chat controller through whole turns against a scripted engine and a store in a
 * temporary folder, then checks what was stored, what the model was sent and in which order things
 * happened. A typical test queues rounds on the engine, sends a message, waits until the turn ends
 * and reads the store, the engine's records and the fake notebook's log. Rounds and summary
 * replies must be queued before the send or retry that uses them. Gates hold a round or a tool
 * open so that a test can stop, switch chats or send again in the middle of a turn. Time comes
 * from a clock that stands still until a test moves it, which makes durations and orderings exact.
 */
#include "services/agent/ScriptedAgentEngine.h"
#include "support/AgentTurnRig.h"
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"
#include "support/WaitUntil.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "platform/Graphemes.h"
#include "platform/ObjectStore.h"
#include "services/agent/AgentChatController.h"
#include "services/agent/AgentNotebookChanges.h"
#include "services/agent/AgentStoredMarkup.h"
#include "services/ai/AIErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

using namespace agent_markup;

namespace {

// Plays the notebook for the controller: it holds the streaming flag and logs title and
// description changes as prefixed strings, so a test can compare one list instead of several
// fields.
class FakeNotebookData : public AgentNotebookData {
public:
    bool isAgentStreaming() const override { return streaming; }
    void setAgentStreaming(bool value) override
    {
        // The signal goes out on a real change only. A turn that sets the flag to true and later
        // to false therefore counts as two signals, however often the same value is set in
        // between.
        if (streaming == value)
            return;
        streaming = value;
        emit isAgentStreamingChanged();
    }
    AgentBlocks blocks() const override { return currentBlocks; }
    void setNotebookTitle(const QString &title) override { applied.append("title:" + title); }
    void setNotebookDescription(const QString &description) override { applied.append("description:" + description); }

    bool streaming = false;
    AgentBlocks currentBlocks;
    QStringList applied;
};

// Logs block and dashboard changes into the same list that FakeNotebookData fills. The order
// between the two interfaces would be lost with two separate lists.
class RecordingNotebookChanges : public AgentNotebookChanges {
public:
    void applyBlockCreation(const BlockCreationRequest &request) override { applied->append("block:" + request.title); }
    void applyDashboardArrangement(const QList<DashboardBlockLayout> &layouts, bool switchToDashboard) override
    {
        // The bool is formatted as a number, so two layouts with a switch to the dashboard give
        // "dashboard:2:1".
        applied->append(QStringLiteral("dashboard:%1:%2").arg(layouts.size()).arg(switchToDashboard));
    }
    // Points to a list owned by the notebook fake. It is null until SetUp assigns it, and the
    // methods above dereference it unchecked, so it must be set before a turn applies changes.
    QStringList *applied = nullptr;
};

AgentToolCall call(const QString &id, const QString &name, QVariantMap input = {})
{
    return {id, name, std::move(input)};
}

// Builds the expected error text by sending a runtime_error through aiErrorDescription, so the
// assertions need not repeat the wording that function produces.
QString describe(const char *message)
{
    return aiErrorDescription(std::make_exception_ptr(std::runtime_error(message)));
}

// Opens a store and a controller over it for each test. Tests may replace the controller or reopen
// the store midway; the engine, the notebook fake and the clock stay the same throughout.
class AgentConversation : public testing::Test, protected AgentTurnRig {
protected:
    void SetUp() override
    {
        // The log is connected first, and the store is opened before the controller, because the
        // controller's scope takes the raw store pointer and loading reads from it.
        changes->applied = &notebook.applied;
        openStore();
        makeController();
    }

    void openStore()
    {
        // The file name is the same on each call, so a second call after the store was closed
        // reads what the first one wrote.
        store = std::make_unique<ObjectStore>(folder.filePath(QStringLiteral("default.store")),
                                              QList<StoreModel>{AgentChat::storeModel(), AgentMessage::storeModel()});
    }

    // With tableChat the scope gets a table context provider and no notebook; otherwise it gets
    // the notebook fakes. With load set to false the controller is left without a current chat.
    void makeController(bool tableChat = false, bool load = true)
    {
        AgentChatScope scope = scopeOver(store.get());
        // The id stays the same for the whole test, so a controller made after a reopen finds the
        // chats of the one before it.
        scope.scopeId = scopeId;
        if (tableChat) {
            scope.tableContextProvider = [this] {
                // The table name carries the number of the call: "orders_1" for the first,
                // "orders_2" for the second. This shows whether the controller asked again or
                // reused an earlier context.
                ++providerCalls;
                TableAgentContext context;
                context.tableName = QStringLiteral("orders_%1").arg(providerCalls);
                return std::optional(context);
            };
        } else {
            scope.notebookData = &notebook;
            scope.notebookChanges = changes;
        }
        // The factory hands out the fixture's one engine, so its queued rounds and records outlive
        // a replaced controller and can still be checked after it is gone.
        controller = std::make_unique<AgentChatController>(scope, [this] { return engine; });
        // The clock reads clockNow at each call, so a test moves time by assigning the member. It
        // is set before loadChats, which can create a chat, so that loading runs on test time too.
        controller->setClock([this] { return clockNow; });
        if (load)
            controller->loadChats();
    }

    void reopen()
    {
        // The controller goes first because it holds a pointer to the store, and the old store
        // goes before the same file is opened again. Chat objects obtained earlier are then no
        // longer the ones the new controller works with.
        controller.reset();
        store.reset();
        openStore();
        makeController();
    }

    bool settled()
    {
        // Callers wrap this in ASSERT_TRUE, since checks on stored contents mean nothing while the
        // turn is still running.
        return turnEnded(*controller);
    }

    QList<std::shared_ptr<AgentMessage>> stored(const std::shared_ptr<AgentChat> &chat) const
    {
        // Reads through a separate AgentChatStore, so it shows what is stored rather than the
        // controller's own list. It needs the chat's id only, so a chat object from before a
        // reopen still works.
        return AgentChatStore(*store).messages(chat->id());
    }

    QStringList storedContents(const std::shared_ptr<AgentChat> &chat) const
    {
        QStringList contents;
        for (const auto &message : stored(chat))
            contents.append(message->content());
        return contents;
    }

    // Messages written straight to the store, then loaded.
    void seedHistory(const QList<std::pair<AgentMessageRole, QString>> &messages)
    {
        const auto chat = controller->currentChat();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            AgentMessage message(chat->id(), messages[i].first, messages[i].second);
            // Messages lie one second apart, starting 1000 seconds before the clock: the first at
            // -1000, the eighteenth at -983. Their order is thus defined, and they come before a
            // message sent at clockNow as long as fewer than 1000 are seeded.
            message.setCreatedAt(clockNow.addSecs(-1000 + i));
            AgentChatStore(*store).save(message);
        }
        // Saving above bypassed the controller, so its message list and character total are stale
        // until this call.
        controller->loadMessages(chat);
    }
    // Alternating user and assistant messages, "mNN " then letters up to the length.
    static QList<std::pair<AgentMessageRole, QString>> alternating(int count, int length)
    {
        // Index 12 with length 10 gives "m12 " and six letters. The prefix takes four characters,
        // so length should be at least 4 and count at most 100. An even count ends with an answer,
        // so a user message sent next keeps the alternation.
        QList<std::pair<AgentMessageRole, QString>> messages;
        for (int i = 0; i < count; ++i)
            messages.append({i % 2 == 0 ? AgentMessageRole::user : AgentMessageRole::assistant,
                             QStringLiteral("m%1 ").arg(i, 2, 10, QChar(u'0')) + QString(length - 4, u'x')});
        return messages;
    }
    // The user text of a recorded summary request.
    static QString summaryRequestText(const RecordedHttpRequest &request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QJsonValue content = body["messages"].toArray().at(0).toObject()["content"];
        // The content may be a plain string or a list of blocks, and in the second case the first
        // block's text is taken. If the body has another shape the result is an empty string,
        // which the callers' comparisons reject.
        return content.isString() ? content.toString() : content.toArray().at(0).toObject()["text"].toString();
    }

    // Members are destroyed in reverse order: the controller goes first, while the notebook,
    // engine and store it uses still exist, and the folder goes last, after the store in it was
    // closed.
    QTemporaryDir folder;
    std::unique_ptr<ObjectStore> store;
    std::shared_ptr<ScriptedAgentEngine> engine = std::make_shared<ScriptedAgentEngine>();
    FakeNotebookData notebook;
    std::shared_ptr<RecordingNotebookChanges> changes = std::make_shared<RecordingNotebookChanges>();
    QUuid scopeId = QUuid::createUuid();
    // A fixed instant in UTC, so no result depends on the machine's clock or time zone.
    QDateTime clockNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    // Runs on across controllers, since makeController does not reset it.
    int providerCalls = 0;
    std::unique_ptr<AgentChatController> controller;
};

// Sending --------------------------------------------------------------------------------

TEST_F(AgentConversation, SendMessageRefusesBlankTextNoChatAndARunningTurn)
{
    EXPECT_FALSE(controller->sendMessage("  \n\t"));
    // A refused send must leave no user message behind.
    EXPECT_TRUE(stored(controller->currentChat()).isEmpty());

    // The closed gate keeps the first turn running, so the second send meets a turn in progress
    // and not a finished one.
    auto gate = std::make_shared<ScriptGate>();
    auto round = ScriptedAgentEngine::answer("ok");
    round.gate = gate;
    engine->rounds.push_back(round);
    ASSERT_TRUE(controller->sendMessage("first"));
    EXPECT_FALSE(controller->sendMessage("while streaming"));
    gate->open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(storedContents(controller->currentChat()), (QStringList{"first", "ok"}));

    controller.reset();
    // Made without loading, so this controller has no current chat to send to.
    makeController(false, false);
    EXPECT_FALSE(controller->sendMessage("no chat yet"));
    // The engine is shared with the first controller, so a count of one shows that neither refused
    // send reached the model.
    EXPECT_EQ(engine->roundCalls.size(), 1);
}

TEST_F(AgentConversation, TheFirstMessageTitlesTheChatWithSixtyPerceivedCharactersAndIsStoredUntrimmed)
{
    // 59 letters, then a family emoji and an "e" with two combining marks: 61 perceived characters.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // This is three code units but one perceived character, and the emoji is several code points
    // held together by joiners. Counting code units would cut inside them; counting perceived
    // characters makes the emoji the sixtieth and drops this one.
    const QString accented = QString::fromUtf8("e\u0301\u0323");
    const QString text = QString(59, u'a') + family + accented;
    // The surrounding blanks show two treatments: the title is built from the trimmed text, while
    // the stored message keeps them.
    const QString typed = "  " + text + " \n";
    engine->rounds.push_back(ScriptedAgentEngine::answer("hi"));
    engine->rounds.push_back(ScriptedAgentEngine::answer("again"));
    const auto chat = controller->currentChat();
    const QDateTime created = chat->updatedAt();
    // Without this step the update time set by sending would equal the creation time, and the
    // check against created could not tell them apart.
    clockNow = clockNow.addSecs(30);

    ASSERT_TRUE(controller->sendMessage(typed));
    EXPECT_EQ(chat->title(), QString(59, u'a') + family);
    EXPECT_EQ(graphemeCount(chat->title()), 60);
    EXPECT_EQ(chat->updatedAt(), clockNow);
    EXPECT_NE(chat->updatedAt(), created);
    ASSERT_TRUE(settled());

    clockNow = clockNow.addSecs(30);
    ASSERT_TRUE(controller->sendMessage("second"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(chat->title(), QString(59, u'a') + family);
    // The clock has moved another 30 seconds, so the expected value is the time of the first send:
    // a later message changes neither the title nor the update time.
    EXPECT_EQ(chat->updatedAt(), clockNow.addSecs(-30));

    reopen();
    // After the reopen the used chat is no longer in front, because loading puts a new empty chat
    // before it. It is therefore the last in the list.
    const auto reread = controller->chats().last();
    EXPECT_EQ(reread->title(), QString(59, u'a') + family);
    EXPECT_EQ(storedContents(reread).first(), typed);
}

// One turn ----------------------------------------------------------------------------------

TEST_F(AgentConversation, ARoundWithoutToolsStoresItsThinkingThenItsText)
{
    auto round = ScriptedAgentEngine::answer("The answer.", {}, "Let me see");
    engine->rounds.push_back(round);
    SignalCounter streamingFlags(&notebook, &AgentNotebookData::isAgentStreamingChanged);
    clockNow = clockNow.addSecs(5);
    ASSERT_TRUE(controller->sendMessage("why?"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(engine->roundCalls.size(), 1);
    // The clock stands still during the turn, so the measured thinking time is zero, yet the
    // element records 1 second as its smallest duration.
    EXPECT_EQ(storedContents(controller->currentChat()),
              (QStringList{"why?", thinkingElement("Let me see", 1) + "The answer."}));
    EXPECT_TRUE(controller->streamingParts().isEmpty());
    EXPECT_FALSE(notebook.streaming);
    // One signal for the start of streaming and one for its end.
    EXPECT_EQ(streamingFlags.count(), 2);
    EXPECT_EQ(controller->messages().size(), 2);
    // Four characters for "why?" and eleven for "The answer."; the thinking markup in the stored
    // message is not counted.
    EXPECT_EQ(controller->cachedTotalCharacters(), 4 + 11);
    EXPECT_FALSE(controller->error());
    // A turn opens with these two events before its tools run, which is why checks on tool events
    // elsewhere skip the first two entries.
    EXPECT_EQ(engine->events.first(), "clear");
    EXPECT_EQ(engine->events.at(1), "prefetch");
}

TEST_F(AgentConversation, ToolsRunOneAfterAnotherInTheModelsOrderAndAreRecordedSo)
{
    auto slow = std::make_shared<ScriptGate>();
    // A scripted tool is given as its answer, an optional gate that holds it, and an optional
    // effect on the engine. This gate keeps the first tool running while the parts are inspected.
    engine->tools["list_tables"] = {"orders, items", slow, nullptr};
    engine->tools["get_table_schema"] = {"id int", nullptr, nullptr};
    engine->rounds.push_back(ScriptedAgentEngine::answer(
        "Looking", {call("t1", "list_tables"), call("t2", "get_table_schema", {{"table_name", "orders"}})}, "plan"));
    engine->rounds.push_back(ScriptedAgentEngine::answer("Done."));
    ASSERT_TRUE(controller->sendMessage("go"));

    ASSERT_TRUE(waitUntil([&] { return engine->events.contains("start:list_tables"); }));
    // Both calls are announced before the first tool runs; the second waits for the first.
    const auto &parts = controller->streamingParts();
    // One part for the thinking, one for the text and one for each of the two calls.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[2].asToolCall()->displayText, "Listing all tables");
    EXPECT_FALSE(parts[2].asToolCall()->isComplete);
    EXPECT_EQ(parts[3].asToolCall()->round, 1);
    EXPECT_EQ(parts[3].asToolCall()->displayText, "Reading orders schema");
    // Gives a wrongly started second tool the chance to show itself; without it, the missing event
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine->events.contains("start:get_table_schema"));
    slow->open();
    ASSERT_TRUE(settled());

    // Skips "clear" and "prefetch". A start before the previous end would show that the tools
    // overlapped.
    EXPECT_EQ(engine->events.mid(2, 4),
              (QStringList{"start:list_tables", "end:list_tables", "start:get_table_schema", "end:get_table_schema"}));
    // The tool answers do not appear in the stored markup of these two reading tools, only their
    // labels. The second round's text follows directly after the elements.
    EXPECT_EQ(storedContents(controller->currentChat()).last(),
              thinkingElement("plan", 1) + "Looking\n" + toolCallElement("list_tables", "Listing all tables")
                  + toolCallElement("get_table_schema", "Reading orders schema") + "Done.");

    // Round 2 gets round 1's answer with its signed thinking, then the results in call order.
    ASSERT_EQ(engine->roundCalls.size(), 2);
    const auto &sent = engine->roundCalls[1].messages;
    // The user's message, the assistant's answer with its calls, and one result per call.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[1].role, BedrockGLMChatMessage::Role::assistant);
    ASSERT_EQ(sent[1].thinkingBlocks.size(), 1);
    const auto *thinking = std::get_if<ResponseContentBlock::Thinking>(&sent[1].thinkingBlocks[0].value);
    ASSERT_TRUE(thinking);
    EXPECT_EQ(thinking->thinking, "plan");
    EXPECT_EQ(thinking->signature, "sig-plan");
    EXPECT_EQ(sent[2].role, BedrockGLMChatMessage::Role::tool);
    // Results are tied to their calls by id, so both the ids and the order are checked.
    EXPECT_EQ(sent[2].toolCallId, "t1");
    EXPECT_EQ(sent[2].content, "orders, items");
    EXPECT_EQ(sent[3].toolCallId, "t2");
    EXPECT_EQ(sent[3].name, "get_table_schema");
}

// Text that lacks a final line feed gets one before the first tool call, and text that already
// ends with one gets no second.
TEST_F(AgentConversation, ALineFeedSeparatesAnswerTextFromItsFirstToolCallOnlyWhenNeeded)
{
    const struct {
        QString text;
        QString stored;
    } cases[] = {
        {"", toolCallElement("list_databases", "Listing databases")},
        {"Text", "Text\n" + toolCallElement("list_databases", "Listing databases")},
        {"Text\n", "Text\n" + toolCallElement("list_databases", "Listing databases")},
    };
    for (const auto &c : cases) {
        engine->rounds.push_back(ScriptedAgentEngine::answer(c.text, {call("d", "list_databases")}));
        // A round without a tool call ends the turn.
        engine->rounds.push_back(ScriptedAgentEngine::answer(""));
        // A new chat per case makes the last stored message the one this case produced.
        controller->startNewChat();
        ASSERT_TRUE(controller->sendMessage("q"));
        ASSERT_TRUE(settled());
        EXPECT_EQ(storedContents(controller->currentChat()).last(), c.stored) << c.text.toStdString();
    }
}

TEST_F(AgentConversation, ATurnEndsAfterOneHundredRoundsWithTheLastRoundsToolsRecorded)
{
    // Nothing is queued, so each round comes from this function and asks for another tool. The
    // turn would go on forever without a limit on its rounds.
    engine->roundAfterScript = [](int index) {
        return ScriptedAgentEngine::answer("", {call(QString::number(index), "list_databases")});
    };
    ASSERT_TRUE(controller->sendMessage("loop"));
    // Has its own time limit because a hundred rounds have to run.
    ASSERT_TRUE(waitUntil([&] { return !controller->isStreaming(); }, 20000));
    EXPECT_EQ(engine->roundCalls.size(), 100);
    // The tool of the hundredth round still runs and is recorded, although no further round is
    // left to receive its answer.
    EXPECT_EQ(engine->events.count("end:list_databases"), 100);
    const QString content = storedContents(controller->currentChat()).last();
    EXPECT_EQ(content.count("<tool_call"), 100);
    EXPECT_TRUE(content.endsWith(toolCallElement("list_databases", "Listing databases")));
    // Reaching the limit is a normal end of the turn and reports no error.
    EXPECT_FALSE(controller->error());
}

TEST_F(AgentConversation, ALaterRoundsFailureKeepsTheEarlierRoundsAndShowsTheError)
{
    engine->rounds.push_back(ScriptedAgentEngine::answer("one", {call("a", "list_databases")}, "r1"));
    engine->rounds.push_back(ScriptedAgentEngine::answer("two", {call("b", "list_tables")}));
    ScriptedAgentEngine::Round failing = ScriptedAgentEngine::answer("lost");
    // This round fails after two complete ones, so its own text "lost" must not show up in the
    // stored answer.
    failing.failure = "The model service failed";
    engine->rounds.push_back(failing);
    ASSERT_TRUE(controller->sendMessage("q"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller->error(), describe("The model service failed"));
    // The rounds that finished are stored as one assistant message, with their texts and tool
    // elements in the order they ran.
    EXPECT_EQ(storedContents(controller->currentChat()).last(),
              thinkingElement("r1", 1) + "one\n" + toolCallElement("list_databases", "Listing databases") + "two\n"
                  + toolCallElement("list_tables", "Listing all tables"));
    EXPECT_TRUE(controller->streamingParts().isEmpty());

    // The next turn clears the error.
    engine->rounds.push_back(ScriptedAgentEngine::answer("fine"));
    ASSERT_TRUE(controller->sendMessage("again"));
    EXPECT_FALSE(controller->error());
    ASSERT_TRUE(settled());
}

TEST_F(AgentConversation, QueuedNotebookChangesApplyBetweenRoundsInOrder)
{
    // The effect leaves its changes on the engine while the tool runs. Nothing reaches the
    // notebook until the controller collects them after the round.
    engine->tools["create_text_block"] = {"created", nullptr, [](ScriptedAgentEngine &e) {
                                              BlockCreationRequest request;
                                              request.title = "Notes";
                                              e.creations.append(request);
                                              e.infoUpdate = NotebookInfoUpdate{"Sales", ""};
                                              e.arrangement = DashboardArrangementRequest{{{"b1", {}, {}, {}, {}}, {"b2", {}, {}, {}, {}}}, true};
                                          }};
    engine->tools["set_notebook_info"] = {"set", nullptr, [](ScriptedAgentEngine &e) {
                                              // Assigns over the same single slot the first tool
                                              // used. If changes were collected at the end of the
                                              // turn, "Revenue" would have replaced "Sales" and
                                              // the first title would be missing from the log.
                                              e.infoUpdate = NotebookInfoUpdate{"Revenue", "By month"};
                                          }};
    engine->rounds.push_back(ScriptedAgentEngine::answer("", {call("c", "create_text_block")}));
    engine->rounds.push_back(ScriptedAgentEngine::answer("", {call("i", "set_notebook_info")}));
    engine->rounds.push_back(ScriptedAgentEngine::answer("ok"));
    ASSERT_TRUE(controller->sendMessage("build"));
    ASSERT_TRUE(settled());
    // Within a round, new blocks come first, then the notebook's title and description, then the
    // dashboard arrangement.
    EXPECT_EQ(notebook.applied,
              (QStringList{"block:Notes", "title:Sales", "dashboard:2:1", "title:Revenue", "description:By month"}));
    // Applied creations are taken off the queue, otherwise the next round would create the block
    // again.
    EXPECT_TRUE(engine->creations.isEmpty());
}

TEST_F(AgentConversation, ATableChatAsksForItsTableEveryRoundAndGivesToolsNoBlocks)
{
    controller.reset();
    makeController(true);
    engine->rounds.push_back(ScriptedAgentEngine::answer("", {call("s", "get_table_schema")}));
    engine->rounds.push_back(ScriptedAgentEngine::answer("ok"));
    ASSERT_TRUE(controller->sendMessage("describe"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(engine->roundCalls.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto *table = engine->roundCalls[i].surface.asTable();
        ASSERT_TRUE(table && table->context);
        // Round one sees "orders_1" and round two "orders_2". The match is exact, so an extra call
        // to the provider outside the rounds would shift the numbers and fail here too.
        EXPECT_EQ(table->context->tableName, QStringLiteral("orders_%1").arg(i + 1));
    }
    ASSERT_EQ(engine->toolBlocks.size(), 1);
    // A table chat's scope has no notebook to take blocks from, so the tool receives an empty
    // list.
    EXPECT_TRUE(engine->toolBlocks[0].isEmpty());
}

TEST_F(AgentConversation, WithoutAISettingsATurnSendsNothingAndSaysWhatToFill)
{
    // The settings are cleared after the controller was made, so this also shows that they are
    // looked at when a turn runs.
    configuration = {};
    // The send is still accepted: the message is stored first, and the missing settings come out
    // as the turn's error.
    ASSERT_TRUE(controller->sendMessage("hello"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller->error(), clients.notConfiguredMessage());
    EXPECT_FALSE(clients.notConfiguredMessage().isEmpty());
    EXPECT_TRUE(engine->roundCalls.isEmpty());
    EXPECT_FALSE(engine->events.contains("prefetch"));
    EXPECT_EQ(aws.count("Model"), 0);
    EXPECT_EQ(storedContents(controller->currentChat()), QStringList{"hello"});
}

TEST_F(AgentConversation, WithoutAIClientsATurnSendsNothing)
{
    // Filled by hand instead of through scopeOver, so everything except the id and the store keeps
    // its default, and no AI clients are set.
    AgentChatScope scope;
    scope.scopeId = scopeId;
    scope.modelContainer = store.get();
    controller = std::make_unique<AgentChatController>(scope, [this] { return engine; });
    controller->loadChats();
    ASSERT_TRUE(controller->sendMessage("hello"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(controller->error(), "AI is not available.");
    EXPECT_TRUE(engine->roundCalls.isEmpty());
}

// Stopping --------------------------------------------------------------------------------

TEST_F(AgentConversation, StopEndsTheWorkWhereverTheTurnIs)
{
    enum class Where { beforeAnything, midStream, duringTool };
    const struct {
        Where where;
        const char *name;
    } cases[] = {{Where::beforeAnything, "before anything"}, {Where::midStream, "mid-stream"}, {Where::duringTool, "during a write waiting for approval"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rounds, events and tools left by the case before would otherwise be picked up or counted
        // in this one.
        engine->rounds.clear();
        engine->events.clear();
        engine->tools.clear();
        auto gate = std::make_shared<ScriptGate>();
        if (c.where == Where::duringTool) {
            // The effect queues a block creation, and the checks below expect it to be dropped
            // with the stopped round.
            engine->tools["run_write_query"] = {"declined", gate, [](ScriptedAgentEngine &e) {
                                                    BlockCreationRequest request;
                                                    request.title = "Dropped";
                                                    e.creations.append(request);
                                                }};
            engine->rounds.push_back(ScriptedAgentEngine::answer(
                "Changing", {call("w", "run_write_query", {{"query", "DELETE FROM t WHERE id = 1"}}), call("l", "list_tables")}));
        } else {
            auto round = ScriptedAgentEngine::answer("never stored");
            // The flag of a piece tells thinking (true) from answer text (false). Clearing the
            // pieces holds the round open with nothing streamed yet.
            if (c.where == Where::midStream)
                round.pieces = {{true, "hmm"}, {false, "Partial"}};
            else
                round.pieces.clear();
            round.gate = gate;
            engine->rounds.push_back(round);
        }
        controller->startNewChat();
        notebook.applied.clear();
        ASSERT_TRUE(controller->sendMessage("q"));
        ASSERT_TRUE(waitUntil([&] {
            return c.where == Where::duringTool ? engine->events.contains("start:run_write_query")
                                                : engine->roundCalls.size() > 0;
        }));
        // Calls from earlier cases are still in the record, so the later check compares with this
        // count and not with a fixed number.
        const int roundsBefore = int(engine->roundCalls.size());
        controller->stopStreaming();
        // These checks run without a wait in between, so the stop must take effect before
        // stopStreaming returns.
        EXPECT_FALSE(controller->isStreaming());
        EXPECT_FALSE(notebook.streaming);
        EXPECT_TRUE(controller->streamingParts().isEmpty());
        EXPECT_TRUE(gate->isOpen()) << "the work in flight was ended";
        // The work behind the stop winds down on the event loop. A started round must have
        // finished, and with a tool the second "clear" marks the end, the first having come at the
        // turn's start.
        ASSERT_TRUE(waitUntil([&] {
            return engine->roundsFinished == engine->roundCalls.size()
                   && (c.where != Where::duringTool || engine->events.count("clear") >= 2);
        }));

        const QStringList contents = storedContents(controller->currentChat());
        switch (c.where) {
        case Where::beforeAnything:
            // Nothing was streamed, so no assistant message is stored for this turn.
            EXPECT_EQ(contents, QStringList{"q"});
            break;
        case Where::midStream:
            // What had been streamed is kept, thinking included, while the round's full text
            // "never stored" is not.
            EXPECT_EQ(contents, (QStringList{"q", thinkingElement("hmm", 1) + "Partial"}));
            break;
        case Where::duringTool:
            // The stopped write's answer is kept for the model; the call not started has none.
            EXPECT_EQ(contents, (QStringList{"q", "Changing\n"
                                                      + toolCallElement("run_write_query", "DELETE FROM t WHERE id = 1",
                                                                        QStringLiteral("declined"))
                                                      + toolCallElement("list_tables", "Listing all tables")}));
            EXPECT_TRUE(engine->events.contains("stopped:run_write_query"));
            EXPECT_FALSE(engine->events.contains("start:list_tables")) << "no further tool starts";
            EXPECT_TRUE(notebook.applied.isEmpty()) << "the round's queued changes are dropped";
            EXPECT_TRUE(engine->creations.isEmpty());
            break;
        }
        EXPECT_EQ(engine->roundCalls.size(), roundsBefore) << "no further round";
        // A stop the user asked for is not reported as an error.
        EXPECT_FALSE(controller->error());
        // The controller's list must agree with the store after the stop, without loading again.
        EXPECT_EQ(controller->messages().size(), contents.size());
    }
}

TEST_F(AgentConversation, AStoppedTurnThatFinishesLateChangesNothingOfTheNewerTurn)
{
    // The old tool is slow and does not heed stop: it ends only when the test says so.
    auto slow = std::make_shared<ScriptGate>();
    engine->tools["list_tables"] = {"tables", slow, nullptr, true};
    // The second call of the same tool is there to show whether the old turn goes on once its slow
    // tool ends.
    engine->rounds.push_back(ScriptedAgentEngine::answer("Listing", {call("l", "list_tables"), call("m", "list_tables")}));
    ASSERT_TRUE(controller->sendMessage("first"));
    ASSERT_TRUE(waitUntil([&] { return engine->events.contains("start:list_tables"); }));
    controller->stopStreaming();
    EXPECT_FALSE(controller->isStreaming());

    auto newer = std::make_shared<ScriptGate>();
    auto round = ScriptedAgentEngine::answer("Second answer");
    // Only "Second" is streamed while the gate is closed; the stored answer at the end is the
    // round's full text, "Second answer".
    round.pieces = {{false, "Second"}};
    round.gate = newer;
    engine->rounds.push_back(round);
    ASSERT_TRUE(controller->sendMessage("second"));
    // A single part means that the newer turn is streaming and that no part of the stopped turn is
    // left.
    ASSERT_TRUE(waitUntil([&] { return controller->streamingParts().size() == 1; }));

    slow->open();
    ASSERT_TRUE(waitUntil([&] { return engine->events.contains("stopped:list_tables"); }));
    // Lets the old turn's late ending run through the event loop, so that damage it might do to
    // the newer turn would be visible below.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->events.count("start:list_tables"), 1) << "the old turn starts no further tool";
    EXPECT_TRUE(controller->isStreaming());
    EXPECT_TRUE(notebook.streaming);
    // The end of the old turn must not clear the flag, the task or the parts, which by now belong
    // to the newer one.
    EXPECT_TRUE(controller->hasStreamingTask());
    EXPECT_EQ(controller->streamingParts(), QList<StreamingPart>{StreamingPart::text("Second")});
    EXPECT_FALSE(controller->error());

    newer->open();
    ASSERT_TRUE(settled());
    // The stopped answer was stored at the stop with both calls as plain elements, and the late
    // result "tables" is not added to it.
    EXPECT_EQ(storedContents(controller->currentChat()),
              (QStringList{"first",
                           "Listing\n" + toolCallElement("list_tables", "Listing all tables")
                               + toolCallElement("list_tables", "Listing all tables"),
                           "second", "Second answer"}));
}

// A stopped write's answer that comes in after its stored turn was retried away is not written
// back: the store keeps the newer answer only.
TEST_F(AgentConversation, AStoppedWritesLateAnswerWritesNoRetriedTurnBack)
{
    const QString stoppedAfterOne = QStringLiteral("Error executing statement: The query was stopped after 1 of 2 statements");
    auto slow = std::make_shared<ScriptGate>();
    // The last field makes the tool ignore the stop, so it keeps running until the test opens the
    // gate.
    engine->tools["run_write_query"] = {stoppedAfterOne, slow, nullptr, true};
    engine->rounds.push_back(
        ScriptedAgentEngine::answer("Writing", {call("w", "run_write_query", {{"query", "INSERT INTO t VALUES (1)"}})}));
    ASSERT_TRUE(controller->sendMessage("first"));
    ASSERT_TRUE(waitUntil([&] { return engine->events.contains("start:run_write_query"); }));
    controller->stopStreaming();
    // The user's message and the stopped answer, which stopStreaming has already stored.
    ASSERT_EQ(controller->messages().size(), 2);

    engine->rounds.push_back(ScriptedAgentEngine::answer("Again"));
    // Retrying the stopped answer removes it and answers the same user message again.
    controller->retry(controller->messages()[1]->id());
    // The count is 2 before and after the retry, so the streaming flag is needed as well. The
    // retried turn finishes with the old write still held: once its answer is removed from the
    // history there is nothing to wait for.
    ASSERT_TRUE(waitUntil([&] { return controller->messages().size() == 2 && !controller->isStreaming(); }));
    slow->open();
    ASSERT_TRUE(waitUntil([&] { return engine->events.contains("stopped:run_write_query"); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(settled());
    const std::shared_ptr<AgentChat> chat = controller->currentChat();
    EXPECT_EQ(storedContents(chat), (QStringList{"first", "Again"}));
    // Reads again from the reopened file, so objects the old store kept in memory cannot hide a
    // late write.
    reopen();
    EXPECT_EQ(storedContents(chat), (QStringList{"first", "Again"}));
}

// A message sent right after the Stop, while the stopped write still winds down on the server,
// reaches the model only once the write has answered: the history then says what each write of
// the stopped round did, the one the Stop kept from starting too. Meanwhile the window answers,
// and a second Stop during that wait loses nothing of the first.
TEST_F(AgentConversation, AMessageSentRightAfterAStopReachesTheModelWithTheStoppedWritesAnswers)
{
    const QString stoppedMidway = QStringLiteral("Error executing statement: The query was stopped after 3 of 9 statements");
    for (const bool stoppedAgainWhileWaiting : {false, true}) {
        SCOPED_TRACE(stoppedAgainWhileWaiting ? "stopped again while it waits" : "sent once");
        engine->rounds.clear();
        // Cleared so that the stopped turn's round is index 0 and the round for the newest message
        // is index 1.
        engine->roundCalls.clear();
        engine->events.clear();
        auto writing = std::make_shared<ScriptGate>();
        engine->tools["run_write_query"] = {stoppedMidway, writing, nullptr, true};
        engine->rounds.push_back(ScriptedAgentEngine::answer(
            "Writing", {call("w1", "run_write_query", {{"query", "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"}}),
                        call("w2", "run_write_query", {{"query", "DELETE FROM t"}})}));
        controller->startNewChat();
        ASSERT_TRUE(controller->sendMessage("write"));
        ASSERT_TRUE(waitUntil([&] { return engine->events.contains("start:run_write_query"); }));
        controller->stopStreaming();

        engine->rounds.push_back(ScriptedAgentEngine::answer("Noted"));
        ASSERT_TRUE(controller->sendMessage("what happened?"));
        if (stoppedAgainWhileWaiting) {
            // Stops the waiting turn before it has asked the model. The first stopped write still
            // owes its answer, and the next send has to wait for it just the same.
            controller->stopStreaming();
            ASSERT_TRUE(controller->sendMessage("and now?"));
        }
        bool answered = false;
        // A zero timer fires as soon as the event loop runs, so it shows that the turn waits
        // without blocking the thread.
        QTimer::singleShot(0, [&answered] { answered = true; });
        // This wait is meant to run out: false is the wanted result, as the second round must not
        // begin while the write is held.
        EXPECT_FALSE(waitUntil([&] { return engine->roundCalls.size() > 1; }, 300)) << "the model was asked before the write answered";
        EXPECT_TRUE(answered) << "the window answers while the turn waits";
        EXPECT_TRUE(controller->isStreaming());

        writing->open();
        ASSERT_TRUE(settled());
        // In the second pass "what happened?" was stopped while waiting, so it adds no round of
        // its own.
        ASSERT_EQ(engine->roundCalls.size(), 2) << "one round for the stopped turn, one for the newest message";
        EXPECT_EQ(engine->events.count("start:run_write_query"), 1) << "the second write never started";
        QStringList assistantTexts;
        for (const BedrockGLMChatMessage &message : engine->roundCalls[1].messages)
            if (message.role == BedrockGLMChatMessage::Role::assistant)
                assistantTexts.append(message.content.value_or(QString()));
        // The stored elements reach the model as plain lines, one result per write. The write that
        // was not started gets a result too, so the model does not have to guess whether it ran.
        EXPECT_EQ(assistantTexts, QStringList{"Writing\nResult of run_write_query: " + stoppedMidway
                                              + "\nResult of run_write_query: The query was stopped before any of its statements ran\n"});
        const QStringList contents = storedContents(controller->currentChat());
        // The number of messages differs between the passes because the second one also stores
        // "and now?". The checks therefore use index 1 and the last entry.
        ASSERT_GE(contents.size(), 2);
        // The label shown to the user leaves out "Error executing statement: ", while the answer
        // kept for the model has the full text. For the write that did not start, both are the
        // same sentence.
        EXPECT_EQ(contents[1], "Writing\n"
                                   + toolCallElement("run_write_query", "The query was stopped after 3 of 9 statements", stoppedMidway)
                                   + toolCallElement("run_write_query", "The query was stopped before any of its statements ran",
                                                     QStringLiteral("The query was stopped before any of its statements ran")));
        EXPECT_EQ(contents.last(), "Noted");
    }
}

// A Stop in a later round keeps what the turn's earlier writes did: the model hears they ran.
TEST_F(AgentConversation, AStopKeepsWhatTheTurnsEarlierWritesDid)
{
    // The line break matters: the model's history below shows this answer on one line, with a
    // space in its place.
    const QString ran = QStringLiteral("Statement executed successfully.\n1 row(s) affected.");
    engine->tools["run_write_query"] = {ran, nullptr, nullptr};
    engine->rounds.push_back(
        ScriptedAgentEngine::answer("Writing", {call("w1", "run_write_query", {{"query", "INSERT INTO t VALUES (1)"}}),
                                                call("l", "list_tables")}));
    auto streaming = ScriptedAgentEngine::answer("never stored");
    streaming.pieces = {{false, "Now"}};
    streaming.gate = std::make_shared<ScriptGate>();
    engine->rounds.push_back(streaming);
    ASSERT_TRUE(controller->sendMessage("write"));
    ASSERT_TRUE(waitUntil([&] { return engine->roundCalls.size() == 2; }));
    controller->stopStreaming();
    // The write keeps its answer in the stored element and the reading tool does not. "Now" is the
    // text streamed in the second round up to the stop.
    EXPECT_EQ(storedContents(controller->currentChat()).last(),
              "Writing\n" + toolCallElement("run_write_query", "INSERT INTO t VALUES (1)", ran)
                  + toolCallElement("list_tables", "Listing all tables") + "Now");

    engine->rounds.push_back(ScriptedAgentEngine::answer("Noted"));
    ASSERT_TRUE(controller->sendMessage("what happened?"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(engine->roundCalls.size(), 3);
    const QList<BedrockGLMChatMessage> &history = engine->roundCalls[2].messages;
    ASSERT_GE(history.size(), 2);
    // The listing has no stored answer and leaves no line here, so the write's result is followed
    // directly by the text of the stopped round.
    EXPECT_EQ(history[1].content.value_or(QString()),
              "Writing\nResult of run_write_query: Statement executed successfully. 1 row(s) affected.\nNow");
}

TEST_F(AgentConversation, ATurnsAnswerGoesToTheChatItBeganIn)
{
    const auto first = controller->currentChat();
    auto gate = std::make_shared<ScriptGate>();
    auto round = ScriptedAgentEngine::answer("Answer for the first chat");
    round.gate = gate;
    engine->rounds.push_back(round);
    ASSERT_TRUE(controller->sendMessage("question"));

    // Another chat of the scope, picked from the history while the turn runs.
    AgentChat other(scopeId, "Older");
    // Placed 100 seconds before the clock so that it sorts behind the running chat; the list has
    // the newest first, hence constLast below.
    other.setCreatedAt(clockNow.addSecs(-100));
    AgentChatStore(*store).save(other);
    auto otherChat = AgentChatStore(*store).chats(scopeId).constLast();
    ASSERT_EQ(otherChat->id(), other.id());
    AgentMessage old(otherChat->id(), AgentMessageRole::user, "old words");
    AgentChatStore(*store).save(old);
    // Selecting a chat and loading its messages are two separate steps, and the message list and
    // character total checked below belong to the loaded chat.
    controller->setCurrentChat(otherChat);
    controller->loadMessages(otherChat);
    // Taken from the other chat, so the check after the turn shows that the answer's characters
    // were not added to the wrong total.
    const qsizetype characters = controller->cachedTotalCharacters();
    EXPECT_TRUE(controller->isStreaming()) << "selecting a chat does not stop the turn";

    gate->open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(storedContents(first), (QStringList{"question", "Answer for the first chat"}));
    EXPECT_EQ(storedContents(otherChat), QStringList{"old words"});
    // The answer went to the first chat in the store and must not appear in the list of the chat
    // now on display.
    EXPECT_EQ(controller->messages().size(), 1);
    EXPECT_EQ(controller->cachedTotalCharacters(), characters);

    // A stopped turn's streamed text also goes to the chat it began in.
    controller->setCurrentChat(first);
    controller->loadMessages(first);
    auto held = std::make_shared<ScriptGate>();
    auto streaming = ScriptedAgentEngine::answer("x");
    streaming.pieces = {{false, "Half"}};
    streaming.gate = held;
    engine->rounds.push_back(streaming);
    ASSERT_TRUE(controller->sendMessage("more"));
    ASSERT_TRUE(waitUntil([&] { return !controller->streamingParts().isEmpty(); }));
    controller->setCurrentChat(otherChat);
    controller->loadMessages(otherChat);
    // The stop happens while the other chat is selected, so the partial text has to follow the
    // turn's own chat and not the current one.
    controller->stopStreaming();
    EXPECT_EQ(storedContents(first).last(), "Half");
    EXPECT_EQ(storedContents(otherChat), QStringList{"old words"});
    EXPECT_EQ(controller->messages().size(), 1);
}

TEST_F(AgentConversation, ANewChatOrReleasingTheControllerStopsTheToolWork)
{
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "new chat");
        if (!controller)
            makeController();
        engine->events.clear();
        auto gate = std::make_shared<ScriptGate>();
        engine->tools["run_query"] = {"rows", gate, nullptr};
        engine->rounds.push_back(ScriptedAgentEngine::answer("", {call("q", "run_query"), call("r", "run_query")}));
        controller->startNewChat();
        // Kept separately because the controller may be gone by the time the store is read.
        const auto chat = controller->currentChat();
        ASSERT_TRUE(controller->sendMessage("q"));
        ASSERT_TRUE(waitUntil([&] { return engine->events.contains("start:run_query"); }));
        if (release)
            controller.reset();
        else
            controller->startNewChat();
        // Starting a new chat and releasing the controller must both end the running tool, just as
        // a stop does.
        EXPECT_TRUE(gate->isOpen());
        // The engine is held by the fixture, so its record can still be followed after the
        // controller was released. The second "clear" marks the end of the old turn's work.
        ASSERT_TRUE(waitUntil([&] { return engine->events.count("clear") >= 2; }));
        EXPECT_EQ(engine->events.count("start:run_query"), 1);
        // Differs from stopStreaming, which stores the tool calls announced so far: here the
        // unfinished answer is dropped and just the user's message remains.
        EXPECT_EQ(storedContents(chat), QStringList{"q"}) << "nothing of the stopped turn is stored";
        if (!release) {
            EXPECT_FALSE(controller->isStreaming());
            EXPECT_FALSE(notebook.streaming);
            EXPECT_TRUE(controller->currentChat()->id() != chat->id());
        }
    }
}

// The chat store --------------------------------------------------------------------------

TEST_F(AgentConversation, AScopeAlwaysOpensOnAnEmptyChatAcrossReopenedStores)
{
    ASSERT_EQ(controller->chats().size(), 1);
    const auto first = controller->currentChat();
    EXPECT_EQ(first->title(), "New Chat");
    EXPECT_TRUE(controller->messages().isEmpty());

    reopen(); // the newest chat is still empty: reused
    ASSERT_EQ(controller->chats().size(), 1);
    EXPECT_EQ(controller->currentChat()->id(), first->id());

    engine->rounds.push_back(ScriptedAgentEngine::answer("answer"));
    ASSERT_TRUE(controller->sendMessage("question"));
    ASSERT_TRUE(settled());
    // Makes the chat created by the reopen newer than the used one, so that their order is
    // defined.
    clockNow = clockNow.addSecs(10);
    reopen(); // the newest has messages: a new chat in front
    ASSERT_EQ(controller->chats().size(), 2);
    EXPECT_EQ(controller->chats().last()->id(), first->id());
    const auto second = controller->currentChat();
    EXPECT_EQ(controller->chats().first()->id(), second->id());
    EXPECT_NE(second->id(), first->id());

    // Called twice to show that neither call adds a chat while the newest one is empty.
    controller->startNewChat();
    controller->startNewChat();
    EXPECT_EQ(controller->chats().size(), 2) << "the newest empty chat is reused";
    EXPECT_EQ(controller->currentChat()->id(), second->id());

    // Going back to the first chat loads its messages and counts them.
    controller->setCurrentChat(controller->chats().last());
    controller->loadMessages(controller->chats().last());
    EXPECT_EQ(controller->messages().size(), 2);
    // Eight characters for "question" and six for "answer".
    EXPECT_EQ(controller->cachedTotalCharacters(), 8 + 6);

    // The table chat's history list: the newest is empty, so it is only touched.
    clockNow = clockNow.addSecs(10);
    // Moves the empty chat's update time to now but, unlike startNewChat, leaves the current chat
    // as it is.
    controller->prepareEmptyChat();
    EXPECT_EQ(controller->chats().size(), 2);
    EXPECT_EQ(controller->chats().first()->updatedAt(), clockNow);
    EXPECT_EQ(controller->currentChat()->id(), first->id());
}

TEST_F(AgentConversation, DeletingChatsKeepsACurrentChat)
{
    engine->rounds.push_back(ScriptedAgentEngine::answer("a1"));
    ASSERT_TRUE(controller->sendMessage("q1"));
    ASSERT_TRUE(settled());
    const auto older = controller->currentChat();
    // Keeps the two chats apart in time, so it is clear which is the newest.
    clockNow = clockNow.addSecs(5);
    controller->startNewChat();
    const auto newer = controller->currentChat();
    ASSERT_EQ(controller->chats().size(), 2);

    // Not the current chat: only the list changes.
    controller->deleteChat(older);
    EXPECT_EQ(controller->chats().size(), 1);
    EXPECT_EQ(controller->currentChat()->id(), newer->id());
    // Deleting a chat removes its messages as well, not just its entry in the list.
    EXPECT_TRUE(stored(older).isEmpty());
    EXPECT_EQ(AgentChatStore(*store).chats(scopeId).size(), 1);

    // The only chat: a fresh one replaces it.
    controller->deleteChat(newer);
    // The list is not left empty: a replacement with a new id and the default title takes the
    // place of the last chat.
    ASSERT_EQ(controller->chats().size(), 1);
    EXPECT_NE(controller->currentChat()->id(), newer->id());
    EXPECT_EQ(controller->currentChat()->title(), "New Chat");

    // The current chat with others left: the newest remaining becomes current.
    engine->rounds.push_back(ScriptedAgentEngine::answer("a2"));
    ASSERT_TRUE(controller->sendMessage("q2"));
    ASSERT_TRUE(settled());
    const auto kept = controller->currentChat();
    clockNow = clockNow.addSecs(5);
    controller->startNewChat();
    controller->deleteChat(controller->currentChat());
    EXPECT_EQ(controller->currentChat()->id(), kept->id());
    // The chat that becomes current also has its messages loaded, here "q2" and "a2".
    EXPECT_EQ(controller->messages().size(), 2);
}

TEST_F(AgentConversation, RetryAnswersAgainFromAnEarlierMessage)
{
    for (const char *answer : {"a1", "a2"})
        engine->rounds.push_back(ScriptedAgentEngine::answer(answer));
    ASSERT_TRUE(controller->sendMessage("q1"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(controller->sendMessage("q2"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(controller->messages().size(), 4);

    // An id that belongs to no message changes nothing.
    controller->retry(QUuid::createUuid());
    EXPECT_EQ(controller->messages().size(), 4);

    auto gate = std::make_shared<ScriptGate>();
    auto again = ScriptedAgentEngine::answer("again");
    again.gate = gate;
    engine->rounds.push_back(again);
    // Index 1 is the answer "a1". It is removed together with everything after it, leaving "q1" to
    // be answered again.
    controller->retry(controller->messages()[1]->id());
    EXPECT_EQ(controller->messages().size(), 1);
    EXPECT_EQ(controller->cachedTotalCharacters(), 0);
    EXPECT_TRUE(controller->isStreaming());
    // The gate still holds the first retry, so this one meets a running turn and must not remove
    // anything.
    controller->retry(controller->messages()[0]->id());
    EXPECT_EQ(controller->messages().size(), 1) << "no retry while streaming";
    gate->open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(storedContents(controller->currentChat()), (QStringList{"q1", "again"}));
    // The new request carries "q1" alone, so nothing of the removed messages reaches the model.
    EXPECT_EQ(engine->roundCalls.last().messages.size(), 1);

    controller->setFeedback(AgentMessageFeedback::up, controller->messages()[1]->id());
    EXPECT_EQ(stored(controller->currentChat())[1]->feedbackRaw(), "up");
    // An empty optional takes the feedback back, and the stored value is then absent rather than
    // an empty text.
    controller->setFeedback(std::nullopt, controller->messages()[1]->id());
    EXPECT_EQ(stored(controller->currentChat())[1]->feedbackRaw(), std::nullopt);
}

// Streaming parts -------------------------------------------------------------------------

TEST_F(AgentConversation, StreamedPiecesExtendTheLastPartOfTheirKind)
{
    SignalCounter changes(controller.get(), &AgentChatController::streamingPartsChanged);
    // The pieces are appended directly, with no turn running, so the signal count below comes from
    // these calls alone.
    controller->appendStreamingThinking("a");
    const QDateTime firstStart = clockNow;
    // Time passes between two pieces of the same thinking, and the start has to stay at the first
    // piece.
    clockNow = clockNow.addSecs(3);
    controller->appendStreamingThinking("b");
    EXPECT_EQ(controller->reasoningStartTime(), firstStart);
    controller->appendStreamingText("x");
    controller->appendStreamingText("y");
    controller->appendStreamingThinking("c"); // reasoning after text: a new part and a new start
    EXPECT_EQ(controller->reasoningStartTime(), clockNow);
    // One signal for each of the five pieces, whether it extended a part or began one.
    EXPECT_EQ(changes.count(), 5);
    EXPECT_EQ(controller->streamingParts(),
              (QList<StreamingPart>{StreamingPart::thinking("ab"), StreamingPart::text("xy"), StreamingPart::thinking("c")}));
}

TEST_F(AgentConversation, CompletingAToolCallPartTouchesOnlyTheLastWithThatId)
{
    // Two tool-call parts with the same id, from a scripted round.
    auto gate = std::make_shared<ScriptGate>();
    engine->tools["run_query"] = {"r", gate, nullptr};
    engine->rounds.push_back(ScriptedAgentEngine::answer("", {call("same", "run_query"), call("same", "list_tables")}));
    ASSERT_TRUE(controller->sendMessage("q"));
    ASSERT_TRUE(waitUntil([&] { return engine->events.contains("start:run_query"); }));
    ASSERT_EQ(controller->streamingParts().size(), 2);
    SignalCounter changes(controller.get(), &AgentChatController::streamingPartsChanged);
    // No part has this id, so nothing changes and no signal is sent.
    controller->completeToolCallPart("none", "label");
    EXPECT_EQ(changes.count(), 0);
    // Both parts match, and the later one is completed. The first stays open, as the checks on
    // both show.
    controller->completeToolCallPart("same", "Done");
    EXPECT_FALSE(controller->streamingParts()[0].asToolCall()->isComplete);
    EXPECT_TRUE(controller->streamingParts()[1].asToolCall()->isComplete);
    EXPECT_EQ(controller->streamingParts()[1].asToolCall()->displayText, "Done");
    EXPECT_EQ(controller->streamingParts()[1].asToolCall()->name, "list_tables");
    // Ends the tool that is still held by its gate before the fixture is torn down.
    controller->stopStreaming();
}

TEST_F(AgentConversation, ThinkingMarkupTimesTheFirstBlockAndGivesLaterOnesOneSecond)
{
    controller->appendStreamingThinking("r");
    // 7.9 seconds are recorded as 7: the duration is cut to whole seconds, not rounded.
    clockNow = clockNow.addMSecs(7900);
    const QList<ResponseContentBlock> blocks{{ResponseContentBlock::Thinking{"one", "s1"}},
                                             {ResponseContentBlock::Text{"text"}},
                                             {ResponseContentBlock::Thinking{"two </thinking>", "s2"}}};
    EXPECT_EQ(controller->thinkingMarkup(blocks), thinkingElement("one", 7) + thinkingElement("two </thinking>", 1));
    // Making the markup uses up the start time, so the next round's thinking is timed from its own
    // first piece.
    EXPECT_FALSE(controller->reasoningStartTime());
    controller->appendStreamingText("t");
    controller->appendStreamingThinking("again");
    EXPECT_EQ(controller->thinkingMarkup({{ResponseContentBlock::Text{"t"}}}), "");
    EXPECT_TRUE(controller->reasoningStartTime()) << "a reply without thinking leaves the start";
}

// Compaction --------------------------------------------------------------------------------

TEST_F(AgentConversation, CompactionIsNeededAboveEighteenMessagesOrTwelveThousandCharacters)
{
    const struct {
        QList<int> lengths;
        bool needed;
    } cases[] = {
        {QList<int>(19, 5), true},
        {QList<int>(18, 5), false},
        {QList<int>(17, 700) << 100, false}, // exactly 12000
        {QList<int>(17, 700) << 101, true},
        {{12001}, true},
    };
    for (const auto &c : cases) {
        // Seeding adds to the current chat, so each case needs an empty one to keep its counts
        // right.
        controller->startNewChat();
        QList<std::pair<AgentMessageRole, QString>> messages;
        for (const int length : c.lengths)
            messages.append({AgentMessageRole::user, QString(length, u'a')});
        seedHistory(messages);
        EXPECT_EQ(controller->needsCompaction(), c.needed) << c.lengths.size() << " " << controller->cachedTotalCharacters();
    }
}

TEST_F(AgentConversation, CompactionSummarisesUpToAUserMessageSoTheHistoryBeginsWithOne)
{
    // The turn counts the seeded messages and "next", and the cutoff leaves the last ten out of
    // the summary. With 18 seeded the total is 19 and the cutoff 9; odd indexes are answers, so it
    // moves back to 8. The long cases pass the character limit instead: 14 times 1000 and 4 more
    // give 14004.
    const struct {
        const char *name;
        int seeded;
        int length;
        int requests;
        qsizetype summarized; // history then starts here
    } cases[] = {
        {"19 messages: cutoff 9 is an answer, moved back to 8", 18, 10, 1, 8},
        {"18 short messages: nothing", 17, 10, 0, 0},
        {"15 long messages: cutoff 5 moved back to 4", 14, 1000, 1, 4},
        {"16 long messages: cutoff 6 is a user message", 15, 900, 1, 6},
        {"10 long messages: cutoff 0", 9, 2500, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine->roundCalls.clear();
        const int requestsBefore = aws.count("Model");
        controller->startNewChat();
        seedHistory(alternating(c.seeded, c.length));
        // A reply is queued only where a request is expected, so none is left over for a later
        // case.
        if (c.requests)
            aws.enqueueModelAnswer(ai_fakes::bedrockText("  Goals:\n- sales  \n"));
        engine->rounds.push_back(ScriptedAgentEngine::answer("ok"));
        ASSERT_TRUE(controller->sendMessage("next"));
        ASSERT_TRUE(settled());
        EXPECT_FALSE(controller->error());
        // Rounds go through the scripted engine, so the model requests counted here are the ones
        // made for summaries.
        EXPECT_EQ(aws.count("Model") - requestsBefore, c.requests);
        EXPECT_EQ(controller->summarizedMessageCount(), c.summarized);
        ASSERT_EQ(engine->roundCalls.size(), 1);
        const auto &history = engine->roundCalls[0].messages;
        // The messages not yet summarized, with "next" included: 18 + 1 - 8 gives 11 in the first
        // case.
        EXPECT_EQ(history.size(), c.seeded + 1 - c.summarized);
        EXPECT_EQ(history.first().role, BedrockGLMChatMessage::Role::user);
        if (c.requests) {
            // The reply is trimmed at both ends before it is handed on, while its inner line break
            // stays.
            EXPECT_EQ(engine->roundCalls[0].summary, "Goals:\n- sales");
            const QString text = summaryRequestText(aws.modelRequests().last());
            EXPECT_TRUE(text.startsWith("<previous_summary>\nNone\n</previous_summary>\n\n<new_transcript>\nUser: m00 "));
            // Each message in the transcript begins with its role on a new line, so counting the
            // two role prefixes counts the messages summarized.
            EXPECT_EQ(text.count("\nUser: ") + text.count("\nAssistant: "), c.summarized);
            EXPECT_TRUE(text.endsWith("\n</new_transcript>"));
            // The history starts at the message right after the summarized ones, "m08" in the
            // first case, so nothing is skipped or sent twice.
            EXPECT_EQ(history.first().content->left(4), QStringLiteral("m%1 ").arg(c.summarized, 2, 10, QChar(u'0')));
        } else {
            EXPECT_FALSE(engine->roundCalls[0].summary);
        }
    }
}

TEST_F(AgentConversation, ALaterCompactionMergesThePreviousSummaryWithTheNewMessagesOnly)
{
    seedHistory(alternating(18, 10));
    aws.enqueueModelAnswer(ai_fakes::bedrockText("First summary"));
    engine->rounds.push_back(ScriptedAgentEngine::answer("a18"));
    ASSERT_TRUE(controller->sendMessage("u18"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(controller->summarizedMessageCount(), 8);

    const auto first = aws.modelRequests().last();
    const QJsonObject body = QJsonDocument::fromJson(first.body).object();
    EXPECT_EQ(body["max_tokens"].toInt(), 1200);
    EXPECT_FALSE(body.contains("thinking"));
    EXPECT_TRUE(body["system"].toArray().at(0).toObject()["text"].toString().startsWith(
        "You maintain compact memory for Tavo AI notebook conversations."));
    EXPECT_TRUE(first.path().contains("global.anthropic.claude-sonnet-4-6"));

    aws.enqueueModelAnswer(ai_fakes::bedrockText("Second summary"));
    engine->rounds.push_back(ScriptedAgentEngine::answer("a20"));
    ASSERT_TRUE(controller->sendMessage("u20"));
    ASSERT_TRUE(settled());
    // 21 messages: cutoff 11 is an answer, so 10; messages 8 and 9 are new to the summary.
    EXPECT_EQ(controller->summarizedMessageCount(), 10);
    const QString text = summaryRequestText(aws.modelRequests().last());
    // The old summary goes in as its own section, and the transcript starts at the first message
    // that summary did not cover.
    EXPECT_TRUE(text.startsWith("<previous_summary>\nFirst summary\n</previous_summary>\n\n<new_transcript>\nUser: m08 "));
    EXPECT_TRUE(text.contains("\nAssistant: m09 "));
    EXPECT_FALSE(text.contains("m07 "));
    EXPECT_EQ(controller->conversationSummary(), "Second summary");
}

TEST_F(AgentConversation, CompactionWithoutPlainTextOrWithABlankReplyChangesNoSummary)
{
    // Answers made of elements only, then users: the range before the cutoff has no plain text.
    QList<std::pair<AgentMessageRole, QString>> messages;
    for (int i = 0; i < 9; ++i)
        messages.append({AgentMessageRole::assistant, thinkingElement("r", 1) + toolCallElement("run_query", "x")});
    messages += alternating(10, 10);
    seedHistory(messages);
    engine->rounds.push_back(ScriptedAgentEngine::answer("ok"));
    ASSERT_TRUE(controller->sendMessage("q"));
    ASSERT_TRUE(settled());
    // With no text to summarize the model is not asked, yet the count still moves on to 9 and the
    // summary stays unset.
    EXPECT_EQ(aws.count("Model"), 0);
    EXPECT_EQ(controller->summarizedMessageCount(), 9);
    EXPECT_FALSE(controller->conversationSummary());
    EXPECT_EQ(engine->roundCalls[0].messages.size(), 11) << "without a summary the history starts at the first message, "
                                                           "leaving element-only answers out";

    controller->startNewChat();
    seedHistory(alternating(18, 10));
    // This time the model is asked but replies with blanks. The count stays at 0, so the same
    // messages remain to be summarized, and the turn goes on without a summary.
    aws.enqueueModelAnswer(ai_fakes::bedrockText(" \n \n"));
    engine->rounds.push_back(ScriptedAgentEngine::answer("ok"));
    ASSERT_TRUE(controller->sendMessage("q"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(aws.count("Model"), 1);
    EXPECT_EQ(controller->summarizedMessageCount(), 0);
    EXPECT_FALSE(controller->conversationSummary());
}

TEST_F(AgentConversation, AFailedCompactionEndsTheTurnWithItsErrorAndNoRound)
{
    seedHistory(alternating(18, 10));
    // The request for the summary fails, so the turn ends before its first round.
    aws.enqueueModelAnswer(ScriptedHttpResponse::json(500, R"({"message":"overloaded"})"));
    ASSERT_TRUE(controller->sendMessage("q"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(controller->error());
    EXPECT_TRUE(controller->error()->contains("500")) << controller->error()->toStdString();
    EXPECT_TRUE(engine->roundCalls.isEmpty());
    // The 18 seeded messages and "q" are still there: the failure removes nothing, and no answer
    // is stored.
    EXPECT_EQ(stored(controller->currentChat()).size(), 19);
    EXPECT_EQ(controller->summarizedMessageCount(), 0);
}

TEST_F(AgentConversation, TheHistoryKeepsUserTextAsTypedAndLeavesOutEmptyAnswers)
{
    seedHistory({{AgentMessageRole::user, "  spaced  "},
                 {AgentMessageRole::assistant, thinkingElement("r", 1) + toolCallElement("t", "l")},
                 {AgentMessageRole::assistant, thinkingElement("r", 1) + "Kept \n"}});
    const auto history = controller->buildModelHistory();
    // The second message holds markup only and has no text to send, so it is left out.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].content, "  spaced  ");
    EXPECT_EQ(history[1].content, "Kept \n");
    EXPECT_EQ(history[1].role, BedrockGLMChatMessage::Role::assistant);
    EXPECT_FALSE(history[1].toolCalls);
    // The total counts trimmed text without markup: "spaced" has 6 characters, the answer without
    // text 0 and "Kept" 4. The history above keeps the blanks.
    EXPECT_EQ(controller->cachedTotalCharacters(), 6 + 0 + 4);
    // The transcript trims its lines, unlike the history, and also leaves out the answer without
    // text.
    EXPECT_EQ(AgentChatController::compactionTranscript(controller->messages()), "User: spaced\nAssistant: Kept");
}

} // namespace
