// The code view's edits, commands, keys and mouse.
#include "ui/editor/CodeViewEditing.h"

#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewCompletion.h"
#include "ui/editor/FindBar.h"
#include "ui/editor/TextBoundaries.h"
#include "ui/editor/TextCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <iterator>

namespace {

// Drops flags such as the keypad's, which would otherwise make a comparison with Qt::NoModifier
// fail for a plain key.
Qt::KeyboardModifiers editingModifiers(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The platform's standard keys the editor runs itself, checked before its other keys.
struct StandardCommand {
    QKeySequence::StandardKey key;
    void (*run)(CodeViewEditing &, CodeView &);
};
// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr. The first entry that matches an event wins.
constexpr StandardCommand standardCommands[] = {
    {QKeySequence::Undo, [](CodeViewEditing &editing, CodeView &) { editing.undo(); }},
    {QKeySequence::Redo, [](CodeViewEditing &editing, CodeView &) { editing.redo(); }},
    {QKeySequence::Cut, [](CodeViewEditing &editing, CodeView &) { editing.cut(); }},
    {QKeySequence::Copy, [](CodeViewEditing &editing, CodeView &) { editing.copy(); }},
    {QKeySequence::Paste, [](CodeViewEditing &editing, CodeView &) { editing.paste(); }},
    {QKeySequence::SelectAll, [](CodeViewEditing &editing, CodeView &) { editing.selectAll(); }},
    {QKeySequence::Find, [](CodeViewEditing &, CodeView &view) { view.showFindBar(); }},
    {QKeySequence::DeleteStartOfWord, [](CodeViewEditing &editing, CodeView &) { editing.deleteWordBackward(); }},
    {QKeySequence::DeleteEndOfWord, [](CodeViewEditing &editing, CodeView &) { editing.deleteWordForward(); }},
};

// The result points into the static table and stays valid; null means that the event is no
// standard command.
const StandardCommand *standardCommandFor(const QKeyEvent *event)
{
    for (const StandardCommand &command : standardCommands)
        if (event->matches(command.key))
            return &command;
    return nullptr;
}

} // namespace

// Only answers whether the key belongs to the editor; keyPress does the work. A key given a new
// meaning there has to be covered here too.
bool CodeViewEditing::claimsKey(const QKeyEvent *event)
{
    if (standardCommandFor(event))
        return true;
    const Qt::KeyboardModifiers modifiers = editingModifiers(event);
    // The caret moves by character, word, line and page with Shift, Ctrl or both.
    constexpr int caretKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                                 Qt::Key_Home, Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown};
    // Ctrl+Shift+Left is claimed, Alt+Left is not.
    if (std::find(std::begin(caretKeys), std::end(caretKeys), event->key()) != std::end(caretKeys))
        return !(modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier));
    // With Ctrl or Meta a character key types nothing here (its text is a control character): it
    // is left to the window's shortcuts. The other keys with text, as Backspace and Return, stay
    // the editor's.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier) && event->key() < Qt::Key_Escape)
        return false;
    // Qt's codes for character keys lie below Qt::Key_Escape, so Ctrl+K has already been turned
    // away, while Ctrl+Backspace gets here and is claimed if its event carries text.
    return !event->text().isEmpty();
}

// The storage and its delegate are bound as references, so the view must have created both before
// it constructs this object.
CodeViewEditing::CodeViewEditing(CodeView &view, EditingHost &host)
    : m_view(view), m_host(host), m_storage(*view.codeStorage()), m_delegate(*view.codeStorageDelegate())
{
    // A reported change goes two ways: into the history for undo, and to the remembered closers,
    // whose offsets would otherwise point at the wrong text after it.
    m_storage.changeRecorder = [this](const CodeStorage::Change &change) {
        m_history.record(change);
        followCompletedClosers(change);
    };
}

