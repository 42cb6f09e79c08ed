/*
 * Shows the text of a storage and turns input into edits, laying lines out only when they are
 * painted, measured or hit. An edit in the storage reaches the line layouts through signals; the
 * row counts kept there give each line's vertical place, from which scrolling, painting, hit
 * testing and the caret are worked out. Painting first settles the delegate's tokens for the
 * visible lines, then lays them out, then draws. Stale layouts are marked by stamps rather than
 * rebuilt. Keys, mouse, messages and completion go to separate parts, which ask the view back
 * through one private host object. The language service starts and changes in coroutines that must
 * survive the view's deletion.
 */
#include "ui/editor/CodeView.h"

#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/CodeViewAccessible.h"
#include "ui/editor/CodeViewCompletion.h"
#include "ui/editor/CodeViewEditing.h"
#include "ui/editor/CodeViewMessages.h"
#include "ui/editor/EditorLogging.h"
#include "ui/editor/FindBar.h"
#include "ui/editor/GutterView.h"
#include "ui/editor/Theme.h"
#include "ui/editor/language/EditorLanguage.h"

#include <QApplication>
#include <QCoroTask>
#include <QInputMethodEvent>
#include <QPointer>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>

#include <cmath>

namespace {

// Stands in for an unlimited width when wrapping is off: 4,194,304 pixels, still far from the
// limit of an int once gutter and padding are added.
constexpr int unwrappedWidth = 1 << 22;
// Space between the text and the view's edges, as a text container keeps it.
constexpr int lineFragmentPadding = 5;

// What the view remembers of a line's layout. The layout counts as current while stamp equals the
// view's layout generation; generations start at 1, so a stamp of 0 marks a line as stale. The row
// count stays usable as an estimate while the stamp is stale.
struct LineLayoutState {
    int rows = 1;
    quint32 stamp = 0;
};

} // namespace

// The view's state, and the hosts its parts ask: they answer from the view.
struct CodeView::Private final : CompletionHost, MessageHost, EditingHost {
    // Runs before the view's d pointer is set, so the parts built here must not call back into the
    // view from their constructors. Members are initialised in the order of their declaration, not
    // of this list: the storage needs m_theme and the messages need m_delegate, so those are
    // declared earlier.
    Private(CodeView &view, Theme theme, EditorLanguage language, CodeEditorTypes::LayoutConfiguration layout,
            CodeEditorTypes::IndentationConfiguration indentation, std::function<void(const QString &)> setText)
        : view(view), m_theme(std::move(theme)), m_language(std::move(language)), m_viewLayout(layout),
          m_indentation(indentation), m_storage(new CodeStorage(m_theme, &view)),
          m_delegate(new CodeStorageDelegate(m_language, std::move(setText), &view)),
          m_relayoutAfterLanguageChange([&view] { view.invalidateLayout(); }),
          m_messages(std::make_unique<CodeViewMessages>(*this, *m_delegate, view.viewport())),
          m_completion(std::make_unique<CodeViewCompletion>(*this, &view))
    {
    }

    // What the completion part asks.
    const QString &completionText() const override { return view.string(); }
    CharacterRange completionSelection() const override { return view.selectedRange(); }
    std::shared_ptr<EditorLanguageService> completionService() const override { return languageService(); }
    QRect screenRectOfRange(CharacterRange range) const override { return view.screenRectOfRange(range); }
    void insertCompletion(const QString &text, CharacterRange range) override { m_editing->insertText(text, range); }
    void forwardKey(QKeyEvent *event) override { view.keyPressEvent(event); }
    // What the message part asks.
    const Theme &theme() const override { return m_theme; }
    std::vector<VisibleLine> visibleLines() const override { return view.visibleLines(); }
    int lineTop(qint64 line) const override { return view.lineTop(line); }
    MessageSlot messageSlot(const VisibleLine &line) const override { return view.messageSlot(line); }
    // A line with messages has a narrower first row when wrapping, so a change of its messages
    // makes its layout stale.
    void messagesOfLineChanged(qint64 line) override { view.invalidateLines(LineRange{line, line + 1}); }
    // What the editing part asks.
    std::vector<QTextCursor> &cursors() override { return m_cursors; }
    // Only places the cursors and repaints their rows. The gutter, accessibility and selection
    // callbacks follow from cursorsMoved, which needs the ranges from before the move.
    void placeCursors(const std::vector<CharacterRange> &ranges) override { view.setCursors(ranges); }
    void cursorsMoved(const std::vector<CharacterRange> &old) override { view.afterSelectionChange(old); }
    void scrollToCaret() override { view.ensureCursorVisible(); }
    void showCaret() override { m_cursorVisible = true; }

    // The language service.
    std::shared_ptr<EditorLanguageService> languageService() const { return m_delegate->language.languageService; }
    QCoro::Task<void> startLanguageService();
    static QCoro::Task<void> runStartLanguageService(QPointer<CodeView> view, QString languageName);
    static QCoro::Task<void> runLanguageChange(QPointer<CodeView> view, EditorLanguage oldLanguage,
                                               EditorLanguage newLanguage);

    CodeView &view;
    Theme m_theme;
    EditorLanguage m_language;
    CodeEditorTypes::LayoutConfiguration m_viewLayout;
    CodeEditorTypes::IndentationConfiguration m_indentation;
    CodeStorage *m_storage;
    // A child of the view, deleted by the QObject base after this struct is gone, so the parts
    // below can still reach it while they are destroyed.
    CodeStorageDelegate *m_delegate;
    GutterView *m_gutter = nullptr;
    FindBar *m_findBar = nullptr;
    std::vector<QTextCursor> m_cursors;
    // The caret's line as of the last selection change, whose band has to be repainted when the
    // caret leaves it; empty while the primary cursor held a selection.
    std::optional<qint64> m_oldLastLineOfInsertionPoint = 1;
    QMetaObject::Connection m_diagnosticsConnection;
    QMetaObject::Connection m_eventsConnection;

