/*
 * Tests the code view from its commands up to the pixels it draws. Command tests write text, caret
 * and selection as one marked string, run a command or send keys, and compare the marked result,
 * mostly with an undo after it. Completion and controller tests use a fake language service, and
 * the former a fake clock, so that waits and answers come when the test says so. Rendering tests
 * compare pictures: what partial or late work leaves must equal a complete drawing of the same
 * state.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "FakeCodeViewClock.h"
#include "FakeLanguageService.h"
#include "MarkedText.h"

#include "support/PaintRecorder.h"
#include "support/RenderFolder.h"
#include "support/ShowActive.h"
#include "support/WaitUntil.h"
#include "ui/editor/CodeEditorViewController.h"
#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/Theme.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/CodeViewEditing.h"
#include "ui/editor/CodeViewMessages.h"
#include "ui/editor/CompletionPanel.h"
#include "ui/editor/GutterView.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <functional>
#include <map>

// Q_INIT_RESOURCE declares the function it calls in the scope where it stands. Inside the unnamed
// namespace below it would name a function that does not exist, so this helper stays outside.
static void initEditorResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

using Indentation = CodeEditorTypes::IndentationConfiguration;

// Gives a view of fixed size with no callbacks, not yet shown. Tests that need painting or a
// visible panel show it themselves.
std::unique_ptr<CodeView> makeView(EditorLanguage language = EditorLanguage::javaScript(), Indentation indentation = {})
{
    auto view = std::make_unique<CodeView>(std::move(language), CodeEditorTypes::LayoutConfiguration{}, indentation,
                                           Theme::standardLight(), nullptr, nullptr);
    view->resize(500, 300);
    return view;
}

QString shown(const CodeView &view)
{
    // Puts the selections into the text as marks: ‸ is a caret, and « and » enclose a selection.
    // One string comparison then checks the text and the ranges together, and parse() reads the
    // same form back.
    return marked(view.string(), view.selectedRanges());
}

TEST(CodeViewCommands, EditAndUndoBackToTheStart)
{
    Indentation tabs;
    // With tabs 4 wide and an indent of 6, one step to the right is a tab and two spaces, which is
    // what "shift right tabs" expects.
    tabs.preference = Indentation::Preference::preferTabs;
    tabs.tabWidth = 4;
    tabs.indentWidth = 6;
    Indentation insertsTab;
    insertsTab.tabKey = Indentation::TabKey::insertsTab;
    insertsTab.tabWidth = 4;
    Indentation noReturnIndent;
    noReturnIndent.indentOnReturn = false;
    Indentation tabOfFour;
    tabOfFour.tabWidth = 4;
    Indentation wideLeft;
    wideLeft.tabWidth = 4;
    wideLeft.indentWidth = 4;
    // The command is a pointer to a member function, which std::function calls on the editing
    // object passed to it. A case that names no indentation runs with the defaults, two spaces to
    // a step.
    struct Case {
        const char *name;
        std::function<void(CodeViewEditing &)> command;
        QString before;
        QString after;
        Indentation indentation = {};
    };
    // Commenting whole lines goes by the first and last line: "//a, b, //c" is uncommented, while
    // "//a, b, c" gets a further // on each line. A selection inside one line is wrapped in a
    // block comment instead, unless it already stands in a line comment, where a block comment
    // would mean nothing.
    const Case cases[] = {
        {"duplicate line", &CodeViewEditing::duplicate, "a‸bc\ndef", "abc\na‸bc\ndef"},
        {"duplicate selection", &CodeViewEditing::duplicate, "a«bc»", "abc«bc»"},
        {"duplicate last line", &CodeViewEditing::duplicate, "a‸b", "aba‸b"},
        {"duplicate two carets", &CodeViewEditing::duplicate, "a‸\nb‸", "a\na‸\nbb‸"},
        {"shift right caret", &CodeViewEditing::shiftRight, "‸a\nb", "‸  a\nb"},
        {"shift right moves text", &CodeViewEditing::shiftRight, "a‸b", "  a‸b"},
        {"shift right tabs", &CodeViewEditing::shiftRight, "a‸", "\t  a‸", tabs},
        {"shift left", &CodeViewEditing::shiftLeft, "    a‸", "  a‸"},
        {"shift left tab", &CodeViewEditing::shiftLeft, "\tb‸", "  b‸", tabOfFour},
        {"shift left short", &CodeViewEditing::shiftLeft, "  ‸", "  ‸", wideLeft},
        {"reindent block", &CodeViewEditing::reindent, "«{\nx\n}»", "«{\n  x\n  }»"},
        {"reindent caret", &CodeViewEditing::reindent, "{\n x‸y\n}", "{\n  ‸xy\n}"},
        {"comment caret", &CodeViewEditing::commentSelection, "  a‸", "//  a‸"},
        {"comment caret at start", &CodeViewEditing::commentSelection, "‸a", "‸//a"},
        {"uncomment caret", &CodeViewEditing::commentSelection, "  // a‸", "   a‸"},
        {"comment lines", &CodeViewEditing::commentSelection, "«//a\nb\nc»", "«////a\n//b\n//c»"},
        {"uncomment ends", &CodeViewEditing::commentSelection, "«//a\nb\n//c»", "«a\nb\nc»"},
        {"wrap", &CodeViewEditing::commentSelection, "a«b»c", "a/*«b»*/c"},
        {"unwrap", &CodeViewEditing::commentSelection, "a/*«b»*/c", "a«b»c"},
        {"in a line comment", &CodeViewEditing::commentSelection, "x // «ab»", "//x // «ab»"},
        {"tab reindents in whitespace", &CodeViewEditing::insertTab, "  ‸  a", "‸a"},
        {"tab at end of whitespace", &CodeViewEditing::insertTab, "    ‸a", "      ‸a"},
        {"tab over selection", &CodeViewEditing::insertTab, "a«bc»", "a ‸"},
        {"tab inserts spaces", &CodeViewEditing::insertTab, "abc‸", "abc ‸", insertsTab},
        {"tab inserts a full stop", &CodeViewEditing::insertTab, "abcd‸", "abcd    ‸", insertsTab},
        {"return after curly", &CodeViewEditing::insertNewline, "{‸", "{\n  ‸"},
        {"return after close", &CodeViewEditing::insertNewline, "{\n}‸", "{\n}\n‸"},
        {"return bare", &CodeViewEditing::insertNewline, "{‸", "{\n‸", noReturnIndent},
        {"return keeps CR LF", &CodeViewEditing::insertNewline, "a\r\nb‸", "a\r\nb\r\n‸"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case keeps one case's undo history out of the next.
        auto view = makeView(EditorLanguage::javaScript(), c.indentation);
        const auto [text, ranges] = parse(c.before);
        view->setString(text);
        view->setSelectedRanges(ranges);
        c.command(view->editing());
        EXPECT_EQ(shown(*view), c.after);
        // Undo must bring back the selection too, as the marks are compared. A command that
        // changes nothing, such as "shift left short", adds no step, and this undo must then not
        // reach back and take away the text set above.
        view->editing().undo();
        EXPECT_EQ(shown(*view), c.before);
        view->editing().redo();
        EXPECT_EQ(shown(*view), c.after);
    }
}

