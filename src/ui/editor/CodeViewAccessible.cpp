/*
 * Lets assistive technology read, navigate and edit a CodeView. Once the factory is installed, Qt
 * builds an adapter when it asks for a view's accessible interface, and queries then go straight
 * to the view, so no text or selection is cached here. Changes travel the other way: an announcer
 * object owned by the view reports edits, and selectionChanged reports the selection. Offsets from
 * clients are clamped to the text before they reach the view, and selection numbers are translated
 * to places in the view's list of ranges, which also holds bare insertion points.
 */
#include "ui/editor/CodeViewAccessible.h"

#include "ui/editor/CodeStorage.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewEditing.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstddef>
#include <mutex>

namespace {

// Qt tries the class names up an object's inheritance chain, so a null result here lets it go on
// to other factories and base classes.
QAccessibleInterface *codeViewFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CodeView"))
        if (auto *view = qobject_cast<CodeView *>(object))
            return new CodeViewAccessible(view);
    return nullptr;
}

// The selections a screen reader counts: the non-empty ones, with their places in the view's list.
std::vector<size_t> selectedIndices(const std::vector<CharacterRange> &ranges)
{
    // With ranges {5,0}, {8,3}, {20,2} the result is 1, 2: the client's selection 0 is the view's
    // range 1. Client numbers must pass through this list before they index the ranges.
    std::vector<size_t> indices;
    for (size_t index = 0; index < ranges.size(); ++index)
        if (!ranges[index].isEmpty())
            indices.push_back(index);
    return indices;
}

// Clients may give the two ends in either order: 9 and 4 become location 4, length 5.
CharacterRange ordered(int start, int end)
{
    return {std::min(start, end), std::abs(end - start)};
}

// Found by name: without its own meta-object the class cannot be told apart by a cast.
const QString announcerName = QStringLiteral("CodeViewTextChangeAnnouncer");

// Announces each change of the characters with what it removed and inserted, while assistive
// technology listens.
class TextChangeAnnouncer : public QObject {
public:
    explicit TextChangeAnnouncer(CodeView *view) : QObject(view), m_view(view)
    {
        setObjectName(announcerName);
        connect(view->codeStorage(), &CodeStorage::edited, this, &TextChangeAnnouncer::announce);
    }

private:
    // The edited range is applied to the text as it stands after the change, so it yields the
    // inserted characters; for a pure deletion it is empty and only the removed text is filled.
    void announce(CharacterRange edited, qint64)
    {
        if (!QAccessible::isActive())
            return;
        // The storage tells what was removed: a copy of the whole text kept for it would be copied
        // again on every keystroke.
        QAccessibleTextUpdateEvent event(m_view, int(edited.location), m_view->codeStorage()->removedText(),
                                         m_view->string().mid(edited.location, edited.length));
        QAccessible::updateAccessibility(&event);
    }

    CodeView *m_view;
};

} // namespace

CodeViewAccessible::CodeViewAccessible(CodeView *view) : QAccessibleWidget(view, QAccessible::EditableText)
{
    // The announcer is a child of the view, not of this interface, so a second interface for the
    // same view finds it and edits are not announced twice.
    if (!view->findChild<QObject *>(announcerName, Qt::FindDirectChildrenOnly))
        new TextChangeAnnouncer(view);
}

void CodeViewAccessible::install()
{
    // Repeated calls register the factory a single time.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(codeViewFactory); });
}

void CodeViewAccessible::selectionChanged(CodeView *view)
{
    if (!QAccessible::isActive())
        return;
    const CharacterRange first = view->selectedRange();
    QAccessibleTextSelectionEvent selection(view, int(first.location), int(first.end()));
    // The event starts with its cursor at the end of the selection; this moves it to the view's
    // insertion point when there is one.
    selection.setCursorPosition(int(view->insertionPoint().value_or(first.end())));
    QAccessible::updateAccessibility(&selection);
}

CodeView *CodeViewAccessible::view() const
{
    return static_cast<CodeView *>(widget());
}

int CodeViewAccessible::clamped(int offset) const
{
    // The character count itself is allowed, as the position after the last character: in a text
    // of 10, -1 becomes 0 and 14 becomes 10.
    return std::clamp(offset, 0, characterCount());
}

void *CodeViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast has to happen before the conversion to void *, since each base interface can sit at
    // a different address within the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State CodeViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString CodeViewAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return view()->string();
    return QAccessibleWidget::text(kind);
}

// Text

void CodeViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    const std::vector<CharacterRange> ranges = view()->selectedRanges();
    const std::vector<size_t> indices = selectedIndices(ranges);
    if (selectionIndex < 0 || size_t(selectionIndex) >= indices.size())
        return;
    const CharacterRange &range = ranges[indices[size_t(selectionIndex)]];
    *startOffset = int(range.location);
    *endOffset = int(range.end());
}

