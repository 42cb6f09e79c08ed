#include "ui/editor/CodeView.h"

#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeViewAccessible.h"
#include "ui/editor/EditorLogging.h"
#include "ui/editor/FindBar.h"
#include "ui/editor/GutterView.h"
#include "ui/editor/TextBoundaries.h"
#include "ui/editor/TextCommands.h"

#include <QApplication>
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

constexpr int unwrappedWidth = 1 << 22;

} // namespace

CodeView::CodeView(EditorLanguage language, CodeEditorTypes::LayoutConfiguration layout,
                   CodeEditorTypes::IndentationConfiguration indentation, Theme theme,
                   std::function<void(const QString &)> setText, std::function<void(const LocatedMessages &)> messages,
                   QWidget *parent)
    : QAbstractScrollArea(parent), setMessages(std::move(messages)), m_theme(std::move(theme)),
      m_language(std::move(language)), m_viewLayout(layout), m_indentation(indentation),
      m_storage(new CodeStorage(m_theme, this)),
      m_delegate(new CodeStorageDelegate(m_language, std::move(setText), this)),
      m_gutter(nullptr), m_findBar(nullptr), m_relayoutAfterLanguageChange([this] { invalidateLayout(); }),
      m_messages(std::make_unique<CodeViewMessages>(static_cast<MessageHost &>(*this), *m_delegate, viewport())),
      m_completion(std::make_unique<CodeViewCompletion>(static_cast<CompletionHost &>(*this), this))
{
    setObjectName(QStringLiteral("CodeView"));
    CodeViewAccessible::install();
    m_storage->setDelegate(m_delegate);
    m_storage->changeRecorder = [this](const CodeStorage::Change &change) {
        m_history.record(change);
        followCompletedClosers(change);
    };
    m_lineLayouts.resize(1);
    connect(m_storage, &CodeStorage::linesReplaced, this, &CodeView::onLinesReplaced);
    connect(m_storage, &CodeStorage::edited, this, &CodeView::onEdited);
    connect(m_storage, &CodeStorage::coloursChanged, this, &CodeView::onColoursChanged);

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_gutter = new GutterView(this, m_theme, viewport());
    m_findBar = new FindBar(this);
    m_cursors = {QTextCursor(m_storage->document())};
    applyTheme();
    m_cursorTimer = startTimer(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500);
    runStartLanguageService(this, m_language.name);
}

CodeView::~CodeView() = default;

const QString &CodeView::string() const
{
    return m_storage->string();
}

void CodeView::setString(const QString &text)
{
    m_history.clear();
    const std::vector<CharacterRange> old = selectedRanges();
    m_storage->replaceCharactersPlainly(CharacterRange{0, m_storage->length()}, text);
    setCursors(old, false);
    afterSelectionChange(old);
}

// layout

void CodeView::applyTheme()
{
    m_font = m_theme.font();
    const QFontMetricsF metrics(m_font);
    m_rowHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
    m_charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    m_gutterWidth = int(std::ceil(metrics.maxWidth() * 4));
    m_storage->theme = m_theme;
    m_storage->document()->setDefaultFont(m_font);
    m_gutter->theme = m_theme;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, m_theme.selectionColour());
    setPalette(palette);
    updateViewportOpacity();
    invalidateLayout();
}

void CodeView::updateViewportOpacity()
{
    // The paint covers the viewport with the base colour and the theme's background over it; when
    // either is opaque nothing shows through, and the viewport's pixels can be shifted in place.
    const bool opaque = palette().color(QPalette::Base).alpha() == 255 || m_theme.backgroundColour().alpha() == 255;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void CodeView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        updateViewportOpacity();
    QAbstractScrollArea::changeEvent(event);
}

void CodeView::setTheme(const Theme &theme)
{
    m_theme = theme;
    applyTheme();
}

