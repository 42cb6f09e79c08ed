/*
 * Drives the notebook's agent panel as a person would, typing into the composer and pressing its
 * buttons, and checks the header, suggestions, history and message list against the chat
 * controller. The NotebookAgentPanel fixture supplies a notebook, two connections and a scripted
 * engine, while NotebookAgentConversation lets the panel make its own engine over scripted model
 * answers. Text is sent from the composer or from a prompt left in the tab state, and the views
 * follow the chat controller. Many of those updates arrive through the event loop, so the tests
 * wait for a condition before they check or press on.
 */
#include "ui/notebook/NotebookAgentController.h"

#include "services/agent/ScriptedAgentEngine.h"
#include "support/AgentTurnRig.h"
#include "support/AwaitTask.h"
#include "support/RenderFolder.h"
#include "support/ShowActive.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/chat/AgentMessage.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "services/ConnectionStore.h"
#include "ui/notebook/NotebookTabModels.h"
#include "services/agent/AgentEngineFactory.h"
#include "services/agent/AgentEngine.h"
#include "ui/agent/AgentChatConnectionButton.h"
#include "ui/agent/AgentChatHistoryPopoverController.h"
#include "ui/agent/AgentChatInputView.h"
#include "ui/agent/AgentEmptyStateView.h"
#include "ui/agent/AgentHeaderButtons.h"
#include "ui/agent/AgentHeaderView.h"
#include "ui/agent/AgentInputTextView.h"
#include "ui/agent/PlainPasteTextView.h"
#include "ui/agent/AgentSendButton.h"
#include "ui/agent/AgentMessageListController.h"
#include "ui/agent/AgentMessageRowView.h"
#include "ui/agent/StreamingPartsView.h"
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/ThinkingBlockView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "ui/agent/AgentViewTesting.h"
#include "model/Connection.h"

#include <gtest/gtest.h>

namespace {

// Lists the message texts in chat order. Callers read it with value(0), which gives an empty
// string for an empty chat, so a missing message fails the comparison instead of ending the test
// run.
QStringList contents(const AgentChatController &chat)
{
    QStringList out;
    for (const auto &message : chat.messages())
        out << message->content();
    return out;
}

// A notebook with two saved connections, its data controller and a panel over a scripted engine
// whose rounds wait until the test lets them finish.
class NotebookAgentPanel : public testing::Test {
protected:
    // The order matters: the notebook and connections are saved before the data controller loads
    // them. The panel is not made here, so that a test can queue rounds or leave a prompt first.
    void SetUp() override
    {
        notebook = NotebookStore(*app.store).createNotebook();
        for (const char *name : {"shop", "warehouse"}) {
            auto connection = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, QString::fromUtf8(name),
                                                           ConnectionColor::pink);
            ConnectionStore(*app.store).save(*connection);
        }
        data = std::make_unique<NotebookTabModels>(notebook->id(), app.environment);
        data->load();
        engine = std::make_shared<ScriptedAgentEngine>();
    }

    void makePanel()
    {
        // The factory hands out the fixture's own engine, so rounds queued on it are the ones this
        // panel plays.
        panel = std::make_unique<NotebookAgentController>(*data, [this] { return engine; });
        panel->view()->resize(420, 700);
        panel->view()->show();
    }

    // Members are destroyed from the last to the first, so the panel goes before the data it was
    // built on, and the application environment goes last.
    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::unique_ptr<NotebookTabModels> data;
    std::shared_ptr<ScriptedAgentEngine> engine;
    std::unique_ptr<NotebookAgentController> panel;
};

// Each time the pane appears beside the notebook, its composer has the keyboard, so a person can
// type the question at once.
TEST_F(NotebookAgentPanel, ThePaneGivesItsComposerTheKeyboardEachTimeItAppears)
{
    // Built without makePanel, which would show the view at once; here the pane must stay hidden
    // until it stands in the window.
    panel = std::make_unique<NotebookAgentController>(*data, [this] { return engine; });
    QWidget window;
    window.resize(560, 700);
    auto *notebookStop = new QLineEdit(&window);
    notebookStop->setGeometry(0, 0, 120, 24);
    QWidget *pane = panel->view();
    pane->setParent(&window);
    pane->setGeometry(140, 0, 420, 700);
    pane->hide();
    // The window has to be active, or none of its widgets can report keyboard focus.
    showActive(&window);
    QWidget *text = panel->chatInputView()->inputTextView()->textView();
    // The second pass shows that the focus moves at each appearance and not only at the first. The
    // line edit takes the focus beforehand, so the composer cannot simply have kept it.
    for (int opening = 0; opening < 2; ++opening) {
        notebookStop->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return notebookStop->hasFocus(); }));
        pane->show();
        EXPECT_TRUE(waitUntil([&] { return text->hasFocus(); })) << "opening " << opening;
        pane->hide();
    }
}