TEST(CodeViewCommands, IndentationSensitiveLanguages)
{
    EditorLanguage language = EditorLanguage::plainText();
    // Where indentation carries meaning there are no brackets to go by, so a new line takes over
    // the indentation of the current one. With the caret inside the leading spaces, just those
    // before it are repeated: "  ‸  ab" gives a new line of two spaces and then the two that
    // followed the caret.
    language.indentationSensitiveScoping = true;
    struct Case {
        std::function<void(CodeViewEditing &)> command;
        QString before;
        QString after;
    };
    const Case cases[] = {
        {&CodeViewEditing::insertNewline, "    ab‸", "    ab\n    ‸"},
        {&CodeViewEditing::insertNewline, "  ‸  ab", "  \n  ‸  ab"},
        {&CodeViewEditing::reindent, "«\t\tx\n   »", "«  x\n»"},
    };
    for (const Case &c : cases) {
        auto view = makeView(language);
        const auto [text, ranges] = parse(c.before);
        view->setString(text);
        view->setSelectedRanges(ranges);
        c.command(view->editing());
        EXPECT_EQ(shown(*view), c.after);
    }
}

TEST(CodeViewEditing, TypingDeletingAndUndo)
{
    auto view = makeView();
    view->setString(QStringLiteral("x"));
    view->setSelectedRanges({{1, 0}});
    for (QChar c : QStringLiteral(" f("))
        view->editing().insertText(QString(c));
    // The bracket is completed on the keystroke after it, so this letter brings the closer with it
    // and the caret stays before the closer.
    view->editing().insertText(QStringLiteral("a"));
    EXPECT_EQ(shown(*view), QStringLiteral("x f(a‸)"));
    view->editing().undo(); // typing is one step, token completion included
    EXPECT_EQ(shown(*view), QStringLiteral("x‸"));
    view->setString(QStringLiteral("ab cd"));
    view->setSelectedRanges({{5, 0}});
    view->editing().deleteWordBackward();
    EXPECT_EQ(shown(*view), QStringLiteral("ab ‸"));
    view->setString(QStringLiteral("a\r\nb"));
    // Offset 3 is directly after the line feed, at the start of the line with the b.
    view->setSelectedRanges({{3, 0}});
    view->editing().deleteBackward(); // the CR LF goes as one
    EXPECT_EQ(view->string(), QStringLiteral("ab"));
    view->setString(QStringLiteral("a.b"));
    view->setSelectedRanges({{3, 0}});
    // The full stop ends the word, so it stays.
    view->editing().deleteWordBackward();
    EXPECT_EQ(view->string(), QStringLiteral("a."));
}

// A marked text in ASCII for failures: "|" the insertion point, "<" ">" a selection, line
// terminators and every other unit outside ASCII written out.
std::string visible(const QString &markedText)
{
    std::string out;
    for (QChar c : markedText) {
        if (c == u'‸')
            out += '|';
        else if (c == u'«')
            out += '<';
        else if (c == u'»')
            out += '>';
        else if (c == u'\r')
            out += "\\r";
        else if (c == u'\n')
            out += "\\n";
        else if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
        else
            out += char(c.unicode());
    }
    return out;
}

void press(CodeView &view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The event carries no text, so it can trigger a key command but types nothing. sendEvent()
    // returns after the view has handled it.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&view, &event);
}

