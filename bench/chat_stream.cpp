// The agent chat's message list, offscreen, 420 x 900: (a) a 40,000-character answer (inline
// marks, code chips, lists, a 400-line code block, a 30-row table and 60 tool calls) streamed in
// 8-character parts, each timed from the parts change to the end of the next paint; (b) a stored
// chat of 300 mixed messages: the first paint after loading it, then scrolling through it; (c) a
// stored big answer, a 60 x 1,500 table and a 20,000-line code block: the first paint after
// loading it. Each figure beside the plain painting loop, in alternating rounds.

#include "PlainLoop.h"
#include "Spread.h"
#include "services/agent/ScriptedAgentEngine.h"
#include "support/TestApplicationEnvironment.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "services/agent/AgentChatController.h"
#include "services/agent/AgentStoredMarkup.h"
#include "services/ai/AIClients.h"
#include "ui/agent/AgentMessageListController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The answer is streamed over toolCalls + 1 rounds, here 61: 60 that each end in a tool call, and
// a last one that asks for none and so ends the answer.
constexpr int toolCalls = 60;
constexpr qsizetype answerLength = 40000;
constexpr qsizetype pieceLength = 8;
constexpr int storedMessages = 300;

AIConfiguration benchConfiguration()
{
    // Never contacted: the scripted engine answers every round.
    const QString base = QStringLiteral("http://127.0.0.1:9");
    return {"us-east-1", "us-east-1:00000000-0000-0000-0000-000000000000",
            "arn:aws:iam::123456789012:role/TavoBedrockUnauthRole", base, base, base};
}

// The answer's markdown: prose with marks and chips, lists, a 400-line code block and a 30-row
// table, cut to the length.
QString answerText()
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("The **orders** table has a `customer_id` column that joins _customers_ on `id`; "
                               "totals use ~~gross~~ net values and [the docs](https://example.com/docs/%1).\n\n")
                    .arg(i);
    // Both %1 marks take the first argument and %2 the second, so for i = 2 the item names region
    // 2, 74 orders and store_2.
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("- Region %1 has **%2** orders, mostly in `store_%1`\n").arg(i).arg(i * 37);
    text += QStringLiteral("\n```sql\n");
    // These lines come to about 28,000 of the 40,000 characters, so most of the streamed parts
    // land inside one growing code block.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("SELECT region, sum(total) FROM orders WHERE day = %1 GROUP BY region;\n").arg(i);
    text += QStringLiteral("```\n\n| Region | Orders | Revenue |\n| --- | ---: | ---: |\n");
    // The third mark is %3 and the .50 after it is literal text: row 3 shows 33 orders and a
    // revenue of 3000.50.
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("| Region %1 | %2 | %3.50 |\n").arg(i).arg(i * 11).arg(i * 1000);
    text += u'\n';
    // Pads with numbered steps until the text is at least answerLength long; the cut below then
    // makes it exactly that long, wherever in a line this falls. The step number is the length
    // reached so far, so no two steps read the same.
    while (text.size() < answerLength) {
        text += QStringLiteral("1. Step %1 reads `orders` again and compares the *weekly* figures with the previous "
                               "period, keeping **outliers** aside.\n")
                    .arg(text.size());
    }
    return text.left(answerLength);
}

// Times are in milliseconds. The frames hold one entry for each part and one for the end of each
// round; the total also covers the final wait and paint after them.
struct StreamResult {
    std::vector<double> frames;
    double total = 0;
};

