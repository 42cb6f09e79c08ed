/*
 * Checks the box in which a chat message is written: sending and stopping, line breaks, the
 * connection menu, the approval menu, growth with the text, pasting and drawing. Composer wraps
 * one shown view, feeds it key presses, and records what its callbacks report. It also takes over
 * the running of menus, so a test sets the choice first, opens a menu, and then reads which items
 * were offered. Most tests walk a table of cases and build a new Composer for each, which keeps
 * text, selection and records from carrying over.
 */
#include "ui/agent/AgentChatInputView.h"

#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "ui/agent/AgentApprovalModeButton.h"
#include "ui/agent/AgentChatConnectionButton.h"
#include "ui/agent/AgentInputTextView.h"
#include "ui/agent/AgentSendButton.h"
#include "ui/agent/PlainPasteTextView.h"
#include "ui/kit/AppearanceService.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidgetAction>

#include "ui/agent/AgentViewTesting.h"

#include <gtest/gtest.h>

namespace {

// The keychain id is made from the name, so two connections created with the same name share an id
// while being separate objects.
std::shared_ptr<Connection> connection(const QString &name, DatabaseType type = DatabaseType::postgres)
{
    auto made = std::make_shared<Connection>(type, std::nullopt, name, ConnectionColor::blue);
    made->setKeychainId(QStringLiteral("key-") + name);
    return made;
}

// Reduces connections to their names, in order, so that selections can be compared and printed as
// plain strings.
QStringList names(const AgentConnections &connections)
{
    QStringList out;
    for (const auto &c : connections)
        out << c->name();
    return out;
}

// A composer in a shown window, recording its callbacks and the menus it runs. The scripted menu
// answer picks an item by its text, or none.
struct Composer {
    // The callbacks are attached after the view is built, so anything it reported during
    // construction is not in the records. They hold a pointer to this Composer, which therefore
    // has to stay where it is.
    explicit Composer(AgentConnections available = {}) : view(std::move(available))
    {
        view.resize(420, 100);
        view.onSend = [this](const QString &text) {
            sent << text;
            // Plays the part of the owner that starts an answer while the send is still being
            // handled. With the flag off, the view stays in its sending state.
            view.setStreaming(streamOnSend);
        };
        view.onStop = [this] { ++stops; };
        view.onConnectionsChanged = [this](const AgentConnections &c) { reported.append(names(c)); };
        view.onApprovalModeChanged = [this](AgentWriteApprovalMode mode) { modes.append(mode); };
        // Called in place of showing the menu, so nothing blocks. It returns the chosen action, or
        // null for a menu closed without a choice.
        view.runMenu = [this](QMenu &menu, const QPoint &) -> QAction * {
            QStringList shown;
            QAction *chosen = nullptr;
            for (QAction *action : menu.actions()) {
                // A checked item gets " *" after its text, so one string holds both the wording
                // and the mark. The choice is matched against the bare text.
                shown << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
                // Without the empty check, a choice left blank could match an action that has no
                // text.
                if (!choice.isEmpty() && action->text() == choice)
                    chosen = action;
            }
            menus.append(shown);
            // Has to be read here, while the menu counts as running; after the return the view is
            // expected to report it closed.
            menuOpenFlag = view.isConnectionMenuOpen();
            return chosen;
        };
        view.show();
    }

