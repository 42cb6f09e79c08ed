/*
 * Exercises the controls of the empty state: a text view that grows with its question, a send
 * button and a connection picker. Key, wheel, hover and mouse events are sent to the real widgets,
 * and the tests read back text, height, colours and width. The text view reports through onReturn
 * and onTextChanged, while the buttons use Qt's clicked signal. Sizes are compared with font
 * metrics taken from the widgets themselves, so they hold for whichever font is in use.
 */
#include "ui/notebook/EmptyStateInputControls.h"

#include "model/Connection.h"
#include "ui/kit/SystemColors.h"

#include "ui/tabs/TabStripTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextDocument>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace {

// Both values run from 0 to 1; white 0 is black and white 1 is white. The casts match the float
// parameters of Qt 6's fromRgbF.
QColor grayAt(qreal white, qreal alpha) { return QColor::fromRgbF(float(white), float(white), float(white), float(alpha)); }

struct ReturnCase {
    Qt::KeyboardModifiers modifiers;
    bool sends;
};

TEST(EmptyStateInputTextView, ReturnSendsUnlessShiftIsHeld)
{
    // Shift alone decides: Alt together with Shift still breaks the line, while Alt, Control or
    // Meta without it sends.
    const ReturnCase cases[] = {
        {Qt::NoModifier, true},        {Qt::ShiftModifier, false},  {Qt::AltModifier, true},
        {Qt::ControlModifier, true},   {Qt::MetaModifier, true},    {Qt::ShiftModifier | Qt::AltModifier, false},
    };
    for (const ReturnCase &c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        EmptyStateInputTextView input;
        input.resize(300, input.singleLineHeight());
        int returns = 0;
        input.onReturn = [&] { ++returns; };
        typeText(input.textView(), QStringLiteral("ab"));
        keyClick(input.textView(), Qt::Key_Return, c.modifiers);
        EXPECT_EQ(returns, c.sends ? 1 : 0);
        // A Return that sends must leave no line break behind in the text.
        EXPECT_EQ(input.text(), c.sends ? QStringLiteral("ab") : QStringLiteral("ab\n"));
    }
}

TEST(EmptyStateInputTextView, TabLeavesTheQuestionForTheNextControl)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *input = new EmptyStateInputTextView;
    auto *next = new QPushButton(QStringLiteral("Next"));
    column->addWidget(input);
    column->addWidget(next);
    page.show();
    // Qt gives a widget keyboard focus only in the active window, so hasFocus below depends on
    // this.
    QApplication::setActiveWindow(&page);
    input->textView()->setFocus();
    typeText(input->textView(), QStringLiteral("ab"));
    // The event carries a tab character, which an ordinary text editor would insert. The text must
    // stay "ab" while the focus moves on.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(input->textView(), &tab);
    EXPECT_EQ(input->text(), QStringLiteral("ab"));
    EXPECT_TRUE(next->hasFocus());
}

TEST(EmptyStateInputTextView, GrowsLineByLineUpToItsLimitAndShrinksBack)
{
    EmptyStateInputTextView input;
    // Starts from an arbitrary height, so that updateHeight has to set the right one itself.
    input.resize(300, 10);
    input.updateHeight();
    const int one = input.singleLineHeight();
    EXPECT_EQ(input.height(), one);
    int changes = 0;
    input.onTextChanged = [&] { ++changes; };

    typeText(input.textView(), QStringLiteral("first"));
    keyClick(input.textView(), Qt::Key_Return, Qt::ShiftModifier);
    typeText(input.textView(), QStringLiteral("second"));
    const int two = input.height();
    EXPECT_GT(two, one);
    EXPECT_GT(changes, 0);

    // Forty more lines need far more room than the limit allows, so the height must stop at
    // exactly maxHeight.
    for (int line = 0; line < 40; ++line) {
        keyClick(input.textView(), Qt::Key_Return, Qt::ShiftModifier);
        typeText(input.textView(), QStringLiteral("more"));
    }
    EXPECT_EQ(input.height(), EmptyStateInputTextView::maxHeight);

    // Clearing goes through the inner text view, so the control has to shrink by following the
    // text change; the test does not call updateHeight again.
    input.textView()->clear();
    EXPECT_EQ(input.height(), one);
}

