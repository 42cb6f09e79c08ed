#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"

#include "platform/NotificationCenter.h"
#include "ui/editor/Theme.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/ApprovalOptionRowView.h"
#include "ui/rightpanel/ColorWithAlpha.h"
#include "ui/rightpanel/HighlightedStatementWriter.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/rightpanel/StatementHighlighting.h"
#include "ui/rightpanel/WriteApprovalCardView.h"

#include <QLabel>
#include <QAbstractTextDocumentLayout>
#include <QSet>

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool autoRepeat = false;
};

// A key pressed where the card's keyboard focus rests: on the selected option.
void pressOnCard(WriteApprovalCardView *card, const Key &key)
{
    QWidget *focus = card->focusProxy();
    ASSERT_NE(focus, nullptr);
    QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, QString(), key.autoRepeat);
    QApplication::sendEvent(focus, &event);
    QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, QString(), key.autoRepeat);
    QApplication::sendEvent(focus, &release);
}

void click(QWidget *widget)
{
    const QPointF at(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, at, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(WriteApprovalCard, KeysAndClicks)
{
    const Key up{Qt::Key_Up}, down{Qt::Key_Down}, enter{Qt::Key_Return}, escape{Qt::Key_Escape};
    const int settled = WriteApprovalCardView::strayReturnMilliseconds;
    const struct {
        const char *what;
        QList<Key> keys;
        int clickRow; // -1: none
        QList<bool> decisions;
        int selected;
        int sinceShown = settled; // milliseconds on screen before the keys; -1: never shown
    } cases[] = {
        {"opens on Run (Recommended)", {}, -1, {}, 0},
        {"Return half a second after it shows runs", {enter}, -1, {true}, 0},
        {"Return sooner decides nothing", {enter}, -1, {}, 0, settled - 1},
        {"Return as it shows decides nothing", {enter}, -1, {}, 0, 0},
        {"a held Return's repeats decide nothing", {Key{Qt::Key_Return, Qt::NoModifier, true}}, -1, {}, 0},
        {"Return to a card never shown decides nothing", {enter}, -1, {}, 0, -1},
        {"Escape as it shows declines", {escape}, -1, {false}, 0, 0},
        {"down, then Return declines", {down, enter}, -1, {false}, 1},
        {"down as it shows moves the selection", {down}, -1, {}, 1, 0},
        {"up at the top stays", {up, up, enter}, -1, {true}, 0},
        {"down at the bottom stays", {down, down, enter}, -1, {false}, 1},
        {"down and back up runs", {down, up, enter}, -1, {true}, 0},
        {"Escape declines whatever is selected", {down, escape}, -1, {false}, 1},
        {"the keypad's Enter decides nothing", {down, Key{Qt::Key_Enter, Qt::KeypadModifier}}, -1, {}, 1},
        {"Shift-Return acts as Return", {down, Key{Qt::Key_Return, Qt::ShiftModifier}}, -1, {false}, 1},
        {"other keys decide nothing", {Key{Qt::Key_A}, Key{Qt::Key_Space}}, -1, {}, 0},
        {"a click on Do not run declines", {}, 1, {false}, 0},
        {"a click on run runs, whatever is selected", {down}, 0, {true}, 1},
        {"a click as it shows decides", {}, 0, {true}, 0, 0},
    };
    NotificationCenter notifications;
    for (const auto &c : cases) {
        WriteApprovalCardView card("DELETE FROM t WHERE id = 1", "Prod / shop", notifications);
        qint64 now = 1000;
        card.setClock([&now] { return now; });
        card.resize(340, 310);
        if (c.sinceShown >= 0) {
            card.show();
            now += c.sinceShown;
        }
        QList<bool> decisions;
        card.onDecision = [&](bool run) { decisions.append(run); };
        for (const Key &key : c.keys)
            pressOnCard(&card, key);
        if (c.clickRow >= 0)
            click(card.optionRows().at(c.clickRow));
        EXPECT_EQ(decisions, c.decisions) << c.what;
        EXPECT_EQ(card.selectedRowIndex(), c.selected) << c.what;
        for (int i = 0; i < card.optionRows().size(); ++i)
            EXPECT_EQ(card.optionRows()[i]->isSelected(), i == c.selected) << c.what;
    }
    // Without a callback nothing happens.
    WriteApprovalCardView silent("UPDATE t SET a = 1", "x", notifications);
    pressOnCard(&silent, {Qt::Key_Return});
    click(silent.optionRows().first());
}

// The half second starts again each time the card comes back on screen.
TEST(WriteApprovalCard, AReturnSoonAfterTheCardShowsAgainDecidesNothing)
{
    NotificationCenter notifications;
    WriteApprovalCardView card("DELETE FROM t WHERE id = 1", "Prod / shop", notifications);
    qint64 now = 0;
    card.setClock([&now] { return now; });
    QList<bool> decisions;
    card.onDecision = [&](bool run) { decisions.append(run); };
    card.show();
    now += 2000;
    card.hide();
    card.show();
    now += WriteApprovalCardView::strayReturnMilliseconds - 1;
    pressOnCard(&card, {Qt::Key_Return});
    EXPECT_TRUE(decisions.isEmpty());
    now += 1;
    pressOnCard(&card, {Qt::Key_Return});
    EXPECT_EQ(decisions, QList<bool>{true});
}

// A screen reader hears the question as the group's name and two radio buttons, the selected one
// checked and holding the focus; Up and Down move both, and the look follows the check.
TEST(WriteApprovalCard, ReadsAsAGroupOfTwoRadioButtons)
{
    NotificationCenter notifications;
    QWidget window;
    window.resize(360, 330);
    auto *card = new WriteApprovalCardView("DELETE FROM t WHERE id = 1", "Prod · shop", notifications, &window);
    card->setGeometry(10, 10, 340, 310);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 2000));
    card->setFocus(Qt::OtherFocusReason);

    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Run this statement on Prod · shop?");
    // The question is a notification, which a screen reader announces as it shows, wherever the
    // keyboard is; it is read, not pressed.
    QAccessibleInterface *question = QAccessible::queryAccessibleInterface(card->questionLabel());
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->role(), QAccessible::Notification);
    EXPECT_EQ(question->text(QAccessible::Name), "Run this statement on Prod · shop?");
    EXPECT_TRUE(!question->actionInterface() || question->actionInterface()->actionNames().isEmpty());
    const QStringList titles{"Run (Recommended)", "Do not run"};
    const auto expectSelected = [&](int selected, const char *after) {
        for (int i = 0; i < 2; ++i) {
            ApprovalOptionRowView *row = card->optionRows()[i];
            QAccessibleInterface *option = QAccessible::queryAccessibleInterface(row);
            ASSERT_NE(option, nullptr);
            EXPECT_EQ(option->role(), QAccessible::RadioButton) << after;
            EXPECT_EQ(option->text(QAccessible::Name), titles[i]) << after;
            EXPECT_EQ(bool(option->state().checked), i == selected) << after << ": " << titles[i].toStdString();
            EXPECT_EQ(row->hasFocus(), i == selected) << after << ": " << titles[i].toStdString();
            EXPECT_EQ(bool(row->focusPolicy() & Qt::TabFocus), i == selected) << after;
        }
    };
    expectSelected(0, "as it shows");
    pressOnCard(card, {Qt::Key_Down});
    expectSelected(1, "after Down");
    pressOnCard(card, {Qt::Key_Up});
    expectSelected(0, "after Up");
    // A screen reader's press of an option decides by that option, as a click does, and moves
    // no selection; there is no toggle to move it and decide nothing.
    QList<bool> decisions;
    card->onDecision = [&](bool run) { decisions.append(run); };
    for (int i : {WriteApprovalCardView::declineIndex, WriteApprovalCardView::runIndex}) {
        QAccessibleActionInterface *actions =
            QAccessible::queryAccessibleInterface(card->optionRows()[i])->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_FALSE(actions->actionNames().isEmpty());
        EXPECT_EQ(actions->actionNames().first(), QAccessibleActionInterface::pressAction()) << titles[i].toStdString();
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(decisions, (QList<bool>{false, true}));
    expectSelected(0, "after a screen reader's presses");
}

