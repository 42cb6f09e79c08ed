/*
 * Paints one text of a document tree and handles its wrapping, hover highlight, focus ring and
 * selection. layoutFor wraps the text for a width and caches the result; measuring, painting and
 * hit testing all use it with the same inner margin, so a click lands on the character that was
 * drawn there. The selection is an anchor and a cursor offset into m_text, with an anchor of -1
 * meaning none. Mouse and keyboard input changes it only while the part is selectable, and
 * selectedText turns it into the string that is painted and copied.
 */
#include "ui/documents/DocumentTreeTextPart.h"

#include "ui/documents/FormattedPrimitive.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

#include <mutex>

namespace {

constexpr qreal innerSpace = 4;
constexpr qreal highlightRadius = 4;

const QFontMetricsF &treeMetrics()
{
    // Created on first use and not at namespace scope, because Qt's font classes need the
    // application object to exist.
    static const QFontMetricsF metrics(documentTreeFont());
    return metrics;
}

// QTextLayout breaks lines only at the Unicode line separator; the same length keeps positions.
QString layoutText(const QString &text)
{
    QString display = text;
    display.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return display;
}

// The part paints its text itself: a screen reader hears it as a static text of that name.
class TextPartAccessible : public QAccessibleWidget {
public:
    explicit TextPartAccessible(DocumentTreeTextPart *part) : QAccessibleWidget(part, QAccessible::StaticText) { }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<DocumentTreeTextPart *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Qt asks the installed factories in turn for any object that needs an accessible interface.
// Returning nullptr for other classes leaves them to the remaining factories.
QAccessibleInterface *textPartFactory(const QString &, QObject *object)
{
    if (auto *part = qobject_cast<DocumentTreeTextPart *>(object))
        return new TextPartAccessible(part);
    return nullptr;
}

} // namespace

QFont documentTreeFont()
{
    static const QFont font = [] {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(13);
        return mono;
    }();
    return font;
}

DocumentTreeTextPart::DocumentTreeTextPart(const QString &text, MongoFormattedColorToken colorToken, QWidget *parent)
    : QWidget(parent), m_text(text), m_colorToken(colorToken)
{
    // Accessibility factories are registered for the whole process, so the first part constructed
    // installs this one for all.
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(textPartFactory); });
    const QStringList lines = layoutText(text).split(QChar::LineSeparator);
    m_isOneLine = lines.size() == 1;
    // The natural width is that of the widest line: lines of 40 and 90 px give 90, and sizeHint
    // adds 4 px on each side to make 98.
    for (const QString &line : lines)
        m_naturalWidth = qMax(m_naturalWidth, treeMetrics().horizontalAdvance(line));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

DocumentTreeTextPart::~DocumentTreeTextPart() = default;

void DocumentTreeTextPart::setSelectable(bool selectable)
{
    m_selectable = selectable;
    if (selectable)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (!selectable) {
        // A part that can no longer be selected must not keep a highlight that the user has no way
        // to clear.
        m_selectionAnchor = m_selectionCursor = -1;
        update();
    }
}

// The cursor may lie before the anchor after a drag to the left, so the range is put in order
// first: anchor 7 and cursor 3 give the 4 characters from offset 3. Equal offsets, as after a
// plain click, count as no selection.
QString DocumentTreeTextPart::selectedText() const
{
    if (m_selectionAnchor < 0 || m_selectionCursor == m_selectionAnchor)
        return {};
    const int start = qMin(m_selectionAnchor, m_selectionCursor);
    return m_text.mid(start, qAbs(m_selectionCursor - m_selectionAnchor));
}

void DocumentTreeTextPart::selectAll()
{
    if (!m_selectable)
        return;
    m_selectionAnchor = 0;
    m_selectionCursor = int(m_text.size());
    update();
}

