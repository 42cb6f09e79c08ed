/*
 * Drives the prompt of an empty notebook with real key presses and clicks, and reads what reaches
 * the agent. A question travels from the text view through the empty state controller into the tab
 * state as a pending message with its connections, where the stub panel picks it up, records it
 * and clears it. The tests then look at both ends: the list of sent prompts, and what the prompt
 * shows afterwards. Steps that open the connection menu need their handler scheduled beforehand.
 */
#include "ui/notebook/NotebookTabTestSupport.h"

#include "ui/notebook/EmptyStateInputControls.h"
#include "ui/notebook/NotebookContentController.h"
#include "ui/notebook/NotebookEmptyStateController.h"
#include "ui/notebook/NotebookMainPaneController.h"
#include "ui/tabs/TabStripTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>

namespace {

// Stands in for the agent panel: takes over a handed prompt as the panel does, clearing it.
struct StubAgentPanel {
    explicit StubAgentPanel(NotebookTabModels *data) : data(data)
    {
        // The receiver is the context object of the connection, so the lambda, which holds a
        // pointer to this stub, is disconnected when the stub is destroyed.
        QObject::connect(&data->tabState(), &NotebookTabState::pendingAgentMessageChanged, &receiver, [this] {
            // The handler itself clears the message further down, which can raise the same signal
            // again; that nested call finds no message and leaves without recording a second
            // entry.
            if (!this->data->tabState().pendingAgentMessage())
                return;
            QStringList names;
            if (const auto chosen = this->data->tabState().pendingAgentConnections())
                for (const auto &connection : *chosen)
                    names.append(connection->name());
            // Recorded before anything is cleared, because both the text and the names are read
            // from the tab state.
            sent.append({*this->data->tabState().pendingAgentMessage(), names});
            this->data->tabState().setPendingAgentConnections(std::nullopt);
            this->data->tabState().setPendingAgentMessage(std::nullopt);
        });
    }
    NotebookTabModels *data;
    QObject receiver;
    QList<QPair<QString, QStringList>> sent;
};

// A shown tab with no blocks, so that its empty state prompt is there, with the stub agent already
// listening. The first connection in the list is the one chosen at the start.
struct Prompt {
    explicit Prompt(QStringList connections = {QStringLiteral("warehouse"), QStringLiteral("billing")})
        : tab(0, false, connections), agent(tab.data)
    {
        tab.show();
        prompt = tab.tab->contentController()->mainPaneController()->emptyStateController();
        text = prompt->inputTextView()->textView();
        text->setFocus();
    }
    void type(const QString &typed) { typeText(text, typed); }
    // Runs the action while the connection menu is open, then closes it (picking the item named,
    // if any).
    void whileMenuOpen(const std::function<void(QMenu *)> &inside, const QString &pick = {})
    {
        // Must be called before the step that opens the menu: it only sets a timer, whose callback
        // finds the open menu 50 ms later. The tests can therefore read the outcome straight after
        // the click or key press. A failed assertion in here leaves only the callback, not the
        // test.
        QTimer::singleShot(50, [this, inside, pick] {
            QMenu *menu = prompt->connectionMenu();
            ASSERT_NE(menu, nullptr) << "the connection menu is open";
            inside(menu);
            for (QAction *item : menu->actions())
                if (!pick.isEmpty() && item->text() == pick) {
                    // Triggering an action from code doesn't close its menu, so the menu is closed
                    // explicitly. With no pick, or no item of that name, it is closed without a
                    // choice.
                    item->trigger();
                    menu->close();
                    return;
                }
            menu->close();
        });
    }