void CodeView::setViewLayout(const CodeEditorTypes::LayoutConfiguration &layout)
{
    if (layout == m_viewLayout)
        return;
    const bool wrapChanged = layout.wrapText != m_viewLayout.wrapText;
    m_viewLayout = layout;
    if (wrapChanged)
        invalidateLayout();
}

int CodeView::gutterWidth() const
{
    return m_gutterWidth;
}

int CodeView::rowHeight() const
{
    return m_rowHeight;
}

int CodeView::textWidth() const
{
    return m_viewLayout.wrapText ? std::max(viewport()->width() - gutterWidth(), 1) : unwrappedWidth;
}

int CodeView::textOriginX() const
{
    return gutterWidth() + lineFragmentPadding - horizontalScrollBar()->value();
}

void CodeView::invalidateLayout()
{
    ++m_layoutGeneration;
    if (!m_viewLayout.wrapText) {
        for (LineLayoutState &state : m_lineLayouts)
            state.rows = 1;
    }
    m_rowTreeValid = false;
    updateScrollBars();
    viewport()->update();
    m_gutter->update();
}

void CodeView::invalidateLines(LineRange lines)
{
    for (qint64 line = std::max<qint64>(lines.lower, 0); line < std::min<qint64>(lines.upper, m_lineLayouts.size());
         ++line)
        m_lineLayouts[size_t(line)].stamp = 0;
}

void CodeView::onColoursChanged(LineRange lines)
{
    invalidateLines(lines);
    // Lines settled while painting are laid out again in the same pass.
    if (m_painting)
        return;
    const int scrollY = verticalScrollBar()->value();
    const LineRange inView{lineAtY(scrollY), lineAtY(scrollY + viewport()->height()) + 1};
    const LineRange shown{std::max(lines.lower, inView.lower), std::min(lines.upper, inView.upper)};
    if (shown.lower < shown.upper)
        updateLines(shown);
}

void CodeView::onLinesReplaced(LineRange replaced, qint64 insertedCount)
{
    const auto first = m_lineLayouts.begin() + std::min<qint64>(replaced.lower, m_lineLayouts.size());
    const auto last = m_lineLayouts.begin() + std::min<qint64>(replaced.upper, m_lineLayouts.size());
    if (replaced.count() == insertedCount) {
        for (auto it = first; it != last; ++it)
            it->stamp = 0;
        return;
    }
    const auto position = m_lineLayouts.erase(first, last);
    m_lineLayouts.insert(position, size_t(insertedCount), LineLayoutState{});
    m_rowTreeValid = false;
}

void CodeView::rebuildRowIndex() const
{
    const size_t n = m_lineLayouts.size();
    m_rowTree.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        m_rowTree[i + 1] += m_lineLayouts[i].rows;
        const size_t parent = (i + 1) + ((i + 1) & -(i + 1));
        if (parent <= n)
            m_rowTree[parent] += m_rowTree[i + 1];
    }
    m_rowTreeValid = true;
}

void CodeView::setRows(qint64 line, int rows) const
{
    LineLayoutState &state = m_lineLayouts[size_t(line)];
    const int delta = rows - state.rows;
    state.rows = rows;
    if (delta == 0 || !m_rowTreeValid)
        return;
    for (size_t i = size_t(line) + 1; i < m_rowTree.size(); i += i & -i)
        m_rowTree[i] += delta;
}

int CodeView::lineTop(qint64 line) const
{
    if (!m_viewLayout.wrapText)
        return int(line) * m_rowHeight;
    if (!m_rowTreeValid)
        rebuildRowIndex();
    int rows = 0;
    for (size_t i = size_t(std::clamp<qint64>(line, 0, m_lineLayouts.size())); i > 0; i -= i & -i)
        rows += m_rowTree[i];
    return rows * m_rowHeight;
}