// Every deletion and caret step takes a line terminator (CR LF as one) or a whole character
// (a surrogate pair, a letter with its combining marks, an emoji with its modifier) at a time.
TEST(CodeViewEditing, DeletionsAndStepsKeepTerminatorsAndCharactersWhole)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The line separator and the combining accent are named here because they could not be told
    // apart, or even seen, in the table below.
    const QString ls(QChar(0x2028));
    const QString acute(QChar(0x0301));
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString before;
        QString after;
    };
    // A family is three emoji held together by two joiners, eight UTF-16 units that one Backspace
    // must take together. Two flags in a row are four regional indicators, and just the last two
    // may go. At a line start the word and line deletions take the terminator alone, so
    // "ab\r\n‸cd" becomes "ab‸cd" and the word above is kept.
    const Case cases[] = {
        {"word back over CR LF", Qt::Key_Backspace, ctrl, "ab\r\n‸", "ab‸"},
        {"word back over CR LF at a line start", Qt::Key_Backspace, ctrl, "ab\r\n‸cd", "ab‸cd"},
        {"word back over CR", Qt::Key_Backspace, alt, "ab\r‸", "ab‸"},
        {"word back over LF", Qt::Key_Backspace, alt, "ab\n‸", "ab‸"},
        {"word back over U+2028", Qt::Key_Backspace, ctrl, "ab" + ls + "‸", "ab‸"},
        {"word back over an emoji", Qt::Key_Backspace, ctrl, "a 😀‸", "a ‸"},
        {"word back over an emoji with Alt", Qt::Key_Backspace, alt, "a 😀‸", "a ‸"},
        {"word back over a skin tone", Qt::Key_Backspace, ctrl, "a 👍🏽‸", "a ‸"},
        {"word back with a combining mark", Qt::Key_Backspace, ctrl, "ab ce" + acute + "‸", "ab ‸"},
        {"word back over a letter beyond the BMP", Qt::Key_Backspace, ctrl, "a 𝑥𝑦‸", "a ‸"},
        {"word back at the start", Qt::Key_Backspace, ctrl, "‸ab", "‸ab"},
        {"word back over spaces to a line start", Qt::Key_Backspace, ctrl, "ab\r\n  ‸", "ab\r\n‸"},
        {"word forward over CR LF at a line end", Qt::Key_Delete, ctrl, "ab‸\r\ncd", "ab‸cd"},
        {"word forward over U+2028", Qt::Key_Delete, alt, "ab‸" + ls + "cd", "ab‸cd"},
        {"word forward over an emoji", Qt::Key_Delete, alt, "‸😀 a", "‸ a"},
        {"word forward", Qt::Key_Delete, ctrl, "a‸ ce" + acute + " x", "a‸ x"},
        {"character back over a combining mark", Qt::Key_Backspace, Qt::NoModifier, "xe" + acute + "‸", "x‸"},
        {"character back over a surrogate pair", Qt::Key_Backspace, Qt::NoModifier, "a😀‸", "a‸"},
        {"character back over a family", Qt::Key_Backspace, Qt::NoModifier, "a👨‍👩‍👧‸", "a‸"},
        {"character back over one of two flags", Qt::Key_Backspace, Qt::NoModifier, "🇩🇪🇫🇷‸", "🇩🇪‸"},
        {"character back over U+2028", Qt::Key_Backspace, Qt::NoModifier, "a" + ls + "‸b", "a‸b"},
        {"character forward over a combining mark", Qt::Key_Delete, Qt::NoModifier, "‸e" + acute + "x", "‸x"},
        {"character forward over CR LF", Qt::Key_Delete, Qt::NoModifier, "a‸\r\nb", "a‸b"},
        {"to the line start", Qt::Key_Backspace, ctrlShift, "ab\r\ncd‸ef", "ab\r\n‸ef"},
        {"to the line start from a line start", Qt::Key_Backspace, ctrlShift, "ab\r\n‸cd", "ab‸cd"},
        {"to the line end", Qt::Key_Delete, ctrlShift, "a😀‸cd\r\nef", "a😀‸\r\nef"},
        {"to the line end from a line end", Qt::Key_Delete, ctrlShift, "ab‸" + ls + "ef", "ab‸ef"},
        {"step left over CR LF", Qt::Key_Left, Qt::NoModifier, "ab\r\n‸c", "ab‸\r\nc"},
        {"step left over a combining mark", Qt::Key_Left, Qt::NoModifier, "ae" + acute + "‸", "a‸e" + acute},
        {"step right over a combining mark", Qt::Key_Right, Qt::NoModifier, "‸e" + acute + "b", "e" + acute + "‸b"},
        {"step right over a surrogate pair", Qt::Key_Right, Qt::NoModifier, "a‸😀b", "a😀‸b"},
        {"select left over CR LF", Qt::Key_Left, Qt::ShiftModifier, "ab\r\n‸", "ab«\r\n»"},
        {"word left at a line start", Qt::Key_Left, ctrl, "ab\r\n‸cd", "ab‸\r\ncd"},
        {"word left with a combining mark", Qt::Key_Left, ctrl, "a ce" + acute + "‸", "a ‸ce" + acute},
        {"word right over a space", Qt::Key_Right, ctrl, "a‸ b", "a b‸"},
        {"word right at a line end", Qt::Key_Right, ctrl, "ab‸\r\ncd", "ab\r\n‸cd"},
        {"word right with a combining mark", Qt::Key_Right, ctrl, "‸ce" + acute + " x", "ce" + acute + "‸ x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView();
        const auto [text, ranges] = parse(c.before);
        view->setString(text);
        view->setSelectedRanges(ranges);
        press(*view, c.key, c.modifiers);
        EXPECT_EQ(visible(shown(*view)), visible(c.after));
        // Caret steps leave the text as it was and have nothing to undo, so the undo is tried for
        // deletions that took something.
        if (view->string() != text) {
            view->editing().undo();
            EXPECT_EQ(visible(shown(*view)), visible(c.before));
        }
    }
}