TEST_F(NotebookAgentPanel, AnEmptyChatOffersSuggestionsThatFillTheComposerWithoutSending)
{
    makePanel();
    EXPECT_TRUE(panel->emptyStateView()->isVisible());
    EXPECT_FALSE(panel->headerView()->composeButton()->isButtonEnabled());
    EXPECT_EQ(panel->headerView()->newChatButton()->title(), QStringLiteral("New Chat"));
    ASSERT_EQ(panel->emptyStateView()->rows().size(), 3);
    EXPECT_EQ(panel->emptyStateView()->rows().at(0)->text(), QStringLiteral("Analyze trends over time"));
    // The composer offers the notebook's connections and selects the first.
    EXPECT_EQ(panel->chatInputView()->availableConnections().size(), 2);
    ASSERT_EQ(panel->chatController().selectedConnections().size(), 1);
    EXPECT_EQ(panel->chatInputView()->connectionButton()->shownName(),
              panel->chatController().selectedConnections().first()->name());

    // Text typed beforehand shows that a suggestion replaces what is in the composer and is not
    // added to it.
    panel->chatInputView()->setText(QStringLiteral("something typed"));
    pressAtCentre(panel->emptyStateView()->rows().at(2));
    EXPECT_EQ(panel->chatInputView()->text(), QStringLiteral("Build a dashboard with insights"));
    // Lets queued work run first, so that a send put off to the event loop would show up in the
    // checks below.
    QApplication::processEvents();
    EXPECT_TRUE(panel->chatController().messages().isEmpty());
    EXPECT_FALSE(panel->chatController().isStreaming());
}

TEST_F(NotebookAgentPanel, SendingShowsTheConversationAndComposeStartsAFreshChat)
{
    auto gate = std::make_shared<ScriptGate>();
    ScriptedAgentEngine::Round round;
    round.pieces = {{false, QStringLiteral("Forty-two.")}};
    round.gate = gate;
    // Queued before the panel exists, so the script is complete before anything can be sent. The
    // test keeps its own pointer to the gate in order to open it later.
    engine->rounds.push_back(round);
    makePanel();
    // Without configured AI the turn ends at once with its error; the question still counts.
    panel->chatInputView()->setText(QStringLiteral("How many orders today?"));
    panel->chatInputView()->sendButton()->action();
    // The composer empties as soon as the question is sent, without waiting for the turn.
    EXPECT_EQ(panel->chatInputView()->text(), QString());
    ASSERT_TRUE(waitUntil([&] { return !panel->emptyStateView()->isVisible(); }));
    EXPECT_EQ(contents(panel->chatController()).value(0), QStringLiteral("How many orders today?"));
    ASSERT_TRUE(waitUntil([&] { return panel->headerView()->newChatButton()->title() == "How many orders today?"; }));
    EXPECT_TRUE(panel->headerView()->composeButton()->isButtonEnabled());
    gate->open();
    // The turn has to be over before compose is pressed, so that the fresh chat does not start in
    // the middle of one.
    ASSERT_TRUE(waitUntil([&] { return !panel->chatController().isStreaming(); }));

    pressAtCentre(panel->headerView()->composeButton());
    ASSERT_TRUE(waitUntil([&] { return panel->emptyStateView()->isVisible(); }));
    EXPECT_TRUE(panel->chatController().messages().isEmpty());
    EXPECT_EQ(panel->headerView()->newChatButton()->title(), QStringLiteral("New Chat"));
    EXPECT_FALSE(panel->headerView()->composeButton()->isButtonEnabled());
    // Compose on an empty chat does nothing.
    const auto chats = panel->chatController().chats().size();
    // The button is disabled now, so the press must not add another empty chat to the list.
    pressAtCentre(panel->headerView()->composeButton());
    EXPECT_EQ(panel->chatController().chats().size(), chats);
}

