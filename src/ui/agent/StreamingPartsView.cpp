/*
 * Turns the flat list of streamed parts into sections and keeps a column of widgets in step with
 * them. update groups the parts with makeSections, compares the result with m_entries by position,
 * then changes, replaces or drops widgets and finally picks the block that still streams.
 * m_entries pairs each section as last shown with its widget, in layout order; the placeholder
 * sits in the same layout but outside that list. Widgets are deleted at once when their section
 * goes, so pointers handed out earlier may not outlive the next update or reset.
 */
#include "ui/agent/StreamingPartsView.h"

#include "ui/agent/AppearEffect.h"
#include "ui/agent/markdown/MarkdownContentView.h"

#include <QSet>

#include <algorithm>
#include <utility>

#include <QVBoxLayout>

namespace {

using Kind = StreamingPartsView::Section::Kind;

bool hasToolCall(const QList<StreamingPart> &parts)
{
    return std::any_of(parts.begin(), parts.end(), [](const StreamingPart &part) { return part.asToolCall(); });
}

// makeSections puts at most one reasoning part in a section, so the first is also the only one;
// without any, the text is empty.
QString firstThinkingText(const QList<StreamingPart> &parts)
{
    for (const StreamingPart &part : parts) {
        if (const auto *thinking = part.asThinking())
            return thinking->text;
    }
    return {};
}

} // namespace

StreamingPartsView::StreamingPartsView(ThinkingBlockView::Clock clock, QWidget *parent)
    : QWidget(parent), m_clock(std::move(clock)), m_stack(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(sectionSpacing);
}

// Groups parts in order. Reasoning A, reasoning B, call 1, reasoning C, text, call 2 give four
// sections: B with call 1, C alone, the text, and a tool group with call 2. A tool group keeps the
// round of its first call even when calls of other rounds join it.
QList<StreamingPartsView::Section> StreamingPartsView::makeSections(const QList<StreamingPart> &parts)
{
    QList<Section> sections;
    for (const StreamingPart &part : parts) {
        // Fetched anew on each pass, since an append may move the list's storage.
        Section *last = sections.isEmpty() ? nullptr : &sections.last();
        if (part.asThinking()) {
            // Newer reasoning replaces the older text while no tool call has joined the block.
            if (last && last->kind == Kind::thinking && !hasToolCall(last->parts))
                last->parts = {part};
            else
                sections.append(Section{Kind::thinking, 0, {part}});
        } else if (part.asText()) {
            // Adjacent text parts are not joined; the newer one stands for the whole text, so
            // "Hel" followed by "Hello" leaves "Hello".
            if (last && last->kind == Kind::text)
                last->parts = {part};
            else
                sections.append(Section{Kind::text, 0, {part}});
        } else if (const auto *call = part.asToolCall()) {
            // Calls right after reasoning stay in its block; after text they open a block of their own.
            if (!last || last->kind == Kind::text)
                sections.append(Section{Kind::toolGroup, call->round, {part}});
            else
                last->parts.append(part);
        }
    }
    return sections;
}

// The block has no parent yet; adding it to the layout gives it one. It shares this view's clock.
ThinkingBlockView *StreamingPartsView::makeThinkingBlock(const QString &text)
{
    return new ThinkingBlockView(text, 0, true, m_clock);
}

// Deletes any earlier placeholder and takes over the new one, which is deleted when the first
// parts arrive. Null just removes the current one.
void StreamingPartsView::setPlaceholderView(ThinkingBlockView *placeholder)
{
    removePlaceholder();
    m_placeholder = placeholder;
    if (placeholder)
        appendView(placeholder, false);
}

void StreamingPartsView::removePlaceholder()
{
    if (!m_placeholder)
        return;
    m_stack->removeWidget(m_placeholder);
    delete m_placeholder;
    m_placeholder = nullptr;
}

void StreamingPartsView::reset()
{
    removePlaceholder();
    removeEntriesFrom(0);
    m_activeThinking = nullptr;
}

// Hides QWidget::update(), so a plain repaint of this view must name the base class.
void StreamingPartsView::update(const QList<StreamingPart> &parts)
{
    if (parts.isEmpty()) {
        reset();
        return;
    }
    removePlaceholder();
    const QList<Section> sections = makeSections(parts);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i < m_entries.size() && m_entries[i].section.sameKind(sections[i])) {
            // Only the sections that changed are touched; while text streams that is the last one.
            if (m_entries[i].section.parts != sections[i].parts)
                updateEntry(m_entries[i], sections[i]);
            continue;
        }
        // The first mismatch drops this widget and all after it, which leaves exactly i entries
        // and lets the new one land at index i. With thinking and text shown, a list of thinking
        // and tool group updates the first and rebuilds the second.
        removeEntriesFrom(i);
        QWidget *view = makeView(sections[i]);
        // Only sections that join others slide in; the first one appears at once.
        appendView(view, !m_entries.isEmpty());
        m_entries.append(Entry{sections[i], view});
    }
    // Drops what is left when the new list is shorter than the shown one.
    removeEntriesFrom(sections.size());
    updateActiveThinkingBlock();
    updateGeometry();
}