    PlainPasteTextView *text() const { return view.inputTextView()->textView(); }
    // The event goes straight to the text view and is handled before the call returns, so neither
    // keyboard focus nor an event loop is needed.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &typed = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, typed);
        QApplication::sendEvent(text(), &press);
    }
    void type(const QString &characters)
    {
        // Sends one key press per character. Apart from the at sign they all use the same key
        // code, as it is the text carried by the event that gets inserted.
        for (const QChar c : characters)
            key(c == QLatin1Char('@') ? Qt::Key_At : Qt::Key_A, Qt::NoModifier, QString(c));
    }
    // Through the clipboard and the paste keys, as a person pastes.
    void paste(QMimeData *data)
    {
        // The clipboard takes ownership of the data, so callers create it with new and must not
        // delete it.
        QGuiApplication::clipboard()->setMimeData(data);
        // Control-V arrives from a keyboard with the control character 0x16 as its text, and the
        // same is sent here.
        key(Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    }
    void clickSend() { pressAtCentre(view.sendButton()); }

    AgentChatInputView view;
    bool streamOnSend = false;
    QStringList sent;
    int stops = 0;
    QList<QStringList> reported;
    QList<AgentWriteApprovalMode> modes;
    // Text of the menu item to pick; while it is empty, menus close without a choice.
    QString choice;
    QList<QStringList> menus;
    bool menuOpenFlag = false;
};

TEST(AgentChatInputView, SendsUntrimmedTextByReturnOrButtonAndStopsWhileStreaming)
{
    // Text is sent with its outer spaces kept, but text made of whitespace alone is not sent and
    // stays in the box. While an answer is streaming, Return and the button both stop it once and
    // leave the draft untouched.
    const struct {
        const char *text;
        bool streaming;
        bool byButton;
        bool streamOnSend;
        QStringList sent;
        int stops;
        const char *left;
        AgentSendButton::Mode modeAfter;
        bool enabledAfter;
    } cases[] = {
        {"  word  ", false, false, false, {"  word  "}, 0, "", AgentSendButton::Mode::send, false},
        {"  word  ", false, true, true, {"  word  "}, 0, "", AgentSendButton::Mode::stop, true},
        {"  \n \n ", false, false, false, {}, 0, "  \n \n ", AgentSendButton::Mode::send, false},
        {"  \n \n ", false, true, false, {}, 0, "  \n \n ", AgentSendButton::Mode::send, false},
        {"", false, false, false, {}, 0, "", AgentSendButton::Mode::send, false},
        {"next one", true, false, false, {}, 1, "next one", AgentSendButton::Mode::stop, true},
        {"next one", true, true, false, {}, 1, "next one", AgentSendButton::Mode::stop, true},
    };
    for (const auto &c : cases) {
        Composer composer;
        // Must be set before the key press or click, because the send callback reads it.
        composer.streamOnSend = c.streamOnSend;
        composer.view.setStreaming(c.streaming);
        composer.view.setText(QString::fromUtf8(c.text));
        if (c.byButton)
            composer.clickSend();
        else
            composer.key(Qt::Key_Return);
        // Brings the button up to date with the text and streaming state before its mode is read.
        composer.view.updateSendButtonState();
        // The same text is used for both ways of sending, so the label adds which one failed.
        const QString label = QString::fromUtf8(c.text) + QString::fromLatin1(c.byButton ? " button" : " return");
        EXPECT_EQ(composer.sent, c.sent) << label.toStdString();
        EXPECT_EQ(composer.stops, c.stops) << label.toStdString();
        EXPECT_EQ(composer.view.text(), QString::fromUtf8(c.left)) << label.toStdString();
        EXPECT_EQ(composer.view.sendButton()->mode(), c.modeAfter) << label.toStdString();
        EXPECT_EQ(composer.view.sendButton()->isActive(), c.enabledAfter) << label.toStdString();
        EXPECT_EQ(composer.view.placeholderLabel()->isVisible(), composer.view.text().isEmpty()) << label.toStdString();
    }
}

TEST(AgentChatInputView, ShiftAndAltReturnBreakTheLineWithoutSending)
{
    // Plain Return sends "ab" and empties the box, hence the empty text with one send. With Shift
    // or Alt the text stays and gains a line break.
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char *text;
        int sends;
    } cases[] = {
        {Qt::NoModifier, "", 1},
        {Qt::ShiftModifier, "ab\n", 0},
        {Qt::AltModifier, "ab\n", 0},
    };
    for (const auto &c : cases) {
        Composer composer;
        composer.type(QStringLiteral("ab"));
        EXPECT_TRUE(composer.view.sendButton()->isButtonEnabled());
        EXPECT_FALSE(composer.view.placeholderLabel()->isVisible());
        composer.key(Qt::Key_Return, c.modifiers);
        EXPECT_EQ(composer.view.text(), QString::fromUtf8(c.text)) << int(c.modifiers);
        EXPECT_EQ(composer.sent.size(), c.sends) << int(c.modifiers);
    }
}