qint64 CodeView::lineAtY(int contentY) const
{
    const qint64 count = qint64(m_lineLayouts.size());
    const int row = std::max(contentY, 0) / std::max(m_rowHeight, 1);
    if (!m_viewLayout.wrapText)
        return std::min<qint64>(row, count - 1);
    if (!m_rowTreeValid)
        rebuildRowIndex();
    // The last line whose first row is at or above the row.
    size_t position = 0;
    int remaining = row;
    size_t step = 1;
    while (step * 2 <= size_t(count))
        step *= 2;
    for (; step > 0; step /= 2) {
        if (position + step <= size_t(count) && m_rowTree[position + step] <= remaining) {
            position += step;
            remaining -= m_rowTree[position];
        }
    }
    return std::min<qint64>(qint64(position), count - 1);
}

int CodeView::contentHeight() const
{
    return lineTop(qint64(m_lineLayouts.size())) + (m_viewLayout.wrapText ? 0 : 0);
}

void CodeView::ensureLayout(qint64 line) const
{
    LineLayoutState &state = m_lineLayouts[size_t(line)];
    const QTextBlock block = m_storage->document()->findBlockByNumber(int(line));
    QTextLayout *layout = block.layout();
    if (!layout)
        return;
    if (state.stamp == m_layoutGeneration && layout->lineCount() > 0)
        return;
    layout->setFont(m_font);
    layout->setFormats(m_storage->tokenFormats(line));
    QTextOption option;
    option.setWrapMode(m_viewLayout.wrapText ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(m_charWidth * std::max<qint64>(m_indentation.effectiveTabWidth(), 1));
    layout->setTextOption(option);
    const QTextCursor &primary = m_cursors.front();
    if (!m_preedit.isEmpty() && primary.block() == block)
        layout->setPreeditArea(primary.positionInBlock(), m_preedit);
    else if (!layout->preeditAreaText().isEmpty())
        layout->setPreeditArea(-1, QString());

    const int width = textWidth() - 2 * lineFragmentPadding;
    const bool hasMessages = m_delegate->messageBundle(line).has_value() && m_viewLayout.wrapText
                             && textWidth() > 120;
    layout->beginLayout();
    int rows = 0;
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        // The first row of a line with messages leaves room for its message view.
        textLine.setLineWidth(std::max(rows == 0 && hasMessages ? width - 60 : width, 1));
        textLine.setPosition(QPointF(0, rows * m_rowHeight));
        ++rows;
    }
    layout->endLayout();
    state.stamp = m_layoutGeneration;
    setRows(line, std::max(rows, 1));
}