    // One entry per line, by line number. onLinesReplaced keeps it in step with the text, and
    // lineAtY relies on it having at least one entry.
    std::vector<LineLayoutState> m_lineLayouts;
    std::vector<int> m_rowTree; // Fenwick tree over rows per line, used while wrapping
    // Cleared when lines come or go or the whole layout is invalidated. lineTop and lineAtY
    // rebuild the tree on demand, and setRows patches it only while this is true.
    bool m_rowTreeValid = false;
    quint32 m_layoutGeneration = 1;
    // The width the lines were last wrapped to; -1 matches no real width, so the first tile with
    // wrapping on lays everything out.
    int m_lastTextWidth = -1;
    QFont m_font;
    int m_rowHeight = 16;
    qreal m_charWidth = 8;
    int m_gutterWidth = 32; // four of the font's widest characters
    qint64 m_lastLineCount = 1;
    bool m_cursorVisible = true;
    int m_cursorTimer = 0;
    // Text an input method is still composing. It is shown in the primary cursor's line by the
    // layout but is not part of the storage.
    QString m_preedit;
    // True during paintEvent, when settling lines may report new colours that need no further
    // repaint.
    bool m_painting = false;
    CoalescedCall m_relayoutAfterLanguageChange;
    // Last, so that they go first: they ask the view about its text and lines.
    std::unique_ptr<CodeViewEditing> m_editing;
    std::unique_ptr<CodeViewMessages> m_messages;
    std::unique_ptr<CodeViewCompletion> m_completion;
};

// Builds the view in the order its parts depend on each other: the delegate is attached and the
// line states exist before the signals are connected, and the gutter and find bar exist before
// applyTheme, which writes to the gutter.
CodeView::CodeView(EditorLanguage language, CodeEditorTypes::LayoutConfiguration layout,
                   CodeEditorTypes::IndentationConfiguration indentation, Theme theme,
                   std::function<void(const QString &)> setText, std::function<void(const LocatedMessages &)> messages,
                   QWidget *parent)
    : QAbstractScrollArea(parent), setMessages(std::move(messages)),
      d(std::make_unique<Private>(*this, std::move(theme), std::move(language), layout, indentation, std::move(setText)))
{
    setObjectName(QStringLiteral("CodeView"));
    CodeViewAccessible::install();
    d->m_storage->setDelegate(d->m_delegate);
    // Made here and not with the other parts, because only now is d set and the view able to
    // answer.
    d->m_editing = std::make_unique<CodeViewEditing>(*this, *d);
    // An empty document still has one block, so there is one line state from the start.
    d->m_lineLayouts.resize(1);
    connect(d->m_storage, &CodeStorage::linesReplaced, this, &CodeView::onLinesReplaced);
    connect(d->m_storage, &CodeStorage::edited, this, &CodeView::onEdited);
    connect(d->m_storage, &CodeStorage::coloursChanged, this, &CodeView::onColoursChanged);

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    d->m_gutter = new GutterView(this, d->m_theme, viewport());
    d->m_findBar = new FindBar(this);
    // The vector must keep at least one cursor: layout, caret and input method code read front()
    // without a check.
    d->m_cursors = {QTextCursor(d->m_storage->document())};
    applyTheme();
    // Each tick toggles the caret, so a full flash takes two ticks: a flash time of 1000 ms gives
    // 500 ms shown and 500 ms hidden.
    d->m_cursorTimer = startTimer(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500);
    // The returned task is dropped and the coroutine goes on by itself; it catches standard
    // exceptions, since nobody here could.
    Private::runStartLanguageService(this, d->m_language.name);
}

CodeView::~CodeView() = default;

CodeStorage *CodeView::codeStorage() const
{
    return d->m_storage;
}

CodeStorageDelegate *CodeView::codeStorageDelegate() const
{
    return d->m_delegate;
}

CharacterRange CodeView::selectedRange() const
{
    return selectedRanges().front();
}

const Theme &CodeView::theme() const
{
    return d->m_theme;
}

const EditorLanguage &CodeView::language() const
{
    return d->m_language;
}

const CodeEditorTypes::LayoutConfiguration &CodeView::viewLayout() const
{
    return d->m_viewLayout;
}

const CodeEditorTypes::IndentationConfiguration &CodeView::indentation() const
{
    return d->m_indentation;
}

void CodeView::setIndentation(const CodeEditorTypes::IndentationConfiguration &indentation)
{
    d->m_indentation = indentation;
}

CodeViewEditing &CodeView::editing() const
{
    return *d->m_editing;
}

CodeViewMessages &CodeView::messages() const
{
    return *d->m_messages;
}

CodeViewCompletion &CodeView::completion() const
{
    return *d->m_completion;
}

GutterView *CodeView::gutterView() const
{
    return d->m_gutter;
}

FindBar *CodeView::findBar() const
{
    return d->m_findBar;
}


const QString &CodeView::string() const
{
    return d->m_storage->string();
}

// Replaces the whole text from outside and drops the undo history, whose steps refer to the old
// text. The selections are read first, because document cursors move with the replacement, and are
// then put back, clamped to the new length: {8, 4} in a text of 5 characters becomes a caret at 5.
void CodeView::setString(const QString &text)
{
    d->m_editing->clearHistory();
    const std::vector<CharacterRange> old = selectedRanges();
    d->m_storage->replaceCharactersPlainly(CharacterRange{0, d->m_storage->length()}, text);
    setCursors(old);
    afterSelectionChange(old);
}

// layout

void CodeView::applyTheme()
{
    d->m_font = d->m_theme.font();
    const QFontMetricsF metrics(d->m_font);
    // Rounded up to whole pixels, so that each row starts at a multiple of the height: an ascent
    // of 11.6 and a descent of 3.1 give 15.
    d->m_rowHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
    d->m_charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    d->m_gutterWidth = int(std::ceil(metrics.maxWidth() * 4));
    // The storage and the gutter hold a theme of their own, so each must be given the new one
    // before the repaint at the end.
    d->m_storage->theme = d->m_theme;
    d->m_storage->document()->setDefaultFont(d->m_font);
    d->m_gutter->theme = d->m_theme;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, d->m_theme.selectionColour());
    setPalette(palette);
    updateViewportOpacity();
    // A new font or colour makes each line's layout stale, as fonts and token formats are stored
    // in it.
    invalidateLayout();
}