// The colour and font of every character of a document, and of every block's end.
QList<std::pair<QColor, QFont>> characterLooks(const QTextDocument &document)
{
    QList<std::pair<QColor, QFont>> looks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            for (int i = 0; i < fragment.fragment().length(); ++i)
                looks.append({format.foreground().color(), format.font()});
        }
    return looks;
}

// The statement coloured range by range, each range's format set on the text already shown.
QList<std::pair<QColor, QFont>> looksRangeByRange(const QString &statement, bool dark)
{
    QTextDocument document;
    document.setPlainText(statement);
    QTextCursor cursor(&document);
    for (const QTextLayout::FormatRange &range : StatementHighlighting::highlightStatement(statement, dark)) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
    return characterLooks(document);
}

// Built in one pass, the statement reads and looks as it did coloured range by range: when the
// card is made and after each change of appearance.
TEST(WriteApprovalCard, TheStatementKeepsItsColoursAndFont)
{
    const QString statement = "INSERT INTO t (id, note) VALUES (1, 'it''s -- fine');\n"
                              "UPDATE orders SET qty = 3.5 WHERE id = 42; -- one row\n"
                              "DELETE FROM \"Order\" WHERE code = 'x\ny' OR key2 IS NULL;";
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    WriteApprovalCardView card(statement, "Prod", notifications);
    card.resize(340, 400);
    card.show();
    for (bool dark : {false, true, false}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        const QTextDocument &shown = *card.queryLabel()->document();
        EXPECT_EQ(shown.toPlainText(), statement);
        const QList<std::pair<QColor, QFont>> looks = characterLooks(shown);
        const QList<std::pair<QColor, QFont>> expected = looksRangeByRange(statement, dark);
        ASSERT_EQ(looks.size(), expected.size()) << (dark ? "dark" : "light");
        for (qsizetype i = 0; i < looks.size(); ++i) {
            EXPECT_EQ(looks[i].first, expected[i].first) << (dark ? "dark" : "light") << " at " << i;
            EXPECT_EQ(looks[i].second, expected[i].second) << (dark ? "dark" : "light") << " at " << i;
        }
        // The appearance changes the colours, not only the theme's name.
        EXPECT_EQ(looks.first().first, (dark ? Theme::standardDark() : Theme::standardLight()).keywordColour());
    }
}