// Typed keys: "←" and "→" step the caret, "⇥" goes to the line end; anything else is typed.
void typeKeys(CodeView &view, const QString &keys)
{
    for (QChar c : keys) {
        if (c == u'←' || c == u'→' || c == u'⇥') {
            press(view, c == u'←' ? Qt::Key_Left : c == u'→' ? Qt::Key_Right : Qt::Key_End);
            continue;
        }
        // For the ASCII characters used here, Qt's key code equals the code of the upper-case
        // character. The last argument is the text that gets typed, in the case it was given.
        QKeyEvent event(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(&view, &event);
    }
}

// Typing the closer that token completion just put after the caret steps over it, while the caret
// has stayed between the brackets; one undo still takes back the whole typing.
TEST(CodeViewEditing, TypedCloserStepsOverTheOneCompletionInserted)
{
    struct Case {
        QString before;
        QString keys;
        QString after;
    };
    // "f(ab←→)" steps about without leaving the brackets, so the closer is still stepped over.
    // End, or going left past the opener, leaves them, and the same key then types a second
    // closer. A closer of another kind is typed as well, and so is one after a bracket that came
    // with the text and not from completion. In "f(g(x))" both inserted closers must be remembered
    // at once.
    const Case cases[] = {
        {"‸", "count(*)", "count(*)‸"},
        {"‸", "f(g(x))", "f(g(x))‸"},
        {"‸", "[1]", "[1]‸"},
        {"‸", "([a])", "([a])‸"},
        {"select ‸ from t", "count(*)", "select count(*)‸ from t"},
        {"‸", "f(ab←→)", "f(ab)‸"},
        {"‸", "f(x⇥←)", "f(x)‸)"},
        {"‸", "f(x←←→→)", "f(x)‸)"},
        {"‸", "f(x]", "f(x]‸)"},
        {"f(x‸)", ")", "f(x)‸)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(visible(c.before + " + " + c.keys));
        auto view = makeView(EditorLanguage::sqlite());
        const auto [text, ranges] = parse(c.before);
        view->setString(text);
        view->setSelectedRanges(ranges);
        typeKeys(*view, c.keys);
        EXPECT_EQ(shown(*view), c.after);
        // One undo is expected to take back the typing just for keys without caret steps; the
        // cases with arrows or End are left out of this check.
        if (!c.keys.contains(u'←') && !c.keys.contains(u'⇥')) {
            view->editing().undo();
            EXPECT_EQ(shown(*view), c.before);
        }
    }
}

TEST(CodeViewEditing, LineEndingsComeBackUnchanged)
{
    // Holds CR LF, CR, LF, U+2028 and U+2029 as terminators, and a no-break space. QTextDocument's
    // plain text turns several of these into a newline or a space, so the view has to keep the
    // originals itself.
    const QString text = QStringLiteral("a\r\nb\rc\n") + QChar(0x2028) + QStringLiteral("d") + QChar(0xA0)
                         + QChar(0x2029) + QStringLiteral("😀");
    auto view = makeView();
    view->setString(text);
    EXPECT_EQ(view->string(), text);
    // The document's blocks and the line map are matched by number, so both must split at the same
    // terminators; here five terminators make six lines.
    EXPECT_EQ(view->codeStorage()->document()->blockCount(), view->codeStorageDelegate()->lineMap.count());
    // The text has 13 units. Offset 2 lies between CR and LF and moves back to 1; offset 12 lies
    // inside the emoji and moves back to 11.
    view->setSelectedRanges({{2, 0}, {text.size() - 1, 0}}); // inside the CR LF and the surrogate pair
    EXPECT_EQ(view->selectedRanges(), (std::vector<CharacterRange>{{1, 0}, {text.size() - 2, 0}}));
    view->editing().insertText(QStringLiteral("x"));
    // The letter went in at both carets, and one undo has to take both out and leave the mixed
    // terminators untouched.
    view->editing().undo();
    EXPECT_EQ(view->string(), text);
    // A range that sticks out at both ends is cut to the text. An empty list becomes a caret at 0,
    // so code that reads the first range can count on one being there.
    view->setSelectedRanges({{-5, 100}});
    EXPECT_EQ(view->selectedRanges(), (std::vector<CharacterRange>{{0, text.size()}}));
    view->setSelectedRanges({});
    EXPECT_EQ(view->selectedRanges(), (std::vector<CharacterRange>{{0, 0}}));
}

// The sort, insert and filter texts are the same, so the tests need not care which one the panel
// or the editor reads.
CompletionItem item(qint64 id, const QString &text)
{
    CompletionItem result;
    result.id = id;
    result.sortText = text;
    result.insertText = text;
    result.filterText = text;
    return result;
}

// Tab is the editor's own key and Shift+Tab leaves it backward; Ctrl+Tab and Ctrl+Shift+Tab leave
// it forward and backward, wherever it is embedded, so the keyboard is never trapped in it.
TEST(CodeViewEditing, TabIsTypedAndCtrlTabLeavesTheEditorEitherWay)
{
    // Qt reports Tab with Shift held as Key_Backtab, which is why the backward cases use a
    // different key as well as the modifier.
    struct KeyCase {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *focusedAfter; // "before", "editor" or "after"
        const char *textAfter;
    };
    const KeyCase cases[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "editor", "  x"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "before", "x"},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, "after", "x"},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "before", "x"},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The window is declared first and owns the layout, the fields and the view, so they are
        // deleted with it at the end of each turn.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        Indentation indentation;
        indentation.preference = Indentation::Preference::preferSpaces;
        indentation.tabWidth = 2;
        indentation.indentWidth = 2;
        auto *view = new CodeView(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{}, indentation,
                                  Theme::standardLight(), nullptr, nullptr, &window);
        // Qt's focus order follows the order in which widgets are added to a window, so this field
        // has to be made after the view to be the next stop.
        auto *after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(view);
        layout->addWidget(after);
        window.resize(400, 300);
        showActive(&window);
        view->setString(QStringLiteral("x"));
        view->setSelectedRanges({CharacterRange{0, 0}});
        view->setFocus(Qt::OtherFocusReason);
        // The view must really have the focus before the key is sent; otherwise the check of where
        // it went would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return view->hasFocus(); }));
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(view, &press);
        // The cases name the widgets by word because the widgets themselves exist just within one
        // turn of the loop.
        const std::map<std::string, QWidget *> widgets{{"before", before}, {"editor", view}, {"after", after}};
        EXPECT_TRUE(widgets.at(c.focusedAfter)->hasFocus());
        EXPECT_EQ(view->string(), QString::fromLatin1(c.textAfter));
    }
}

