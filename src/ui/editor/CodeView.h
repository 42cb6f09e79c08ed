#pragma once

#include "ui/editor/VisibleLine.h"
#include "ui/editor/language/CharacterRange.h"
#include "ui/editor/language/EditorMessage.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class CodeStorage;
class CodeStorageDelegate;
class CodeViewCompletion;
class CodeViewEditing;
class CodeViewMessages;
class FindBar;
class GutterView;
class Theme;
struct EditorLanguage;
struct MessageSlot;
namespace CodeEditorTypes {
struct IndentationConfiguration;
struct LayoutConfiguration;
} // namespace CodeEditorTypes

// The editor's text view: a scroll area over the code storage's document with its own layout pass
// (one QTextLayout per line), the line-number gutter, the current-line band, the message views,
// the completion part and the editing part. Colours come from the line map at layout time.
class CodeView : public QAbstractScrollArea {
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
    CodeStorage *codeStorage() const;
    CodeStorageDelegate *codeStorageDelegate() const;

    // Selections, in text offsets; the first is the one typing acts on.
    std::vector<CharacterRange> selectedRanges() const;
    void setSelectedRanges(std::vector<CharacterRange> ranges);
    CharacterRange selectedRange() const;
    std::optional<qint64> insertionPoint() const;
    std::optional<qint64> lineOfInsertionPoint() const;
    std::set<qint64> selectedLines() const;

    // Settings.
    const Theme &theme() const;
    void setTheme(const Theme &theme);
    const EditorLanguage &language() const;
    void setLanguage(const EditorLanguage &language);
    const CodeEditorTypes::LayoutConfiguration &viewLayout() const;
    void setViewLayout(const CodeEditorTypes::LayoutConfiguration &layout);
    const CodeEditorTypes::IndentationConfiguration &indentation() const;
    void setIndentation(const CodeEditorTypes::IndentationConfiguration &indentation);

    // Typing, deletion, undo, the clipboard and the commands over the selections.
    CodeViewEditing &editing() const;
    // Messages and completion.
    CodeViewMessages &messages() const;
    CodeViewCompletion &completion() const;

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
    GutterView *gutterView() const;
    FindBar *findBar() const;
    void showFindBar();

    // Callbacks of the owner.
    std::function<void(CodeView *)> textDidChange;
    std::function<void(CodeView *)> selectionDidChange;
    std::function<void(const LocatedMessages &)> setMessages;

    // What the gutter, the messages and tests use of the layout: the lines in sight, laid out.
    std::vector<VisibleLine> visibleLines() const;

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
    // Layout.
    void ensureLayout(qint64 line) const;
    int textWidth() const;
    // The content y of a line's first row; the line count gives the end of the text.
    int lineTop(qint64 line) const;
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
    int textOriginX() const;
    void applyTheme();
    void updateViewportOpacity();

    // Selections.
    void setCursors(const std::vector<CharacterRange> &ranges);
    void afterSelectionChange(const std::vector<CharacterRange> &old);

    // What the completion and message parts ask of the view.
    QRect screenRectOfRange(CharacterRange range) const;
    MessageSlot messageSlot(const VisibleLine &line) const;

    // The state, and the parts' hosts, live in the .cpp.
    struct Private;
    std::unique_ptr<Private> d;
};