// (a) Every round but the last waits while its share of the text streams, then asks for one tool.
StreamResult streamAnswer(QWidget &window, TestApplicationEnvironment &app, AIClients &clients)
{
    // The factory given to the controller below returns this same engine on every call, so the
    // function can script its rounds beforehand and watch its roundCalls while the chat runs.
    auto engine = std::make_shared<ScriptedAgentEngine>();
    std::vector<std::shared_ptr<ScriptGate>> gates;
    for (int i = 0; i <= toolCalls; ++i) {
        auto round = ScriptedAgentEngine::answer(
            QString(), i < toolCalls ? QList<AgentToolCall>{{QStringLiteral("call%1").arg(i), QStringLiteral("list_tables"), {}}}
                                     : QList<AgentToolCall>{});
        round.gate = std::make_shared<ScriptGate>();
        // The gate is kept here as well as in the round, because the streaming loop opens gates by
        // round number.
        gates.push_back(round.gate);
        engine->rounds.push_back(round);
    }
    engine->tools.insert(QStringLiteral("list_tables"), {QStringLiteral("orders\ncustomers"), nullptr, nullptr, false});

    AgentChatScope scope;
    // Each call gets a scope id of its own, since all of them share the one store in app.
    scope.scopeId = QUuid::createUuid();
    scope.modelContainer = app.store.get();
    scope.ai = &clients;
    AgentChatController chat(scope, [engine] { return engine; });
    chat.loadChats();
    // Declared after the chat it refers to, so it is destroyed before it.
    AgentMessageListController list(chat);
    list.view()->setParent(&window);
    list.view()->resize(window.size());
    list.view()->show();
    // Layout and painting of the newly shown view happen here, outside the timings.
    QApplication::processEvents();

    // Starts round 0, which then waits at its closed gate while the loop below supplies the text.
    chat.sendMessage(QStringLiteral("Summarise the orders by region"));
    QApplication::processEvents();
    const QString text = answerText();
    // Integer division: 40,000 / 61 gives 655 characters a round, and the last round takes the
    // remaining 700.
    const qsizetype share = text.size() / (toolCalls + 1);
    StreamResult result;
    QElapsedTimer total;
    total.start();
    qsizetype at = 0;
    for (int round = 0; round <= toolCalls; ++round) {
        const qsizetype end = round == toolCalls ? text.size() : at + share;
        for (; at < end; at += pieceLength) {
            QElapsedTimer timer;
            timer.start();
            // The piece is shortened at the end of the share: 655 characters make 81 pieces of 8
            // and one of 7.
            chat.appendStreamingText(text.mid(at, std::min(pieceLength, end - at)));
            QApplication::processEvents();
            // repaint() paints before it returns, so the timer read on the next line includes the
            // whole paint.
            window.repaint();
            result.frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // The loop steps past the end when the share is no multiple of 8: round 0 leaves it at 656
        // with end at 655. Without this reset the next round would skip a character.
        at = end;

        // The round ends: its tool call joins the parts and completes, the next round starts.
        QElapsedTimer timer;
        timer.start();
        gates[size_t(round)]->open();
        const size_t next = size_t(round) + 1;
        // Waits until the engine has recorded the next round's call: after round 0, next is 1 and
        // roundCalls must reach 2 entries. The isStreaming() test ends the wait if the chat stops
        // early. After the last round next is 61, so the loop is skipped and the wait below takes
        // over.
        while (chat.isStreaming() && engine->roundCalls.size() < qsizetype(next + 1) && next <= size_t(toolCalls))
            QApplication::processEvents();
        QApplication::processEvents();
        window.repaint();
        result.frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // processEvents() returns once nothing is pending, so it is called again until the chat is
    // neither streaming nor holding a task. This wait counts towards the total.
    while (chat.isStreaming() || chat.hasStreamingTask())
        QApplication::processEvents();
    QApplication::processEvents();
    window.repaint();
    result.total = double(total.nsecsElapsed()) / 1e6;
    return result;
}

// (b) A stored chat of questions and answers of every kind.
struct StoredResult {
    double firstPaint = 0;
    std::vector<double> scrollFrames;
};

// Saves the messages straight to the store first and times only their loading and painting. The
// run number just varies the questions' wording.
StoredResult showStoredChat(QWidget &window, TestApplicationEnvironment &app, AIClients &clients, int run)
{
    AgentChatScope scope;
    scope.scopeId = QUuid::createUuid();
    scope.modelContainer = app.store.get();
    scope.ai = &clients;
    // No message is sent in this function, so the engine is given no scripted rounds.
    AgentChatController chat(scope, [] { return std::make_shared<ScriptedAgentEngine>(); });
    chat.loadChats();
    // The stored messages need a chat to belong to; its id goes into each of them below.
    chat.startNewChat();
    const std::shared_ptr<AgentChat> current = chat.currentChat();
    // Messages are stamped one second apart from here. Starting a day back keeps all 300 in the
    // past and their times distinct and in order.
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < storedMessages; ++i) {
        QString content;
        const bool user = i % 2 == 0;
        if (user) {
            content = QStringLiteral("Question %1 of run %2: how do the orders of region %1 compare?").arg(i).arg(run);
        } else {
            // Answers have odd i, so i / 2 numbers them 0, 1, 2 and so on, and the remainder deals
            // out the three kinds in turn: 50 of each among the 150 answers.
            switch ((i / 2) % 3) {
            case 0:
                content = agent_markup::thinkingElement(QStringLiteral("Reading the **orders** table"), 3)
                          + agent_markup::toolCallElement(QStringLiteral("run_query"), QStringLiteral("SELECT count(*) FROM orders"))
                          + QStringLiteral("There are **%1** orders, `%2` of them open.").arg(i * 3).arg(i);
                break;
            case 1:
                content = QStringLiteral("- First point about `region_%1`\n- Second point, *slightly* longer than the first\n"
                                         "- Third\n\n```sql\nSELECT * FROM orders\nWHERE region = %1;\n```")
                              .arg(i);
                break;
            default:
                content = QStringLiteral("| Region | Orders |\n| --- | --- |\n| North | %1 |\n| South | %2 |\n\n"
                                         "Compared with last week this is a **%3 %** change.")
                              .arg(i)
                              .arg(i * 2)
                              .arg(i % 17);
                break;
            }
        }
        AgentMessage message(current->id(), user ? AgentMessageRole::user : AgentMessageRole::assistant, content);
        message.setCreatedAt(start.addSecs(i));
        AgentChatStore(*app.store).save(message);
    }
    // The list is built and shown before the messages are loaded, so the first paint timed below
    // leaves out the cost of creating the view.
    AgentMessageListController list(chat);
    list.view()->setParent(&window);
    list.view()->resize(window.size());
    list.view()->show();
    QApplication::processEvents();

    StoredResult result;
    QElapsedTimer timer;
    timer.start();
    chat.loadMessages(current);
    QApplication::processEvents();
    window.repaint();
    result.firstPaint = double(timer.nsecsElapsed()) / 1e6;

    // Let the rows' arrival settle, then scroll from the end to the top and back.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
        QApplication::processEvents();
    QScrollBar *bar = list.scrollView()->verticalScrollBar();
    const int step = 40;
    for (int direction : {-1, 1}) {
        // The value is counted here, while the maximum is read again at every step because it can
        // change as rows are laid out. The scroll bar clamps what it is given: from 30 the upward
        // pass asks for -10, lands on 0 and ends. The downward pass then starts from the bar's
        // actual value.
        for (int value = bar->value(); direction < 0 ? value > 0 : value < bar->maximum(); value += direction * step) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(value + direction * step);
            QApplication::processEvents();
            window.repaint();
            result.scrollFrames.push_back(double(frame.nsecsElapsed()) / 1e6);
        }
    }
    // The window outlives this call and serves the next measurement, so the view is taken out of
    // it, which also hides it.
    list.view()->setParent(nullptr);
    return result;
}