void CodeView::updateViewportOpacity()
{
    // The paint covers the viewport with the base colour and the theme's background over it; when
    // either is opaque nothing shows through, and the viewport's pixels can be shifted in place.
    const bool opaque = palette().color(QPalette::Base).alpha() == 255 || d->m_theme.backgroundColour().alpha() == 255;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void CodeView::changeEvent(QEvent *event)
{
    // The base colour can change without a new theme, and its alpha helps decide whether scrolling
    // may shift pixels.
    if (event->type() == QEvent::PaletteChange)
        updateViewportOpacity();
    QAbstractScrollArea::changeEvent(event);
}

void CodeView::setTheme(const Theme &theme)
{
    d->m_theme = theme;
    applyTheme();
}

void CodeView::setViewLayout(const CodeEditorTypes::LayoutConfiguration &layout)
{
    if (layout == d->m_viewLayout)
        return;
    // Compared before the new configuration is stored; only a change of wrapping alters the rows
    // and needs a new layout.
    const bool wrapChanged = layout.wrapText != d->m_viewLayout.wrapText;
    d->m_viewLayout = layout;
    if (wrapChanged)
        invalidateLayout();
}

int CodeView::gutterWidth() const
{
    return d->m_gutterWidth;
}

int CodeView::rowHeight() const
{
    return d->m_rowHeight;
}

// The width that lines wrap to, without the gutter but with the padding on both sides. It stays at
// least 1 when the viewport is narrower than the gutter.
int CodeView::textWidth() const
{
    return d->m_viewLayout.wrapText ? std::max(viewport()->width() - gutterWidth(), 1) : unwrappedWidth;
}

// The x of a line's first character in the viewport. With a gutter of 32, a padding of 5 and 20
// pixels scrolled sideways it is 17, which lies under the gutter.
int CodeView::textOriginX() const
{
    return gutterWidth() + lineFragmentPadding - horizontalScrollBar()->value();
}

// Makes all layouts stale at once by moving to a new generation, without touching the lines. Row
// counts are kept as estimates when wrapping, until each line is laid out again; without wrapping
// they go back to 1, to agree with lineTop, which then counts one row per line.
void CodeView::invalidateLayout()
{
    ++d->m_layoutGeneration;
    if (!d->m_viewLayout.wrapText) {
        for (LineLayoutState &state : d->m_lineLayouts)
            state.rows = 1;
    }
    d->m_rowTreeValid = false;
    updateScrollBars();
    viewport()->update();
    d->m_gutter->update();
}

// Marks lines for a new layout without repainting them; the caller asks for that. The range may
// reach outside the text and is cut to the lines there are.
void CodeView::invalidateLines(LineRange lines)
{
    for (qint64 line = std::max<qint64>(lines.lower, 0); line < std::min<qint64>(lines.upper, d->m_lineLayouts.size());
         ++line)
        d->m_lineLayouts[size_t(line)].stamp = 0;
}

void CodeView::onColoursChanged(LineRange lines)
{
    invalidateLines(lines);
    // Lines settled while painting are laid out again in the same pass.
    if (d->m_painting)
        return;
    const int scrollY = verticalScrollBar()->value();
    const LineRange inView{lineAtY(scrollY), lineAtY(scrollY + viewport()->height()) + 1};
    const LineRange shown{std::max(lines.lower, inView.lower), std::min(lines.upper, inView.upper)};
    if (shown.lower < shown.upper)
        updateLines(shown);
}

void CodeView::onLinesReplaced(LineRange replaced, qint64 insertedCount)
{
    // Both ends are clamped to the entries there are, so a range reaching past the last line
    // appends instead of running off the vector.
    const auto first = d->m_lineLayouts.begin() + std::min<qint64>(replaced.lower, d->m_lineLayouts.size());
    const auto last = d->m_lineLayouts.begin() + std::min<qint64>(replaced.upper, d->m_lineLayouts.size());
    // With as many lines as before, the entries stay and keep their row counts, so the row tree
    // remains valid until a layout finds a difference.
    if (replaced.count() == insertedCount) {
        for (auto it = first; it != last; ++it)
            it->stamp = 0;
        return;
    }
    const auto position = d->m_lineLayouts.erase(first, last);
    d->m_lineLayouts.insert(position, size_t(insertedCount), LineLayoutState{});
    d->m_rowTreeValid = false;
}

// Builds the tree in one pass over the lines: each node, once complete, is added to its parent.
// Rows of 1, 3, 2 and 1 give nodes 1, 4, 2 and 7, where node 2 covers the first two lines and node
// 4 all four. Nodes count from 1, lines from 0.
void CodeView::rebuildRowIndex() const
{
    const size_t n = d->m_lineLayouts.size();
    d->m_rowTree.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        d->m_rowTree[i + 1] += d->m_lineLayouts[i].rows;
        // The parent lies one lowest set bit further on: node 2 leads to 4, node 3 also to 4.
        const size_t parent = (i + 1) + ((i + 1) & -(i + 1));
        if (parent <= n)
            d->m_rowTree[parent] += d->m_rowTree[i + 1];
    }
    d->m_rowTreeValid = true;
}

void CodeView::setRows(qint64 line, int rows) const
{
    LineLayoutState &state = d->m_lineLayouts[size_t(line)];
    const int delta = rows - state.rows;
    state.rows = rows;
    if (delta == 0 || !d->m_rowTreeValid)
        return;
    for (size_t i = size_t(line) + 1; i < d->m_rowTree.size(); i += i & -i)
        d->m_rowTree[i] += delta;
}

int CodeView::lineTop(qint64 line) const
{
    if (!d->m_viewLayout.wrapText)
        return int(line) * d->m_rowHeight;
    if (!d->m_rowTreeValid)
        rebuildRowIndex();
    int rows = 0;
    for (size_t i = size_t(std::clamp<qint64>(line, 0, d->m_lineLayouts.size())); i > 0; i -= i & -i)
        rows += d->m_rowTree[i];
    return rows * d->m_rowHeight;
}