void CodeViewEditing::textChanged()
{
    if (m_view.textDidChange)
        m_view.textDidChange(&m_view);
}

// edits

void CodeViewEditing::edit(bool typing, const std::function<void()> &body)
{
    // An edit inside another joins the step already open. Only the outermost call records the
    // selections, closes the step, reports the cursor move and scrolls, so a compound edit is
    // undone as one.
    if (m_history.isRecording()) {
        body();
        return;
    }
    // Taken before the body runs: undo returns to these selections, and cursorsMoved needs them to
    // know what changed.
    const std::vector<CharacterRange> before = m_view.selectedRanges();
    m_history.begin(before, typing);
    body();
    m_history.end(m_view.selectedRanges());
    m_host.cursorsMoved(before);
    m_host.scrollToCaret();
}

QString CodeViewEditing::lineBreak() const
{
    return TextCommands::lineBreak(m_storage.string());
}

// Runs after the edit is complete, so completion sees the new text and the new caret. Undo, redo
// and the commands call textChanged alone and so ask for no proposals.
void CodeViewEditing::handleUserTextChange()
{
    m_view.completion().considerCompletion(m_delegate.processingOneCharacterAddition);
    textChanged();
}

void CodeViewEditing::insertText(const QString &text)
{
    insertText(text, m_view.selectedRange());
}

// Typing, pasting and deleting all end here; a deletion is an empty text over a range. With "(" at
// 9 and "x" typed at 10, token completion may add ")" at 11. The caret goes to 10 + 1 = 11, since
// only the given text counts.
void CodeViewEditing::insertText(const QString &text, CharacterRange replacementRange)
{
    edit(true, [&] {
        m_storage.replaceCharacters(replacementRange, text);
        // The caret stays before closing text that token completion added.
        if (m_delegate.processingOneCharacterAddition && m_delegate.tokenCompletionCharacters > 0)
            rememberCompletedClosers(replacementRange.location, m_delegate.tokenCompletionCharacters);
        // Reset once the count has been used, so that the next edit does not take this one's
        // closers for its own.
        m_delegate.tokenCompletionCharacters = 0;
        m_host.placeCursors({CharacterRange{replacementRange.location + text.size(), 0}});
    });
    handleUserTextChange();
}

// Typing a closer that token completion already added steps over it instead of doubling it. In
// "(x)" from 9, with the caret at 11 before the added ")", typing ")" moves the caret to 12 and
// leaves the text alone.
void CodeViewEditing::typeText(const QString &text)
{
    const std::optional<qint64> caret = m_view.insertionPoint();
    // The typed text must equal the whole closer, so a single typed unit never steps over a closer
    // of two. An absent insertion point compares unequal to every location.
    const auto completed = std::find_if(m_completedClosers.begin(), m_completedClosers.end(),
                                        [&](const CompletedCloser &pair) {
                                            return caret == pair.closer.location
                                                   && m_view.string().mid(pair.closer.location, pair.closer.length) == text;
                                        });
    if (completed == m_completedClosers.end()) {
        insertText(text);
        return;
    }
    // Copied out before the edit, because erasing from m_completedClosers would invalidate the
    // iterator.
    const qint64 after = completed->closer.end();
    // Part of the typing step, so one undo still takes back the whole of it.
    edit(true, [&] { m_host.placeCursors({CharacterRange{after, 0}}); });
    // The text is unchanged, so textChanged is not called; completion still has to look at the new
    // caret.
    m_view.completion().considerCompletion(m_delegate.processingOneCharacterAddition);
}