TEST_F(NotebookAgentPanel, APendingPromptIsSentBeforeOrAfterThePanelLoads)
{
    for (const bool beforeLoad : {true, false}) {
        // The framework has already run this once; running it again gives each pass its own
        // notebook and data controller. The store stays the same and gains two more connections
        // with the same names, so the choice is compared as an object below, besides its name.
        SetUp();
        // The second connection is chosen because the composer selects the first by itself, which
        // would hide a choice that was ignored.
        const auto chosen = data->document().connections().at(1);
        const auto leavePrompt = [&] {
            // The connections are set before the message, so they are already in place when the
            // message appears.
            data->tabState().setPendingAgentConnections(AgentConnections{chosen});
            data->tabState().setPendingAgentMessage(QStringLiteral("Build me a sales dashboard"));
        };
        if (beforeLoad)
            leavePrompt();
        makePanel();
        if (!beforeLoad) {
            // Shows that the panel sends nothing by itself, so the message below can only come
            // from the prompt.
            EXPECT_TRUE(panel->chatController().messages().isEmpty());
            leavePrompt();
            ASSERT_TRUE(waitUntil([&] { return !panel->chatController().messages().isEmpty(); })) << beforeLoad;
        }
        // A prompt left before loading gets no wait: it must have become a message by the time
        // makePanel returns.
        EXPECT_EQ(contents(panel->chatController()).value(0), QStringLiteral("Build me a sales dashboard")) << beforeLoad;
        // Both parts have to be cleared once used, so the tab state does not keep offering the
        // same prompt.
        EXPECT_FALSE(data->tabState().pendingAgentMessage()) << beforeLoad;
        EXPECT_FALSE(data->tabState().pendingAgentConnections()) << beforeLoad;
        ASSERT_EQ(panel->chatController().selectedConnections().size(), 1) << beforeLoad;
        EXPECT_EQ(panel->chatController().selectedConnections().first(), chosen) << beforeLoad;
        EXPECT_EQ(panel->chatInputView()->connectionButton()->shownName(), chosen->name()) << beforeLoad;
        ASSERT_TRUE(waitUntil([&] { return !panel->chatController().isStreaming(); }));
        // The panel works on the data controller, which the next SetUp replaces, so the panel has
        // to go first.
        panel.reset();
    }
}

TEST_F(NotebookAgentPanel, CloseHidesThePaneAndRenamedConnectionsReachTheComposer)
{
    makePanel();
    // Opened explicitly, or the check after the press would pass on a pane that had never been
    // visible.
    data->tabState().setRightSidebarVisible(true);
    pressAtCentre(panel->headerView()->closeButton());
    EXPECT_FALSE(data->tabState().isRightSidebarVisible());
    // Closing changes only the tab's state; the panel keeps its view, ready to be shown again.
    EXPECT_NE(panel->view(), nullptr);

    const auto shown = panel->chatController().selectedConnections().first();
    // Renames the connection object that the chat has selected. The composer must pick up the new
    // name without a new selection.
    shown->setName(QStringLiteral("renamed shop"));
    ASSERT_TRUE(waitUntil(
        [&] { return panel->chatInputView()->connectionButton()->shownName() == QStringLiteral("renamed shop"); }));
}