TEST(CodeViewCompletion, TypingWaitsForShortWordsAndTriggersAtOnce)
{
    auto service = std::make_shared<FakeLanguageService>();
    // The list is given in the order the panel is expected to show it. "cursor" does not begin
    // with the typed "cus" and still has to appear first, so the panel must not filter the answer
    // again.
    service->completionAnswer.items = {item(2, "cursor"), item(1, "customers")};
    auto view = makeView(EditorLanguage::sqlite(service));
    FakeCodeViewClock clock;
    view->completion().clock = clock.clock();
    view->show();
    for (QChar c : QStringLiteral("cus"))
        view->editing().insertText(QString(c));
    // One and two letters wait 200, while the third makes the word long enough for the short wait
    // of 16. The two older waits must lapse: a single request follows, for offset 3.
    EXPECT_EQ(clock.sleeps, (std::vector<int>{200, 200, 16}));
    clock.advance();
    ASSERT_TRUE(waitUntil([&] { return service->completionRequests.size() == 1; }));
    EXPECT_EQ(service->completionRequests[0].first, 3);
    EXPECT_EQ(service->completionRequests[0].second, CompletionTrigger::standard());
    // The service has to know the text before it is asked about a place in it, so the edits must
    // have reached it ahead of the request.
    EXPECT_EQ(service->documentText, QStringLiteral("cus"));
    ASSERT_TRUE(view->completion().panel()->isVisible());
    EXPECT_EQ(view->completion().panel()->completions().items[0].insertText, QStringLiteral("cursor"));

    // Sent to the view, which keeps the focus while the panel is open and passes the panel's keys
    // on. Down moves to the second item, and Tab then accepts it instead of indenting.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &down);
    QKeyEvent accept(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &accept);
    // The accepted text replaces the word already typed; added at the caret it would read
    // "cuscustomers".
    EXPECT_EQ(shown(*view), QStringLiteral("customers‸"));
    EXPECT_FALSE(view->completion().panel()->isVisible());

    clock.sleeps.clear();
    view->editing().insertText(QStringLiteral("."));
    // The full stop is a trigger character, so there is no long wait even though no word has been
    // started after it, and the request says which character caused it.
    EXPECT_EQ(clock.sleeps, (std::vector<int>{16}));
    clock.advance();
    ASSERT_TRUE(waitUntil([&] { return service->completionRequests.size() == 2; }));
    EXPECT_EQ(service->completionRequests[1].second, CompletionTrigger::typed(u'.'));
    ASSERT_TRUE(waitUntil([&] { return view->completion().panel()->isVisible(); }));

    // A failing request leaves the open panel as it was.
    service->failCompletions = true;
    view->editing().insertText(QStringLiteral("x"));
    clock.advance();
    clock.advance();
    EXPECT_TRUE(view->completion().panel()->isVisible());
    view->completion().completionAction(); // toggles the panel off
    EXPECT_FALSE(view->completion().panel()->isVisible());
}