// Expects one typed unit at typedLocation with the added text right behind it. It first collects
// the closing tokens in that text, then pairs them with their openers from the outside in. With
// "(" at 9, "[" typed at 10 and "])" added, ")" at 12 pairs with the token at 9 and "]" at 11 with
// the one at 10.
void CodeViewEditing::rememberCompletedClosers(qint64 typedLocation, qint64 completedCount)
{
    std::vector<CodeStorage::TokenLookup> closers;
    for (qint64 i = typedLocation + 1; i < typedLocation + 1 + completedCount;) {
        // Only a token that starts exactly here, is not an opening one and has a counterpart
        // counts as a closer.
        const CodeStorage::TokenLookup lookup = m_storage.token(i);
        if (lookup.token && lookup.range.location == i && !lookup.token->kind.isOpening()
            && lookup.token->kind.counterpart())
            closers.push_back(lookup);
        // Moves on by at least one unit, so a lookup with an empty range cannot stall the loop.
        i = std::max(lookup.range.end(), i + 1);
    }
    // The outermost closer closes the token that ends at the typed character, an inner one the
    // typed character itself.
    qint64 openerEnd = typedLocation;
    for (auto closer = closers.rbegin(); closer != closers.rend(); ++closer) {
        // The opener must end exactly at openerEnd and be the closer's counterpart. At the first
        // mismatch the pairing stops, and pairs already stored remain.
        const CodeStorage::TokenLookup opener = m_storage.token(openerEnd - 1);
        if (!opener.token || opener.range.end() != openerEnd
            || opener.token->kind.counterpart() != closer->token->kind)
            return;
        m_completedClosers.push_back({opener.range, closer->range});
        openerEnd = typedLocation + 1;
    }
}

// Keeps the remembered pairs on their text. For a closer at {11, 1}, inserting one unit at 11
// moves it to 12, inserting at 12 leaves it alone, and deleting {11, 1} reaches into it and drops
// the pair.
void CodeViewEditing::followCompletedClosers(const CodeStorage::Change &change)
{
    const qint64 removedEnd = change.location + change.oldText.size();
    const qint64 shift = change.newText.size() - change.oldText.size();
    // False when the change reaches into the range.
    auto follow = [&](CharacterRange &range) {
        // An insertion right at the start of the range counts as before it and pushes it along;
        // this is what keeps a closer behind the text typed in front of it.
        if (removedEnd <= range.location) {
            range.location += shift;
            return true;
        }
        return change.location >= range.end();
    };
    // A pair is useful only while both ends are intact, so losing either one drops it.
    std::erase_if(m_completedClosers,
                  [&](CompletedCloser &pair) { return !follow(pair.opener) || !follow(pair.closer); });
}

// A pair lives while a single caret stays between its ends. With the opener at {9, 1} and the
// closer at {11, 1}, carets 10 and 11 keep it, 9 and 12 drop it. Several cursors, or no insertion
// point, drop all pairs.
void CodeViewEditing::forgetCompletedClosersLeft()
{
    const std::optional<qint64> caret = m_host.cursors().size() == 1 ? m_view.insertionPoint() : std::nullopt;
    std::erase_if(m_completedClosers, [&](const CompletedCloser &pair) {
        return !caret || *caret < pair.opener.end() || *caret > pair.closer.location;
    });
}

// A selection is deleted as it is, whatever the boundary. Otherwise the text between caret and
// boundary goes: from 5, a target of 2 removes {2, 3} and a target of 8 removes {5, 3}.
void CodeViewEditing::deleteToBoundary(qint64 (*boundary)(const QString &, qint64))
{
    const CharacterRange selection = m_view.selectedRange();
    if (selection.length > 0) {
        insertText(QString(), selection);
        return;
    }
    const qint64 point = selection.location;
    const qint64 target = boundary(m_storage.string(), point);
    // At either end of the text the boundary can be the caret itself; then no edit is made and no
    // undo step arises.
    if (target != point)
        insertText(QString(), CharacterRange{std::min(point, target), std::abs(target - point)});
}

void CodeViewEditing::deleteBackward()
{
    deleteToBoundary(TextBoundaries::previousCharacter);
}

void CodeViewEditing::deleteForward()
{
    deleteToBoundary(TextBoundaries::nextCharacter);
}

