#include "ui/agent/AgentMessageListController.h"

#include "services/agent/ScriptedAgentEngine.h"
#include "support/AgentTurnRig.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "services/agent/AgentChatController.h"
#include "ui/agent/AgentErrorBanner.h"
#include "ui/agent/AgentMessageRowView.h"
#include "ui/agent/AppearEffect.h"
#include "ui/agent/MessageActionBars.h"
#include "ui/agent/StreamingPartsView.h"
#include "ui/agent/markdown/CodeBlockView.h"
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/MarkdownLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "ui/agent/AgentViewTesting.h"

#include <gtest/gtest.h>

namespace {

// A conversation over a scripted engine, shown by a list in a 420 × 600 panel.
class AgentMessageList : public testing::Test, protected AgentTurnRig {
protected:
    void SetUp() override
    {
        chat = std::make_unique<AgentChatController>(scopeOver(app.store.get()), [this] { return engine; });
        chat->loadChats();
        list = std::make_unique<AgentMessageListController>(*chat);
        list->view()->resize(420, 600);
        list->view()->show();
    }

    // A turn still waiting on the model (a summary of a long chat included) ends before the fakes go.
    void TearDown() override
    {
        chat->stopStreaming();
        EXPECT_TRUE(turnEnded());
    }

    // Stored messages of a fresh chat, loaded as the history popover loads them.
    void showChat(const QList<std::pair<AgentMessageRole, QString>> &messages)
    {
        loadChat(messages);
        settle();
    }

    void loadChat(const QList<std::pair<AgentMessageRole, QString>> &messages)
    {
        chat->startNewChat();
        const std::shared_ptr<AgentChat> current = chat->currentChat();
        for (qsizetype i = 0; i < messages.size(); ++i) {
            AgentMessage message(current->id(), messages[i].first, messages[i].second);
            message.setCreatedAt(QDateTime::currentDateTime().addSecs(-1000 + i));
            AgentChatStore(*app.store).save(message);
        }
        chat->loadMessages(current);
    }

    static QList<std::pair<AgentMessageRole, QString>> alternating(int count, const QString &filler = QString())
    {
        QList<std::pair<AgentMessageRole, QString>> messages;
        for (int i = 0; i < count; ++i)
            messages.append({i % 2 == 0 ? AgentMessageRole::user : AgentMessageRole::assistant,
                             QStringLiteral("message %1 ").arg(i) + filler});
        return messages;
    }

    // Until the list's passes of this turn of the loop have run.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    bool turnEnded()
    {
        return AgentTurnRig::turnEnded(*chat);
    }

    // The message rows, then the live row and the banner, as the column shows them.
    QList<QWidget *> column() const
    {
        QList<QWidget *> views;
        auto *stack = qobject_cast<QVBoxLayout *>(list->scrollView()->widget()->layout());
        for (int i = 0; i < stack->count(); ++i) {
            if (QWidget *view = stack->itemAt(i)->widget())
                views.append(view);
        }
        return views;
    }

    QScrollBar *scrollBar() const { return list->scrollView()->verticalScrollBar(); }
    bool atBottom() const { return scrollBar()->value() == scrollBar()->maximum(); }