TEST(AgentChatInputView, OnlyATypedAtSignOpensTheConnectionMenu)
{
    const auto typeThenAt = [](Composer &composer) { composer.type(QStringLiteral("ab@")); };
    const auto atInTheMiddle = [](Composer &composer) {
        composer.type(QStringLiteral("abcd"));
        QTextCursor cursor = composer.text()->textCursor();
        // Puts the caret between "b" and "c", so the sign is typed in the middle of a word.
        cursor.setPosition(2);
        composer.text()->setTextCursor(cursor);
        composer.type(QStringLiteral("@"));
    };
    const auto deleteUpToAt = [](Composer &composer) {
        // Deleting the "c" leaves the caret right behind an at sign, just as typing one would, yet
        // no menu may open.
        composer.view.setText(QStringLiteral("ab@c"));
        composer.text()->moveCursor(QTextCursor::End);
        composer.key(Qt::Key_Backspace);
    };
    const auto pasteAt = [](Composer &composer) {
        auto *data = new QMimeData;
        data->setText(QStringLiteral("mail me@"));
        composer.paste(data);
    };
    const auto setTextAt = [](Composer &composer) { composer.view.setText(QStringLiteral("ends with @")); };
    // A typed sign that opens the menu is taken out again: "ab@" becomes "ab" with the caret at 2,
    // even though no connection gets picked. When no menu opens the sign stays, as in "ab@" with
    // the caret at 3. A caret of -1 means the position is not checked.
    const struct {
        const char *name;
        std::function<void(Composer &)> act;
        bool withConnections;
        bool opens;
        const char *left;
        int caret;
    } cases[] = {
        {"typed", typeThenAt, true, true, "ab", 2},
        {"typed mid-word", atInTheMiddle, true, true, "abcd", 2},
        {"typed without connections", typeThenAt, false, false, "ab@", 3},
        {"deleted up to it", deleteUpToAt, true, false, "ab@", 3},
        {"pasted", pasteAt, true, false, "mail me@", 8},
        {"set in code", setTextAt, true, false, "ends with @", -1},
    };
    for (const auto &c : cases) {
        Composer composer(c.withConnections ? AgentConnections{connection(QStringLiteral("shop"))} : AgentConnections{});
        c.act(composer);
        EXPECT_EQ(composer.menus.size(), c.opens ? 1 : 0) << c.name;
        if (c.opens) {
            // The item has no " *", so the test also shows that the one available connection was
            // not selected when the menu opened.
            EXPECT_EQ(composer.menus.first(), QStringList{QStringLiteral("shop")}) << c.name;
            EXPECT_TRUE(composer.menuOpenFlag) << c.name;
        }
        EXPECT_EQ(composer.view.text(), QString::fromUtf8(c.left)) << c.name;
        if (c.caret >= 0) {
            EXPECT_EQ(composer.text()->textCursor().position(), c.caret) << c.name;
        }
        EXPECT_FALSE(composer.view.isConnectionMenuOpen()) << c.name;
    }
}

TEST(AgentChatInputView, AReturnRightAfterAMenuIsSwallowedOnce)
{
    Composer composer({connection(QStringLiteral("shop"))});
    composer.view.setText(QStringLiteral("hello"));
    // Opens the menu directly and does not run the event loop afterwards, so the next Return is
    // taken as belonging to the menu.
    composer.view.showConnectionMenu(composer.view.connectionButton());
    composer.key(Qt::Key_Return);
    EXPECT_TRUE(composer.sent.isEmpty());
    // The first Return was swallowed without touching the text, so "hello" is still there to be
    // sent.
    composer.key(Qt::Key_Return);
    EXPECT_EQ(composer.sent, QStringList{QStringLiteral("hello")});

    // Once the loop turned, the first Return sends.
    composer.view.setText(QStringLiteral("again"));
    composer.view.showApprovalModeMenu();
    // One turn of the event loop ends the swallowing. Without it, this Return would be lost like
    // the first one above.
    QApplication::processEvents();
    composer.key(Qt::Key_Return);
    EXPECT_EQ(composer.sent, (QStringList{QStringLiteral("hello"), QStringLiteral("again")}));
}