// The inverse of lineTop: the line covering a content y, with a negative y taken as 0 and one past
// the end as the last line.
qint64 CodeView::lineAtY(int contentY) const
{
    const qint64 count = qint64(d->m_lineLayouts.size());
    const int row = std::max(contentY, 0) / std::max(d->m_rowHeight, 1);
    if (!d->m_viewLayout.wrapText)
        return std::min<qint64>(row, count - 1);
    if (!d->m_rowTreeValid)
        rebuildRowIndex();
    // The last line whose first row is at or above the row.
    size_t position = 0;
    int remaining = row;
    size_t step = 1;
    while (step * 2 <= size_t(count))
        step *= 2;
    for (; step > 0; step /= 2) {
        if (position + step <= size_t(count) && d->m_rowTree[position + step] <= remaining) {
            position += step;
            remaining -= d->m_rowTree[position];
        }
    }
    return std::min<qint64>(qint64(position), count - 1);
}

// With wrapping on, lines not laid out since the last change count with their last known rows, so
// the height can still change as they are reached.
int CodeView::contentHeight() const
{
    return lineTop(qint64(d->m_lineLayouts.size())) + (d->m_viewLayout.wrapText ? 0 : 0);
}

// Lays out one line if its stamp is old and records how many rows it takes. Callers that need a
// line's height or character positions must call this first. The line must exist in m_lineLayouts;
// the index is not checked.
void CodeView::ensureLayout(qint64 line) const
{
    LineLayoutState &state = d->m_lineLayouts[size_t(line)];
    const QTextBlock block = d->m_storage->document()->findBlockByNumber(int(line));
    QTextLayout *layout = block.layout();
    if (!layout)
        return;
    // The stamp alone is not enough: the block's layout belongs to the document and may have lost
    // its rows, in which case it is built again.
    if (state.stamp == d->m_layoutGeneration && layout->lineCount() > 0)
        return;
    layout->setFont(d->m_font);
    layout->setFormats(d->m_storage->tokenFormats(line));
    QTextOption option;
    option.setWrapMode(d->m_viewLayout.wrapText ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // The tab stop is a distance in pixels: a tab width of 4 and a character width of 8 give 32. A
    // width below 1 counts as 1.
    option.setTabStopDistance(d->m_charWidth * std::max<qint64>(d->m_indentation.effectiveTabWidth(), 1));
    layout->setTextOption(option);
    // The composed text appears only in the primary cursor's block. Any other block that still has
    // some from before gets it removed, or it would stay visible after the cursor moved on.
    const QTextCursor &primary = d->m_cursors.front();
    if (!d->m_preedit.isEmpty() && primary.block() == block)
        layout->setPreeditArea(primary.positionInBlock(), d->m_preedit);
    else if (!layout->preeditAreaText().isEmpty())
        layout->setPreeditArea(-1, QString());

    const int width = textWidth() - 2 * lineFragmentPadding;
    // Room is kept only when wrapping, and only when the text is wider than 120 pixels, so the
    // shortened first row still holds some text.
    const bool hasMessages = d->m_delegate->messageBundle(line).has_value() && d->m_viewLayout.wrapText
                             && textWidth() > 120;
    layout->beginLayout();
    int rows = 0;
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        // The first row of a line with messages leaves room for its message view.
        textLine.setLineWidth(std::max(rows == 0 && hasMessages ? width - 60 : width, 1));
        textLine.setPosition(QPointF(0, rows * d->m_rowHeight));
        ++rows;
    }
    layout->endLayout();
    state.stamp = d->m_layoutGeneration;
    // A line without any row still counts as one, which the search in lineAtY depends on.
    setRows(line, std::max(rows, 1));
}

// Settles, lays out and lists the lines that cut the viewport, with tops relative to it; the first
// top is negative when that line is partly scrolled out. It changes layouts although it is const.
std::vector<VisibleLine> CodeView::visibleLines() const
{
    std::vector<VisibleLine> lines;
    const int scrollY = verticalScrollBar()->value();
    const int bottom = scrollY + viewport()->height();
    qint64 line = lineAtY(scrollY);
    int top = lineTop(line);
    for (; line < qint64(d->m_lineLayouts.size()) && top < bottom; ++line) {
        // Colours first: a line an edit left for later is settled before it is laid out.
        d->m_delegate->settleThrough(line);
        ensureLayout(line);
        // Read after the layout, which may have changed the row count. The next top is built from
        // this height, so the lines below follow at once from the new rows.
        const int height = d->m_lineLayouts[size_t(line)].rows * d->m_rowHeight;
        lines.push_back({line, top - scrollY, height});
        top += height;
    }
    return lines;
}

void CodeView::updateScrollBars()
{
    const int viewportHeight = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(contentHeight() - viewportHeight, 0));
    verticalScrollBar()->setPageStep(viewportHeight);
    verticalScrollBar()->setSingleStep(d->m_rowHeight);
    if (d->m_viewLayout.wrapText) {
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    // The widest line is estimated from its character count and the width of an M, without laying
    // out any line. With 100 characters of 8 pixels, a gutter of 32 and a padding of 5 on both
    // sides, the content is 842 wide; a viewport of 600 then scrolls from 0 to 242.
    qint64 widest = 0;
    for (const LineMap::Entry &entry : d->m_delegate->lineMap.lines())
        widest = std::max(widest, entry.range.length);
    const int contentWidth = int(widest * d->m_charWidth) + gutterWidth() + 2 * lineFragmentPadding;
    horizontalScrollBar()->setRange(0, std::max(contentWidth - viewport()->width(), 0));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(int(d->m_charWidth));
}

void CodeView::tile()
{
    const int gutter = gutterWidth();
    d->m_gutter->setGeometry(0, 0, gutter, viewport()->height());
    // Only wrapped lines depend on the width. A resize that changes just the height keeps all
    // layouts.
    if (d->m_viewLayout.wrapText && d->m_lastTextWidth != textWidth()) {
        d->m_lastTextWidth = textWidth();
        invalidateLayout();
    }
    const int findWidth = std::min(360, width());
    // The find bar sits in the top right corner, at most 360 pixels wide and never wider than the
    // view.
    d->m_findBar->setGeometry(width() - findWidth, 0, findWidth, d->m_findBar->sizeHint().height());
    updateScrollBars();
    d->m_messages->schedulePlacement();
}

void CodeView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    tile();
}

