#pragma once

#include "ui/editor/EditHistory.h"

#include <QCoreApplication>
#include <QTextCursor>

#include <functional>
#include <optional>
#include <vector>

class CodeStorageDelegate;
class CodeView;
class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
namespace TextCommands {
struct Context;
}

// What the editing part asks of the text view beyond its public face: the carets themselves.
class EditingHost {
public:
    virtual ~EditingHost() = default;
    // The carets and selections, the first the one typing acts on.
    virtual std::vector<QTextCursor> &cursors() = 0;
    // Puts carets on the ranges, kept inside the text.
    virtual void placeCursors(const std::vector<CharacterRange> &ranges) = 0;
    // After carets moved: repaints what they left and reached and tells the owner.
    virtual void cursorsMoved(const std::vector<CharacterRange> &old) = 0;
    virtual void scrollToCaret() = 0;
    // The caret shows at once, as after a click.
    virtual void showCaret() = 0;
};

// The code view's editing: typing and deletion through the one edit path, the undo history, the
// clipboard, the commands over every selected range, caret moves, and the keys and mouse that
// call them. view and host are the same text view and outlive this object.
class CodeViewEditing {
    Q_DECLARE_TR_FUNCTIONS(CodeViewEditing)
public:
    CodeViewEditing(CodeView &view, EditingHost &host);

    // Typed or pasted text replaces the first selection and leaves one insertion point.
    void insertText(const QString &text);
    void insertText(const QString &text, CharacterRange replacementRange);
    // Typed text; typing the closer that token completion put after the caret steps over it.
    void typeText(const QString &text);
    void deleteBackward();
    void deleteForward();
    void deleteWordBackward();
    void deleteWordForward();
    // At the start (end) of a line, these delete the terminator before (after) it.
    void deleteToBeginningOfLine();
    void deleteToEndOfLine();
    void undo();
    void redo();
    void breakUndoCoalescing();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    // Replacing the whole text starts the history afresh.
    void clearHistory() { m_history.clear(); }
    void cut();
    void copy() const;
    void paste();
    void selectAll();

    // Commands over every selected range; each is one undoable step.
    void duplicate();
    void reindent();
    void shiftLeft();
    void shiftRight();
    void commentSelection();
    void insertTab();
    void insertNewline();
    // The per-range runner of the commands: last range first; each step returns its new range.
    void modifySelectedRanges(const std::function<CharacterRange(CharacterRange)> &step);

    // After the selection changed: closers the caret left are no longer stepped over.
    void forgetCompletedClosersLeft();

    // The view's key and mouse events (presses of the left button).
    void keyPress(QKeyEvent *event);
    // Whether the editor takes the key before the window's shortcuts: the keys it types or edits
    // with, not a character key with Ctrl or Meta that it has no command for.
    static bool claimsKey(const QKeyEvent *event);
    void mousePress(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease();
    void mouseDoubleClick(QMouseEvent *event);
    void contextMenu(QContextMenuEvent *event);

private:
    void edit(bool typing, const std::function<void()> &body);
    void applyHistoryStep(const EditHistory::Step &step, bool revert);
    void moveCursors(QTextCursor::MoveOperation operation, bool select, bool byWord = false);
    void moveVertically(int rows, bool select);
    void runCommand(CharacterRange (*command)(const TextCommands::Context &, CharacterRange));
    void handleUserTextChange();
    void textChanged();
    QString lineBreak() const;
    void rememberCompletedClosers(qint64 typedLocation, qint64 completedCount);
    void followCompletedClosers(const CodeStorage::Change &change);
    // Deletes the first selection, or else from the insertion point to where boundary leads.
    void deleteToBoundary(qint64 (*boundary)(const QString &text, qint64 offset));

    CodeView &m_view;
    EditingHost &m_host;
    CodeStorage &m_storage;
    CodeStorageDelegate &m_delegate;
    EditHistory m_history;
    // A closing bracket that token completion inserted, and the opening one it closes; kept while
    // the caret stays between them.
    struct CompletedCloser {
        CharacterRange opener;
        CharacterRange closer;
    };
    std::vector<CompletedCloser> m_completedClosers;
    // Where a run of Up and Down keys keeps the caret across, in viewport x; -1 before the first.
    qint64 m_preferredColumnX = -1;
    bool m_selecting = false;
};