TEST(AgentChatInputView, AvailableConnectionsKeepOrReplaceTheSelection)
{
    const auto shop = connection(QStringLiteral("shop"));
    const auto crm = connection(QStringLiteral("crm"), DatabaseType::mysql);
    const auto logs = connection(QStringLiteral("logs"), DatabaseType::sqlite);
    // The same keychain id under another record still counts as the selected connection.
    const auto crmAgain = connection(QStringLiteral("crm"), DatabaseType::mysql);
    // A selected connection that is still available stays selected; otherwise the first available
    // one takes over, or none if the list is empty. In the "kept" case crm wins over the first
    // entry shop, since both crm records have the id "key-crm".
    const struct {
        const char *name;
        AgentConnections selected;
        AgentConnections available;
        QStringList expected;
    } cases[] = {
        {"kept", {crm}, {shop, crmAgain}, {"crm"}},
        {"gone: the first", {logs}, {shop, crm}, {"shop"}},
        {"none yet: the first", {}, {crm, shop}, {"crm"}},
        {"emptied", {shop}, {}, {}},
        {"same list", {shop}, {shop, crm}, {"shop"}},
    };
    for (const auto &c : cases) {
        Composer composer({shop, crm, logs});
        composer.view.setSelectedConnections(c.selected);
        // Setting the selection makes a report of its own, which must not be counted with the one
        // checked below.
        composer.reported.clear();
        composer.view.setAvailableConnections(c.available);
        // Exactly one report is expected even where the selection ends up the same, as in "kept"
        // and "same list".
        ASSERT_EQ(composer.reported.size(), 1) << c.name;
        EXPECT_EQ(composer.reported.first(), c.expected) << c.name;
        // For an empty list value(0) gives an empty string, which is what the chip shows without a
        // selection.
        EXPECT_EQ(composer.view.connectionButton()->shownName(), c.expected.value(0)) << c.name;
    }

    // A selection outside the available list is stored and reported as given.
    Composer composer({shop});
    composer.view.setSelectedConnections({logs});
    EXPECT_EQ(composer.reported.last(), QStringList{QStringLiteral("logs")});
}

TEST(AgentChatInputView, TheConnectionMenuTogglesOneConnection)
{
    const auto shop = connection(QStringLiteral("shop"));
    const auto crm = connection(QStringLiteral("crm"), DatabaseType::mysql);
    // Choosing the first selected connection clears the whole selection, and choosing another
    // makes it the sole one. With shop and crm both marked, picking crm leaves crm, while picking
    // shop leaves nothing.
    const struct {
        const char *name;
        AgentConnections selected;
        const char *choice;
        QStringList menu;
        QStringList after;
    } cases[] = {
        {"the selected one clears", {shop}, "shop", {"shop *", "crm"}, {}},
        {"another replaces", {shop}, "crm", {"shop *", "crm"}, {"crm"}},
        {"both marked, second alone", {shop, crm}, "crm", {"shop *", "crm *"}, {"crm"}},
        {"both marked, first clears", {shop, crm}, "shop", {"shop *", "crm *"}, {}},
        {"closed without a choice", {crm}, "", {"shop", "crm *"}, {"crm"}},
    };
    for (const auto &c : cases) {
        Composer composer({shop, crm});
        composer.view.setSelectedConnections(c.selected);
        // Drops the report caused by setting up the selection, so that only the menu's effect is
        // counted.
        composer.reported.clear();
        composer.choice = QString::fromUtf8(c.choice);
        composer.view.connectionButton()->onPress();
        ASSERT_EQ(composer.menus.size(), 1) << c.name;
        EXPECT_EQ(composer.menus.first(), c.menu) << c.name;
        EXPECT_EQ(names(composer.view.selectedConnections()), c.after) << c.name;
        // Closing the menu without a choice must not report, while each choice reports once, even
        // one that clears the selection.
        EXPECT_EQ(composer.reported.size(), composer.choice.isEmpty() ? 0 : 1) << c.name;
    }

    // Without connections the chip opens nothing.
    Composer empty;
    empty.view.connectionButton()->onPress();
    EXPECT_TRUE(empty.menus.isEmpty());
    EXPECT_EQ(empty.view.connectionButton()->shownName(), QString());
}

