/*
 * Uses the code view as a screen reader would, through Qt's accessibility interfaces, and compares
 * the outcome with the view's own state. Reading covers text, caret, selections and places on the
 * screen. Writing must go through the view's ordinary edit path, so that the change callback and
 * undo see it. The last two tests guard the object that announces text changes: there must be one
 * for each view, and it must not hold on to the text.
 */
#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/Theme.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/CodeViewEditing.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>

#include <functional>
#include <set>
#include <memory>

namespace {

// A query editor as the SQL editor builds it, with its text of record beside it.
struct AccessibleEditor {
    QString record;
    std::unique_ptr<CodeView> view;
    QAccessibleInterface *accessible = nullptr;

    // The callback captures this, so the object must stay where it was built. The text is also put
    // in record by hand, which makes both sides start equal; from then on record changes through
    // the callback alone. The interface belongs to Qt's accessibility cache and is not deleted
    // here.
    explicit AccessibleEditor(const QString &text)
    {
        view = std::make_unique<CodeView>(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{},
                                          CodeEditorTypes::IndentationConfiguration{}, Theme::standardLight(),
                                          [this](const QString &changed) { record = changed; }, nullptr);
        view->resize(500, 300);
        view->setString(text);
        record = text;
        accessible = QAccessible::queryAccessibleInterface(view.get());
    }

    QAccessibleTextInterface *text() const { return accessible ? accessible->textInterface() : nullptr; }
    QAccessibleEditableTextInterface *editable() const
    {
        return accessible ? accessible->editableTextInterface() : nullptr;
    }
};

} // namespace

TEST(CodeViewAccessible, ReadsTheTextCaretAndSelection)
{
    AccessibleEditor editor(QStringLiteral("SELECT 1;\nSELECT 2;"));
    ASSERT_NE(editor.accessible, nullptr);
    EXPECT_EQ(editor.accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(editor.accessible->state().editable);
    EXPECT_TRUE(editor.accessible->state().multiLine);
    QAccessibleTextInterface *text = editor.text();
    ASSERT_NE(text, nullptr);
    // Nine characters, a line break and nine more; the second line therefore starts at 10.
    EXPECT_EQ(text->characterCount(), 19);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("SELECT 1;\nSELECT 2;"));
    EXPECT_EQ(text->text(10, 16), QStringLiteral("SELECT"));
    EXPECT_EQ(editor.accessible->text(QAccessible::Value), QStringLiteral("SELECT 1;\nSELECT 2;"));

    editor.view->setSelectedRanges({CharacterRange{7, 0}});
    EXPECT_EQ(text->cursorPosition(), 7);
    // A caret is an empty range in the view, but must not be counted as a selection here.
    EXPECT_EQ(text->selectionCount(), 0);

    editor.view->setSelectedRanges({CharacterRange{0, 6}, CharacterRange{10, 6}});
    ASSERT_EQ(text->selectionCount(), 2);
    int start = -1;
    int end = -1;
    text->selection(1, &start, &end);
    EXPECT_EQ(start, 10);
    // The view keeps a start and a length, the interface a start and an end: {10, 6} comes back as
    // 10 and 16.
    EXPECT_EQ(end, 16);
}

TEST(CodeViewAccessible, MovesTheCaretAndSelections)
{
    struct Case {
        const char *name;
        std::function<void(QAccessibleTextInterface &)> act;
        std::vector<CharacterRange> expected;
    };
    // The text has nine characters, so 99 is brought back to 9. Ends given backwards are put in
    // order: 6 and 2 become start 2, length 4. Selection 0 can be set while there is just a caret,
    // and removing the last selection leaves a caret at its end, since the view needs at least one
    // range.
    const Case cases[] = {
        {"caret placed", [](QAccessibleTextInterface &t) { t.setCursorPosition(4); }, {{4, 0}}},
        {"caret clamped to the end", [](QAccessibleTextInterface &t) { t.setCursorPosition(99); }, {{9, 0}}},
        {"first selection set backwards", [](QAccessibleTextInterface &t) { t.setSelection(0, 6, 2); }, {{2, 4}}},
        {"second selection added", [](QAccessibleTextInterface &t) {
             t.setSelection(0, 0, 2);
             t.addSelection(4, 6);
         }, {{0, 2}, {4, 2}}},
        {"only selection removed leaves its end", [](QAccessibleTextInterface &t) {
             t.setSelection(0, 1, 3);
             t.removeSelection(0);
         }, {{3, 0}}},
    };
    for (const Case &c : cases) {
        AccessibleEditor editor(QStringLiteral("SELECT 1;"));
        ASSERT_NE(editor.text(), nullptr) << c.name;
        c.act(*editor.text());
        EXPECT_EQ(editor.view->selectedRanges(), c.expected) << c.name;
    }
}