// A script of one-row writes, each with a string over two lines and a line comment, longer than
// a few turns' slices: strings, comments and lines run across the slices' ends.
QString longScript()
{
    QStringList lines;
    for (int n = 1; lines.join(u'\n').size() < 3 * HighlightedStatementWriter::charactersPerTurn + 500; ++n)
        lines.append(QStringLiteral("INSERT INTO t (id, note) VALUES (%1, 'it''s -- fine\nline %1'); -- row %1").arg(n));
    return lines.join(u'\n');
}

// Turns the main loop one pass at a time until the first slice of a statement is in.
bool waitForTheFirstSlice(const QTextDocument &document)
{
    QDeadlineTimer deadline(5000);
    while (document.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return !document.isEmpty();
}

QSet<QRgb> themeColours(bool dark)
{
    const Theme &theme = dark ? Theme::standardDark() : Theme::standardLight();
    return {theme.textColour().rgba(), theme.keywordColour().rgba(), theme.numberColour().rgba(),
            theme.stringColour().rgba(), theme.commentColour().rgba()};
}

void expectLooksAsRangeByRange(const QTextDocument &document, const QString &statement, bool dark)
{
    ASSERT_EQ(document.toPlainText(), statement);
    const QList<std::pair<QColor, QFont>> looks = characterLooks(document);
    const QList<std::pair<QColor, QFont>> expected = looksRangeByRange(statement, dark);
    ASSERT_EQ(looks.size(), expected.size());
    qsizetype differences = 0;
    for (qsizetype i = 0; i < looks.size(); ++i)
        differences += looks[i] != expected[i];
    EXPECT_EQ(differences, 0) << (dark ? "dark" : "light");
}

// A long statement comes in over several turns of the main loop, each laid out only at the
// card's width: meanwhile the loop turns and the options decide; once in, it reads and looks as
// one coloured range by range.
TEST(WriteApprovalCard, ALongStatementComesInWhileTheCardAnswers)
{
    const QString statement = longScript();
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    QWidget window;
    window.resize(360, 600);
    auto *card = new WriteApprovalCardView(statement, "Prod", notifications, &window);
    card->setGeometry(10, 10, 340, 580);
    window.show();
    QTextDocument *document = card->queryLabel()->document();
    EXPECT_TRUE(card->isWritingStatement());
    EXPECT_TRUE(document->isEmpty()) << "written and laid out before the card had its width";
    QList<qreal> layoutWidths;
    QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, card,
                     [&] { layoutWidths.append(document->textWidth()); });
    int written = 0;
    QObject::connect(card, &WriteApprovalCardView::statementWritten, [&] { ++written; });
    QList<bool> decisions;
    card->onDecision = [&](bool run) { decisions.append(run); };
    bool turnedWhileWriting = false;
    QTimer::singleShot(0, card, [&] {
        turnedWhileWriting = card->isWritingStatement();
        click(card->optionRows().at(WriteApprovalCardView::declineIndex));
    });
    ASSERT_TRUE(waitUntil([&] { return !card->isWritingStatement(); }, 20000));
    EXPECT_TRUE(turnedWhileWriting);
    EXPECT_EQ(decisions, QList<bool>{false});
    EXPECT_EQ(written, 1);
    ASSERT_FALSE(layoutWidths.isEmpty());
    const qreal width = card->queryLabel()->width() - 2 * SidebarValueTextView::horizontalInset;
    EXPECT_EQ(layoutWidths.count(width), layoutWidths.size()) << "laid out at " << layoutWidths.first();
    expectLooksAsRangeByRange(*document, statement, false);
    EXPECT_EQ(card->queryLabel()->height(), card->queryLabel()->contentHeight());
}

