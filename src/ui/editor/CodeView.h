#pragma once

#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/CodeViewCompletion.h"
#include "ui/editor/CodeViewMessages.h"
#include "ui/editor/EditHistory.h"
#include "ui/editor/Theme.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/language/EditorMessage.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QPointer>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class CodeStorage;
class CodeStorageDelegate;
class FindBar;
class GutterView;
namespace TextCommands {
struct Context;
}

// The editor's text view: a scroll area over the code storage's document with its own layout pass
// (one QTextLayout per line), the line-number gutter, the current-line band, the message views and
// the completion part. Colours come from the line map at layout time.
class CodeView : public QAbstractScrollArea, private CompletionHost, private MessageHost {
    Q_OBJECT
public:
    CodeView(EditorLanguage language, CodeEditorTypes::LayoutConfiguration layout,
             CodeEditorTypes::IndentationConfiguration indentation, Theme theme,
             std::function<void(const QString &)> setText, std::function<void(const LocatedMessages &)> setMessages,
             QWidget *parent = nullptr);
    ~CodeView() override;

    // Text.
    const QString &string() const;
    // Replaces the whole text through the one edit path; the undo history starts afresh.
    void setString(const QString &text);
    CodeStorage *codeStorage() const { return m_storage; }
    CodeStorageDelegate *codeStorageDelegate() const { return m_delegate; }

    // Selections, in text offsets; the first is the one typing acts on.
    std::vector<CharacterRange> selectedRanges() const;
    void setSelectedRanges(std::vector<CharacterRange> ranges);
    CharacterRange selectedRange() const { return selectedRanges().front(); }
    std::optional<qint64> insertionPoint() const;
    std::optional<qint64> lineOfInsertionPoint() const;
    std::set<qint64> selectedLines() const;

    // Settings.
    const Theme &theme() const override { return m_theme; }
    void setTheme(const Theme &theme);
    const EditorLanguage &language() const { return m_language; }
    void setLanguage(const EditorLanguage &language);
    const CodeEditorTypes::LayoutConfiguration &viewLayout() const { return m_viewLayout; }
    void setViewLayout(const CodeEditorTypes::LayoutConfiguration &layout);
    const CodeEditorTypes::IndentationConfiguration &indentation() const { return m_indentation; }
    void setIndentation(const CodeEditorTypes::IndentationConfiguration &indentation) { m_indentation = indentation; }

    // Editing: typed or pasted text replaces the first selection and leaves one insertion point.
    void insertText(const QString &text);
    void insertText(const QString &text, CharacterRange replacementRange);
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

    // Messages and completion.
    CodeViewMessages &messages() { return *m_messages; }
    const CodeViewMessages &messages() const { return *m_messages; }
    CodeViewCompletion &completion() const { return *m_completion; }

    // Geometry.
    int gutterWidth() const;
    int rowHeight() const;
    // The rectangle of the first row of a range, in viewport coordinates.
    QRect firstRect(CharacterRange range) const;
    qint64 offsetAt(const QPoint &viewportPoint) const;
    double verticalScrollPosition() const;
    // Scrolls to a position from the top, clamped to the scrollable range.
    void setVerticalScrollPosition(double y);
    // Height of the whole text as laid out (estimated for lines not yet laid out).
    int contentHeight() const;
    // The band of the current line, in viewport coordinates; empty while it is hidden.
    QRect currentLineHighlightRect() const;
    GutterView *gutterView() const { return m_gutter; }
    FindBar *findBar() const { return m_findBar; }
    void showFindBar();

    // Callbacks of the owner.
    std::function<void(CodeView *)> textDidChange;
    std::function<void(CodeView *)> selectionDidChange;
    std::function<void(const LocatedMessages &)> setMessages;

    // What the gutter, the messages and tests use of the layout.
    std::vector<VisibleLine> visibleLines() const override;

signals:
    void languageServiceStarted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Space between the text and the view's edges, as a text container keeps it.
    static constexpr int lineFragmentPadding = 5;

    struct LineLayoutState {
        int rows = 1;
        quint32 stamp = 0;
    };