void CodeView::scrollContentsBy(int dx, int dy)
{
    // Up or down, an opaque viewport shifts what it shows, the line numbers with their lines, and
    // paints only the rows brought into view; sideways the gutter stays where it is.
    if (dx == 0 && viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Scrolling with a rectangle moves pixels only and leaves child widgets where they are, so
        // the gutter stays and the message views are placed again below.
        viewport()->scroll(0, dy, viewport()->rect());
    } else {
        viewport()->update();
        d->m_gutter->update();
    }
    d->m_messages->schedulePlacement();
}

double CodeView::verticalScrollPosition() const
{
    return verticalScrollBar()->value();
}

// Refreshes the scroll range first, because the position is clamped against its maximum, which may
// date from before the last change of the text. A target equal to the present value is not set
// again.
void CodeView::setVerticalScrollPosition(double y)
{
    updateScrollBars();
    const int maximum = verticalScrollBar()->maximum();
    const double target = std::max(std::min(y, double(maximum)), 0.0);
    if (std::abs(target - verticalScrollBar()->value()) > 0.0001)
        verticalScrollBar()->setValue(int(std::lround(target)));
}

// A rectangle one pixel wide and one row high at the start of the range, in viewport coordinates;
// the range's length plays no part. The line may be out of view, in which case it is laid out
// here.
QRect CodeView::firstRect(CharacterRange range) const
{
    const int position = d->m_storage->documentPosition(range.location);
    const QTextBlock block = d->m_storage->document()->findBlock(position);
    const qint64 line = block.blockNumber();
    ensureLayout(line);
    const QTextLayout *layout = block.layout();
    const int inBlock = position - block.position();
    // Falls back to the first row when the position belongs to none; without any row, x is the
    // text's origin and y the line's top.
    const QTextLine textLine = layout->lineForTextPosition(inBlock).isValid() ? layout->lineForTextPosition(inBlock)
                                                                              : layout->lineAt(0);
    const int x = textOriginX() + (textLine.isValid() ? int(textLine.cursorToX(inBlock)) : 0);
    const int y = lineTop(line) - verticalScrollBar()->value() + (textLine.isValid() ? int(textLine.y()) : 0);
    return QRect(x, y, 1, d->m_rowHeight);
}

// The text offset nearest to a viewport point. Points above the text give 0 and points below it
// the end of the text.
qint64 CodeView::offsetAt(const QPoint &point) const
{
    const int contentY = point.y() + verticalScrollBar()->value();
    if (contentY < 0)
        return 0;
    const qint64 line = lineAtY(contentY);
    ensureLayout(line);
    const QTextBlock block = d->m_storage->document()->findBlockByNumber(int(line));
    const QTextLayout *layout = block.layout();
    // Checked after the layout, which can change the content height. Here the line is the last
    // one; its length counts the block's separator, so a block at 20 of length 6 ends at 25.
    if (contentY >= contentHeight())
        return d->m_storage->offset(block.position() + block.length() - 1);
    // Clamped because the layout just made may have fewer rows than the estimate that led to this
    // line.
    const int row = std::clamp((contentY - lineTop(line)) / d->m_rowHeight, 0, std::max(layout->lineCount() - 1, 0));
    const QTextLine textLine = layout->lineAt(row);
    const int inBlock = textLine.isValid() ? textLine.xToCursor(point.x() - textOriginX()) : 0;
    return d->m_storage->offset(block.position() + inBlock);
}

// The band spans all rows of the caret's line, across the full viewport. It is empty while text is
// selected or the caret has no line in the map.
QRect CodeView::currentLineHighlightRect() const
{
    const std::optional<qint64> line = lineOfInsertionPoint();
    if (!line)
        return {};
    ensureLayout(*line);
    return QRect(0, lineTop(*line) - verticalScrollBar()->value(), viewport()->width(),
                 d->m_lineLayouts[size_t(*line)].rows * d->m_rowHeight);
}

QRect CodeView::screenRectOfRange(CharacterRange range) const
{
    const QRect rect = firstRect(range);
    return QRect(viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// Measures the space right of a line's first row for its message view. The line must have been
// laid out already, as those from visibleLines are. With wrapping, a text width of 600 and 200
// pixels in use, 600 - 10 - 200 = 390 remain; less than 60 is reported as 60.
MessageSlot CodeView::messageSlot(const VisibleLine &visible) const
{
    const int text = textWidth();
    const QTextBlock block = d->m_storage->document()->findBlockByNumber(int(visible.line));
    const QTextLine first = block.layout()->lineAt(0);
    const qreal used = first.isValid() ? first.naturalTextWidth() : 0;
    const qreal available = d->m_viewLayout.wrapText ? text - 2 * lineFragmentPadding - used
                                                  : viewport()->width() - (textOriginX() + used);
    MessageSlot slot;
    slot.right = d->m_viewLayout.wrapText ? gutterWidth() + text - lineFragmentPadding : viewport()->width();
    slot.geometry.lineWidth = std::max<qreal>(available, 60);
    slot.geometry.lineHeight = d->m_rowHeight;
    slot.geometry.popupWidth = (std::min(text, viewport()->width()) - 20) * 0.75;
    slot.geometry.popupOffset = visible.height + 2;
    return slot;
}

void CodeView::ensureCursorVisible()
{
    const QRect caret = firstRect(CharacterRange{d->m_storage->offset(d->m_cursors.front().position()), 0});
    // The caret's top is relative to the viewport, so a negative value is just the distance to
    // scroll up.
    if (caret.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.top());
    else if (caret.bottom() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.bottom() - viewport()->height() + 1);
    if (!d->m_viewLayout.wrapText) {
        // The gutter covers the viewport's left edge, so the caret has to stay to the right of it.
        // Towards the right edge 8 extra pixels are scrolled to keep it clear of the border.
        const int left = gutterWidth() + lineFragmentPadding;
        if (caret.left() < left)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (left - caret.left()));
        else if (caret.right() >= viewport()->width())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + caret.right() - viewport()->width() + 8);
    }
}

// painting