// Places its card as the chat panel does: in the room it has, again whenever the card asks to be
// laid out (its statement's height changed) or the panel's size changes.
class CardPanel : public QWidget {
public:
    static constexpr int inset = 4;
    WriteApprovalCardView *card = nullptr;
    QRect room() const { return rect().adjusted(inset, inset, -inset, -inset); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    void place()
    {
        if (card)
            card->placeIn(room());
    }
};

// However long its statement and however short the panel, also after the panel is made shorter, the
// card lies inside its room at the room's bottom with its question and both options whole in view; a
// statement longer than the card holds scrolls inside it from its start, by PageDown too, and reads
// whole to a screen reader; a short one shows whole without a scroll bar. A room too short for even
// a line of the statement keeps the question in view.
TEST(WriteApprovalCard, StaysInsideItsRoomWithItsQuestionAndOptionsInView)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString shortStatement = QStringLiteral("DELETE FROM orders WHERE id = 42");
    const QString longStatement = longScript();
    const struct {
        const char *what;
        const QString &statement;
        QList<int> roomHeights; // one after the other, as a drag makes the panel shorter
        bool scrolls;
        bool optionsInView = true;
    } cases[] = {
        {"a short statement", shortStatement, {800, 300}, false},
        {"a long statement in a tall panel", longStatement, {800}, true},
        {"a long statement in a panel made shorter", longStatement, {800, 420, 300}, true},
        {"a long statement in a short panel", longStatement, {300}, true},
        {"a long statement in a panel shorter than the card", longStatement, {90}, true, false},
    };
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (dark ? ", dark" : ", light"));
            CardPanel panel;
            panel.setAutoFillBackground(true);
            panel.resize(360, c.roomHeights.first() + 2 * CardPanel::inset);
            auto *card = new WriteApprovalCardView(c.statement, "Prod · shop", notifications, &panel);
            panel.card = card;
            panel.show();
            for (int roomHeight : c.roomHeights) {
                panel.resize(360, roomHeight + 2 * CardPanel::inset);
                ASSERT_TRUE(waitUntil([&] { return !card->isWritingStatement() && card->queryLabel()->isTextLaidOut(); }, 20000));
                QApplication::processEvents();
                const QRect room = panel.room();
                const auto inPanel = [&](const QWidget *widget) { return QRect(widget->mapTo(&panel, QPoint()), widget->size()); };
                EXPECT_EQ(inPanel(card).top() >= room.top(), true) << "the card reaches above its room to " << inPanel(card).top();
                EXPECT_TRUE(room.contains(inPanel(card->questionLabel()))) << "the question lies outside the room at " << roomHeight;
                for (const ApprovalOptionRowView *option : card->optionRows())
                    EXPECT_EQ(room.contains(inPanel(option)), c.optionsInView) << roomHeight;
                if (c.optionsInView) {
                    EXPECT_EQ(inPanel(card).bottom(), room.bottom()) << "the card lies at the room's bottom";
                    EXPECT_TRUE(room.contains(inPanel(card))) << roomHeight;
                }
                SidebarValueTextView *statement = card->queryLabel();
                EXPECT_EQ(statement->scrollsText(), c.scrolls) << roomHeight;
                EXPECT_EQ(statement->toPlainText(), c.statement) << "the statement reads whole";
                if (!c.scrolls) {
                    EXPECT_EQ(statement->height(), statement->contentHeight()) << "a short statement shows whole";
                }
            }
            SidebarValueTextView *statement = card->queryLabel();
            if (c.scrolls) {
                EXPECT_EQ(statement->verticalScrollBar()->value(), 0) << "the statement shows its start";
                EXPECT_GT(statement->verticalScrollBar()->maximum(), 0);
                pressOnCard(card, Key{Qt::Key_PageDown});
                EXPECT_GT(statement->verticalScrollBar()->value(), 0) << "PageDown scrolls the statement";
                pressOnCard(card, Key{Qt::Key_PageUp});
                EXPECT_EQ(statement->verticalScrollBar()->value(), 0) << "PageUp scrolls it back";
                EXPECT_TRUE(card->optionRows()[WriteApprovalCardView::runIndex]->isSelected()) << "the keys chose no option";
            }
            if (c.statement == longStatement && c.roomHeights.size() == 1 && c.roomHeights.first() <= 300) {
                const QImage image = panel.grab().toImage();
                EXPECT_TRUE(image.save(renderFolder() + QStringLiteral("/approval-card-%1-panel-%2.png")
                                                                .arg(c.roomHeights.first())
                                                                .arg(dark ? "dark" : "light")));
            }
        }
    }
}