TEST(AgentChatInputView, TheApprovalMenuListsBothModesAndReportsOnlyAChange)
{
    // Picking the mode that is already set reports nothing, and neither does closing the menu. In
    // both cases the mode stays as it was.
    const struct {
        AgentWriteApprovalMode current;
        const char *choice;
        QList<AgentWriteApprovalMode> reported;
        AgentWriteApprovalMode after;
    } cases[] = {
        {AgentWriteApprovalMode::askApproval, "Approve for me", {AgentWriteApprovalMode::autoApprove},
         AgentWriteApprovalMode::autoApprove},
        {AgentWriteApprovalMode::autoApprove, "Approve for me", {}, AgentWriteApprovalMode::autoApprove},
        {AgentWriteApprovalMode::autoApprove, "Ask for approval", {AgentWriteApprovalMode::askApproval},
         AgentWriteApprovalMode::askApproval},
        {AgentWriteApprovalMode::askApproval, "", {}, AgentWriteApprovalMode::askApproval},
    };
    for (const auto &c : cases) {
        Composer composer;
        composer.view.setCurrentApprovalMode(c.current);
        // The button keeps a mode of its own, so it is set along with the view's to give both the
        // same start.
        composer.view.approvalModeButton()->setMode(c.current);
        composer.view.approvalModeButton()->show();
        composer.choice = QString::fromUtf8(c.choice);
        composer.view.approvalModeButton()->onPress();
        ASSERT_EQ(composer.menus.size(), 1);
        const QString marked = AgentApprovalModeButton::title(c.current) + QStringLiteral(" *");
        // The heading is the first entry in the menu, followed by the two modes in a fixed order.
        // Just the current mode carries the mark, so the order does not depend on it.
        EXPECT_EQ(composer.menus.first(), (QStringList{AgentChatInputView::approvalMenuHeading,
                                                       c.current == AgentWriteApprovalMode::askApproval
                                                           ? marked
                                                           : QStringLiteral("Ask for approval"),
                                                       c.current == AgentWriteApprovalMode::autoApprove
                                                           ? marked
                                                           : QStringLiteral("Approve for me")}));
        // The flag tells about the connection menu alone and has to stay false while the approval
        // menu is running.
        EXPECT_FALSE(composer.menuOpenFlag);
        EXPECT_EQ(composer.modes, c.reported) << c.choice;
        EXPECT_EQ(composer.view.currentApprovalMode(), c.after) << c.choice;
        // After a choice the button's title has to follow the view's mode without the test setting
        // it again.
        EXPECT_EQ(composer.view.approvalModeButton()->title(), AgentApprovalModeButton::title(c.after)) << c.choice;
    }
}

TEST(AgentChatInputView, GrowsWithItsTextFromOneLineToItsLimit)
{
    Composer composer;
    EXPECT_EQ(composer.view.inputTextView()->height(), AgentInputTextView::minimumHeight);
    EXPECT_EQ(composer.view.height(), 100);
    int previous = composer.view.height();
    bool grew = false;
    for (int line = 0; line < 20; ++line) {
        // Shift keeps the Return from sending, so the text grows by a line in each round, up to 21
        // lines.
        composer.key(Qt::Key_Return, Qt::ShiftModifier);
        composer.type(QStringLiteral("a"));
        const int height = composer.view.height();
        // Growth may stop at the limit, but the height must not drop as lines are added. Whether
        // it grew at all is checked after the loop.
        EXPECT_GE(height, previous);
        grew = grew || height > previous;
        previous = height;
        // The view is always its input plus a constant, so the two heights have to change
        // together.
        EXPECT_EQ(height, composer.view.inputTextView()->height() + AgentChatInputView::heightAroundInput);
    }
    EXPECT_TRUE(grew);
    // The limit lies 126 above the empty height of 100; the rounds after it was reached add no
    // more.
    EXPECT_EQ(composer.view.height(), 226);
    EXPECT_EQ(composer.view.inputTextView()->lastKnownHeight(), AgentInputTextView::maximumHeight);
    // Clearing the text has to shrink the view again, all the way back to its starting height.
    composer.view.setText(QString());
    EXPECT_EQ(composer.view.height(), 100);
}

TEST(AgentChatInputView, PastedRichTextArrivesAsCharactersInTheInputsFont)
{
    Composer composer;
    auto *data = new QMimeData;
    // The clipboard offers the same words as HTML and as plain text, and the input has to take the
    // plain characters without the styling.
    data->setHtml(QStringLiteral("<b style='font-size:40px;color:red'>big</b> <a href='https://x.test'>link</a>"));
    data->setText(QStringLiteral("big link"));
    composer.paste(data);
    EXPECT_EQ(composer.view.text(), QStringLiteral("big link"));
    QTextCursor cursor(composer.text()->document());
    // A cursor's format is that of the character before it, so position 1 reads the first letter
    // of "big", which the HTML makes red.
    cursor.setPosition(1);
    EXPECT_FALSE(cursor.charFormat().isAnchor());
    EXPECT_NE(cursor.charFormat().foreground().color(), QColor(Qt::red));
    // A letter kept at 40 pixels would have needed a taller line, so the minimum height shows that
    // the size was dropped too.
    EXPECT_EQ(composer.view.inputTextView()->height(), AgentInputTextView::minimumHeight);
    EXPECT_TRUE(composer.view.sendButton()->isButtonEnabled());
}