    // A round that streams its pieces, then waits for the test.
    std::shared_ptr<ScriptGate> holdRound(const QString &thinking = {}, const QString &text = {})
    {
        auto round = ScriptedAgentEngine::answer(text, {}, thinking);
        round.gate = std::make_shared<ScriptGate>();
        engine->rounds.push_back(round);
        return round.gate;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<ScriptedAgentEngine> engine = std::make_shared<ScriptedAgentEngine>();
    std::unique_ptr<AgentChatController> chat;
    std::unique_ptr<AgentMessageListController> list;
};

TEST_F(AgentMessageList, AChatShownFirstIsAppendedAnimatedAndAnotherChatRebuildsStill)
{
    settle();
    EXPECT_TRUE(list->messageRows().isEmpty());
    showChat(alternating(4));
    ASSERT_EQ(list->messageRows().size(), 4);
    for (AgentMessageRowView *row : list->messageRows())
        EXPECT_NE(qobject_cast<AppearEffect *>(row->graphicsEffect()), nullptr) << "each first row slides in";
    const QList<AgentMessageRowView *> first = list->messageRows();
    EXPECT_EQ(list->lastAssistantRow(), first.last());
    EXPECT_TRUE(first.last()->actionBarAlwaysVisible());
    EXPECT_FALSE(first[1]->actionBarAlwaysVisible()) << "only the newest answer keeps its bar";
    QList<QPointer<AgentMessageRowView>> firstRows;
    for (AgentMessageRowView *row : first)
        firstRows.append(row);

    showChat(alternating(3));
    ASSERT_EQ(list->messageRows().size(), 3);
    for (const QPointer<AgentMessageRowView> &row : firstRows)
        EXPECT_FALSE(row) << "a new chat gets new rows";
    for (AgentMessageRowView *row : list->messageRows())
        EXPECT_EQ(row->graphicsEffect(), nullptr) << "a rebuild does not animate";
    EXPECT_EQ(list->lastAssistantRow(), list->messageRows()[1]);
    EXPECT_EQ(list->renderedMessageIds().size(), 3);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(list->renderedMessageIds()[i], chat->messages()[i]->id());

    // Emptied: everything goes.
    chat->startNewChat();
    settle();
    EXPECT_TRUE(list->messageRows().isEmpty());
    EXPECT_TRUE(column().isEmpty());
}

TEST_F(AgentMessageList, TheLiveRowStreamsInPlaceAndBecomesTheStoredAnswersRow)
{
    showChat(alternating(2));
    AgentMessageRowView *previousAnswer = list->messageRows().last();
    const std::shared_ptr<ScriptGate> gate = holdRound(QStringLiteral("Reading the schema"));
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("How many orders?")));
    settle();
    AgentMessageRowView *live = list->streamingRow();
    ASSERT_NE(live, nullptr);
    ASSERT_EQ(list->messageRows().size(), 3) << "the user row came first";
    EXPECT_EQ(list->messageRows().last()->role(), AgentMessageRole::user);
    EXPECT_EQ(column().last(), live);
    ASSERT_EQ(live->streamingPartsView()->sectionKinds(), QList{StreamingPartsView::Section::Kind::thinking});
    QWidget *block = live->streamingPartsView()->sectionViews().first();

    // Small pieces of text while the round is held: the block stays, text joins after it.
    const QStringList pieces{"There ", "are ", "**12** ", "orders."};
    QWidget *markdown = nullptr;
    for (const QString &piece : pieces) {
        chat->appendStreamingText(piece);
        settle();
        EXPECT_EQ(list->streamingRow(), live);
        ASSERT_EQ(live->streamingPartsView()->sectionViews().size(), 2);
        EXPECT_EQ(live->streamingPartsView()->sectionViews().first(), block);
        if (markdown) {
            EXPECT_EQ(live->streamingPartsView()->sectionViews().last(), markdown) << "updated in place";
        }
        markdown = live->streamingPartsView()->sectionViews().last();
    }
    MarkdownContentView whole;
    whole.setMarkdown(pieces.join(QString()));
    EXPECT_EQ(qobject_cast<MarkdownContentView *>(markdown)->plainText(), whole.plainText());
    EXPECT_TRUE(qobject_cast<ThinkingBlockView *>(block)->isFinished()) << "the text took over";

    gate->open();
    ASSERT_TRUE(turnEnded());
    settle();
    ASSERT_EQ(chat->messages().size(), 4);
    EXPECT_EQ(list->streamingRow(), nullptr);
    ASSERT_EQ(list->messageRows().size(), 4);
    EXPECT_EQ(list->messageRows().last(), live) << "the live row stays and turns into the answer's row";
    EXPECT_FALSE(live->isStreamingRow());
    EXPECT_EQ(live->markdownContentView()->plainText(),
              AgentMessageRowView(AgentMessageRole::assistant, chat->messages().last()->content(), {}, std::nullopt)
                  .markdownContentView()
                  ->plainText());
    EXPECT_EQ(list->lastAssistantRow(), live);
    EXPECT_EQ(live->actionBarOpacity(), 1);
    EXPECT_FALSE(previousAnswer->actionBarAlwaysVisible());
    EXPECT_EQ(list->renderedMessageIds().last(), chat->messages().last()->id());