QWidget *StreamingPartsView::makeView(const Section &section)
{
    if (section.kind == Kind::text) {
        auto *markdown = new MarkdownContentView;
        if (const auto *text = section.parts.first().asText())
            markdown->setMarkdown(text->text);
        return markdown;
    }
    // A tool group has no reasoning of its own, so its block starts with empty text.
    ThinkingBlockView *block = makeThinkingBlock(section.kind == Kind::thinking ? firstThinkingText(section.parts) : QString());
    for (const StreamingPart &part : section.parts) {
        if (const auto *call = part.asToolCall())
            block->addToolCall(call->id, call->name, call->displayText, call->isComplete);
    }
    return block;
}

void StreamingPartsView::appendView(QWidget *view, bool animated)
{
    // The layout makes this view the parent. A child added to a visible parent stays hidden until
    // shown, hence the explicit show.
    m_stack->addWidget(view);
    view->show();
    if (animated)
        AppearEffect::animate(view, slideDistance, appearMilliseconds);
}

void StreamingPartsView::updateEntry(Entry &entry, const Section &section)
{
    switch (section.kind) {
    case Kind::text:
        if (const auto *text = section.parts.first().asText()) {
            if (auto *markdown = qobject_cast<MarkdownContentView *>(entry.view))
                markdown->setMarkdown(text->text);
        }
        break;
    case Kind::thinking:
        if (auto *block = qobject_cast<ThinkingBlockView *>(entry.view)) {
            block->updateContent(firstThinkingText(section.parts));
            updateToolCalls(*block, entry.section, section);
        }
        break;
    case Kind::toolGroup:
        if (auto *block = qobject_cast<ThinkingBlockView *>(entry.view))
            updateToolCalls(*block, entry.section, section);
        break;
    }
    // Stored last, because updateToolCalls compares the old section with the new one.
    entry.section = section;
}

// With a complete and b running on show, an update to a, b complete and c running skips a,
// completes b and adds c. A call still running is left as it is, even if its display text changed.
void StreamingPartsView::updateToolCalls(ThinkingBlockView &block, const Section &shown, const Section &section)
{
    // Calls already shown complete are left alone, so a long run of calls costs nothing per part.
    QSet<QString> completed;
    for (const StreamingPart &part : shown.parts) {
        if (const auto *call = part.asToolCall(); call && call->isComplete)
            completed.insert(call->id);
    }
    for (const StreamingPart &part : section.parts) {
        const auto *call = part.asToolCall();
        if (!call || completed.contains(call->id))
            continue;
        if (!block.hasToolCall(call->id))
            block.addToolCall(call->id, call->name, call->displayText, call->isComplete);
        else if (call->isComplete)
            block.completeToolCall(call->id, call->displayText);
    }
}

// Works from the end, so the entries before index keep their place. An index at or past the end
// removes nothing.
void StreamingPartsView::removeEntriesFrom(qsizetype index)
{
    while (m_entries.size() > index) {
        QWidget *view = m_entries.takeLast().view;
        m_stack->removeWidget(view);
        delete view;
    }
}

void StreamingPartsView::updateActiveThinkingBlock()
{
    // Text in last place means the reasoning before it is over, so no block streams then.
    ThinkingBlockView *candidate =
        m_entries.isEmpty() || m_entries.last().section.kind == Kind::text
            ? nullptr
            : qobject_cast<ThinkingBlockView *>(m_entries.last().view);
    // Every earlier block is done, also those made in one update with the sections after them
    // (a live row that joins a turn already under way).
    for (const Entry &entry : std::as_const(m_entries)) {
        if (auto *block = qobject_cast<ThinkingBlockView *>(entry.view); block && block != candidate)
            block->setStreaming(false);
    }
    m_activeThinking = candidate;
    if (candidate)
        candidate->setStreaming(true);
}

// From top to bottom, without the placeholder; indexes match those of sectionKinds().
QList<QWidget *> StreamingPartsView::sectionViews() const
{
    QList<QWidget *> views;
    for (const Entry &entry : m_entries)
        views.append(entry.view);
    return views;
}

QList<StreamingPartsView::Section::Kind> StreamingPartsView::sectionKinds() const
{
    QList<Section::Kind> kinds;
    for (const Entry &entry : m_entries)
        kinds.append(entry.section.kind);
    return kinds;
}