TEST_F(NotebookAgentPanel, TheTitleTogglesTheHistoryAndChoosingAChatLoadsIt)
{
    makePanel();
    panel->chatInputView()->setText(QStringLiteral("first question"));
    panel->chatInputView()->sendButton()->action();
    ASSERT_TRUE(waitUntil([&] { return !panel->chatController().isStreaming(); }));
    const auto firstChat = panel->chatController().currentChat();
    // A press on the disabled button would do nothing, so the test waits until the stored question
    // has enabled it.
    ASSERT_TRUE(waitUntil([&] { return panel->headerView()->composeButton()->isButtonEnabled(); }));
    pressAtCentre(panel->headerView()->composeButton());
    ASSERT_TRUE(waitUntil([&] { return panel->chatController().messages().isEmpty(); }));

    pressAtCentre(panel->headerView()->newChatButton());
    ASSERT_NE(panel->chatHistoryPopover(), nullptr);
    EXPECT_TRUE(panel->chatHistoryPopover()->isVisible());
    // The same press closes an open history, and the popover pointer goes back to null instead of
    // to a hidden popover.
    pressAtCentre(panel->headerView()->newChatButton());
    EXPECT_EQ(panel->chatHistoryPopover(), nullptr);

    pressAtCentre(panel->headerView()->newChatButton());
    ASSERT_NE(panel->chatHistoryPopover(), nullptr);
    // Looks the row up by its title, so the test does not depend on the order in which the history
    // lists its chats.
    ChatHistoryRowView *firstRow = nullptr;
    for (ChatHistoryRowView *row : panel->chatHistoryPopover()->rows())
        if (row->title() == QStringLiteral("first question"))
            firstRow = row;
    ASSERT_NE(firstRow, nullptr);
    // Selecting closes the popover, so the row is not touched again after this call.
    firstRow->onSelect();
    EXPECT_EQ(panel->chatHistoryPopover(), nullptr);
    // Has to be the same chat object as before, not a new chat with the same text.
    EXPECT_EQ(panel->chatController().currentChat(), firstChat);
    EXPECT_EQ(contents(panel->chatController()).value(0), QStringLiteral("first question"));
    EXPECT_EQ(panel->headerView()->newChatButton()->title(), QStringLiteral("first question"));
    EXPECT_TRUE(panel->headerView()->composeButton()->isButtonEnabled());
}

TEST_F(NotebookAgentPanel, TheNotebooksAgentIsRefusedDataChanges)
{
    // The production engine, as the panel makes it.
    NotebookAgentController production(*data);
    // Calls the tool directly, with no model involved. The refusal comes back as the tool's result
    // text, which shows that the engine itself blocks the statement whatever the model asks for.
    const QString result = awaitTask(production.chatController().engine().executeAgentTool(
        QStringLiteral("run_write_query"), QVariantMap{{QStringLiteral("query"), QStringLiteral("DELETE FROM orders")}},
        data->document().connections(), {}, std::make_shared<AgentStop>()));
    EXPECT_EQ(result, QStringLiteral("Error: Data modification is disabled. This chat can only read data."));
}

} // namespace

namespace {

TEST_F(NotebookAgentPanel, RendersInLightAndDark)
{
    for (const bool dark : {false, true}) {
        // Lives for one pass of the loop and is made before the panel, so the views are built
        // under the appearance being tested.
        const RenderAppearance appearance(dark);
        makePanel();
        QWidget *view = panel->view();
        // The panel is grabbed on its own, so it has to paint a background itself for the pixel
        // check to mean anything.
        view->setAutoFillBackground(true);
        view->resize(400, 520);
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        // qGray runs from 0 for black to 255 for white. Comparing with dark checks both
        // directions: a gray of 240 gives false, which is right only in the light pass.
        EXPECT_EQ(qGray(image.pixel(200, 200)) < 110, dark);
        // The suggestions stand right on the composer.
        const QRect suggestions = panel->emptyStateView()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so the next widget starts one
        // further down: a top of 100 and a height of 50 give 149, and the composer begins at 150.
        EXPECT_EQ(suggestions.bottom() + 1, panel->chatInputView()->y());
        EXPECT_TRUE(image.save(renderFolder() + (dark ? QStringLiteral("/agent-notebook-panel-dark.png")
                                                      : QStringLiteral("/agent-notebook-panel-light.png"))));
        // Without this the next makePanel would build the new panel while the old one still
        // existed.
        panel.reset();
    }
}

} // namespace

