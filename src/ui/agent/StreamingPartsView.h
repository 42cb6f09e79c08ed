#pragma once

#include "model/StreamingPart.h"
#include "ui/agent/markdown/ThinkingBlockView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class MarkdownContentView;
class QVBoxLayout;

// The answer still being streamed: the controller's parts as a column of sections, reasoning and
// tool calls in thinking blocks and answer text as markdown. Each update lines the sections up
// with those shown by position and kind; a section that kept its kind is updated in place, so
// text, reasoning and tool progress grow without rebuilding. Only the last thinking block streams.
class StreamingPartsView : public QWidget {
    Q_OBJECT
public:
    struct Section {
        enum class Kind { thinking, text, toolGroup };
        Kind kind;
        qint64 round = 0; // of the first call, for a tool group
        QList<StreamingPart> parts; // never empty

        bool sameKind(const Section &other) const
        {
            return kind == other.kind && (kind != Kind::toolGroup || round == other.round);
        }
    };

    static constexpr int sectionSpacing = 8;
    static constexpr int slideDistance = 6;
    static constexpr int appearMilliseconds = 250;

    explicit StreamingPartsView(ThinkingBlockView::Clock clock = {}, QWidget *parent = nullptr);

    // The full current list of parts.
    void update(const QList<StreamingPart> &parts);
    // Removes the placeholder and every section; the active block is forgotten, not finished.
    void reset();

    // The running block shown before any part arrived; the row owns when it appears.
    ThinkingBlockView *placeholderView() const { return m_placeholder; }
    void setPlaceholderView(ThinkingBlockView *placeholder);
    ThinkingBlockView *makeThinkingBlock(const QString &text);

    ThinkingBlockView *activeThinkingView() const { return m_activeThinking; }
    QList<QWidget *> sectionViews() const;
    QList<Section::Kind> sectionKinds() const;

    static QList<Section> makeSections(const QList<StreamingPart> &parts);

private:
    struct Entry {
        Section section;
        QWidget *view;
    };

    QWidget *makeView(const Section &section);
    void appendView(QWidget *view, bool animated);
    void updateEntry(Entry &entry, const Section &section);
    void updateToolCalls(ThinkingBlockView &block, const Section &shown, const Section &section);
    void removeEntriesFrom(qsizetype index);
    void updateActiveThinkingBlock();
    void removePlaceholder();

    ThinkingBlockView::Clock m_clock;
    QVBoxLayout *m_stack;
    QPointer<ThinkingBlockView> m_activeThinking;
    ThinkingBlockView *m_placeholder = nullptr;
    QList<Entry> m_entries;
};