void CodeViewEditing::deleteWordBackward()
{
    deleteToBoundary(TextBoundaries::previousWord);
}

void CodeViewEditing::deleteWordForward()
{
    deleteToBoundary(TextBoundaries::nextWord);
}

void CodeViewEditing::deleteToBeginningOfLine()
{
    deleteToBoundary(TextBoundaries::previousLineStart);
}

void CodeViewEditing::deleteToEndOfLine()
{
    deleteToBoundary(TextBoundaries::nextLineEnd);
}

// Works directly on the storage and not through edit, so replaying a step does not open a new one.
void CodeViewEditing::applyHistoryStep(const EditHistory::Step &step, bool revert)
{
    if (revert) {
        // Backwards, because a change's location holds for the text as the changes before it left
        // it. If "a" went in at 0 and then "b" at 1, "b" must go first. The range to replace is as
        // long as the new text here, and as long as the old text when redoing.
        for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
            m_storage.replaceCharactersPlainly(CharacterRange{it->location, it->newText.size()}, it->oldText);
    } else {
        for (const CodeStorage::Change &change : step.changes)
            m_storage.replaceCharactersPlainly(CharacterRange{change.location, change.oldText.size()},
                                                change.newText);
    }
    const std::vector<CharacterRange> old = m_view.selectedRanges();
    m_host.placeCursors(revert ? step.selectionsBefore : step.selectionsAfter);
    m_host.cursorsMoved(old);
    m_host.scrollToCaret();
    textChanged();
}

void CodeViewEditing::undo()
{
    if (std::optional<EditHistory::Step> step = m_history.takeUndo())
        applyHistoryStep(*step, true);
}

void CodeViewEditing::redo()
{
    if (std::optional<EditHistory::Step> step = m_history.takeRedo())
        applyHistoryStep(*step, false);
}

void CodeViewEditing::breakUndoCoalescing()
{
    m_history.breakCoalescing();
}

// With only a caret, the clipboard keeps what it holds.
void CodeViewEditing::copy() const
{
    const CharacterRange selection = m_view.selectedRange();
    if (selection.length > 0)
        QApplication::clipboard()->setText(m_storage.string().mid(selection.location, selection.length));
}

void CodeViewEditing::cut()
{
    const CharacterRange selection = m_view.selectedRange();
    if (selection.length == 0)
        return;
    // Must come before the removal, since copy reads the selected text from the storage.
    copy();
    insertText(QString(), selection);
}

void CodeViewEditing::paste()
{
    const QString text = QApplication::clipboard()->text();
    // A clipboard without text must not act as a deletion of the selection. Pasting skips
    // typeText, so a pasted closer is inserted and never stepped over.
    if (!text.isEmpty())
        insertText(text);
}

void CodeViewEditing::selectAll()
{
    m_view.setSelectedRanges({CharacterRange{0, m_storage.length()}});
}

// running commands

void CodeViewEditing::modifySelectedRanges(const std::function<CharacterRange(CharacterRange)> &step)
{
    // One edit spans all the ranges, so a single undo takes the command back everywhere. It is not
    // marked as typing. When no ranges come back, the cursors are left as they are.
    edit(false, [&] {
        const std::vector<CharacterRange> merged = TextCommands::overRanges(m_storage, m_view.selectedRanges(), step);
        if (!merged.empty())
            m_host.placeCursors(merged);
    });
    textChanged();
}

// The lambda refers to the local context, which is sound because edit runs its body before it
// returns.
void CodeViewEditing::runCommand(CharacterRange (*command)(const TextCommands::Context &, CharacterRange))
{
    const TextCommands::Context context{m_storage, m_view.language(), m_view.indentation()};
    modifySelectedRanges([&context, command](CharacterRange range) { return command(context, range); });
}

void CodeViewEditing::duplicate()
{
    runCommand(TextCommands::duplicate);
}