std::vector<VisibleLine> CodeView::visibleLines() const
{
    std::vector<VisibleLine> lines;
    const int scrollY = verticalScrollBar()->value();
    const int bottom = scrollY + viewport()->height();
    qint64 line = lineAtY(scrollY);
    int top = lineTop(line);
    for (; line < qint64(m_lineLayouts.size()) && top < bottom; ++line) {
        // Colours first: a line an edit left for later is settled before it is laid out.
        m_delegate->settleThrough(line);
        ensureLayout(line);
        const int height = m_lineLayouts[size_t(line)].rows * m_rowHeight;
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
    verticalScrollBar()->setSingleStep(m_rowHeight);
    if (m_viewLayout.wrapText) {
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    qint64 widest = 0;
    for (const LineMap::Entry &entry : m_delegate->lineMap.lines())
        widest = std::max(widest, entry.range.length);
    const int contentWidth = int(widest * m_charWidth) + gutterWidth() + 2 * lineFragmentPadding;
    horizontalScrollBar()->setRange(0, std::max(contentWidth - viewport()->width(), 0));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(int(m_charWidth));
}

void CodeView::tile()
{
    const int gutter = gutterWidth();
    m_gutter->setGeometry(0, 0, gutter, viewport()->height());
    if (m_viewLayout.wrapText && m_lastTextWidth != textWidth()) {
        m_lastTextWidth = textWidth();
        invalidateLayout();
    }
    const int findWidth = std::min(360, width());
    m_findBar->setGeometry(width() - findWidth, 0, findWidth, m_findBar->sizeHint().height());
    updateScrollBars();
    m_messages->schedulePlacement();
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
        viewport()->scroll(0, dy, viewport()->rect());
    } else {
        viewport()->update();
        m_gutter->update();
    }
    m_messages->schedulePlacement();
}

double CodeView::verticalScrollPosition() const
{
    return verticalScrollBar()->value();
}

void CodeView::setVerticalScrollPosition(double y)
{
    updateScrollBars();
    const int maximum = verticalScrollBar()->maximum();
    const double target = std::max(std::min(y, double(maximum)), 0.0);
    if (std::abs(target - verticalScrollBar()->value()) > 0.0001)
        verticalScrollBar()->setValue(int(std::lround(target)));
}

QRect CodeView::firstRect(CharacterRange range) const
{
    const int position = m_storage->documentPosition(range.location);
    const QTextBlock block = m_storage->document()->findBlock(position);
    const qint64 line = block.blockNumber();
    ensureLayout(line);
    const QTextLayout *layout = block.layout();
    const int inBlock = position - block.position();
    const QTextLine textLine = layout->lineForTextPosition(inBlock).isValid() ? layout->lineForTextPosition(inBlock)
                                                                              : layout->lineAt(0);
    const int x = textOriginX() + (textLine.isValid() ? int(textLine.cursorToX(inBlock)) : 0);
    const int y = lineTop(line) - verticalScrollBar()->value() + (textLine.isValid() ? int(textLine.y()) : 0);
    return QRect(x, y, 1, m_rowHeight);
}

qint64 CodeView::offsetAt(const QPoint &point) const
{
    const int contentY = point.y() + verticalScrollBar()->value();
    if (contentY < 0)
        return 0;
    const qint64 line = lineAtY(contentY);
    ensureLayout(line);
    const QTextBlock block = m_storage->document()->findBlockByNumber(int(line));
    const QTextLayout *layout = block.layout();
    if (contentY >= contentHeight())
        return m_storage->offset(block.position() + block.length() - 1);
    const int row = std::clamp((contentY - lineTop(line)) / m_rowHeight, 0, std::max(layout->lineCount() - 1, 0));
    const QTextLine textLine = layout->lineAt(row);
    const int inBlock = textLine.isValid() ? textLine.xToCursor(point.x() - textOriginX()) : 0;
    return m_storage->offset(block.position() + inBlock);
}

QRect CodeView::currentLineHighlightRect() const
{
    const std::optional<qint64> line = lineOfInsertionPoint();
    if (!line)
        return {};
    ensureLayout(*line);
    return QRect(0, lineTop(*line) - verticalScrollBar()->value(), viewport()->width(),
                 m_lineLayouts[size_t(*line)].rows * m_rowHeight);
}

QRect CodeView::screenRectOfRange(CharacterRange range) const
{
    const QRect rect = firstRect(range);
    return QRect(viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

MessageSlot CodeView::messageSlot(const VisibleLine &visible) const
{
    const int text = textWidth();
    const QTextBlock block = m_storage->document()->findBlockByNumber(int(visible.line));
    const QTextLine first = block.layout()->lineAt(0);
    const qreal used = first.isValid() ? first.naturalTextWidth() : 0;
    const qreal available = m_viewLayout.wrapText ? text - 2 * lineFragmentPadding - used
                                                  : viewport()->width() - (textOriginX() + used);
    MessageSlot slot;
    slot.right = m_viewLayout.wrapText ? gutterWidth() + text - lineFragmentPadding : viewport()->width();
    slot.geometry.lineWidth = std::max<qreal>(available, 60);
    slot.geometry.lineHeight = m_rowHeight;
    slot.geometry.popupWidth = (std::min(text, viewport()->width()) - 20) * 0.75;
    slot.geometry.popupOffset = visible.height + 2;
    return slot;
}

void CodeView::ensureCursorVisible()
{
    const QRect caret = firstRect(CharacterRange{m_storage->offset(m_cursors.front().position()), 0});
    if (caret.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.top());
    else if (caret.bottom() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.bottom() - viewport()->height() + 1);
    if (!m_viewLayout.wrapText) {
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
    const QScopedValueRollback painting(m_painting, true);
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.fillRect(event->rect(), m_theme.backgroundColour());
    const std::vector<VisibleLine> lines = visibleLines();
    const QRect band = currentLineHighlightRect();
    if (!band.isEmpty())
        painter.fillRect(band, m_theme.currentLineColour());
    if (m_storage->length() == 0 && band.isEmpty() && insertionPoint())
        painter.fillRect(QRect(0, 0, viewport()->width(), m_rowHeight), m_theme.currentLineColour());
    m_messages->drawBands(painter, lines);

    painter.setClipRect(QRect(gutterWidth(), 0, viewport()->width() - gutterWidth(), viewport()->height()));
    painter.setPen(m_theme.textColour());
    const bool showCursors = hasFocus() && m_cursorVisible;
    const QRect dirty = event->rect();
    for (const VisibleLine &visible : lines) {
        // Rows outside the dirty area would be clipped away after all the work of drawing them.
        if (visible.top >= dirty.bottom() + 1 || visible.top + visible.height <= dirty.top())
            continue;
        const QTextBlock block = m_storage->document()->findBlockByNumber(int(visible.line));
        QTextLayout *layout = block.layout();
        const QPointF origin(textOriginX(), visible.top);
        QList<QTextLayout::FormatRange> selections;
        for (const QTextCursor &cursor : m_cursors) {
            if (!cursor.hasSelection())
                continue;
            const int start = std::max(cursor.selectionStart() - block.position(), 0);
            const int end = std::min(cursor.selectionEnd() - block.position(), block.length());
            if (end <= start && !(cursor.selectionEnd() > block.position() + block.length() - 1
                                  && cursor.selectionStart() < block.position() + block.length()))
                continue;
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = std::max(end - start, 0);
            range.format.setBackground(m_theme.selectionColour());
            if (cursor.selectionEnd() >= block.position() + block.length())
                range.format.setProperty(QTextFormat::FullWidthSelection, false);
            selections.append(range);
        }
        layout->draw(&painter, origin, selections);
        if (!showCursors)
            continue;
        painter.setPen(m_theme.cursorColour());
        for (const QTextCursor &cursor : m_cursors) {
            if (cursor.block() == block)
                layout->drawCursor(&painter, origin, cursor.positionInBlock() + (m_preedit.isEmpty() ? 0 : m_preedit.size()), 2);
        }
        painter.setPen(m_theme.textColour());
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
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->text().isEmpty() || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)
            || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::Timer && static_cast<QTimerEvent *>(event)->timerId() == m_cursorTimer) {
        m_cursorVisible = !m_cursorVisible;
        if (hasFocus())
            viewport()->update();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void CodeView::focusInEvent(QFocusEvent *event)
{
    m_cursorVisible = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void CodeView::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// selections

std::vector<CharacterRange> CodeView::selectedRanges() const
{
    std::vector<CharacterRange> ranges;
    ranges.reserve(m_cursors.size());
    for (const QTextCursor &cursor : m_cursors) {
        const qint64 start = m_storage->offset(cursor.selectionStart());
        const qint64 end = m_storage->offset(cursor.selectionEnd());
        ranges.push_back({start, end - start});
    }
    return ranges;
}

void CodeView::setSelectedRanges(std::vector<CharacterRange> ranges)
{
    const std::vector<CharacterRange> old = selectedRanges();
    setCursors(ranges);
    afterSelectionChange(old);
}

void CodeView::setCursors(const std::vector<CharacterRange> &ranges, bool)
{
    std::vector<QTextCursor> cursors;
    const qint64 length = m_storage->length();
    const CodeStorage::CursorPlacement placement(*m_storage);
    for (CharacterRange range : ranges) {
        // Pushed selections are kept inside the text.
        const qint64 start = std::clamp<qint64>(range.location, 0, length);
        const qint64 end = std::clamp<qint64>(range.end(), start, length);
        QTextCursor cursor(m_storage->document());
        cursor.setPosition(m_storage->documentPosition(start));
        cursor.setPosition(m_storage->documentPosition(end), QTextCursor::KeepAnchor);
        cursors.push_back(cursor);
    }
    if (cursors.empty())
        cursors.push_back(QTextCursor(m_storage->document()));
    // Only the rows of the old and new cursors change: their carets, selections and line bands.
    std::vector<CharacterRange> touched = selectedRanges();
    m_cursors = std::move(cursors);
    m_cursorVisible = true;
    const std::vector<CharacterRange> current = selectedRanges();
    touched.insert(touched.end(), current.begin(), current.end());
    if (touched.size() > 16) {
        viewport()->update();
        return;
    }
    for (const CharacterRange &range : touched)
        updateLines(m_delegate->lineMap.linesTouching(range));
}

std::optional<qint64> CodeView::insertionPoint() const
{
    if (m_cursors.empty() || m_cursors.front().hasSelection())
        return std::nullopt;
    return m_storage->offset(m_cursors.front().position());
}

std::optional<qint64> CodeView::lineOfInsertionPoint() const
{
    const std::optional<qint64> point = insertionPoint();
    return point ? m_delegate->lineMap.lineContaining(*point) : std::nullopt;
}

std::set<qint64> CodeView::selectedLines() const
{
    std::set<qint64> lines;
    const LineMap &map = m_delegate->lineMap;
    const LineMap::Entry &last = map.lines().back();
    const qint64 lastIndex = map.count() - 1;
    for (const CharacterRange &range : selectedRanges()) {
        const qint64 s = std::max<qint64>(range.location, 0);
        const qint64 e = range.length >= 1 ? range.end() - 1 : s;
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

void CodeView::afterSelectionChange(const std::vector<CharacterRange> &old)
{
    forgetCompletedClosersLeft();
    const std::vector<CharacterRange> current = selectedRanges();
    if (old == current)
        return;
    auto combined = [](const std::vector<CharacterRange> &ranges) {
        CharacterRange result = ranges.empty() ? CharacterRange{} : ranges.front();
        for (const CharacterRange &range : ranges)
            result = result.unionWith(range);
        return result;
    };
    const std::optional<qint64> line = lineOfInsertionPoint();
    if (line != m_oldLastLineOfInsertionPoint && m_oldLastLineOfInsertionPoint)
        updateLines(LineRange{*m_oldLastLineOfInsertionPoint, *m_oldLastLineOfInsertionPoint + 1});
    m_oldLastLineOfInsertionPoint = line;
    m_gutter->invalidateLineNumbers(combined(old));
    m_gutter->invalidateLineNumbers(combined(current));
    if (!m_messages->isEmpty())
        m_messages->scheduleCollapse();
    const LineMap &map = m_delegate->lineMap;
    updateLines(map.linesTouching(combined(old)));
    updateLines(map.linesTouching(combined(current)));
    CodeViewAccessible::selectionChanged(this);
    if (selectionDidChange)
        selectionDidChange(this);
}

// edits

void CodeView::onEdited()
{
    const qint64 lineCount = m_delegate->lineMap.count();
    const bool sameLines = lineCount == m_lastLineCount;
    m_lastLineCount = lineCount;
    LineRange touched{0, lineCount};
    if (const std::optional<CharacterRange> range = m_delegate->tokenInvalidationRange) {
        touched = m_delegate->lineMap.linesCovering(*range);
        invalidateLines(touched);
    }
    if (!m_delegate->lastInvalidatedMessageIDs.empty())
        m_messages->invalidate(m_delegate->lastInvalidatedMessageIDs);
    // Rows below an edit move only when the number of lines or of rows changed; laying the few
    // edited lines out now tells whether their rows did.
    const bool fewLines = sameLines && touched.count() <= 64;
    const qint64 lastTouched = std::min<qint64>(touched.upper, qint64(m_lineLayouts.size()));
    const int scrollY = verticalScrollBar()->value();
    const int bottomBefore = lineTop(lastTouched);
    bool rowsMoved = !fewLines;
    for (qint64 line = touched.lower; fewLines && line < lastTouched; ++line) {
        const int rows = m_lineLayouts[size_t(line)].rows;
        ensureLayout(line);
        rowsMoved = rowsMoved || m_lineLayouts[size_t(line)].rows != rows;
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
        const int top = std::min(bottomBefore, bottomAfter) - scrollY;
        viewport()->scroll(0, bottomAfter - bottomBefore,
                           QRect(0, top, viewport()->width(), std::max(viewport()->height() - top, 0)));
        updateLines(touched);
    } else {
        viewport()->update();
        m_gutter->update();
    }
    if (!m_messages->isEmpty())
        m_messages->schedulePlacement();
}

void CodeView::updateLines(LineRange lines)
{
    if (lines.count() > 64) {
        viewport()->update();
        return;
    }
    const int scrollY = verticalScrollBar()->value();
    const int top = lineTop(lines.lower) - scrollY;
    const int bottom = lineTop(lines.upper) - scrollY;
    viewport()->update(QRect(0, top, viewport()->width(), std::max(bottom - top, m_rowHeight)));
}

void CodeView::showFindBar()
{
    m_findBar->open();
}

// language service

std::shared_ptr<EditorLanguageService> CodeView::languageService() const
{
    return m_delegate->language.languageService;
}

void CodeView::setLanguage(const EditorLanguage &language)
{
    const EditorLanguage old = m_language;
    m_language = language;
    if (old == language)
        return;
    runLanguageChange(this, old, language);
}

QCoro::Task<void> CodeView::startLanguageService()
{
    disconnect(m_diagnosticsConnection);
    disconnect(m_eventsConnection);
    std::shared_ptr<EditorLanguageService> service = languageService();
    if (!service)
        co_return;
    QPointer<CodeView> self(this);
    auto locationService = std::make_shared<CodeStorageDelegate::LineMapLocationService>(m_delegate);
    co_await service->openDocument(string(), locationService);
    if (!self)
        co_return;
    auto apply = [self](const LocatedMessages &messages) {
        if (!self)
            return;
        if (self->setMessages)
            self->setMessages(messages);
        self->m_messages->update(messages);
    };
    m_diagnosticsConnection = connect(service.get(), &EditorLanguageService::diagnosticsChanged, this, apply);
    m_eventsConnection = connect(service.get(), &EditorLanguageService::event, this, [self](const ServiceEvent &event) {
        if (!self || event.tokensAvailable.isEmpty())
            return;
        CodeStorageDelegate *delegate = self->m_delegate;
        delegate->requestSemanticTokens(event.tokensAvailable, delegate->language.languageService, self->m_storage);
    });
    apply(service->diagnostics());
    emit languageServiceStarted();
}

QCoro::Task<void> CodeView::runStartLanguageService(QPointer<CodeView> view, QString languageName)
{
    try {
        co_await view->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to start language service for %s: %s", qPrintable(languageName), error.what());
    }
}

QCoro::Task<void> CodeView::runLanguageChange(QPointer<CodeView> view, EditorLanguage oldLanguage,
                                              EditorLanguage newLanguage)
{
    try {
        co_await view->m_delegate->changeLanguage(newLanguage, view->m_storage);
        if (view)
            co_await view->startLanguageService();
    } catch (const std::exception &error) {
        qCDebug(lcCodeView, "Failed to change language from %s to %s: %s", qPrintable(oldLanguage.name),
                qPrintable(view ? view->m_language.name : newLanguage.name), error.what());
    }
    if (view)
        view->m_relayoutAfterLanguageChange.schedule();
}