int CodeViewAccessible::selectionCount() const
{
    return int(selectedIndices(view()->selectedRanges()).size());
}

void CodeViewAccessible::addSelection(int startOffset, int endOffset)
{
    std::vector<CharacterRange> ranges = view()->selectedRanges();
    const CharacterRange added = ordered(clamped(startOffset), clamped(endOffset));
    // With nothing selected the insertion point becomes the selection.
    if (selectedIndices(ranges).empty())
        ranges = {added};
    else
        ranges.push_back(added);
    view()->setSelectedRanges(std::move(ranges));
}

void CodeViewAccessible::removeSelection(int selectionIndex)
{
    std::vector<CharacterRange> ranges = view()->selectedRanges();
    const std::vector<size_t> indices = selectedIndices(ranges);
    if (selectionIndex < 0 || size_t(selectionIndex) >= indices.size())
        return;
    // The client's number counts non-empty ranges only, so it is translated before erasing;
    // insertion points elsewhere in the list stay.
    const size_t index = indices[size_t(selectionIndex)];
    if (ranges.size() == 1) {
        // The last selection leaves its insertion point behind.
        ranges.front() = {ranges.front().end(), 0};
    } else {
        ranges.erase(ranges.begin() + std::ptrdiff_t(index));
    }
    view()->setSelectedRanges(std::move(ranges));
}

void CodeViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    std::vector<CharacterRange> ranges = view()->selectedRanges();
    const std::vector<size_t> indices = selectedIndices(ranges);
    const CharacterRange chosen = ordered(clamped(startOffset), clamped(endOffset));
    // Selection 0 may be set even when nothing is selected, and then replaces all insertion
    // points; any other number without a selection changes nothing.
    if (selectionIndex >= 0 && size_t(selectionIndex) < indices.size())
        ranges[indices[size_t(selectionIndex)]] = chosen;
    else if (selectionIndex == 0)
        ranges = {chosen};
    else
        return;
    view()->setSelectedRanges(std::move(ranges));
}

int CodeViewAccessible::cursorPosition() const
{
    // Without an insertion point, the end of the first selection stands in, as in
    // selectionChanged.
    return int(view()->insertionPoint().value_or(view()->selectedRange().end()));
}

void CodeViewAccessible::setCursorPosition(int position)
{
    view()->setSelectedRanges({CharacterRange{clamped(position), 0}});
}

QString CodeViewAccessible::text(int startOffset, int endOffset) const
{
    const int start = clamped(startOffset);
    // A negative end means the end of the text, so it is tested before clamping would turn it into
    // 0: in a text of 10, (3, -1) gives the last 7 characters. Reversed offsets give an empty
    // string here rather than being swapped.
    const int end = endOffset < 0 ? characterCount() : clamped(endOffset);
    return end > start ? view()->string().mid(start, end - start) : QString();
}

int CodeViewAccessible::characterCount() const
{
    return int(view()->string().size());
}

QRect CodeViewAccessible::characterRect(int offset) const
{
    CodeView *codeView = view();
    const int at = clamped(offset);
    // Past the last character there is nothing to measure, so an empty range at the end of the
    // text is used instead.
    const QRect local = codeView->firstRect(CharacterRange{at, at < characterCount() ? 1 : 0});
    return QRect(codeView->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int CodeViewAccessible::offsetAtPoint(const QPoint &point) const
{
    CodeView *codeView = view();
    const QPoint local = codeView->viewport()->mapFromGlobal(point);
    // Points outside the viewport give -1 instead of being passed on to offsetAt.
    if (!codeView->viewport()->rect().contains(local))
        return -1;
    return int(codeView->offsetAt(local));
}

void CodeViewAccessible::scrollToSubstring(int startIndex, int)
{
    CodeView *codeView = view();
    const QRect first = codeView->firstRect(CharacterRange{clamped(startIndex), 0});
    const int height = codeView->viewport()->height();
    if (first.top() >= 0 && first.bottom() <= height)
        return;
    // The row's top is relative to the viewport, so adding the scroll position gives its place in
    // the content. Scrolled to 1000 with the row at 700 and a height of 600, the target is 1400,
    // which puts the row's top at 300, mid-view.
    codeView->setVerticalScrollPosition(codeView->verticalScrollPosition() + first.top() - height / 2);
}

QString CodeViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One run without attributes: the colours are the syntax's, not the text's.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

// Editable text

void CodeViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void CodeViewAccessible::insertText(int offset, const QString &text)
{
    // Equal offsets make an empty range, so nothing is replaced.
    replaceText(offset, offset, text);
}

void CodeViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Deletion, insertion and replacement all end here and go through the view's editing part
    // rather than changing the storage directly.
    view()->editing().insertText(text, ordered(clamped(startOffset), clamped(endOffset)));
}