void CodeViewEditing::reindent()
{
    runCommand(TextCommands::reindent);
}

void CodeViewEditing::shiftRight()
{
    runCommand(TextCommands::shiftRight);
}

void CodeViewEditing::shiftLeft()
{
    runCommand(TextCommands::shiftLeft);
}

void CodeViewEditing::insertTab()
{
    runCommand(TextCommands::insertTab);
}

void CodeViewEditing::insertNewline()
{
    // Read once before the edit, so that each range gets the same line break even while the text
    // is changing.
    const QString lineBreakText = lineBreak();
    const TextCommands::Context context{m_storage, m_view.language(), m_view.indentation()};
    modifySelectedRanges([&](CharacterRange range) { return TextCommands::insertNewline(context, range, lineBreakText); });
}

void CodeViewEditing::commentSelection()
{
    runCommand(TextCommands::toggleComment);
}

// keys and mouse

void CodeViewEditing::moveCursors(QTextCursor::MoveOperation operation, bool select, bool byWord)
{
    const std::vector<CharacterRange> old = m_view.selectedRanges();
    const QString &text = m_storage.string();
    const bool left = operation == QTextCursor::Left;
    const bool horizontal = left || operation == QTextCursor::Right;
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    std::vector<QTextCursor> moved;
    const CodeStorage::CursorPlacement placement(m_storage);
    // Works on copies and replaces the whole list after the loop, so the host's cursors are not
    // altered halfway through.
    for (QTextCursor cursor : m_host.cursors()) {
        if (!horizontal) {
            cursor.movePosition(operation, mode);
        } else if (!select && !byWord && cursor.hasSelection()) {
            // A plain arrow key only collapses the selection, to its start for Left and its end
            // for Right, without a further step.
            cursor.setPosition(left ? cursor.selectionStart() : cursor.selectionEnd());
        } else {
            // Steps go by the same boundaries as deletion, so the caret never lands inside a character.
            const qint64 from = m_storage.offset(cursor.position());
            const auto boundary = byWord ? (left ? TextBoundaries::previousWord : TextBoundaries::nextWord)
                                         : (left ? TextBoundaries::previousCharacter : TextBoundaries::nextCharacter);
            // Boundaries work in text offsets and cursors in document positions, so the value is
            // converted on the way in and again on the way out.
            const qint64 to = boundary(text, from);
            cursor.setPosition(m_storage.documentPosition(to), mode);
        }
        moved.push_back(cursor);
    }
    m_host.cursors() = std::move(moved);
    // A negative value means that no column is remembered; the next vertical move starts from the
    // caret's own x.
    m_preferredColumnX = -1;
    // Text typed after the caret has moved starts an undo step of its own.
    m_history.breakCoalescing();
    m_host.cursorsMoved(old);
    m_host.scrollToCaret();
}

// Moves only the first cursor and drops any others.
void CodeViewEditing::moveVertically(int rows, bool select)
{
    const std::vector<CharacterRange> old = m_view.selectedRanges();
    QTextCursor &cursor = m_host.cursors().front();
    const qint64 offset = m_storage.offset(cursor.position());
    const QRect caret = m_view.firstRect(CharacterRange{offset, 0});
    // The column is kept over consecutive vertical moves. A caret at x 200 that lands at 80 on a
    // short line aims for 200 again on the next one.
    if (m_preferredColumnX < 0)
        m_preferredColumnX = caret.left();
    // Aims at the middle of the target row, clear of its edges: top 40, row height 20 and one row
    // down give 40 + 20 + 10 = 70.
    const QPoint target(int(m_preferredColumnX), caret.top() + rows * m_view.rowHeight() + m_view.rowHeight() / 2);
    qint64 destination;
    // Adding the scroll value turns the viewport's y into one in the content. Above the content
    // the caret goes to the start of the text, below it to the end.
    if (target.y() + m_view.verticalScrollBar()->value() < 0)
        destination = 0;
    else if (target.y() + m_view.verticalScrollBar()->value() >= m_view.contentHeight())
        destination = m_storage.length();
    else
        destination = m_view.offsetAt(target);
    const int anchor = cursor.anchor();
    const CodeStorage::CursorPlacement placement(m_storage);
    QTextCursor next(m_storage.document());
    // Sets the anchor first: the old one when selecting, otherwise the destination itself, so that
    // the second call leaves an empty selection.
    next.setPosition(select ? anchor : m_storage.documentPosition(destination));
    next.setPosition(m_storage.documentPosition(destination), QTextCursor::KeepAnchor);
    m_host.cursors() = {next};
    m_history.breakCoalescing();
    m_host.cursorsMoved(old);
    m_host.scrollToCaret();
}