    // Its bar acts on the stored message.
    QApplication::processEvents();
    pressAtCentre(live->assistantActionBar()->thumbsDownButton());
    EXPECT_EQ(chat->messages().last()->feedback(), AgentMessageFeedback::down);
    EXPECT_EQ(AgentChatStore(*app.store).messages(chat->currentChat()->id()).last()->feedback(),
              AgentMessageFeedback::down);
    EXPECT_EQ(list->messageRows().last(), live) << "feedback renders nothing again";
}

TEST_F(AgentMessageList, AStopWithoutAReplyTakesTheLiveRowAway)
{
    showChat(alternating(2));
    holdRound();
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("Something slow")));
    settle();
    ASSERT_NE(list->streamingRow(), nullptr);
    ASSERT_NE(list->streamingRow()->streamingPartsView()->placeholderView(), nullptr) << "the running block waits";
    QPointer<AgentMessageRowView> live = list->streamingRow();
    chat->stopStreaming();
    settle();
    EXPECT_EQ(list->streamingRow(), nullptr);
    EXPECT_FALSE(live);
    EXPECT_EQ(list->messageRows().size(), 3);
    EXPECT_EQ(column().size(), 3);
}

TEST_F(AgentMessageList, RetryRebuildsFromTheRemainingMessagesAndStreamsANewReply)
{
    showChat(alternating(4));
    const QUuid retried = chat->messages()[1]->id();
    holdRound();
    list->messageRows()[1]->onRetry();
    settle();
    ASSERT_EQ(list->messageRows().size(), 1);
    EXPECT_EQ(list->renderedMessageIds(), QList{chat->messages()[0]->id()});
    EXPECT_FALSE(list->renderedMessageIds().contains(retried));
    ASSERT_NE(list->streamingRow(), nullptr);
    EXPECT_EQ(column(), (QList<QWidget *>{list->messageRows()[0], list->streamingRow()}));
    EXPECT_TRUE(atBottom());
    chat->stopStreaming();
}

TEST_F(AgentMessageList, ScrollingUpStopsFollowingAndANewTurnBringsTheListBack)
{
    showChat(alternating(24, QString(400, u'w').replace(QStringLiteral("wwwww"), QStringLiteral("word "))));
    ASSERT_GT(scrollBar()->maximum(), 600);
    EXPECT_TRUE(atBottom()) << "a shown chat opens at its end";
    const std::shared_ptr<ScriptGate> gate = holdRound({}, QStringLiteral("Start"));
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("More please")));
    settle();
    ASSERT_NE(list->streamingRow(), nullptr);
    EXPECT_TRUE(atBottom());

    struct Step {
        int aboveEnd;
        bool scrolledAway;
    };
    for (const Step step : {Step{60, false}, Step{61, true}, Step{200, true}, Step{30, false}}) {
        scrollBar()->setValue(scrollBar()->maximum() - step.aboveEnd);
        settle();
        EXPECT_EQ(list->userScrolledAway(), step.scrolledAway) << step.aboveEnd;
    }
    // Scrolled away: streamed text does not move the view.
    scrollBar()->setValue(scrollBar()->maximum() - 300);
    settle();
    const int held = scrollBar()->value();
    for (int i = 0; i < 20; ++i) {
        chat->appendStreamingText(QStringLiteral("More text that makes the answer longer and longer. "));
        settle();
    }
    EXPECT_EQ(scrollBar()->value(), held);
    EXPECT_TRUE(list->userScrolledAway());

    gate->open();
    ASSERT_TRUE(turnEnded());
    settle();
    EXPECT_EQ(scrollBar()->value(), held) << "the stored answer leaves the view where the user put it";

    // The next message brings the list back to the end. The chat is long enough to be summarized
    // first; the test waits for that answer so no request is left in flight.
    const qsizetype summarized = chat->summarizedMessageCount();
    aws.enqueueModelAnswer(ai_fakes::bedrockText(QStringLiteral("The user asked for more.")));
    holdRound();
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("And the rest?")));
    settle();
    EXPECT_FALSE(list->userScrolledAway());
    EXPECT_TRUE(atBottom());
    EXPECT_TRUE(waitUntil([&] { return chat->summarizedMessageCount() > summarized; }));
}