TEST(CompletionPanel, PlacementStaysOnTheScreenBelowTheAnchor)
{
    const QList<QRect> screens{QRect(0, 0, 1000, 800), QRect(1000, 0, 800, 600)};
    // The right limit is 1000 less a margin of 16, so a panel 280 wide starts at 704 at the
    // latest. It stands directly below the anchor: 300 + 16 = 316.
    EXPECT_EQ(CompletionPanel::placement(QRect(900, 300, 1, 16), 280, screens), QPoint(704, 316));
    // The left margin of 16 holds as well. Downwards nothing is limited: 790 + 16 gives 806,
    // although the screen ends at 800.
    EXPECT_EQ(CompletionPanel::placement(QRect(5, 790, 1, 16), 280, screens), QPoint(16, 806));
    // The anchor chooses the screen, so here the limits are those of the second one and the panel
    // stays where it is. An anchor on no screen, as in the next case, is left unlimited.
    EXPECT_EQ(CompletionPanel::placement(QRect(1100, 100, 1, 16), 300, screens), QPoint(1100, 116));
    EXPECT_EQ(CompletionPanel::placement(QRect(5000, 100, 1, 16), 300, screens), QPoint(5000, 116));
    // To the right of the anchor there is room for 1000 - 900 - 16 = 84, and the cap does not go
    // below 280. From 100 the same sum gives 884, and without an anchor the cap is 300.
    EXPECT_EQ(CompletionPanel::widthCap(QRect(900, 300, 1, 16), screens), 280);
    EXPECT_EQ(CompletionPanel::widthCap(QRect(100, 300, 1, 16), screens), 884);
    EXPECT_EQ(CompletionPanel::widthCap(std::nullopt, screens), 300);

    CompletionPanel panel;
    // Fixed screen areas make the result independent of the machine the test runs on.
    panel.availableScreenAreas = [] { return QList<QRect>{QRect(0, 0, 1000, 800)}; };
    CompletionList list;
    for (int i = 0; i < 20; ++i)
        list.items.push_back(item(i, QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'))));
    list.items[2].selected = true;
    std::vector<CompletionProgress::Kind> reports;
    panel.show(list, QRect(100, 100, 1, 16), [&](const CompletionProgress &p) { reports.push_back(p.kind); });
    // Twenty items are shown eight rows at a time, 26 high each, so the height stops growing there
    // and the rest are reached by scrolling.
    EXPECT_EQ(panel.height(), panel.currentDocumentationHeight() + 8 * 26 + 13);
    EXPECT_EQ(panel.selectedRow(), 2);
    // Two steps up reach the first row; the rest of the move is dropped and does not wrap round to
    // the end.
    panel.moveSelection(-5);
    EXPECT_EQ(panel.selectedRow(), 0);
    // Showing an empty list closes the panel, so a caller need not test for one first.
    panel.show(CompletionList{}, std::nullopt, [&](const CompletionProgress &p) { reports.push_back(p.kind); });
    EXPECT_FALSE(panel.isVisible());
}

// Keeps the texts and selections it is told of and counts the infos and actions, so that a test
// can check both that a report came and that none did. Scroll changes are ignored.
class RecordingDelegate : public CodeEditorViewControllerDelegate {
public:
    void didChangeText(CodeEditorViewController *, const QString &text) override { texts.append(text); }
    void didChangeSelections(CodeEditorViewController *, const std::vector<CharacterRange> &s) override
    {
        selections.push_back(s);
    }
    void didChangeScrollPosition(CodeEditorViewController *, double) override {}
    void didChangeInfo(CodeEditorViewController *, const CodeEditorTypes::Info &) override { ++infos; }
    void didChangeActions(CodeEditorViewController *, const CodeEditorTypes::Actions &) override { ++actions; }
    QStringList texts;
    std::vector<std::vector<CharacterRange>> selections;
    int infos = 0;
    int actions = 0;
};

TEST(CodeEditorViewController, PushesAreNotEchoed)
{
    auto service = std::make_shared<FakeLanguageService>();
    RecordingDelegate delegate;
    CodeEditorViewController controller(EditorLanguage::sqlite(service), Theme::standardLight(), {}, {}, &delegate);
    // The service opens its document after the constructor has returned. Waiting for it means the
    // missing reports checked below are due to the push and not to a document that is still
    // closed.
    ASSERT_TRUE(waitUntil([&] { return service->documentOpen; }));
    EXPECT_EQ(delegate.infos, 1);
    controller.setText(QStringLiteral("select 1"));
    controller.setSelections({{3, 0}});
    // Gives a report that was posted for later the chance to arrive before the lists are found
    // empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.texts.isEmpty());
    EXPECT_TRUE(delegate.selections.empty());
    EXPECT_TRUE(service->reports.empty());
    // Pushing a text raises this flag so that the service is not told of the change as an edit. It
    // must be down again by now, or the user's next keystroke would be swallowed in its place.
    EXPECT_FALSE(controller.codeView()->codeStorageDelegate()->skipNextChangeNotificationToLanguageService);
    controller.codeView()->editing().insertText(QStringLiteral("x"));
    // An edit made in the view is the opposite case: the x goes in at the pushed caret, offset 3,
    // and is reported once to the delegate and once to the service.
    EXPECT_EQ(delegate.texts, QStringList{QStringLiteral("selxect 1")});
    ASSERT_EQ(delegate.selections.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return service->reports.size() == 1; }));

    // Diagnostics become message views on their lines; an equal set is not applied again.
    EditorMessage message;
    message.summary = QStringLiteral("no such column");
    service->publish({LocatedMessage{{0, 0}, message}});
    EXPECT_EQ(controller.codeView()->messages().views().size(), 1);
    controller.setMessages({});
    EXPECT_TRUE(controller.codeView()->messages().views().isEmpty());
}

// An editor that takes the focus as it appears retries while its window comes up; a widget that
// takes the focus meanwhile (a palette opened over it) keeps it.
TEST(CodeEditorViewController, AutoFocusLeavesTheFocusAWidgetTookMeanwhile)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Made without a parent; adding it to the layout puts it into the window, which then owns it.
    auto *controller = new CodeEditorViewController(EditorLanguage::sqlite(), Theme::standardLight(), {}, {}, nullptr);
    controller->autoFocusOnAppear = true;
    auto *field = new QLineEdit(&window);
    layout->addWidget(controller);
    layout->addWidget(field);
    window.resize(400, 300);
    // Shown before the window is active, the editor keeps trying to take the focus.
    window.show();
    field->setFocus(Qt::OtherFocusReason);
    showActive(&window);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // Here the wait is meant to run out: it returns false when the field has kept the focus for
    // the whole 700 milliseconds, long enough for a late retry to show itself.
    EXPECT_FALSE(waitUntil([&] { return !field->hasFocus(); }, 700)) << "the editor took the focus back";
}