// (c) One question answered with a wide, long table and a long code block.
double showBigAnswer(QWidget &window, TestApplicationEnvironment &app, AIClients &clients)
{
    AgentChatScope scope;
    scope.scopeId = QUuid::createUuid();
    scope.modelContainer = app.store.get();
    scope.ai = &clients;
    AgentChatController chat(scope, [] { return std::make_shared<ScriptedAgentEngine>(); });
    chat.loadChats();
    chat.startNewChat();
    const std::shared_ptr<AgentChat> current = chat.currentChat();
    // The header's opening bar is written here; each column then adds its cell and closing bar.
    // The separator line and the rows are built the same way.
    QString answer = QStringLiteral("Here is every order line:\n\n|");
    for (int column = 0; column < 60; ++column)
        answer += QStringLiteral(" column_%1 |").arg(column);
    answer += QStringLiteral("\n|");
    for (int column = 0; column < 60; ++column)
        answer += QStringLiteral(" --- |");
    answer += u'\n';
    // Makes 90,000 cells, each naming its place: row 12, column 7 holds 12.7.
    for (int row = 0; row < 1500; ++row) {
        answer += u'|';
        for (int column = 0; column < 60; ++column)
            answer += QStringLiteral(" %1.%2 |").arg(row).arg(column);
        answer += u'\n';
    }
    // The leading line break leaves a blank line after the last row, which ends the table;
    // otherwise this sentence could be read as one more row.
    answer += QStringLiteral("\nAnd the statement that made it:\n\n```sql\n");
    for (int line = 0; line < 20000; ++line)
        answer += QStringLiteral("SELECT id, total FROM order_lines WHERE batch = %1 UNION ALL\n").arg(line);
    answer += QStringLiteral("SELECT 0, 0;\n```\n");
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    AgentMessage question(current->id(), AgentMessageRole::user, QStringLiteral("Show me every order line"));
    question.setCreatedAt(start);
    AgentChatStore(*app.store).save(question);
    AgentMessage reply(current->id(), AgentMessageRole::assistant, answer);
    // One second after the question, so that the two have a definite order in time.
    reply.setCreatedAt(start.addSecs(1));
    AgentChatStore(*app.store).save(reply);

    AgentMessageListController list(chat);
    list.view()->setParent(&window);
    list.view()->resize(window.size());
    list.view()->show();
    QApplication::processEvents();
    // As with the stored chat, building the text, saving it and showing the empty list all stay
    // outside the timing.
    QElapsedTimer timer;
    timer.start();
    chat.loadMessages(current);
    QApplication::processEvents();
    window.repaint();
    const double firstPaint = double(timer.nsecsElapsed()) / 1e6;
    list.view()->setParent(nullptr);
    return firstPaint;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which is when Qt picks its platform plugin. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestApplicationEnvironment app;
    AIClients clients{[] { return benchConfiguration(); }};
    // One window is used for every measurement, so all views and the plain loop have the same
    // size.
    QWidget window;
    window.resize(420, 900);
    window.show();

    // Everything but the streamed answer with the argument "stored".
    const bool storedOnly = argc > 1 && qstrcmp(argv[1], "stored") == 0;
    if (!storedOnly) {
        RoundTimings streamed;
        std::vector<double> totals;
        for (int run = 0; run < 3; ++run) {
            const StreamResult result = streamAnswer(window, app, clients);
            streamed.addRound(result.frames);
            totals.push_back(result.total);
        }
        const Spread frames = streamed.all();
        const Spread rounds = streamed.rounds();
        // The steps of all three runs are pooled, hence the division by 3. With 60 rounds of 82
        // parts, one of 88 and 61 round ends, a run has 5,069 frames. These figures are only
        // printed and do not affect the exit code.
        std::printf("chat_stream (a): %zu frames of 8-character parts, median %.2f ms (rounds %.2f-%.2f), p99 %.2f ms, "
                    "max %.2f ms (target: p99 under 16 ms); whole answer %.0f ms\n",
                    streamed.steps.size() / 3, frames.median, rounds.min, rounds.max, frames.p99, frames.max,
                    spreadOf(totals).median);
    }

    FrameRounds firstPaints, bigAnswer;
    RoundTimings scrolling;
    for (int run = 0; run < 5; ++run) {
        const StoredResult result = showStoredChat(window, app, clients, run);
        firstPaints.add(result.firstPaint, plainLoopMedian(window.size()));
        scrolling.addRound(result.scrollFrames);
        // The order in which the two arguments are evaluated is unspecified, but both measurements
        // fall in the same round, so they meet a similar machine load.
        bigAnswer.add(showBigAnswer(window, app, clients), plainLoopMedian(window.size()));
    }
    const Spread scroll = scrolling.all();
    std::printf("chat_stream (b), (c): 5 alternating rounds, load average %.1f\n", loadAverage());
    bool pass = firstPaints.report("(b) 300 stored messages, first paint", 100);
    std::printf("(b) scrolling median %.2f ms, p99 %.2f ms, max %.2f ms per frame (target: 60 fps, 16.7 ms)\n",
                scroll.median, scroll.p99, scroll.max);
    // report() stands before && pass so that it runs and prints even when the first report has
    // failed.
    pass = bigAnswer.report("(c) a 60 x 1,500 table and 20,000 code lines, first paint", 200) && pass;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