    // Layout.
    void ensureLayout(qint64 line) const;
    int textWidth() const;
    int lineTop(qint64 line) const override;
    qint64 lineAtY(int contentY) const;
    void rebuildRowIndex() const;
    void setRows(qint64 line, int rows) const;
    void invalidateLayout();
    void invalidateLines(LineRange lines);
    void updateScrollBars();
    void tile();
    void ensureCursorVisible();
    void onLinesReplaced(LineRange replaced, qint64 insertedCount);
    void onColoursChanged(LineRange lines);
    void onEdited();
    // Repaints the rows of these lines (all of the view when they reach beyond it).
    void updateLines(LineRange lines);
    void handleUserTextChange();
    QString lineBreak() const;
    int textOriginX() const;

    // Editing.
    void edit(bool typing, const std::function<void()> &body);
    void applyHistoryStep(const EditHistory::Step &step, bool revert);
    void setCursors(const std::vector<CharacterRange> &ranges, bool notify = true);
    void moveCursors(QTextCursor::MoveOperation operation, bool select, bool byWord = false);
    void moveVertically(int rows, bool select);
    void afterSelectionChange(const std::vector<CharacterRange> &old);
    void runCommand(CharacterRange (*command)(const TextCommands::Context &, CharacterRange));
    void replace(CharacterRange range, const QString &text);
    // Typed text; typing the closer that token completion put after the caret steps over it.
    void typeText(const QString &text);
    void rememberCompletedClosers(qint64 typedLocation, qint64 completedCount);
    void followCompletedClosers(const CodeStorage::Change &change);
    void forgetCompletedClosersLeft();
    // Deletes the first selection, or else from the insertion point to where boundary leads.
    void deleteToBoundary(qint64 (*boundary)(const QString &text, qint64 offset));
    void applyTheme();
    void updateViewportOpacity();

    // Language service.
    QCoro::Task<void> startLanguageService();
    static QCoro::Task<void> runStartLanguageService(QPointer<CodeView> view, QString languageName);
    static QCoro::Task<void> runLanguageChange(QPointer<CodeView> view, EditorLanguage oldLanguage,
                                               EditorLanguage newLanguage);
    std::shared_ptr<EditorLanguageService> languageService() const;

    // What the completion and message parts ask of the view.
    const QString &completionText() const override { return string(); }
    CharacterRange completionSelection() const override { return selectedRange(); }
    std::shared_ptr<EditorLanguageService> completionService() const override { return languageService(); }
    QRect screenRectOfRange(CharacterRange range) const override;
    void insertCompletion(const QString &text, CharacterRange range) override { insertText(text, range); }
    void forwardKey(QKeyEvent *event) override { keyPressEvent(event); }
    MessageSlot messageSlot(const VisibleLine &line) const override;
    void messagesOfLineChanged(qint64 line) override { invalidateLines(LineRange{line, line + 1}); }

    Theme m_theme;
    EditorLanguage m_language;
    CodeEditorTypes::LayoutConfiguration m_viewLayout;
    CodeEditorTypes::IndentationConfiguration m_indentation;
    CodeStorage *m_storage;
    CodeStorageDelegate *m_delegate;
    GutterView *m_gutter;
    FindBar *m_findBar;
    EditHistory m_history;
    std::vector<QTextCursor> m_cursors;
    // A closing bracket that token completion inserted, and the opening one it closes; kept while
    // the caret stays between them.
    struct CompletedCloser {
        CharacterRange opener;
        CharacterRange closer;
    };
    std::vector<CompletedCloser> m_completedClosers;
    std::optional<qint64> m_oldLastLineOfInsertionPoint = 1;
    QMetaObject::Connection m_diagnosticsConnection;
    QMetaObject::Connection m_eventsConnection;

    mutable std::vector<LineLayoutState> m_lineLayouts;
    mutable std::vector<int> m_rowTree; // Fenwick tree over rows per line, used while wrapping
    mutable bool m_rowTreeValid = false;
    quint32 m_layoutGeneration = 1;
    int m_lastTextWidth = -1;
    QFont m_font;
    int m_rowHeight = 16;
    qreal m_charWidth = 8;
    int m_gutterWidth = 32; // four of the font's widest characters
    qint64 m_lastLineCount = 1;
    bool m_cursorVisible = true;
    int m_cursorTimer = 0;
    bool m_selecting = false;
    qint64 m_preferredColumnX = -1;
    QString m_preedit;
    bool m_painting = false;
    CoalescedCall m_relayoutAfterLanguageChange;
    // Last, so that they go first: they ask the view about its text and lines.
    std::unique_ptr<CodeViewMessages> m_messages;
    std::unique_ptr<CodeViewCompletion> m_completion;
};