TEST(CodeViewRendering, LightAndDark)
{
    initEditorResources();
    const QString folder = renderFolder();
    for (const bool dark : {false, true}) {
        NotificationCenter notifications;
        // The palette of the application and the theme of the editor are separate settings, so
        // both are switched for the dark picture.
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        CodeEditorViewController controller(EditorLanguage::sqlite(),
                                            dark ? Theme::standardDark() : Theme::standardLight(), {}, {});
        controller.resize(640, 300);
        controller.setText(QStringLiteral(
            "-- Customers with recent orders\nSELECT c.id, c.name, count(*) AS orders\nFROM customers c\n"
            "JOIN orders o ON o.customer_id = c.id /* joined */\nWHERE o.created_at > '2024-01-01'\n"
            "GROUP BY c.id\nHAVING count(*) >= 3;\n"));
        controller.setSelections({{78, 9}});
        EditorMessage error;
        error.summary = QStringLiteral("no such column: created_at");
        error.category = MessageCategory::error;
        EditorMessage warning;
        warning.category = MessageCategory::warning;
        warning.summary = QStringLiteral("slow join");
        // Lines and columns count from 0: {4, 8} is where created_at starts in the WHERE line, and
        // {3, 0} is the start of the JOIN line. The messages stand on different lines and so need
        // two views.
        controller.setMessages({LocatedMessage{{4, 8}, error}, LocatedMessage{{3, 0}, warning}});
        controller.show();
        controller.codeView()->setFocus();
        QCoreApplication::processEvents();
        // A second turn handles what the first one posted, so layout and message views are in
        // place before the picture is taken.
        QCoreApplication::processEvents();
        const QImage image = controller.grab().toImage();
        ASSERT_TRUE(image.save(folder + (dark ? "/editor-dark.png" : "/editor-light.png")));
        // The keyword colour shows somewhere in the first lines.
        const QColor keyword = (dark ? Theme::standardDark() : Theme::standardLight()).keywordColour();
        bool found = false;
        // Looks at the top 80 rows of pixels, which is where the first keywords stand. Each
        // channel may be off by less than 12, because smoothed letter edges blend the keyword
        // colour with the background and an exact match might not occur.
        for (int y = 0; y < 80 && !found; ++y)
            for (int x = 0; x < image.width() && !found; ++x)
                found = std::abs(QColor(image.pixel(x, y)).red() - keyword.red()) < 12
                        && std::abs(QColor(image.pixel(x, y)).green() - keyword.green()) < 12
                        && std::abs(QColor(image.pixel(x, y)).blue() - keyword.blue()) < 12;
        EXPECT_TRUE(found);
        EXPECT_EQ(controller.codeView()->messages().views().size(), 2);
    }
}

// What the window shows after painting only what the change made dirty.
QImage shownOnScreen(CodeView &view)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Takes the picture from the window itself. QWidget::grab() would paint the view anew from
    // scratch and so hide a row that a partial repaint had missed.
    return view.screen()->grabWindow(view.winId()).toImage();
}

// Typing, deleting, undoing and moving the caret repaint only the rows they touch; what the window
// shows afterwards is what painting everything again shows, also when a row wraps or unwraps.
TEST(CodeViewRendering, PartialRepaintsMatchAFullRepaint)
{
    CodeView view(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{true, false}, Indentation{},
                  Theme::standardLight(), nullptr, nullptr);
    view.resize(360, 240);
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("SELECT a%1 FROM t /* c */ -- n\n").arg(i);
    view.setString(text);
    view.show();
    // Gets the first, complete painting over with, so that what follows a step is the partial
    // repaint alone.
    shownOnScreen(view);
    const qint64 line3 = view.codeStorageDelegate()->lineMap.entry(3)->range.location;
    // The line's length includes its terminator, so one less is the place just before the line
    // break.
    const qint64 line3End = line3 + view.codeStorageDelegate()->lineMap.entry(3)->range.length - 1;
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"a letter", [&] { view.setSelectedRanges({{line3 + 7, 0}}); view.editing().insertText(QStringLiteral("x")); }},
        {"a deletion", [&] { view.editing().deleteBackward(); }},
        {"a wrap", [&] { view.editing().insertText(QStringLiteral(" AND b = 'a long string that wraps'"), {line3End, 0}); }},
        {"an unwrap", [&] { view.editing().undo(); }},
        {"an opened comment", [&] { view.editing().insertText(QStringLiteral("/*"), {line3, 0}); }},
        {"a closed comment", [&] { view.editing().insertText(QStringLiteral("*/"), {line3 + 2, 0}); }},
        {"a caret move",
         [&] { view.setSelectedRanges({{view.codeStorageDelegate()->lineMap.entry(6)->range.location, 0}}); }},
        {"a selection", [&] { view.setSelectedRanges({{line3, 12}}); }},
        {"a new line", [&] { view.editing().insertText(QStringLiteral("\n")); }},
    };
    for (const auto &[name, step] : steps) {
        step();
        const QImage partly = shownOnScreen(view);
        ASSERT_FALSE(partly.isNull());
        // The gutter is a widget of its own, so both have to be marked for a complete repaint to
        // serve as the measure.
        view.viewport()->update();
        view.gutterView()->update();
        EXPECT_EQ(partly, shownOnScreen(view)) << name;
    }
}