// A change of appearance while a long statement comes in starts it again in the new colours: at no
// turn does the statement show colours of two themes.
TEST(WriteApprovalCard, ALongStatementReThemedWhileItComesInShowsOneThemeAtATime)
{
    const QString statement = longScript();
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    appearance.setMode(AppearanceMode::light);
    WriteApprovalCardView card(statement, "Prod", notifications);
    card.resize(340, 580);
    card.show();
    const QTextDocument &document = *card.queryLabel()->document();
    ASSERT_TRUE(waitForTheFirstSlice(document));
    ASSERT_TRUE(card.isWritingStatement());
    appearance.setMode(AppearanceMode::dark);
    QSet<QRgb> shown;
    int turns = 0;
    QTimer everyTurn;
    everyTurn.setInterval(0);
    QObject::connect(&everyTurn, &QTimer::timeout, [&] {
        ++turns;
        for (const auto &[colour, font] : characterLooks(document))
            shown.insert(colour.rgba());
    });
    everyTurn.start();
    ASSERT_TRUE(waitUntil([&] { return !card.isWritingStatement(); }, 20000));
    EXPECT_GT(turns, 1);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(themeColours(true).contains(shown)) << shown.size() << " colours";
    EXPECT_FALSE(shown.intersects(themeColours(false) - themeColours(true)));
    expectLooksAsRangeByRange(document, statement, true);
}

// A line comment ends before a Windows line break: the statement shows no empty line after it.
TEST(HighlightedStatementWriterSlices, AWindowsLineBreakAfterACommentIsOneBreak)
{
    const QString statement = "UPDATE t SET a = 1; -- one row\r\nDELETE FROM t -- none\r\n";
    QTextDocument document;
    HighlightedStatementWriter writer(statement, &document);
    writer.write(false);
    QTextDocument atOnce;
    atOnce.setPlainText(statement);
    EXPECT_EQ(document.toPlainText(), atOnce.toPlainText());
}