// A long chat opens at its end with the rows that fill the view; the older rows are made above
// them on later turns of the loop, without moving what is in view, and stand as the others do.
TEST_F(AgentMessageList, ALongChatShowsItsNewestRowsFirstAndTheOlderOnesAboveThemLater)
{
    for (const bool scrolledAway : {false, true}) {
        constexpr qsizetype count = 200;
        chat->startNewChat();
        settle();
        ASSERT_TRUE(list->messageRows().isEmpty());
        loadChat(alternating(count, QStringLiteral("with a few more words")));
        ASSERT_TRUE(waitUntil([&] { return !list->messageRows().isEmpty(); }));
        const QList<AgentMessageRowView *> first = list->messageRows();
        ASSERT_LT(first.size(), count) << "only the newest rows come first";
        EXPECT_EQ(first.size() + list->olderMessagesWithoutRows(), count);
        EXPECT_EQ(list->renderedMessageIds().size(), count);
        EXPECT_EQ(list->lastAssistantRow(), first.last());
        // The user scrolls on a later turn of the loop, when the column has its scroll bar.
        settle();
        EXPECT_TRUE(atBottom());

        QWidget *viewport = list->scrollView()->viewport();
        if (scrolledAway) {
            scrollBar()->setValue(scrollBar()->maximum() - 100);
            settle();
            ASSERT_TRUE(list->userScrolledAway());
        }
        const int shownAt = first.last()->mapTo(viewport, QPoint(0, 0)).y();
        // Two hundred rows take a busy machine's sanitized build many seconds.
        ASSERT_TRUE(waitUntil([&] { return list->olderMessagesWithoutRows() == 0; }, 60000));
        settle();
        const QList<AgentMessageRowView *> rows = list->messageRows();
        ASSERT_EQ(rows.size(), count);
        EXPECT_EQ(rows.mid(count - first.size()), first);
        EXPECT_EQ(first.last()->mapTo(viewport, QPoint(0, 0)).y(), shownAt) << "what is in view stays " << scrolledAway;
        EXPECT_EQ(atBottom(), !scrolledAway);
        EXPECT_EQ(rows.first()->textView()->text(), QStringLiteral("message 0 with a few more words"));
        EXPECT_EQ(rows.first()->geometry().top(), 12);
        for (qsizetype i = 1; i < count; ++i) {
            EXPECT_EQ(rows[i]->role(), i % 2 == 0 ? AgentMessageRole::user : AgentMessageRole::assistant);
            EXPECT_EQ(rows[i]->geometry().top() - rows[i - 1]->geometry().bottom() - 1, i % 2 == 0 ? 6 : 2) << i;
        }
        EXPECT_EQ(list->lastAssistantRow(), rows.last());
        EXPECT_FALSE(rows[count - 3]->actionBarAlwaysVisible());
    }
}

// The turn that makes the rows of a chat shown at once lays them out too: the frame after it shows
// the answer's end where it stands, not the rows squeezed into the size they had while hidden.
TEST_F(AgentMessageList, AChatShownAtOnceIsLaidOutBeforeItsFirstFrame)
{
    QString answer = QStringLiteral("The statement:\n\n```sql\n");
    for (int line = 0; line < 1000; ++line)
        answer += QStringLiteral("SELECT %1 UNION ALL\n").arg(line);
    answer += QStringLiteral("SELECT 0;\n```\n");
    loadChat({{AgentMessageRole::user, QStringLiteral("Show me the statement")}, {AgentMessageRole::assistant, answer}});
    for (int turn = 0; turn < 10 && list->messageRows().isEmpty(); ++turn)
        QApplication::processEvents();
    ASSERT_FALSE(list->messageRows().isEmpty());
    AgentMessageRowView *row = list->messageRows().last();
    EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    EXPECT_GT(scrollBar()->maximum(), 0);
    EXPECT_TRUE(atBottom());
}

TEST_F(AgentMessageList, ContentShorterThanTheViewIsNotScrolled)
{
    showChat(alternating(2));
    EXPECT_EQ(scrollBar()->maximum(), 0);
    EXPECT_EQ(scrollBar()->value(), 0);
    EXPECT_EQ(list->messageRows().first()->mapTo(list->view(), QPoint(0, 0)).y(), 12);
}