TEST(EmptyStateInputTextView, PastesStyledTextAsPlainText)
{
    EmptyStateInputTextView input;
    input.resize(300, 30);
    auto *styled = new QMimeData;
    styled->setHtml(QStringLiteral("<b style='color:red;font-size:40px'>bold</b>"));
    styled->setText(QStringLiteral("bold"));
    // The clipboard takes ownership of the mime data, so the test must not delete it. It offers
    // HTML and plain text, and the control has to choose between them.
    QApplication::clipboard()->setMimeData(styled);
    input.textView()->paste();
    EXPECT_EQ(input.text(), QStringLiteral("bold"));
    // Reads the format of the first run of text in the first paragraph. NoBrush means that no text
    // colour was set, so the red was dropped along with the bold.
    const QTextCharFormat format = input.textView()->document()->begin().begin().fragment().charFormat();
    EXPECT_NE(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(format.foreground().style(), Qt::NoBrush);
    EXPECT_EQ(input.height(), input.singleLineHeight());
}

// Stands in for a scrolling parent. It accepts the event, which stops Qt from passing it further
// up.
class WheelCatcher : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

TEST(EmptyStateInputTextView, LeavesTheWheelToWhatLiesBelow)
{
    WheelCatcher below;
    auto *input = new EmptyStateInputTextView(&below);
    input->resize(300, 30);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // In a scroll area wheel events arrive at the viewport, so the event is sent there. Qt offers
    // an ignored wheel event to the parent, and that is how it reaches the catcher.
    QApplication::sendEvent(input->textView()->viewport(), &wheel);
    EXPECT_EQ(below.wheels, 1);
}

// One state of the button with its expected look. An active button shows hovering through the
// opacity, 0.8 instead of 1; an inactive one keeps opacity 1 and gets a stronger gray.
struct SendLook {
    bool active;
    bool hovering;
    bool dark;
    QColor background;
    qreal opacity;
    QColor tint;
};

TEST(EmptyStateSendButton, ColoursFollowActiveHoverAndAppearance)
{
    const QColor lightAccent = SystemColors::color(NamedTint::appAccent, false);
    const QColor darkAccent = SystemColors::color(NamedTint::appAccent, true);
    const SendLook looks[] = {
        {true, false, false, lightAccent, 1.0, Qt::white},    {true, true, false, lightAccent, 0.8, Qt::white},
        {true, false, true, darkAccent, 1.0, Qt::white},      {false, false, true, grayAt(1, 0.10), 1.0, grayAt(1, 0.5)},
        {false, true, true, grayAt(1, 0.15), 1.0, grayAt(1, 0.5)}, {false, false, false, grayAt(0, 0.06), 1.0, grayAt(0, 0.3)},
        {false, true, false, grayAt(0, 0.10), 1.0, grayAt(0, 0.3)},
    };
    // The table takes its accents from SystemColors too, so it would follow a changed colour
    // unnoticed; this fixed value would not.
    EXPECT_EQ(lightAccent, QColor(185, 85, 49));
    for (const SendLook &look : looks) {
        SCOPED_TRACE(testing::Message() << look.active << look.hovering << look.dark);
        QWidget window;
        auto *button = new EmptyStateSendButton(&window);
        button->setActive(look.active);
        if (look.hovering) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(button, &enter);
        }
        EXPECT_EQ(button->isHovering(), look.hovering);
        EXPECT_EQ(button->backgroundColor(look.dark), look.background);
        EXPECT_DOUBLE_EQ(button->backgroundOpacity(), look.opacity);
        EXPECT_EQ(button->iconTint(look.dark), look.tint);
    }
}

TEST(EmptyStateButtons, FireOnThePressAndDropHoverWhenHidden)
{
    QWidget window;
    auto *send = new EmptyStateSendButton(&window);
    auto *pick = new EmptyStateConnectionButton(&window);
    window.show();
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{send, pick}) {
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, button, [&clicks] { ++clicks; });
        // The click has to come with the press. The release far outside must neither add a second
        // one nor take the first back.
        sendMouse(button, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        sendMouse(button, QEvent::MouseButtonRelease, QPoint(400, 400), Qt::NoButton);
        EXPECT_EQ(clicks, 1);
        // A focus policy is a set of flags, so the mask also accepts policies that allow more than
        // Tab.
        EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(send, &enter);
    QApplication::sendEvent(pick, &enter);
    ASSERT_TRUE(send->isHovering() && pick->isHovering());
    // The test sends no leave event, so hiding the window has to be enough to clear the hover.
    window.hide();
    EXPECT_FALSE(send->isHovering());
    EXPECT_FALSE(pick->isHovering());
}

TEST(EmptyStateConnectionButton, WidthFollowsTheChosenConnection)
{
    EmptyStateConnectionButton button;
    const int emptyWidth = button.emptyLabelWidth() + 6;
    EXPECT_EQ(button.width(), emptyWidth);
    EXPECT_FALSE(button.hasConnections());

    auto shortName = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, QStringLiteral("db"),
                                                  ConnectionColor::blue);
    // Sixty wide letters exceed maxNameWidth, which forces the cut-off case below.
    auto longName = std::make_shared<Connection>(DatabaseType::mysql, std::nullopt, QString(60, QLatin1Char('W')),
                                                 ConnectionColor::blue);
    button.updateConnections({shortName});
    EXPECT_TRUE(button.hasConnections());
    EXPECT_TRUE(button.emptyLabel()->isHidden());
    EXPECT_FALSE(button.singleNameLabel()->isHidden());
    // The width is the name's own text width plus the label's margins plus 26. A name that is too
    // long counts as maxNameWidth instead and ends in an ellipsis, character 0x2026.
    EXPECT_EQ(button.width(), button.singleNameLabel()->fontMetrics().horizontalAdvance(QStringLiteral("db")) +
                                  button.singleNameLabel()->contentsMargins().left() +
                                  button.singleNameLabel()->contentsMargins().right() + 26);

    button.updateConnections({longName});
    EXPECT_EQ(button.width(), EmptyStateConnectionButton::maxNameWidth + 26);
    EXPECT_TRUE(button.singleNameLabel()->text().endsWith(QChar(0x2026)));

    // An empty list must bring back the first state, including the width, after a connection has
    // been shown.
    button.updateConnections({});
    EXPECT_EQ(button.width(), emptyWidth);
    EXPECT_FALSE(button.emptyLabel()->isHidden());
    EXPECT_TRUE(button.singleIconView()->isHidden());
}

} // namespace