// Returns the one cached layout, wrapped for this width. A later call with another width wraps the
// same object again, so lines taken from it earlier must not be used afterwards. The cache
// compares widths only; code that changes m_text would have to reset m_layout as well.
QTextLayout &DocumentTreeTextPart::layoutFor(qreal textWidth) const
{
    // A widget of width 0 would ask for 0 - 8 = -8 here; the average character width is the lower
    // limit.
    textWidth = qMax<qreal>(textWidth, treeMetrics().averageCharWidth());
    if (m_layout && qFuzzyCompare(m_layoutWidth, textWidth))
        return *m_layout;
    if (!m_layout) {
        m_layout = std::make_unique<QTextLayout>(layoutText(m_text), documentTreeFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
    }
    m_layout->beginLayout();
    qreal y = 0;
    // createLine returns an invalid line once the text is used up. Each line needs its width
    // before its height is known, and the heights add up to the next line's y.
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(textWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    m_layoutWidth = textWidth;
    // Keeps the part at least one text row high, whatever the lines add up to.
    m_layoutHeight = qMax(y, treeMetrics().height());
    return *m_layout;
}

QSize DocumentTreeTextPart::sizeHint() const
{
    // Rounding up keeps a single line on its line: a natural width of 90.3 gives 99, and 99 - 8 =
    // 91 still holds the text, so heightForWidth needs no layout.
    return QSize(qCeil(m_naturalWidth + 2 * innerSpace), heightForWidth(qCeil(m_naturalWidth + 2 * innerSpace)));
}

QSize DocumentTreeTextPart::minimumSizeHint() const
{
    return QSize(qCeil(treeMetrics().averageCharWidth() + 2 * innerSpace), qCeil(treeMetrics().height()));
}

int DocumentTreeTextPart::heightForWidth(int width) const
{
    // Most texts fit on their one line: no layout needed to know their height.
    if (m_isOneLine && width - 2 * innerSpace >= m_naturalWidth)
        return qCeil(treeMetrics().height());
    // Called for its side effect: it brings m_layoutHeight up to date for this width.
    layoutFor(width - 2 * innerSpace);
    return qCeil(m_layoutHeight);
}

void DocumentTreeTextPart::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QTextLayout &layout = layoutFor(width() - 2 * innerSpace);
    QPainter painter(this);
    if (m_hovered) {
        qreal used = 0;
        // The highlight hugs the widest wrapped line and not the whole widget: with 120 px of text
        // in a 300 px widget it is 128 px wide.
        for (int i = 0; i < layout.lineCount(); ++i)
            used = qMax(used, layout.lineAt(i).naturalTextWidth());
        QPainterPath highlight;
        highlight.addRoundedRect(QRectF(0, 0, qMin<qreal>(width(), used + 2 * innerSpace), height()), highlightRadius,
                                 highlightRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(highlight, SystemColors::withOpacity(SystemColors::color(NamedTint::gray, dark), 0.2));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (m_focusRing) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), highlightRadius, highlightRadius);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    QList<QTextLayout::FormatRange> selections;
    if (const QString selected = selectedText(); !selected.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = qMin(m_selectionAnchor, m_selectionCursor);
        range.length = int(selected.size());
        range.format.setBackground(SystemColors::color(SystemColor::selectedContentBackground, dark));
        range.format.setForeground(SystemColors::color(SystemColor::alternateSelectedControlText, dark));
        selections.append(range);
    }
    painter.setPen(colorForToken(m_colorToken, dark));
    // The text starts innerSpace from the left edge; cursorAt subtracts the same offset, so the
    // two must change together. The colours in the selection range override the pen set above.
    layout.draw(&painter, QPointF(innerSpace, 0), selections);
}

void DocumentTreeTextPart::setFocusRingShown(bool shown)
{
    if (shown == m_focusRing)
        return;
    m_focusRing = shown;
    update();
}

void DocumentTreeTextPart::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    // Stored before the callback runs, so a callback that reads the hover state sees the new
    // value, and a repeated enter or leave does not call it again.
    m_hovered = hovered;
    update();
    if (onHoveredChanged)
        onHoveredChanged(hovered);
}

void DocumentTreeTextPart::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void DocumentTreeTextPart::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

// Returns the text offset nearest to a point. With rows 17 px high, y = 20 falls on the second
// row. A point above the text uses the first row and one below it the last, so a drag that leaves
// the widget still extends the selection.
int DocumentTreeTextPart::cursorAt(const QPointF &position) const
{
    QTextLayout &layout = layoutFor(width() - 2 * innerSpace);
    if (layout.lineCount() == 0)
        return 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (position.y() < line.y() + line.height() || i == layout.lineCount() - 1)
            return line.xToCursor(position.x() - innerSpace);
    }
    return int(m_text.size());
}

void DocumentTreeTextPart::mousePressEvent(QMouseEvent *event)
{
    if (!m_selectable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Both ends start at the same offset, which clears an earlier selection; only the cursor end
    // follows the drag.
    m_selectionAnchor = m_selectionCursor = cursorAt(event->position());
    m_selecting = true;
    update();
}

void DocumentTreeTextPart::mouseMoveEvent(QMouseEvent *event)
{
    // m_selecting is set only by a left press on a selectable part, so other moves go to the base
    // class.
    if (!m_selecting) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_selectionCursor = cursorAt(event->position());
    update();
}

void DocumentTreeTextPart::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_selecting) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    // X11 and Wayland offer a finished selection to middle-click paste as well.
    if (QGuiApplication::clipboard()->supportsSelection() && !selectedText().isEmpty())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void DocumentTreeTextPart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_selectable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Selects the whole text and not a word. m_selecting stays false, so moving the mouse before
    // the button is released does not shrink the selection.
    selectAll();
}

void DocumentTreeTextPart::keyPressEvent(QKeyEvent *event)
{
    if (m_selectable && event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (m_selectable && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // The base class ignores keys it has no use for, which lets the parent widget handle them.
    QWidget::keyPressEvent(event);
}

void DocumentTreeTextPart::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        // The base class ignores the event, so a parent can offer its own menu for a part that is
        // not selectable.
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy"), this, [this] { copySelection(); });
    copy->setEnabled(!selectedText().isEmpty());
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    // exec blocks until the menu closes, so the menu can live on the stack and its actions run
    // while it exists.
    menu.exec(event->globalPos());
}

void DocumentTreeTextPart::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A context menu takes focus while it is open; its Copy still needs the selection.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Dropping the selection with the focus keeps a highlight from staying behind when the user
    // clicks into another part.
    if (m_selectionAnchor >= 0) {
        m_selectionAnchor = m_selectionCursor = -1;
        update();
    }
}

void DocumentTreeTextPart::copySelection() const
{
    const QString selected = selectedText();
    // An empty selection leaves the clipboard's present content alone.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}