// A line that wraps onto one more row, or back, paints only itself, and a scroll of a few rows
// only the rows it brings into view: the other lines move as they stand. What the window shows is
// what painting everything again shows.
TEST(CodeViewRendering, ALineThatGainsARowPaintsOnlyItself)
{
    CodeView view(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{true, false}, Indentation{},
                  Theme::standardLight(), nullptr, nullptr);
    view.resize(360, 240);
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("SELECT a%1 FROM t -- n\n").arg(i);
    view.setString(text);
    view.show();
    shownOnScreen(view);
    // Collects the region that the viewport is asked to paint, which the picture alone cannot
    // show: a view that repainted everything would also look right.
    PaintRecorder painted;
    painted.watch(view.viewport());
    const qint64 line2End = view.codeStorageDelegate()->lineMap.entry(2)->range.end() - 1;
    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"a wrap", [&] { view.editing().insertText(QStringLiteral(" AND b = 'a long string that wraps'"), {line2End, 0}); }},
        {"an unwrap", [&] { view.editing().undo(); }},
        {"a scroll down", [&] { view.verticalScrollBar()->setValue(2 * view.rowHeight()); }},
        {"a scroll up", [&] { view.verticalScrollBar()->setValue(view.rowHeight()); }},
    };
    for (const auto &[name, step] : steps) {
        // Drops what the complete repaint at the end of the step before has recorded.
        painted.reset();
        step();
        const QImage partly = shownOnScreen(view);
        int paintedArea = 0;
        for (const QRect &rect : painted.region)
            paintedArea += rect.width() * rect.height();
        // Four rows of the full width leave room for the changed line, its extra row and the
        // caret's old and new rows, but are far less than the whole viewport.
        EXPECT_LE(paintedArea, 4 * view.rowHeight() * view.viewport()->width()) << name;
        view.viewport()->update();
        view.gutterView()->update();
        EXPECT_EQ(partly, shownOnScreen(view)) << name;
    }
}

// A comment opened (and closed again) on the first line of a long text leaves most lines to be
// settled later; what any screen shows then, one laid out before the edit included, is what a view
// given the final text at once shows.
TEST(CodeViewRendering, LinesSettledLaterDrawAsATextSetAtOnce)
{
    QString text;
    // Six times what one edit settles, so the middle and the end of the text are out of reach of
    // the edit itself.
    for (int i = 0; i < 6 * int(CodeStorageDelegate::linesSettledWithAnEdit); ++i)
        text += QStringLiteral("SELECT a%1, 'b' FROM t WHERE c = %1 -- n\n").arg(i);
    // Both views are built here, so that size, theme and layout are the same and a difference
    // between the pictures can come just from the way the text got there.
    const auto makeShown = [](const QString &content) {
        auto view = std::make_unique<CodeView>(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{true, false},
                                               Indentation{}, Theme::standardLight(), nullptr, nullptr);
        view->resize(420, 240);
        view->setString(content);
        view->show();
        return view;
    };
    const std::vector<double> screens{0.0, 0.5, 0.98};
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed again" : "left open");
        auto edited = makeShown(text);
        shownOnScreen(*edited);
        // Screens laid out before the edit, which it must not leave in their old colours.
        for (const double share : screens) {
            // A share of the height and not a fixed offset, so that the places follow the content:
            // the start, the middle and almost the end.
            edited->setVerticalScrollPosition(share * edited->contentHeight());
            edited->grab();
        }
        edited->setVerticalScrollPosition(0);
        const qint64 line1 = edited->codeStorageDelegate()->lineMap.entry(1)->range.location;
        // Drawn straight away, without a turn of the event loop that would settle lines meanwhile.
        edited->editing().insertText(QStringLiteral("/*"), {line1, 0});
        if (closed)
            edited->editing().insertText(QStringLiteral("*/"), {line1 + 2, 0});
        // If the lines were settled by now, the comparison would no longer test late settling, so
        // the test stops here.
        ASSERT_TRUE(edited->codeStorageDelegate()->hasUnsettledLines());
        auto fresh = makeShown(edited->string());
        // Carets and selections leave traces in the picture, so the fresh view gets the same ones.
        fresh->setSelectedRanges(edited->selectedRanges());
        // Neither draws its caret: only one window can have the focus.
        edited->clearFocus();
        fresh->clearFocus();
        for (const double share : screens) {
            for (CodeView *view : {edited.get(), fresh.get()})
                view->setVerticalScrollPosition(share * view->contentHeight());
            // Here grab() is the right tool: the question is which colours a complete drawing uses
            // for lines not settled yet. It also draws at once, so each screen has to settle the
            // lines it shows before they are painted.
            EXPECT_EQ(edited->grab().toImage(), fresh->grab().toImage()) << "at " << share;
        }
    }
}

} // namespace


TEST(CodeViewEditing, InputMethodCommitsAreTypedTextAndPreeditIsNot)
{
    auto view = makeView();
    view->setString(QStringLiteral("ab"));
    view->setSelectedRanges({{1, 0}});
    // An event with a preedit text and no commit string is a composition still under way, which
    // the input method may yet change or drop. It must not reach the text of record.
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(view.get(), &composing);
    EXPECT_EQ(shown(*view), QStringLiteral("a‸b")); // the composition is shown, not stored
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("か"));
    // The commit ends the composition and puts its own text in the place of the preedit, so no
    // "ka" is left behind.
    QCoreApplication::sendEvent(view.get(), &committed);
    EXPECT_EQ(shown(*view), QStringLiteral("aか‸b"));
    // The input method asks for the caret to place its window; after "a" and one more character it
    // is 2. The cast calls the function through QWidget, where it is public whatever the access is
    // in the view.
    EXPECT_EQ(static_cast<QWidget &>(*view).inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    view->editing().undo();
    // One undo takes back the commit and restores the caret, since the composition itself left
    // nothing in the undo history.
    EXPECT_EQ(shown(*view), QStringLiteral("a‸b"));
}