    // The tab has to be declared before the agent, since the agent is built from the tab's data
    // and must be destroyed first.
    NotebookTab tab;
    StubAgentPanel agent;
    NotebookEmptyStateController *prompt = nullptr;
    QTextEdit *text = nullptr;
};

TEST(NotebookPrompt, SendsTheTrimmedQuestionWithTheChosenConnection)
{
    Prompt p;
    EXPECT_EQ(p.prompt->connectionButton()->singleNameLabel()->text(), QStringLiteral("warehouse"));
    EXPECT_FALSE(p.prompt->sendButton()->isActive()) << "inactive before the first edit";
    // The spaces at both ends are there to show trimming: the agent must get "top customers"
    // alone.
    p.type(QStringLiteral("  top customers  "));
    EXPECT_TRUE(p.prompt->inputPlaceholderLabel()->isHidden());
    EXPECT_TRUE(p.prompt->sendButton()->isActive());
    keyClick(p.text, Qt::Key_Return);
    ASSERT_EQ(p.agent.sent.size(), 1);
    EXPECT_EQ(p.agent.sent[0].first, QStringLiteral("top customers"));
    EXPECT_EQ(p.agent.sent[0].second, QStringList{QStringLiteral("warehouse")});
    EXPECT_TRUE(p.tab.data->tabState().isRightSidebarVisible());
    // Sending also resets the prompt: its input row is hidden, the selection dropped and the text
    // emptied, so the question can't be sent twice.
    EXPECT_FALSE(p.prompt->inputRowView()->isVisible());
    EXPECT_TRUE(p.prompt->selectedConnections().isEmpty());
    EXPECT_TRUE(p.text->toPlainText().isEmpty());
}

// The last field is the expected state of the send button once the typing is done, which is not
// the same as whether a send goes through.
struct EmptyCase {
    const char *name;
    QString typed;
    bool connections;
    bool activeAfter;
};

TEST(NotebookPrompt, BlankTextSendsNothing)
{
    // In the second case the button stays active although the text is empty again, so the refusal
    // to send blank text can't rest on the button's state alone.
    const EmptyCase cases[] = {
        {"spaces and lines, no connection", QStringLiteral("  \n "), false, false},
        {"edited back to empty with a connection", QStringLiteral("x\b"), true, true},
    };
    for (const EmptyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Prompt p(c.connections ? QStringList{QStringLiteral("warehouse")} : QStringList{});
        // The string serves as a script of keys: \b becomes Backspace, and \n becomes
        // Shift+Return, because a plain Return is the key that sends.
        for (const QChar ch : c.typed) {
            if (ch == QLatin1Char('\b'))
                keyClick(p.text, Qt::Key_Backspace);
            else if (ch == QLatin1Char('\n'))
                keyClick(p.text, Qt::Key_Return, Qt::ShiftModifier);
            else
                p.type(QString(ch));
        }
        EXPECT_EQ(p.prompt->sendButton()->isActive(), c.activeAfter);
        // Both ways of sending are tried, the key and the button, and neither may record a prompt,
        // open the sidebar or hide the input row.
        keyClick(p.text, Qt::Key_Return);
        p.prompt->sendButton()->click();
        EXPECT_TRUE(p.agent.sent.isEmpty());
        EXPECT_FALSE(p.tab.data->tabState().isRightSidebarVisible());
        EXPECT_TRUE(p.prompt->inputRowView()->isVisible());
    }
}

TEST(NotebookPrompt, ATypedAtOpensTheMenuAndIsRemoved)
{
    Prompt p;
    bool returnSentWhileOpen = false;
    p.type(QStringLiteral("abc"));
    // By the time the menu is open the "@" is already gone from the text. The first connection is
    // ticked as the current choice.
    p.whileMenuOpen([&](QMenu *menu) {
        EXPECT_EQ(p.text->toPlainText(), QStringLiteral("abc"));
        EXPECT_EQ(menu->actions().size(), 2);
        EXPECT_TRUE(menu->actions().at(0)->isChecked());
        EXPECT_FALSE(menu->actions().at(1)->isChecked());
        // A Return while the menu is open never sends.
        keyClick(p.text, Qt::Key_Return);
        returnSentWhileOpen = !p.agent.sent.isEmpty();
    }, QStringLiteral("billing"));
    p.type(QStringLiteral("@"));
    EXPECT_FALSE(returnSentWhileOpen);
    EXPECT_EQ(p.text->toPlainText(), QStringLiteral("abc"));
    // Position 3 is the end of "abc": removing the "@" leaves the caret where it was typed.
    EXPECT_EQ(p.text->textCursor().position(), 3);
    EXPECT_EQ(p.prompt->connectionButton()->singleNameLabel()->text(), QStringLiteral("billing"));
    // The first Return after the menu, before the next turn, is swallowed; a later one sends.
    ASSERT_TRUE(p.prompt->suppressesNextReturn());
    keyClick(p.text, Qt::Key_Return);
    EXPECT_TRUE(p.agent.sent.isEmpty());
    keyClick(p.text, Qt::Key_Return);
    ASSERT_EQ(p.agent.sent.size(), 1);
    EXPECT_EQ(p.agent.sent[0].second, QStringList{QStringLiteral("billing")});
}

// Text set from code, a deletion and a caret move can each leave the caret right behind an "@"
// without one having been typed, and none of them may open the menu.
TEST(NotebookPrompt, OnlyATypedAtOpensTheMenu)
{
    Prompt p;
    int menus = 0;
    QObject watcher;
    // Any menu that opens is counted and closed.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &watcher, [&] {
        if (QMenu *menu = p.prompt->connectionMenu()) {
            ++menus;
            menu->close();
        }
    });
    poll.start(20);
    p.text->setPlainText(QStringLiteral("a@b"));
    // A deletion that leaves the caret after an existing "@".
    QTextCursor caret = p.text->textCursor();
    // Position 3 is behind the "b" of "a@b", so Backspace leaves "a@" with the caret just after
    // the "@".
    caret.setPosition(3);
    p.text->setTextCursor(caret);
    keyClick(p.text, Qt::Key_Backspace);
    // A caret move to after it.
    caret.setPosition(2);
    p.text->setTextCursor(caret);
    // The polling timer can fire only while events are processed, so the count means something
    // only after this.
    NotebookTab::settle();
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(p.text->toPlainText(), QStringLiteral("a@"));

    // Without connections a typed "@" stays and opens nothing.
    Prompt none(QStringList{});
    none.type(QStringLiteral("x@"));
    EXPECT_EQ(none.text->toPlainText(), QStringLiteral("x@"));
    EXPECT_EQ(none.prompt->connectionMenu(), nullptr);
}

TEST(NotebookPrompt, PickingTheChosenConnectionAgainLeavesNoneUntilTheNextReconcile)
{
    Prompt p;
    const int emptyWidth = p.prompt->connectionButton()->emptyLabelWidth() + 6;
    // Picking the connection that is already chosen switches it off, which leaves an empty
    // selection.
    p.whileMenuOpen([](QMenu *) {}, QStringLiteral("warehouse"));
    p.prompt->connectionButton()->click();
    EXPECT_TRUE(p.prompt->selectedConnections().isEmpty());
    EXPECT_EQ(p.prompt->connectionButton()->width(), emptyWidth);
    // Syncing doesn't leave the selection empty while connections exist: it falls back to
    // "warehouse", the first of the two.
    p.prompt->syncSelectedConnections();
    ASSERT_EQ(p.prompt->selectedConnections().size(), 1);
    EXPECT_EQ(p.prompt->selectedConnections().first()->name(), QStringLiteral("warehouse"));
}

} // namespace
