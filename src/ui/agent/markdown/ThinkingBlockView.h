#pragma once

// The collapsible block of an answer's reasoning with the tool calls of the same stretch. Live,
// its header reads "Thinking..." under the shimmer and it opens by itself; finished, the header
// names how long the model thought (or the bold title its reasoning began with) and it closes.
// A click on the header opens or closes it at any time.

#include "ui/agent/ShimmerLayer.h"
#include "ui/agent/markdown/ToolCallGroupView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MarkdownContentView;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;
class ScrollAnchor;

class ThinkingBlockView : public QWidget
{
    Q_OBJECT
public:
    // Milliseconds on a steady clock; tests give their own.
    using Clock = std::function<qint64()>;

    static constexpr int headerHeight = 22;
    static constexpr int contentGap = 4;
    static constexpr int maximumAreaHeight = 178;
    static constexpr int openMilliseconds = 250;
    static constexpr int closeMilliseconds = 200;

    // duration: whole seconds of a finished block; a live block (isStreaming) shimmers until
    // its live phase ends.
    ThinkingBlockView(const QString &content, qint64 duration, bool isStreaming, Clock clock = {},
                      QWidget *parent = nullptr);
    ~ThinkingBlockView() override;

    // The whole reasoning so far; the header keeps its text until the block finishes.
    void updateContent(const QString &text);
    // true: this block is the one streaming now; false: its live phase is over. Ignored once finished.
    void setStreaming(bool streaming);
    void collapseImmediately();
    void updateTitleFromElapsedTime();
    void toggleExpanded();
    void setExpanded(bool expanded, bool animated);

    // Callers test hasToolCall first; a call joins the first group of its kind.
    void addToolCall(const QString &id, const QString &name, const QString &displayText, bool isComplete);
    bool hasToolCall(const QString &id) const;
    void completeToolCall(const QString &id, const QString &displayText);

    QString title() const { return m_title; }
    bool isExpanded() const { return m_isExpanded; }
    bool isFinished() const { return m_isFinished; }
    bool isHovering() const { return m_isHovering; }
    bool hasReasoning() const { return m_hasReasoning; }
    bool isChevronVisible() const { return m_chevronVisible; }
    QString chevronSymbolName() const;
    std::optional<QString> extractedTitle() const { return m_extractedTitle; }
    std::optional<qint64> streamingStartTime() const { return m_streamingStartTime; }
    const ShimmerLayer &shimmer() const { return m_shimmer; }
    MarkdownContentView *markdownView() const { return m_markdownView; }
    QWidget *headerArea() const;
    QWidget *titleLabel() const { return m_titleLabel; }
    QWidget *bulletDot() const { return m_bulletDot; }
    QWidget *timelineLine() const { return m_timelineLine; }
    QScrollArea *reasoningScrollView() const { return m_reasoningScrollView; }
    QWidget *toolCallContainer() const { return m_toolCallContainer; }
    ScrollAnchor *reasoningScrollAnchor() const { return m_reasoningScrollAnchor; }
    ScrollAnchor *toolScrollAnchor() const { return m_toolScrollAnchor; }
    const QList<ToolCallGroup> &toolCallGroups() const { return m_toolCallGroups; }
    // Height of everything under the header now (animated), and what it would be when open.
    int contentHeight() const { return m_containerHeight; }
    int reasoningHeight() const { return m_reasoningHeight; }
    int targetContentHeight();
    const QVariantAnimation *expansionAnimation() const { return m_expansion; }

    // The bold title a reasoning text begins with, and what follows it.
    static std::optional<QString> extractTitle(const QString &text);
    static QString stripTitle(const QString &text);
    // "Thought", "Thought for 1 second", "Thought for 12 seconds".
    static QString finishedTitle(qint64 seconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class HeaderArea;

    void setupViews();
    void updateTitle(qint64 seconds);
    void setTitle(const QString &title);
    void updateReasoningVisibility();
    void followContentHeight();
    void setContentGeometry(int containerHeight, int topGap);
    void layoutContent();
    void setupToolCallContainer();
    ToolCallGroup &groupFor(const QString &key);
    void setHovering(bool hovering);

    Clock m_clock;
    QString m_title;
    HeaderArea *m_headerArea = nullptr;
    QWidget *m_titleLabel = nullptr;
    QWidget *m_contentContainer = nullptr;
    QWidget *m_bulletDot = nullptr;
    QWidget *m_timelineLine = nullptr;
    MarkdownContentView *m_markdownView = nullptr;
    QScrollArea *m_reasoningScrollView = nullptr;
    ScrollAnchor *m_reasoningScrollAnchor = nullptr;
    QWidget *m_toolCallContainer = nullptr;
    QWidget *m_toolDocument = nullptr;
    QVBoxLayout *m_toolGroupStack = nullptr;
    QScrollArea *m_toolScrollView = nullptr;
    ScrollAnchor *m_toolScrollAnchor = nullptr;
    QList<ToolCallGroup> m_toolCallGroups;
    QVariantAnimation *m_expansion = nullptr;
    ShimmerLayer m_shimmer;
    std::optional<QString> m_extractedTitle;
    std::optional<qint64> m_streamingStartTime;
    int m_containerHeight = 0;
    int m_topGap = 0;
    int m_reasoningHeight = 0;
    bool m_isExpanded = false;
    bool m_isHovering = false;
    bool m_isFinished = false;
    bool m_hasReasoning = false;
    bool m_chevronVisible = false;
    // Decided when the tool area is made: it sits under the reasoning and the line runs past it.
    bool m_toolAreaBelowReasoning = false;
};