// A string longer than a slice is cut where the slice ends, but not between the two characters of
// a Windows line break: the statement reads as it would written at once.
TEST(HighlightedStatementWriterSlices, ALongStringIsCutOutsideALineBreak)
{
    const qsizetype slice = HighlightedStatementWriter::charactersPerTurn;
    for (qsizetype breakAt : {slice - 2, slice - 1, slice}) {
        const QString statement = "SELECT '" + QString(breakAt - 8, u'a') + "\r\n" + QString(slice, u'b') + "' AS long_text";
        QTextDocument document;
        HighlightedStatementWriter writer(statement, &document);
        writer.write(false);
        ASSERT_TRUE(waitUntil([&] { return !writer.isWriting(); }));
        QTextDocument atOnce;
        atOnce.setPlainText(statement);
        EXPECT_EQ(document.blockCount(), atOnce.blockCount()) << breakAt;
        EXPECT_EQ(document.toPlainText(), atOnce.toPlainText()) << breakAt;
    }
}

// Dropped part way, the writer adds nothing more to the document: neither its next slice nor the
// tokens of a pass still running.
TEST(HighlightedStatementWriterLifetime, ADroppedWriterWritesNothingMore)
{
    const QString statement = longScript();
    for (bool afterOneSlice : {false, true}) {
        QTextDocument document;
        auto *writer = new HighlightedStatementWriter(statement, &document);
        writer->write(false);
        if (afterOneSlice) {
            ASSERT_TRUE(waitForTheFirstSlice(document));
        }
        const QString before = document.toPlainText();
        delete writer;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(document.toPlainText(), before) << afterOneSlice;
        EXPECT_EQ(before.isEmpty(), !afterOneSlice);
        EXPECT_LT(before.size(), statement.size());
    }
}

TEST(WriteApprovalCard, SaysWhereTheStatementRuns)
{
    NotificationCenter notifications;
    WriteApprovalCardView card("UPDATE t SET a = 1", "Prod · shop · public", notifications);
    EXPECT_EQ(card.question(), "Run this statement on Prod · shop · public?");
    ASSERT_EQ(card.optionRows().size(), 2);
    EXPECT_EQ(card.optionRows()[0]->title(), "Run (Recommended)");
    EXPECT_EQ(card.optionRows()[0]->subtitle(), "Executes this statement on Prod · shop · public.");
    EXPECT_EQ(card.optionRows()[1]->title(), "Do not run");
    EXPECT_EQ(card.queryLabel()->toPlainText(), "UPDATE t SET a = 1");
    EXPECT_TRUE(card.queryLabel()->isReadOnly());
    EXPECT_EQ(WriteApprovalCardView("x", "", notifications).question(), "Run this statement on ?");
}

TEST(WriteApprovalCard, OptionColours)
{
    for (bool dark : {false, true}) {
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        const QColor text = SystemColors::color(SystemColor::textBackground, dark);
        const ApprovalOptionRowView::Colors selected = ApprovalOptionRowView::colors(true, false, dark);
        EXPECT_EQ(selected.background, accent);
        EXPECT_EQ(selected.title, text);
        EXPECT_NEAR(selected.subtitle.alphaF(), 0.75, 0.005);
        EXPECT_NEAR(ApprovalOptionRowView::colors(true, true, dark).background.alphaF(), 0.8, 0.005);
        EXPECT_EQ(ApprovalOptionRowView::colors(false, false, dark).background.alpha(), 0);
        EXPECT_EQ(ApprovalOptionRowView::colors(false, false, dark).title, SystemColors::color(SystemColor::label, dark));
        EXPECT_NE(ApprovalOptionRowView::colors(false, true, dark).background.alpha(), 0);
    }
}