TEST(CodeViewAccessible, WritesThroughTheEditPathToTheTextOfRecord)
{
    struct Case {
        const char *name;
        std::function<void(QAccessibleEditableTextInterface &)> act;
        QString expected;
    };
    // Offsets are a start and an exclusive end: deleting from 6 to 8 takes the space and the 1 and
    // leaves the semicolon.
    const Case cases[] = {
        {"inserted", [](QAccessibleEditableTextInterface &e) { e.insertText(7, QStringLiteral("* FROM t, ")); },
         QStringLiteral("SELECT * FROM t, 1;")},
        {"deleted", [](QAccessibleEditableTextInterface &e) { e.deleteText(6, 8); }, QStringLiteral("SELECT;")},
        {"replaced whole", [](QAccessibleEditableTextInterface &e) { e.replaceText(0, 9, QStringLiteral("VALUES (2)")); },
         QStringLiteral("VALUES (2)")},
    };
    for (const Case &c : cases) {
        AccessibleEditor editor(QStringLiteral("SELECT 1;"));
        ASSERT_NE(editor.editable(), nullptr) << c.name;
        c.act(*editor.editable());
        EXPECT_EQ(editor.view->string(), c.expected) << c.name;
        EXPECT_EQ(editor.record, c.expected) << c.name;
        // An end of -1 reads to the end of the text.
        EXPECT_EQ(editor.text()->text(0, -1), c.expected) << c.name;
        // A screen reader's edit is one undoable step like typing.
        editor.view->editing().undo();
        EXPECT_EQ(editor.view->string(), QStringLiteral("SELECT 1;")) << c.name;
    }
}

TEST(CodeViewAccessible, PlacesCharactersOnTheScreen)
{
    AccessibleEditor editor(QStringLiteral("ab\ncd"));
    // The rectangles are in screen coordinates, so the view is shown before they are asked for.
    editor.view->show();
    QAccessibleTextInterface *text = editor.text();
    ASSERT_NE(text, nullptr);
    const QRect second = text->characterRect(1);
    const QRect below = text->characterRect(4);
    EXPECT_GT(second.width(), 0);
    EXPECT_GT(below.top(), second.top());
    // The way back from point to offset must agree with the way there. One pixel inside the left
    // edge keeps the point off the border with the character before, where rounding could pick
    // either.
    EXPECT_EQ(text->offsetAtPoint(QPoint(second.left() + 1, second.center().y())), 1);
    EXPECT_EQ(text->offsetAtPoint(QPoint(below.left() + 1, below.center().y())), 4);
}

// The view has children of its own (timers, parts); the accessible interface still gives it the
// one object that announces text changes (events need a live accessibility bridge to be seen).
TEST(CodeViewAccessible, GivesTheViewOneTextChangeAnnouncer)
{
    AccessibleEditor editor(QStringLiteral("SELECT 1;"));
    ASSERT_NE(editor.accessible, nullptr);
    // Without other children the count of one below would say little about how the announcer is
    // found.
    ASSERT_GT(editor.view->children().size(), 1);
    const auto announcers = [&] {
        return editor.view->findChildren<QObject *>(QStringLiteral("CodeViewTextChangeAnnouncer"), Qt::FindDirectChildrenOnly);
    };
    EXPECT_EQ(announcers().size(), 1);
    // Deleting the interface leaves the pointer dangling, so it is fetched again. The new
    // interface has to find the announcer already on the view; adding its own would announce each
    // change twice.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(editor.accessible));
    editor.accessible = QAccessible::queryAccessibleInterface(editor.view.get());
    EXPECT_EQ(announcers().size(), 1);
}

// Announcing text changes keeps no copy of the whole text: the text of record is written in place
// as letters are typed, not copied afresh on each keystroke.
TEST(CodeViewAccessible, AnnouncingChangesKeepsNoCopyOfTheText)
{
    CodeView view(EditorLanguage::sqlite(), CodeEditorTypes::LayoutConfiguration{},
                  CodeEditorTypes::IndentationConfiguration{}, Theme::standardLight(), nullptr, nullptr);
    view.setString(QStringLiteral("SELECT a FROM b WHERE c = 'd';\n").repeated(3000));
    ASSERT_NE(QAccessible::queryAccessibleInterface(&view), nullptr); // the announcer is there
    view.setSelectedRanges({CharacterRange{500, 0}});
    std::set<const QChar *> buffers;
    for (int i = 0; i < 50; ++i) {
        view.editing().insertText(QStringLiteral("x"));
        // A QString shares its buffer until one holder writes. Were a second copy kept somewhere,
        // each letter would have to move the text to a new buffer. constData() is used because it
        // does not detach, and the address is taken without keeping the string, which would itself
        // be such a copy.
        buffers.insert(view.string().constData());
    }
    EXPECT_EQ(view.string().mid(500, 50), QString(50, QLatin1Char('x')));
    // The repeated line has 31 characters with its terminator.
    EXPECT_EQ(view.string().size(), 3000 * 31 + 50);
    // Room grows by a share of the size, so fifty letters move the text at most once or twice.
    EXPECT_LE(buffers.size(), 3u);
}