// The order of the tests matters. An open completion panel gets unmodified keys first, then come
// the editor's own combinations, then the platform's standard keys, and plain movement and typing
// last.
void CodeViewEditing::keyPress(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = editingModifiers(event);
    const int key = event->key();
    if (modifiers == Qt::NoModifier && m_view.completion().handlePanelKey(key))
        return;
    if (key == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        insertTab();
        return;
    }
    // Only an unmodified Return runs the newline command. Shift+Return and the keypad's Enter
    // reach the switch below and insert the bare line break.
    if (key == Qt::Key_Return && modifiers == Qt::NoModifier) {
        insertNewline();
        return;
    }
    const bool deletion = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    const bool backward = key == Qt::Key_Backspace;
    if (deletion && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return backward ? deleteToBeginningOfLine() : deleteToEndOfLine();
    // Comes before the standard keys because Qt on Windows also binds Alt+Backspace to Undo. Shift
    // may be held as well.
    if (deletion && (modifiers & Qt::AltModifier) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return backward ? deleteWordBackward() : deleteWordForward();
    const bool shift = modifiers & Qt::ShiftModifier;
    if (const StandardCommand *command = standardCommandFor(event))
        return command->run(*this, m_view);
    switch (key) {
    case Qt::Key_Backspace: return deleteBackward();
    case Qt::Key_Delete: return deleteForward();
    case Qt::Key_Enter:
    case Qt::Key_Return: return insertText(lineBreak());
    case Qt::Key_Left: return moveCursors(QTextCursor::Left, shift, modifiers & Qt::ControlModifier);
    case Qt::Key_Right: return moveCursors(QTextCursor::Right, shift, modifiers & Qt::ControlModifier);
    case Qt::Key_Up:
        if (modifiers & Qt::ControlModifier)
            return moveCursors(QTextCursor::Start, shift);
        return moveVertically(-1, shift);
    case Qt::Key_Down:
        if (modifiers & Qt::ControlModifier)
            return moveCursors(QTextCursor::End, shift);
        return moveVertically(1, shift);
    // A block is a paragraph of the document, so Home and End go to the ends of the whole line
    // even if it is wrapped.
    case Qt::Key_Home:
        return moveCursors(modifiers & Qt::ControlModifier ? QTextCursor::Start : QTextCursor::StartOfBlock, shift);
    case Qt::Key_End:
        return moveCursors(modifiers & Qt::ControlModifier ? QTextCursor::End : QTextCursor::EndOfBlock, shift);
    // Leaves one row of overlap: a viewport 600 high with rows of 20 moves 29 rows. The lower
    // bound of 1 keeps the key working in a viewport under two rows high.
    case Qt::Key_PageUp: return moveVertically(-std::max(m_view.viewport()->height() / m_view.rowHeight() - 1, 1), shift);
    case Qt::Key_PageDown: return moveVertically(std::max(m_view.viewport()->height() / m_view.rowHeight() - 1, 1), shift);
    case Qt::Key_Escape:
        if (m_view.findBar()->isVisible())
            m_view.findBar()->hide();
        // Ignored even when the find bar was hidden, so the key press also travels on to the
        // parent widget.
        event->ignore();
        return;
    default: break;
    }
    // Only the first character is tested, so text of several characters goes in whole. Control
    // characters other than tab are turned away.
    const QString text = event->text();
    if (!text.isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        && (text.at(0).isPrint() || text.at(0) == u'\t')) {
        typeText(text);
        return;
    }
    event->ignore();
}

void CodeViewEditing::mousePress(QMouseEvent *event)
{
    m_view.setFocus(Qt::MouseFocusReason);
    const std::vector<CharacterRange> old = m_view.selectedRanges();
    const int position = m_storage.documentPosition(m_view.offsetAt(event->position().toPoint()));
    const CodeStorage::CursorPlacement placement(m_storage);
    QTextCursor cursor(m_storage.document());
    // Extends the first cursor from its existing anchor and drops the others.
    if (event->modifiers() & Qt::ShiftModifier) {
        cursor = m_host.cursors().front();
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        m_host.cursors() = {cursor};
    } else if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+click adds an insertion point.
        cursor.setPosition(position);
        // Added at the back, because mouseMove drags the last cursor in the list.
        m_host.cursors().push_back(cursor);
    } else {
        cursor.setPosition(position);
        m_host.cursors() = {cursor};
    }
    m_selecting = true;
    m_preferredColumnX = -1;
    m_history.breakCoalescing();
    m_host.showCaret();
    m_host.cursorsMoved(old);
}

void CodeViewEditing::mouseMove(QMouseEvent *event)
{
    // Requires both a press that began here and a left button still held, so moving the mouse
    // without a drag does not change the selection.
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    const std::vector<CharacterRange> old = m_view.selectedRanges();
    QTextCursor &cursor = m_host.cursors().back();
    const CodeStorage::CursorPlacement placement(m_storage);
    cursor.setPosition(m_storage.documentPosition(m_view.offsetAt(event->position().toPoint())), QTextCursor::KeepAnchor);
    m_host.cursorsMoved(old);
    m_host.scrollToCaret();
}

void CodeViewEditing::mouseRelease()
{
    m_selecting = false;
}

// Grows the clicked point both ways over word characters: in "foo bar" a click at 5 selects {4,
// 3}. With no word character on either side the result is a plain caret.
void CodeViewEditing::mouseDoubleClick(QMouseEvent *event)
{
    const std::vector<CharacterRange> old = m_view.selectedRanges();
    const qint64 point = m_view.offsetAt(event->position().toPoint());
    const QString &text = m_storage.string();
    qint64 start = point;
    qint64 end = point;
    while (start > 0 && TextBoundaries::isWordCharacter(text.at(start - 1)))
        --start;
    while (end < text.size() && TextBoundaries::isWordCharacter(text.at(end)))
        ++end;
    m_host.placeCursors({CharacterRange{start, end - start}});
    m_host.cursorsMoved(old);
}

// The menu lives on the stack and exec blocks until it closes, so the captured this is used only
// during the call. What is enabled is decided once, before the menu opens.
void CodeViewEditing::contextMenu(QContextMenuEvent *event)
{
    QMenu menu(&m_view);
    const bool hasSelection = m_view.selectedRange().length > 0;
    menu.addAction(tr("Undo"), [this] { undo(); })->setEnabled(m_history.canUndo());
    menu.addAction(tr("Redo"), [this] { redo(); })->setEnabled(m_history.canRedo());
    menu.addSeparator();
    menu.addAction(tr("Cut"), [this] { cut(); })->setEnabled(hasSelection);
    menu.addAction(tr("Copy"), [this] { copy(); })->setEnabled(hasSelection);
    menu.addAction(tr("Paste"), [this] { paste(); })->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(tr("Select All"), [this] { selectAll(); })->setEnabled(m_storage.length() > 0);
    menu.exec(event->globalPos());
}