void CodeView::paintEvent(QPaintEvent *event)
{
    const QScopedValueRollback painting(d->m_painting, true);
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.fillRect(event->rect(), d->m_theme.backgroundColour());
    // Must come before anything is drawn: it settles and lays out the visible lines, and the band
    // and message positions below depend on the resulting rows.
    const std::vector<VisibleLine> lines = visibleLines();
    const QRect band = currentLineHighlightRect();
    if (!band.isEmpty())
        painter.fillRect(band, d->m_theme.currentLineColour());
    // Empty text may have no line in the map for the caret; the first row is then highlighted
    // directly.
    if (d->m_storage->length() == 0 && band.isEmpty() && insertionPoint())
        painter.fillRect(QRect(0, 0, viewport()->width(), d->m_rowHeight), d->m_theme.currentLineColour());
    d->m_messages->drawBands(painter, lines);

    // Text scrolled sideways starts left of the gutter's edge and would otherwise be drawn beneath
    // the line numbers.
    painter.setClipRect(QRect(gutterWidth(), 0, viewport()->width() - gutterWidth(), viewport()->height()));
    painter.setPen(d->m_theme.textColour());
    const bool showCursors = hasFocus() && d->m_cursorVisible;
    const QRect dirty = event->rect();
    for (const VisibleLine &visible : lines) {
        // Rows outside the dirty area would be clipped away after all the work of drawing them.
        if (visible.top >= dirty.bottom() + 1 || visible.top + visible.height <= dirty.top())
            continue;
        const QTextBlock block = d->m_storage->document()->findBlockByNumber(int(visible.line));
        QTextLayout *layout = block.layout();
        const QPointF origin(textOriginX(), visible.top);
        QList<QTextLayout::FormatRange> selections;
        for (const QTextCursor &cursor : d->m_cursors) {
            if (!cursor.hasSelection())
                continue;
            // The selection is cut to this block and counted from its start: for a block at 20 of
            // length 6, a selection from 10 to 23 becomes 0 to 3.
            const int start = std::max(cursor.selectionStart() - block.position(), 0);
            const int end = std::min(cursor.selectionEnd() - block.position(), block.length());
            if (end <= start && !(cursor.selectionEnd() > block.position() + block.length() - 1
                                  && cursor.selectionStart() < block.position() + block.length()))
                continue;
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = std::max(end - start, 0);
            range.format.setBackground(d->m_theme.selectionColour());
            if (cursor.selectionEnd() >= block.position() + block.length())
                range.format.setProperty(QTextFormat::FullWidthSelection, false);
            selections.append(range);
        }
        layout->draw(&painter, origin, selections);
        if (!showCursors)
            continue;
        painter.setPen(d->m_theme.cursorColour());
        for (const QTextCursor &cursor : d->m_cursors) {
            if (cursor.block() == block)
                layout->drawCursor(&painter, origin, cursor.positionInBlock() + (d->m_preedit.isEmpty() ? 0 : d->m_preedit.size()), 2);
        }
        // The caret is drawn with the painter's pen, so the text colour is put back for the next
        // line.
        painter.setPen(d->m_theme.textColour());
    }
}

bool CodeView::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

bool CodeView::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab and Backtab are the editor's keys, not focus moves; with Ctrl they leave the editor,
        // as they leave other text views.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (key->modifiers() & Qt::ControlModifier)
                focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            else
                keyPressEvent(key);
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a key press instead of triggering a
        // shortcut bound to it.
        if (CodeViewEditing::claimsKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::Timer && static_cast<QTimerEvent *>(event)->timerId() == d->m_cursorTimer) {
        // The state goes on toggling without focus, but only a focused view draws carets and needs
        // the repaint.
        d->m_cursorVisible = !d->m_cursorVisible;
        if (hasFocus())
            viewport()->update();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void CodeView::focusInEvent(QFocusEvent *event)
{
    // Shows the caret at once, instead of leaving it hidden until the next tick.
    d->m_cursorVisible = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void CodeView::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// keys and mouse: the editing part's

void CodeView::keyPressEvent(QKeyEvent *event)
{
    d->m_editing->keyPress(event);
}

void CodeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    d->m_editing->mousePress(event);
}

void CodeView::mouseMoveEvent(QMouseEvent *event)
{
    d->m_editing->mouseMove(event);
}

void CodeView::mouseReleaseEvent(QMouseEvent *)
{
    d->m_editing->mouseRelease();
}

void CodeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    d->m_editing->mouseDoubleClick(event);
}

void CodeView::contextMenuEvent(QContextMenuEvent *event)
{
    d->m_editing->contextMenu(event);
}

// input methods

void CodeView::inputMethodEvent(QInputMethodEvent *event)
{
    // Remembered before it is overwritten: when a composition ends, the new text is empty, yet the
    // line must be laid out again to drop the old one.
    const bool hadPreedit = !d->m_preedit.isEmpty();
    d->m_preedit = event->preeditString();
    // The new composition is stored before the commit is typed, so layouts made by that edit no
    // longer contain the one being committed.
    if (!event->commitString().isEmpty())
        d->m_editing->typeText(event->commitString());
    if (hadPreedit || !d->m_preedit.isEmpty()) {
        // The composed text is written into the layout only when the line is laid out, so a
        // repaint alone would not show the change.
        invalidateLines(LineRange{d->m_cursors.front().blockNumber(), d->m_cursors.front().blockNumber() + 1});
        viewport()->update();
    }
    event->accept();
}

QVariant CodeView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QTextCursor &cursor = d->m_cursors.front();
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle:
        // The rectangle is relative to the viewport, while input methods expect it relative to
        // this widget.
        return firstRect(CharacterRange{d->m_storage->offset(cursor.position()), 0})
            .translated(viewport()->pos());
    case Qt::ImSurroundingText: return cursor.block().text();
    // Cursor and anchor count from the start of the block, to match the surrounding text, which is
    // just that block. An anchor in an earlier block gives a negative number.
    case Qt::ImCursorPosition: return cursor.positionInBlock();
    case Qt::ImAnchorPosition: return cursor.anchor() - cursor.block().position();
    case Qt::ImCurrentSelection: return cursor.selectedText();
    case Qt::ImFont: return d->m_font;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// selections

std::vector<CharacterRange> CodeView::selectedRanges() const
{
    std::vector<CharacterRange> ranges;
    ranges.reserve(d->m_cursors.size());
    for (const QTextCursor &cursor : d->m_cursors) {
        // Cursors hold document positions, while the rest of the editor uses storage offsets, so
        // both ends are converted. Start never exceeds end, so the direction of the selection is
        // lost.
        const qint64 start = d->m_storage->offset(cursor.selectionStart());
        const qint64 end = d->m_storage->offset(cursor.selectionEnd());
        ranges.push_back({start, end - start});
    }
    return ranges;
}