TEST(WriteApprovalCard, RendersLightAndDark)
{
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        backdrop.resize(360, 330);
        WriteApprovalCardView card("UPDATE orders SET note = 'it''s -- fine', qty = 3 WHERE id = 42; -- one row",
                                   "Prod · shop · public", notifications, &backdrop);
        card.setGeometry(10, 10, 340, 310);
        backdrop.show();
        QApplication::processEvents();
        const QImage image = backdrop.grab().toImage();
        EXPECT_TRUE(image.save(renderFolder() + (dark ? "/approval-card-dark.png" : "/approval-card-light.png")));
        // The selected row, the run option, carries the accent; "Do not run" does not.
        const auto fill = [&](const QWidget *row) {
            return image.pixelColor(row->mapTo(&backdrop, QPoint(row->width() - 6, row->height() / 2))).rgb();
        };
        EXPECT_EQ(fill(card.optionRows()[0]), SystemColors::color(NamedTint::appAccent, dark).rgb());
        EXPECT_NE(fill(card.optionRows()[1]), SystemColors::color(NamedTint::appAccent, dark).rgb());
    }
}

// The side panel's ground striped with lines of text colour, as the chat's lines and the composer
// lie under the card.
class StripedPanel : public QWidget {
public:
    explicit StripedPanel(bool dark) : m_dark(dark) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::color(SystemColor::controlBackground, m_dark));
        for (int y = 0; y < height(); y += 5)
            painter.fillRect(0, y, width(), 3, SystemColors::color(SystemColor::label, m_dark));
    }

private:
    bool m_dark;
};

// Nothing under the card shows through it: wherever the card has no content of its own, its ground
// is the one colour its veil gave over the bare panel.
TEST(WriteApprovalCard, ItsGroundHidesWhatLiesUnderIt)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QImage veiled(1, 1, QImage::Format_ARGB32_Premultiplied);
        veiled.fill(SystemColors::color(SystemColor::controlBackground, dark));
        QPainter(&veiled).fillRect(0, 0, 1, 1, dark ? withAlpha(SystemColors::color(NamedTint::black, true), 0.25)
                                                   : SystemColors::color(NamedTint::white, false));
        const QRgb ground = SystemColors::color(NamedTint::approvalCardFill, dark).rgb();
        EXPECT_EQ(ground, veiled.pixel(0, 0)) << "the card looks as it did over the bare panel";

        StripedPanel panel(dark);
        panel.resize(360, 330);
        WriteApprovalCardView card("UPDATE orders SET qty = 3 WHERE id = 42", "Prod · shop", notifications, &panel);
        card.setGeometry(10, 10, 340, 310);
        panel.show();
        QApplication::processEvents();
        const QImage image = panel.grab().toImage();
        EXPECT_TRUE(image.save(renderFolder() + (dark ? "/approval-card-over-lines-dark.png" : "/approval-card-over-lines-light.png")));
        const auto inPanel = [&](const QWidget *widget) { return QRect(widget->mapTo(&panel, QPoint()), widget->size()); };
        const QRect cardRect = inPanel(&card);
        const QRect block = inPanel(card.queryLabel()->parentWidget());
        const QRect run = inPanel(card.optionRows()[0]);
        const QRect decline = inPanel(card.optionRows()[1]);
        // Clear of the rounded corners and the faint edge.
        const int inset = 16;
        const struct {
            const char *what;
            QRect area;
        } gaps[] = {
            {"beside the options", QRect(QPoint(cardRect.left() + 2, cardRect.top() + inset), QPoint(run.left() - 1, cardRect.bottom() - inset))},
            {"between the statement and the options", QRect(QPoint(cardRect.left() + inset, block.bottom() + 1), QPoint(cardRect.right() - inset, run.top() - 1))},
            {"between the options", QRect(QPoint(cardRect.left() + inset, run.bottom() + 1), QPoint(cardRect.right() - inset, decline.top() - 1))},
            {"under the options", QRect(QPoint(cardRect.left() + inset, decline.bottom() + 1), QPoint(cardRect.right() - inset, cardRect.bottom() - 2))},
        };
        for (const auto &gap : gaps) {
            ASSERT_FALSE(gap.area.isEmpty()) << gap.what;
            QSet<QRgb> seen;
            for (int y = gap.area.top(); y <= gap.area.bottom(); ++y)
                for (int x = gap.area.left(); x <= gap.area.right(); ++x)
                    seen.insert(image.pixel(x, y));
            EXPECT_EQ(seen, QSet<QRgb>{ground}) << gap.what << ": " << seen.size() << " colours";
        }
    }
}

} // namespace