namespace {

// The panel as the application makes it: its own engine, the model a scripted Bedrock.
class NotebookAgentConversation : public NotebookAgentPanel, protected AgentTurnRig {
protected:
    void SetUp() override
    {
        // The notebook's data controller takes its copy of the environment.
        app.environment.aiClients = &clients;
        // Has to come after the assignment above, since clients set later would not reach the
        // copy.
        NotebookAgentPanel::SetUp();
    }
    // The rig is the second base class, so it is destroyed before the members of the first, the
    // panel among them. Dropping the panel here keeps it from outliving the scripted clients that
    // its engine uses.
    void TearDown() override { panel.reset(); }
};

TEST_F(NotebookAgentConversation, AToolRoundStreamsIntoTheLiveRowAndTheStoredAnswerTakesItsPlace)
{
    // The answers are used in the order they are queued: the first reasons and asks for a tool,
    // the second gives the text once the tool has run.
    aws.enqueueModelAnswer(ai_fakes::bedrockStream(
        ai_fakes::bedrockToolRoundStreamBody(QStringLiteral("Looking at the notebook"), QStringLiteral("sig"),
                                             QStringLiteral("t1"), QStringLiteral("list_notebook_blocks"), {"{}"}),
        24));
    aws.enqueueModelAnswer(
        ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({"The notebook ", "has no ", "blocks yet."}), 24));
    // No engine factory is passed, so the panel makes its own engine, unlike in makePanel.
    panel = std::make_unique<NotebookAgentController>(*data);
    panel->view()->resize(420, 700);
    panel->view()->show();
    AgentMessageListController *list = panel->messageListController();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->view()->isVisible()) << "an empty chat shows no list";

    // After each list pass: what the live row shows.
    QList<QList<StreamingPartsView::Section::Kind>> liveKinds;
    // The zero timer runs after the current signal has been handled, so the list can first take in
    // the new parts. By then the live row may already be gone, hence the null check. With the list
    // as context, neither the connection nor the timer outlives it.
    QObject::connect(&panel->chatController(), &AgentChatController::streamingPartsChanged, list, [&] {
        QTimer::singleShot(0, list, [&] {
            if (AgentMessageRowView *live = list->streamingRow())
                liveKinds.append(live->streamingPartsView()->sectionKinds());
        });
    });
    panel->chatInputView()->setText(QStringLiteral("What is in this notebook?"));
    panel->chatInputView()->sendButton()->action();
    // Checked without a wait: the question has to be stored before the first piece of the answer
    // arrives.
    ASSERT_EQ(panel->chatController().messages().size(), 1) << "the question is stored";
    ASSERT_TRUE(turnEnded(panel->chatController(), 20000));
    // The second call runs work that was queued while the first was handling events, so the list
    // is up to date below.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(panel->chatController().error()) << panel->chatController().error().value_or(QString()).toStdString();
    // One request brings the tool call and the other the final answer, so a turn that skipped the
    // tool's result would show only one.
    EXPECT_EQ(aws.modelRequests().size(), 2);
    EXPECT_TRUE(list->view()->isVisible());

    using Kind = StreamingPartsView::Section::Kind;
    // Each entry is the whole list of sections at one moment, so both states must have been on
    // screen: reasoning alone, then reasoning followed by text.
    EXPECT_TRUE(liveKinds.contains(QList{Kind::thinking})) << "the reasoning streamed into a block";
    EXPECT_TRUE(liveKinds.contains((QList{Kind::thinking, Kind::text}))) << "the answer text followed it";

    // The turn took two model rounds but ends as one question and one answer, and the live row is
    // gone so that the answer does not appear twice.
    ASSERT_EQ(list->messageRows().size(), 2);
    EXPECT_EQ(list->streamingRow(), nullptr);
    EXPECT_EQ(list->messageRows()[0]->role(), AgentMessageRole::user);
    AgentMessageRowView *answer = list->messageRows()[1];
    EXPECT_EQ(answer->role(), AgentMessageRole::assistant);
    ASSERT_NE(answer->markdownContentView(), nullptr);
    // Only the end is compared, since the answer also holds the reasoning that came before it.
    EXPECT_TRUE(answer->markdownContentView()->plainText().endsWith(QStringLiteral("The notebook has no blocks yet.")))
        << answer->markdownContentView()->plainText().toStdString();
    // The stored reasoning keeps its tool call.
    const QList<ThinkingBlockView *> blocks = answer->markdownContentView()->findChildren<ThinkingBlockView *>();
    ASSERT_FALSE(blocks.isEmpty());
    EXPECT_TRUE(blocks.first()->isFinished());
    ASSERT_FALSE(blocks.first()->toolCallGroups().isEmpty());
    // The script made a single tool call, so its group has to hold exactly one row.
    EXPECT_EQ(blocks.first()->toolCallGroups().first().rows.size(), 1);
    EXPECT_EQ(answer->actionBarOpacity(), 1) << "the newest answer keeps its bar";
}

} // namespace