void CodeView::setSelectedRanges(std::vector<CharacterRange> ranges)
{
    // Taken before the cursors are replaced, since the follow-up compares the old ranges with the
    // new ones.
    const std::vector<CharacterRange> old = selectedRanges();
    setCursors(ranges);
    afterSelectionChange(old);
}

// Replaces all cursors, the first range becoming the primary one, and repaints their rows. It
// tells nobody: callers follow it with afterSelectionChange. An empty list leaves one cursor at
// the start of the text.
void CodeView::setCursors(const std::vector<CharacterRange> &ranges)
{
    std::vector<QTextCursor> cursors;
    const qint64 length = d->m_storage->length();
    const CodeStorage::CursorPlacement placement(*d->m_storage);
    for (CharacterRange range : ranges) {
        // Pushed selections are kept inside the text.
        const qint64 start = std::clamp<qint64>(range.location, 0, length);
        // The end is clamped to the start as well, so a range lying past the text collapses to a
        // caret at its end.
        const qint64 end = std::clamp<qint64>(range.end(), start, length);
        QTextCursor cursor(d->m_storage->document());
        cursor.setPosition(d->m_storage->documentPosition(start));
        cursor.setPosition(d->m_storage->documentPosition(end), QTextCursor::KeepAnchor);
        cursors.push_back(cursor);
    }
    if (cursors.empty())
        cursors.push_back(QTextCursor(d->m_storage->document()));
    // Only the rows of the old and new cursors change: their carets, selections and line bands.
    std::vector<CharacterRange> touched = selectedRanges();
    d->m_cursors = std::move(cursors);
    d->m_cursorVisible = true;
    const std::vector<CharacterRange> current = selectedRanges();
    touched.insert(touched.end(), current.begin(), current.end());
    // Beyond 16 old and new ranges together, one full repaint replaces the many small ones.
    if (touched.size() > 16) {
        viewport()->update();
        return;
    }
    for (const CharacterRange &range : touched)
        updateLines(d->m_delegate->lineMap.linesTouching(range));
}

// Judged by the primary cursor alone; there is no insertion point while it has a selection.
std::optional<qint64> CodeView::insertionPoint() const
{
    if (d->m_cursors.empty() || d->m_cursors.front().hasSelection())
        return std::nullopt;
    return d->m_storage->offset(d->m_cursors.front().position());
}

std::optional<qint64> CodeView::lineOfInsertionPoint() const
{
    const std::optional<qint64> point = insertionPoint();
    return point ? d->m_delegate->lineMap.lineContaining(*point) : std::nullopt;
}

// The lines holding selected characters or carets, each once even when selections share it. The
// map must have at least one entry.
std::set<qint64> CodeView::selectedLines() const
{
    std::set<qint64> lines;
    const LineMap &map = d->m_delegate->lineMap;
    const LineMap::Entry &last = map.lines().back();
    const qint64 lastIndex = map.count() - 1;
    for (const CharacterRange &range : selectedRanges()) {
        const qint64 s = std::max<qint64>(range.location, 0);
        // The last selected character counts, not the position after it: {0, 3} covers 0 to 2, so
        // a line starting at 3 is left out. An empty range uses its own position.
        const qint64 e = range.length >= 1 ? range.end() - 1 : s;
        // The position at the very end of the text is assigned to the last line explicitly, rather
        // than looked up.
        const std::optional<qint64> first = s == last.range.end() ? std::optional(lastIndex) : map.lineContaining(s);
        if (!first)
            continue;
        if (range == last.range) {
            lines.insert(lastIndex);
            continue;
        }
        const qint64 end = map.lineContaining(e).value_or(lastIndex);
        for (qint64 line = *first; line <= end; ++line)
            lines.insert(line);
    }
    return lines;
}

// Brings everything that depends on the selection up to date, given the ranges from before the
// change. The closers are checked even when the ranges turn out equal; all the rest is skipped
// then.
void CodeView::afterSelectionChange(const std::vector<CharacterRange> &old)
{
    d->m_editing->forgetCompletedClosersLeft();
    const std::vector<CharacterRange> current = selectedRanges();
    if (old == current)
        return;
    // Joins the ranges into one that reaches from the first to the last, so lines between distant
    // cursors are refreshed too.
    auto combined = [](const std::vector<CharacterRange> &ranges) {
        CharacterRange result = ranges.empty() ? CharacterRange{} : ranges.front();
        for (const CharacterRange &range : ranges)
            result = result.unionWith(range);
        return result;
    };
    const std::optional<qint64> line = lineOfInsertionPoint();
    // The old line loses its band, so it is repainted even where the selection ranges would not
    // cover it.
    if (line != d->m_oldLastLineOfInsertionPoint && d->m_oldLastLineOfInsertionPoint)
        updateLines(LineRange{*d->m_oldLastLineOfInsertionPoint, *d->m_oldLastLineOfInsertionPoint + 1});
    d->m_oldLastLineOfInsertionPoint = line;
    d->m_gutter->invalidateLineNumbers(combined(old));
    d->m_gutter->invalidateLineNumbers(combined(current));
    if (!d->m_messages->isEmpty())
        d->m_messages->scheduleCollapse();
    const LineMap &map = d->m_delegate->lineMap;
    updateLines(map.linesTouching(combined(old)));
    updateLines(map.linesTouching(combined(current)));
    CodeViewAccessible::selectionChanged(this);
    // Called last, when the view's own state already agrees with the new selection.
    if (selectionDidChange)
        selectionDidChange(this);
}

// edits