TEST_F(AgentMessageList, AUserRowStandsFurtherFromWhatPrecedesIt)
{
    showChat(alternating(3));
    const QList<AgentMessageRowView *> rows = list->messageRows();
    EXPECT_EQ(rows[1]->geometry().top() - rows[0]->geometry().bottom() - 1, 2) << "an answer under a question";
    EXPECT_EQ(rows[2]->geometry().top() - rows[1]->geometry().bottom() - 1, 6) << "a question under an answer";
    EXPECT_EQ(rows[0]->geometry().left(), 12);
    EXPECT_EQ(rows[0]->geometry().right(), list->scrollView()->viewport()->width() - 1 - 12);
}

TEST_F(AgentMessageList, OneBannerShowsTheLatestErrorAndRowsFollowIt)
{
    showChat(alternating(2));
    auto failing = ScriptedAgentEngine::answer(QString());
    failing.failure = QStringLiteral("The model is overloaded");
    engine->rounds.push_back(failing);
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("First try")));
    ASSERT_TRUE(turnEnded());
    settle();
    ASSERT_TRUE(chat->error().has_value());
    AgentErrorBanner *banner = list->errorBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->title(), QStringLiteral("Something went wrong"));
    EXPECT_EQ(banner->message(), *chat->error());
    EXPECT_EQ(column().last(), banner);
    EXPECT_EQ(list->scrollView()->widget()->findChildren<AgentErrorBanner *>().size(), 1);

    // A new turn clears the error: the banner goes, the rows follow the earlier ones.
    const std::shared_ptr<ScriptGate> gate = holdRound();
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("Second try")));
    settle();
    EXPECT_EQ(list->errorBanner(), nullptr);
    EXPECT_TRUE(list->scrollView()->widget()->findChildren<AgentErrorBanner *>().isEmpty());
    gate->open();
    ASSERT_TRUE(turnEnded());

    // A long text is cut after its third line.
    auto failingAgain = ScriptedAgentEngine::answer(QString());
    failingAgain.failure = QStringLiteral("A long failure text that runs over several lines of the banner so that "
                                          "it has to be cut after the third line, and more words beyond that, "
                                          "still more words, and even more words until it is very long indeed.");
    engine->rounds.push_back(failingAgain);
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("Third try")));
    ASSERT_TRUE(turnEnded());
    settle();
    banner = list->errorBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->shownMessage().count(u'\n'), 2) << banner->shownMessage().toStdString();
    EXPECT_TRUE(banner->shownMessage().endsWith(QStringLiteral("…")));
    EXPECT_EQ(column().last(), banner);
    EXPECT_EQ(list->scrollView()->widget()->findChildren<AgentErrorBanner *>().size(), 1);
}


// A point on a text position of a code piece, half a line down.
QPoint pointAtPosition(MarkdownLabel *piece, int position)
{
    const QTextBlock block = piece->document()->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QPointF origin = piece->document()->documentLayout()->blockBoundingRect(block).topLeft();
    return (origin + QPointF(line.cursorToX(position - block.position()) + 1, line.y() + line.height() / 2)).toPoint();
}

void sendPieceMouse(MarkdownLabel *target, QEvent::Type type, const QPoint &point, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(point), QPointF(target->mapToGlobal(point)), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// The block's selection is the code from start to end; long texts are compared, not printed.
testing::AssertionResult selects(const CodeBlockView *block, const QString &code, int start, int end)
{
    const QString selected = block->selectedCode();
    if (selected == code.mid(start, end - start))
        return testing::AssertionSuccess();
    const qsizetype at = code.indexOf(selected);
    return testing::AssertionFailure() << "selected " << selected.size() << " characters from " << at << ", not "
                                       << end - start << " from " << start;
}

// Each piece that is filled in stands at the height its lines take, and the next starts under it.
bool piecesTakeTheirHeights(const QList<MarkdownLabel *> &pieces, std::string *why)
{
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        MarkdownLabel *piece = pieces[i];
        if (!piece->isDeferred() && piece->height() != piece->heightForWidth(piece->width())) {
            *why = "piece " + std::to_string(i) + " stands " + std::to_string(piece->height()) + " high, its lines take "
                   + std::to_string(piece->heightForWidth(piece->width()));
            return false;
        }
        if (i > 0 && piece->y() != pieces[i - 1]->geometry().bottom() + 1) {
            *why = "piece " + std::to_string(i) + " does not start under piece " + std::to_string(i - 1);
            return false;
        }
    }
    return true;
}