TEST(AgentChatInputView, ChipsTakeTheirWidthFromWhatTheyShow)
{
    Composer composer({connection(QStringLiteral("a very long connection name that never fits")),
                       connection(QStringLiteral("db"))});
    AgentChatConnectionButton *chip = composer.view.connectionButton();
    composer.view.setSelectedConnections({composer.view.availableConnections().at(0)});
    // The long name is cut at the maximum name width; 26 is what the chip adds around the name.
    // The short name "db" gives a width between 26 and 60.
    EXPECT_EQ(chip->width(), AgentChatConnectionButton::maximumNameWidth + 26);
    composer.view.setSelectedConnections({composer.view.availableConnections().at(1)});
    EXPECT_LT(chip->width(), 60);
    EXPECT_GT(chip->width(), 26);
    composer.view.setConnectionButtonCollapsed(true);
    EXPECT_EQ(chip->width(), 0);
    // A collapsed chip has no width but keeps its place, 4 pixels to the left of the send button.
    EXPECT_EQ(chip->x() + 4, composer.view.sendButton()->x());
    EXPECT_EQ(composer.view.sendButton()->accessibleName(), QStringLiteral("Send"));
    composer.view.setStreaming(true);
    composer.view.updateSendButtonState();
    EXPECT_EQ(composer.view.sendButton()->accessibleName(), QStringLiteral("Stop"));
    // The chip still names the selected connection to assistive tools while it is collapsed.
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Connection: db"));
}

TEST(AgentChatInputView, RendersInLightAndDark)
{
    for (const bool dark : {false, true}) {
        const RenderAppearance appearance(dark);
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(440, 330);
        // The three composers are children of the page, which deletes them when it goes out of
        // scope in each round.
        auto *empty = new AgentChatInputView({connection(QStringLiteral("shop"))}, &page);
        empty->setGeometry(10, 10, 420, 100);
        auto *table = new AgentChatInputView({}, &page);
        table->setGeometry(10, 120, 420, 100);
        table->setConnectionButtonCollapsed(true);
        table->approvalModeButton()->setMode(AgentWriteApprovalMode::autoApprove);
        table->approvalModeButton()->show();
        table->setText(QStringLiteral("How many orders shipped late last week,\nby carrier?"));
        // Shows the stop state next to a filled-in text. The button is refreshed afterwards so
        // that the picture matches the streaming flag.
        table->setStreaming(true);
        table->updateSendButtonState();
        auto *written = new AgentChatInputView({connection(QStringLiteral("warehouse"), DatabaseType::mysql)}, &page);
        written->setGeometry(10, 230, 420, 100);
        // Handing the list back applies the rule that picks the first connection when none is
        // selected, so the chip has a name to show.
        written->setAvailableConnections(written->availableConnections());
        written->setText(QStringLiteral("Top ten customers"));
        page.show();
        QApplication::processEvents();
        const QImage image = page.grab().toImage();
        // The send button of the written composer is drawn in the accent colour.
        const QPoint send = written->sendButton()->mapTo(&page, QPoint(4, 15));
        const QColor accent = image.pixelColor(send);
        // Grey has equal channels, so red being more than 60 above blue rules out a greyed button
        // in either appearance.
        EXPECT_GT(accent.red(), accent.blue() + 60) << dark;
        // The input draws no background of its own over the card.
        if (!dark) {
            // Checked in light mode alone, where the card is pure white.
            EXPECT_EQ(image.pixelColor(empty->mapTo(&page, QPoint(300, 30))), QColor(Qt::white));
        }
        EXPECT_TRUE(image.save(renderFolder() + (dark ? QStringLiteral("/agent-composer-dark.png")
                                                      : QStringLiteral("/agent-composer-light.png"))));
    }
}

} // namespace