void CodeView::onEdited()
{
    // Decides how little to repaint after an edit: only the edited lines when nothing below moved,
    // a shift of the pixels below when the rows changed, or everything. The line states must
    // already match the new text.
    const qint64 lineCount = d->m_delegate->lineMap.count();
    const bool sameLines = lineCount == d->m_lastLineCount;
    d->m_lastLineCount = lineCount;
    // Without a reported range, every line counts as touched.
    LineRange touched{0, lineCount};
    if (const std::optional<CharacterRange> range = d->m_delegate->tokenInvalidationRange) {
        touched = d->m_delegate->lineMap.linesCovering(*range);
        invalidateLines(touched);
    }
    if (!d->m_delegate->lastInvalidatedMessageIDs.empty())
        d->m_messages->invalidate(d->m_delegate->lastInvalidatedMessageIDs);
    // Rows below an edit move only when the number of lines or of rows changed; laying the few
    // edited lines out now tells whether their rows did.
    const bool fewLines = sameLines && touched.count() <= 64;
    const qint64 lastTouched = std::min<qint64>(touched.upper, qint64(d->m_lineLayouts.size()));
    const int scrollY = verticalScrollBar()->value();
    // The top of the first line below the edit, read before the new layout changes the row counts;
    // the difference from its later value is how far those lines move.
    const int bottomBefore = lineTop(lastTouched);
    bool rowsMoved = !fewLines;
    for (qint64 line = touched.lower; fewLines && line < lastTouched; ++line) {
        const int rows = d->m_lineLayouts[size_t(line)].rows;
        ensureLayout(line);
        rowsMoved = rowsMoved || d->m_lineLayouts[size_t(line)].rows != rows;
    }
    const int contentBefore = verticalScrollBar()->maximum();
    updateScrollBars();
    if (!rowsMoved && contentBefore == verticalScrollBar()->maximum()) {
        // The gutter lies over the viewport without a background, so it repaints with these rows.
        updateLines(touched);
    } else if (fewLines && verticalScrollBar()->value() == scrollY) {
        // The lines below the edited ones, and their numbers in the gutter, move as they stand: an
        // opaque viewport shifts their pixels, and only the edited lines are drawn again.
        // Only pixels inside the area move: it reaches up to where they go when the rows shrank.
        const int bottomAfter = lineTop(lastTouched);
        // If an edited line grows by one row of 16 pixels and the next line moves from 48 to 64,
        // the area from 48 down shifts by 16. If it shrinks, from 64 to 48, the area again starts
        // at 48 and shifts by -16.
        const int top = std::min(bottomBefore, bottomAfter) - scrollY;
        viewport()->scroll(0, bottomAfter - bottomBefore,
                           QRect(0, top, viewport()->width(), std::max(viewport()->height() - top, 0)));
        updateLines(touched);
    } else {
        viewport()->update();
        d->m_gutter->update();
    }
    if (!d->m_messages->isEmpty())
        d->m_messages->schedulePlacement();
}

// Repaints the rows of some lines, at least one row high even for an empty range. Beyond 64 lines
// the whole viewport is updated instead.
void CodeView::updateLines(LineRange lines)
{
    if (lines.count() > 64) {
        viewport()->update();
        return;
    }
    const int scrollY = verticalScrollBar()->value();
    const int top = lineTop(lines.lower) - scrollY;
    const int bottom = lineTop(lines.upper) - scrollY;
    viewport()->update(QRect(0, top, viewport()->width(), std::max(bottom - top, d->m_rowHeight)));
}

void CodeView::showFindBar()
{
    d->m_findBar->open();
}

// language service

void CodeView::setLanguage(const EditorLanguage &language)
{
    const EditorLanguage old = d->m_language;
    // Takes effect here at once, while the delegate's language follows only when the coroutine has
    // stopped the old service; until then the two differ.
    d->m_language = language;
    if (old == language)
        return;
    Private::runLanguageChange(this, old, language);
}

// Opens the text with the delegate's present service and connects its results to the view. Without
// a service it only cuts the old connections, so that a former service can no longer deliver
// messages.
QCoro::Task<void> CodeView::Private::startLanguageService()
{
    disconnect(m_diagnosticsConnection);
    disconnect(m_eventsConnection);
    std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        co_return;
    // The view, and this object with it, may be deleted while the document is being opened. After
    // the wait, members may be touched only once this pointer has been checked.
    QPointer<CodeView> self(&view);
    auto locationService = std::make_shared<CodeStorageDelegate::LineMapLocationService>(m_delegate);
    co_await service->openDocument(view.string(), locationService);
    if (!self)
        co_return;
    auto apply = [self](const LocatedMessages &messages) {
        if (!self)
            return;
        if (self->setMessages)
            self->setMessages(messages);
        self->d->m_messages->update(messages);
    };
    // With the view as context the connection ends when the view is destroyed.
    m_diagnosticsConnection = QObject::connect(service.get(), &EditorLanguageService::diagnosticsChanged, &view, apply);
    m_eventsConnection = QObject::connect(service.get(), &EditorLanguageService::event, &view,
                                          [self](const ServiceEvent &event) {
        if (!self || event.tokensAvailable.isEmpty())
            return;
        CodeStorageDelegate *delegate = self->d->m_delegate;
        // The service is read from the delegate when the event arrives, not kept by the handler.
        delegate->requestSemanticTokens(event.tokensAvailable, delegate->language.languageService, self->d->m_storage);
    });
    // Diagnostics that came in while the document was opening were sent before the connection
    // existed, so the current ones are fetched once.
    apply(service->diagnostics());
    emit view.languageServiceStarted();
}

// Static, with its arguments held by value: they live in the coroutine and stay valid after the
// caller has returned or the view is gone. A failure is only logged, and the editor goes on
// without the service.
QCoro::Task<void> CodeView::Private::runStartLanguageService(QPointer<CodeView> view, QString languageName)
{
    try {
        co_await view->d->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to start language service for %s: %s", qPrintable(languageName), error.what());
    }
}

QCoro::Task<void> CodeView::Private::runLanguageChange(QPointer<CodeView> view, EditorLanguage oldLanguage,
                                                       EditorLanguage newLanguage)
{
    try {
        // If the old service fails to stop, this throws: the delegate keeps its language and no
        // new service is started.
        co_await view->d->m_delegate->changeLanguage(newLanguage, view->d->m_storage);
        // Checked again, because the view may have been deleted during the wait.
        if (view)
            co_await view->d->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to change language from %s to %s: %s", qPrintable(oldLanguage.name),
                qPrintable(view ? view->d->m_language.name : newLanguage.name), error.what());
    }
    // Reached after a failure as well, so the lines are laid out again whichever language the
    // delegate ended up with.
    if (view)
        view->d->m_relayoutAfterLanguageChange.schedule();
}