// A 3,000-line block of plain, emoji, CJK and tab-separated lines in a chat 400 points high,
// scrolled to the block's top; the pieces past the first are reckoned, not laid out.
class LongCodeBlockInChat : public AgentMessageList {
protected:
    void SetUp() override
    {
        AgentMessageList::SetUp();
        list->view()->resize(420, 400);
        for (int line = 0; line < 3000; ++line) {
            if (line % 4 == 0)
                lines << QStringLiteral("SELECT %1 AS plain_line").arg(line);
            else if (line % 4 == 1)
                lines << QStringLiteral("-- \U0001F600\U0001F389 party ").repeated(5) + QString::number(line);
            else if (line % 4 == 2)
                lines << QStringLiteral("-- \u6F22\u5B57\u3068\u4E2D\u6587\u306E\u884C ").repeated(6) + QString::number(line);
            else
                lines << QStringLiteral("\tSELECT\t%1\tFROM\tt\tWHERE\tx\t=\t1").arg(line);
        }
        code = lines.join(u'\n');
        showChat({{AgentMessageRole::user, QStringLiteral("Show the statement")},
                  {AgentMessageRole::assistant, QStringLiteral("```sql\n") + code + QStringLiteral("\n```")}});
        block = list->scrollView()->widget()->findChild<CodeBlockView *>();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(pieces().size(), 10);
        scrollBar()->setValue(pieces().first()->mapTo(list->scrollView()->widget(), QPoint(0, 0)).y());
        ASSERT_TRUE(waitUntil([&] { return pieces().first()->visibleRegion().boundingRect().top() == 0; }));
        ASSERT_TRUE(pieces()[1]->isDeferred());
    }

    const QList<MarkdownLabel *> &pieces() const { return block->codePieces(); }
    // Where a line of the code starts, in the code and in its piece.
    int lineStart(int line) const
    {
        int start = 0;
        for (int i = 0; i < line; ++i)
            start += int(lines[i].size()) + 1;
        return start;
    }
    int pieceOf(int line) const { return line / CodeBlockView::linesPerPiece; }
    QPoint pointAtLine(int line) const
    {
        return pointAtPosition(pieces()[pieceOf(line)], lineStart(line) - lineStart(pieceOf(line) * CodeBlockView::linesPerPiece));
    }
    // The code position under a point of a piece.
    int positionAt(int piece, const QPoint &point) const
    {
        return lineStart(piece * CodeBlockView::linesPerPiece) + pieces()[piece]->positionAt(point);
    }

    // A drag from the tenth line down past the fold, in steps, until the pointer is over the fourth
    // piece; the first piece keeps the mouse. Answers where the drag ended in the code.
    int dragFromTheTenthLine()
    {
        MarkdownLabel *first = pieces().first();
        sendPieceMouse(first, QEvent::MouseButtonPress, pointAtLine(9), Qt::LeftButton);
        QWidget *viewport = list->scrollView()->viewport();
        const int fold = first->mapFromGlobal(viewport->mapToGlobal(QPoint(0, viewport->height()))).y();
        const auto inFourth = [&](const QPoint &point) {
            return pieces()[3]->mapFromGlobal(first->mapToGlobal(point));
        };
        QPoint pointer;
        for (int y = fold + 40; pointer.isNull() || inFourth(pointer).y() < 60; y += 150) {
            pointer = QPoint(60, y);
            sendPieceMouse(first, QEvent::MouseMove, pointer, Qt::LeftButton);
        }
        sendPieceMouse(first, QEvent::MouseButtonRelease, pointer, Qt::NoButton);
        return positionAt(3, inFourth(pointer));
    }

    QStringList lines;
    QString code;
    CodeBlockView *block = nullptr;
};

// The drag fills in the pieces under the pointer, and each then takes the height its lines need,
// so no line lies under the next piece.
TEST_F(LongCodeBlockInChat, APieceTakesItsLaidOutHeightWhenADragFillsItIn)
{
    const int end = dragFromTheTenthLine();
    for (int i = 1; i <= 3; ++i)
        ASSERT_FALSE(pieces()[i]->isDeferred()) << "the drag crossed piece " << i;
    EXPECT_TRUE(pieces()[5]->isDeferred()) << "a piece the drag never reached stays as it was reckoned";
    EXPECT_TRUE(selects(block, code, lineStart(9), end));
    std::string why;
    // Laying out pieces of emoji and CJK lines takes the sanitized build on a busy machine seconds.
    EXPECT_TRUE(waitUntil([&] { return piecesTakeTheirHeights(pieces(), &why); }, 30000)) << why;
}

// Shift+click moves the end of the selection and keeps its start, in any piece, as in any text.
TEST_F(LongCodeBlockInChat, ShiftClickExtendsTheSelectionAcrossPieces)
{
    const struct {
        const char *what;
        bool dragFirst; // else a plain click at the tenth line, leaving no selection
        int line;
    } cases[] = {
        {"after a drag, further down", true, 700},
        {"after a drag, back up in the first piece", true, 120},
        {"after a drag, above its start", true, 3},
        {"after a plain click, far down in another piece", false, 1500},
        {"after a plain click, on the same piece", false, 40},
    };
    for (const auto &c : cases) {
        if (c.dragFirst) {
            dragFromTheTenthLine();
        } else {
            sendPieceMouse(pieces().first(), QEvent::MouseButtonPress, pointAtLine(9), Qt::LeftButton);
            sendPieceMouse(pieces().first(), QEvent::MouseButtonRelease, pointAtLine(9), Qt::NoButton);
            ASSERT_EQ(block->selectedCode(), QString()) << c.what;
        }
        MarkdownLabel *target = pieces()[pieceOf(c.line)];
        const QPoint at = pointAtLine(c.line);
        sendPieceMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::ShiftModifier);
        sendPieceMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::ShiftModifier);
        ASSERT_EQ(positionAt(pieceOf(c.line), at), lineStart(c.line)) << c.what;
        EXPECT_TRUE(selects(block, code, std::min(lineStart(9), lineStart(c.line)), std::max(lineStart(9), lineStart(c.line))))
            << c.what;
    }
}

} // namespace

namespace {

// Labels made from the model's text may hold line breaks; the stored answer still reads back with
// its tool pills when the chat is shown again.
TEST_F(AgentMessageList, ToolLabelsWithLineBreaksComeBackAsPillsWhenTheChatIsReloaded)
{
    showChat({});
    engine->rounds.push_back(ScriptedAgentEngine::answer(
        QString(), {{QStringLiteral("t1"), QStringLiteral("set_notebook_info"), {{QStringLiteral("title"), QStringLiteral("Line1\nLine2")}}},
                    {QStringLiteral("t2"), QStringLiteral("list_tables"), {{QStringLiteral("schema_name"), QStringLiteral("sales\r\n<b> & co")}}}}));
    engine->rounds.push_back(ScriptedAgentEngine::answer(QStringLiteral("Done.")));
    engine->tools.insert(QStringLiteral("set_notebook_info"), {QStringLiteral("Notebook info updated"), nullptr, nullptr, false});
    engine->tools.insert(QStringLiteral("list_tables"), {QStringLiteral("Tables in Shop"), nullptr, nullptr, false});
    ASSERT_TRUE(chat->sendMessage(QStringLiteral("Name the notebook")));
    ASSERT_TRUE(turnEnded());

    const QList<std::shared_ptr<AgentMessage>> stored = AgentChatStore(*app.store).messages(chat->currentChat()->id());
    ASSERT_EQ(stored.size(), 2);
    const AgentMessageRowView reloaded(AgentMessageRole::assistant, stored.last()->content(), {}, std::nullopt);
    const QList<MarkdownBlock> &blocks = reloaded.markdownContentView()->currentBlocks();
    ASSERT_EQ(blocks.size(), 2) << stored.last()->content().toStdString();
    const auto *group = blocks[0].as<MarkdownBlock::ToolCallGroup>();
    ASSERT_NE(group, nullptr) << stored.last()->content().toStdString();
    EXPECT_EQ(group->calls, (QList<ToolCallInfo>{{QStringLiteral("set_notebook_info"), QStringLiteral("Setting title: Line1 Line2")},
                                                 {QStringLiteral("list_tables"), QStringLiteral("Listing tables in sales <b> & co")}}));
    EXPECT_EQ(blocks[1], MarkdownBlock(MarkdownBlock::Paragraph{QStringLiteral("Done.")}));
}

} // namespace
