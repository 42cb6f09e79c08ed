/*
 * Shows reasoning and tool calls as a block that opens and closes under a clickable title.
 * Children are placed by hand: a target height is measured from the contents, stored together with
 * the gap under the header, and turned into positions, while the size hint reports the sum to the
 * outer layout. Streaming opens the block and starts the shimmer; finishing happens once, sets the
 * final title and closes it. New text replaces the whole reasoning, whereas tool calls are added
 * one by one to groups, and both then measure again and scroll to the newest content.
 */
#include "ui/agent/markdown/ThinkingBlockView.h"

#include "platform/Graphemes.h"
#include "services/agent/AgentToolCallDisplay.h"
#include "ui/agent/markdown/BlockPainting.h"
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/ScrollAnchor.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverBackground.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int titleInset = 6;
constexpr qreal headerCornerRadius = 6;
constexpr int titleToChevron = 4;
constexpr int chevronWidth = 12;
constexpr int chevronSize = 10;
constexpr int contentIndent = 8;
constexpr int ringSide = 7;
constexpr int ringTop = 5;
constexpr int ringToReasoning = 6;
constexpr int lineWidth = 2; // 1.5 rounded to the pixel grid
constexpr int ringToLine = 4;
constexpr int toolAreaGap = 8;
constexpr int toolAreaReserve = 16;
constexpr qreal shimmerInset = -24;

QFont titleFont()
{
    return ViewStyle::font(13, QFont::Medium);
}

class TitleText : public QWidget
{
public:
    explicit TitleText(QWidget *parent) : QWidget(parent) {}

    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        // No layout holds the title, so it sizes itself to its text.
        resize(sizeHint());
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(titleFont());
        return {metrics.horizontalAdvance(m_text), metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(titleFont());
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
};

// The hollow ring at the top of the reasoning.
class Ring : public QWidget
{
public:
    explicit Ring(QWidget *parent) : QWidget(parent) { setFixedSize(ringSide, ringSide); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppearanceService::isDarkFor(this);
        const QColor tint = block_painting::contrastTint(dark);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColors::withOpacity(tint, dark ? 0.35 : 0.25), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half of the 1.5 pen, so the stroke stays inside the 7-point square.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

class TimelineLine : public QWidget
{
public:
    explicit TimelineLine(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
    }
};

qint64 steadyMilliseconds()
{
    // Wall-clock time, used when the constructor gets no clock; the block works only with the
    // difference between two readings.
    return QDateTime::currentMSecsSinceEpoch();
}

// Prefers the height for the width, and falls back to the size hint when the widget has none or
// reports zero or less.
int fittingHeight(QWidget *widget, int width)
{
    if (widget->hasHeightForWidth()) {
        const int height = widget->heightForWidth(width);
        if (height > 0)
            return height;
    }
    return widget->sizeHint().height();
}

} // namespace

// The header a click, Space or Return toggles: the title, the chevron and the hover plate.
class ThinkingBlockView::HeaderArea : public PaintedButton
{
public:
    explicit HeaderArea(ThinkingBlockView *block) : PaintedButton(block), m_block(block)
    {
        setFiresOnPress(true);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, block, &ThinkingBlockView::toggleExpanded);
    }
    // The block is going: the header, hidden as the block's window closes, tells it nothing more.
    void forgetBlock() { m_block = nullptr; }

protected:
    void paintButton(QPainter &painter, bool dark) override
    {
        painter.setRenderHint(QPainter::Antialiasing);
        // The chevron stays away while a block built for streaming waits for its first
        // setStreaming(true).
        if (!m_block || !m_block->m_chevronVisible)
            return;
        block_painting::drawSymbol(painter, this, m_block->chevronSymbolName(), chevronSize,
                                   QRectF(width() - titleInset - chevronWidth, 0, chevronWidth, height()),
                                   SystemColors::color(SystemColor::tertiaryLabel, dark));
    }

    void setHovering(bool hovering) override
    {
        PaintedButton::setHovering(hovering);
        if (m_block)
            m_block->setHovering(hovering);
    }

private:
    ThinkingBlockView *m_block;
};

ThinkingBlockView::ThinkingBlockView(const QString &content, qint64 duration, bool isStreaming, Clock clock,
                                     QWidget *parent)
    : QWidget(parent), m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come first: everything below, layoutContent included, uses the child widgets without
    // testing for them.
    setupViews();
    m_extractedTitle = extractTitle(content);
    const QString body = stripTitle(content);
    m_markdownView->setMarkdown(body);
    m_hasReasoning = !body.trimmed().isEmpty();
    updateReasoningVisibility();
    setTitle(QStringLiteral("Thinking..."));
    // A streaming block only starts its shimmer here; the start time, the chevron and the opening
    // wait for setStreaming(true). Any other block counts as finished at once and shows the given
    // duration, in seconds.
    if (isStreaming) {
        m_shimmer.start(m_titleLabel, shimmerInset);
    } else {
        m_isFinished = true;
        m_chevronVisible = true;
        updateTitle(duration);
    }
    layoutContent();
}

ThinkingBlockView::~ThinkingBlockView()
{
    // The header is a child, deleted only by the base class's destructor when this class's members
    // are already gone, so its pointer back is cleared before that.
    m_headerArea->forgetBlock();
}

QWidget *ThinkingBlockView::headerArea() const
{
    return m_headerArea;
}

void ThinkingBlockView::setupViews()
{
    m_headerArea = new HeaderArea(this);
    m_headerArea->setAccessibleName(tr("Thinking"));
    setAccessibleExpanded(m_headerArea, m_isExpanded);
    m_titleLabel = new TitleText(m_headerArea);
    m_contentContainer = new QWidget(this);
    m_bulletDot = new Ring(m_contentContainer);
    m_timelineLine = new TimelineLine(m_contentContainer);
    auto *document = new QWidget;
    auto *documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    m_markdownView = new MarkdownContentView(document);
    documentLayout->addWidget(m_markdownView);
    // Takes up the spare height when the document is stretched to the viewport, keeping the text
    // at the top.
    documentLayout->addStretch(1);
    m_reasoningScrollView = ScrollAnchor::makeScrollView(document, m_contentContainer);
    m_reasoningScrollAnchor = new ScrollAnchor(m_reasoningScrollView, this);
}

// The title is the bold run that opens the text: "**Plan**" followed by more text gives "Plan".
// There is none while the closing asterisks are yet to arrive, nor when nothing stands between the
// two pairs.
std::optional<QString> ThinkingBlockView::extractTitle(const QString &text)
{
    if (!text.startsWith(QStringLiteral("**")) || graphemeCount(text) <= 4)
        return std::nullopt;
    const qsizetype closing = text.indexOf(QStringLiteral("**"), 2);
    if (closing < 0 || closing == 2)
        return std::nullopt;
    return text.mid(2, closing - 2);
}

// Gives the text after the opening title and its line breaks: in "**Plan**\n\nText" the closing
// pair is at 6, the search starts at 8, and "Text" remains. Text without a leading bold run comes
// back whole.
QString ThinkingBlockView::stripTitle(const QString &text)
{
    if (!text.startsWith(QStringLiteral("**")))
        return text;
    if (graphemeCount(text) <= 4)
        return {};
    const qsizetype closing = text.indexOf(QStringLiteral("**"), 2);
    // An unclosed title yields nothing, so a half-streamed one does not show up as reasoning.
    if (closing < 0)
        return {};
    qsizetype start = closing + 2;
    while (start < text.size() && (text.at(start) == u'\n' || text.at(start) == u'\r'))
        ++start;
    return text.mid(start);
}

QString ThinkingBlockView::finishedTitle(qint64 seconds)
{
    // Zero also stands for an unknown time, as when the block finishes without ever having started
    // streaming.
    if (seconds < 1)
        return QStringLiteral("Thought");
    return QStringLiteral("Thought for %1 second%2").arg(seconds).arg(seconds == 1 ? QString() : QStringLiteral("s"));
}

QString ThinkingBlockView::chevronSymbolName() const
{
    return m_isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

void ThinkingBlockView::setTitle(const QString &title)
{
    m_title = title;
    // The cast holds because setupViews puts a TitleText there.
    static_cast<TitleText *>(m_titleLabel)->setText(title);
    const QSize titleSize = m_titleLabel->sizeHint();
    // The header is as wide as its parts, so only this stretch takes clicks: a title 60 wide gives
    // 6 + 60 + 4 + 12 + 6 = 88.
    m_headerArea->resize(titleInset + titleSize.width() + titleToChevron + chevronWidth + titleInset, headerHeight);
    m_titleLabel->move(titleInset, (headerHeight - titleSize.height()) / 2);
    m_headerArea->setAccessibleName(title);
}

void ThinkingBlockView::updateTitle(qint64 seconds)
{
    m_shimmer.stop(m_titleLabel);
    // A title found in the text wins over the elapsed time.
    if (m_extractedTitle && !m_extractedTitle->isEmpty())
        setTitle(*m_extractedTitle);
    else
        setTitle(finishedTitle(seconds));
    m_headerArea->update();
}

void ThinkingBlockView::updateTitleFromElapsedTime()
{
    qint64 seconds = 0;
    if (m_streamingStartTime)
        seconds = std::max<qint64>(1, (m_clock() - *m_streamingStartTime) / 1000);
    updateTitle(seconds);
}

void ThinkingBlockView::updateReasoningVisibility()
{
    m_bulletDot->setVisible(m_hasReasoning);
    m_timelineLine->setVisible(m_hasReasoning);
    layoutContent();
}

// Measures the open content at the present width. It also stores the reasoning's share in
// m_reasoningHeight, which layoutContent reads, so a layout has to follow each call for the
// children to match.
int ThinkingBlockView::targetContentHeight()
{
    const int containerWidth = std::max(0, width() - contentIndent);
    // The ring's column is taken off only when there is reasoning: a block 300 wide leaves 292,
    // then 279 for the text.
    const int reasoningWidth = std::max(0, containerWidth - (m_hasReasoning ? ringSide + ringToReasoning : 0));
    int reasoning = 0;
    if (m_hasReasoning) {
        reasoning = fittingHeight(m_markdownView, reasoningWidth);
        // Reasoning that reports no usable height still gets some room.
        if (reasoning <= 0)
            reasoning = 20;
        reasoning = std::min(reasoning, maximumAreaHeight);
    }
    m_reasoningHeight = reasoning;
    int height = reasoning;
    if (m_toolDocument) {
        const int tools = fittingHeight(m_toolDocument, reasoningWidth);
        // Each area is capped on its own and scrolls beyond that. Below the cap, reasoning of 100
        // and tools of 50 make 166: the tools start at 108, after the gap of 8, and have 58, which
        // leaves 8 to spare.
        if (tools > 0)
            height += std::min(tools, maximumAreaHeight) + (m_hasReasoning ? toolAreaReserve : 0);
    }
    return height;
}

void ThinkingBlockView::setContentGeometry(int containerHeight, int topGap)
{
    // Unchanged values end here without a layout, so a caller that changed only m_reasoningHeight
    // has to lay out itself.
    if (containerHeight == m_containerHeight && topGap == m_topGap)
        return;
    m_containerHeight = containerHeight;
    m_topGap = topGap;
    layoutContent();
    updateGeometry();
}

void ThinkingBlockView::followContentHeight()
{
    // While the animation runs it owns the height, and setting another would make the block jump;
    // a later call catches up with content that grew meanwhile.
    if (!m_isExpanded || (m_expansion && m_expansion->state() == QAbstractAnimation::Running))
        return;
    const int target = targetContentHeight();
    // A difference of one is not passed to the outer layout, but the children are still placed, as
    // the measuring may have changed the reasoning's share.
    if (std::abs(target - m_containerHeight) > 1)
        setContentGeometry(target, contentGap);
    else
        layoutContent();
}

void ThinkingBlockView::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    setAccessibleExpanded(m_headerArea, expanded);
    if (expanded) {
        // Opening goes back to following the newest content, wherever the user had scrolled
        // before.
        m_reasoningScrollAnchor->setUserScrolled(false);
        if (m_toolScrollAnchor)
            m_toolScrollAnchor->setUserScrolled(false);
    }
    m_headerArea->update();
    // Closing does not measure, so m_reasoningHeight stays and the reasoning keeps its size,
    // clipped by the shrinking container instead of being squeezed.
    const int targetHeight = expanded ? targetContentHeight() : 0;
    const int targetGap = expanded ? contentGap : 0;
    // Stopped even for a change without motion, or a running animation would overwrite the new
    // geometry with its next value.
    if (m_expansion)
        m_expansion->stop();
    if (!animated) {
        setContentGeometry(targetHeight, targetGap);
        return;
    }
    if (!m_expansion) {
        m_expansion = new QVariantAnimation(this);
        connect(m_expansion, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // Height travels as x and gap as y, so one animation moves both in step.
            const QPointF heightAndGap = value.toPointF();
            setContentGeometry(int(std::round(heightAndGap.x())), int(std::round(heightAndGap.y())));
        });
    }
    m_expansion->setDuration(InterfaceEnvironment::motionDuration(this, expanded ? openMilliseconds : closeMilliseconds, 0));
    m_expansion->setEasingCurve(expanded ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // Starts from the geometry now shown: a block closed when it has opened to 80 of 200 shrinks
    // from 80 without a jump.
    m_expansion->setStartValue(QPointF(m_containerHeight, m_topGap));
    m_expansion->setEndValue(QPointF(targetHeight, targetGap));
    m_expansion->start();
}

void ThinkingBlockView::toggleExpanded()
{
    setExpanded(!m_isExpanded, true);
}

void ThinkingBlockView::collapseImmediately()
{
    if (!m_isExpanded)
        return;
    m_isExpanded = false;
    // A running animation would otherwise open the block again with its next value.
    if (m_expansion)
        m_expansion->stop();
    m_reasoningHeight = 0;
    setContentGeometry(0, 0);
    m_headerArea->update();
}

void ThinkingBlockView::setStreaming(bool streaming)
{
    // Finishing is final: after it, or in a block built as finished, neither value has an effect.
    if (m_isFinished)
        return;
    if (!streaming) {
        m_isFinished = true;
        updateTitleFromElapsedTime();
        collapseImmediately();
        return;
    }
    m_reasoningScrollAnchor->setUserScrolled(false);
    if (m_toolScrollAnchor)
        m_toolScrollAnchor->setUserScrolled(false);
    m_shimmer.start(m_titleLabel, shimmerInset);
    m_chevronVisible = true;
    m_headerArea->update();
    // Only the first call sets the start, so repeated ones do not shorten the time reported at the
    // end.
    if (!m_streamingStartTime)
        m_streamingStartTime = m_clock();
    if (!m_isExpanded)
        setExpanded(true, false);
}

void ThinkingBlockView::updateContent(const QString &text)
{
    // Expects the whole text so far, not the added piece. The title is only noted here; it appears
    // when the block finishes.
    m_extractedTitle = extractTitle(text);
    const QString body = stripTitle(text);
    m_markdownView->setMarkdown(body);
    const bool hasReasoning = !body.trimmed().isEmpty();
    // Settled before measuring, because the text's width and the target height both depend on
    // whether there is reasoning.
    if (hasReasoning != m_hasReasoning) {
        m_hasReasoning = hasReasoning;
        updateReasoningVisibility();
    }
    followContentHeight();
    updateGeometry();
    // Comes last, so that it scrolls within the new geometry.
    m_reasoningScrollAnchor->scrollToBottomIfNeeded(this);
}

void ThinkingBlockView::setHovering(bool hovering)
{
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    applyHoverBackground(*m_headerArea, hovering, headerCornerRadius);
}

QSize ThinkingBlockView::sizeHint() const
{
    // Closed, gap and container are both zero and the header's height alone remains.
    return {m_headerArea->width(), headerHeight + m_topGap + m_containerHeight};
}

QSize ThinkingBlockView::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void ThinkingBlockView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text differently, so the height is measured again.
    followContentHeight();
    // Needed for a closed or moving block, where the call above returns before placing anything.
    layoutContent();
}

void ThinkingBlockView::layoutContent()
{
    m_headerArea->move(0, 0);
    const int containerWidth = std::max(0, width() - contentIndent);
    // Children keep their own sizes and this container clips them, which is what makes the opening
    // and closing visible.
    m_contentContainer->setGeometry(contentIndent, headerHeight + m_topGap, containerWidth, m_containerHeight);
    // Closed, the reasoning and its tool calls are hidden, so a screen reader does not hear them as shown.
    m_contentContainer->setVisible(m_containerHeight > 0);
    const int areaLeft = m_hasReasoning ? ringSide + ringToReasoning : 0;
    const int areaWidth = std::max(0, containerWidth - areaLeft);
    const int reasoning = m_reasoningHeight;
    m_bulletDot->move(0, ringTop);
    m_reasoningScrollView->setGeometry(areaLeft, 0, areaWidth, m_hasReasoning ? reasoning : 0);
    // The line starts at 5 + 7 + 4 = 16, and at x = (7 - 2) / 2 = 2 it runs under the middle of
    // the ring. For content shorter than 16 its height is held at zero.
    const int lineTop = ringTop + ringSide + ringToLine;
    // Runs on beside the tool calls when they stand below the reasoning, and otherwise ends with
    // it.
    const int lineBottom = m_toolCallContainer && m_toolAreaBelowReasoning ? m_containerHeight : reasoning;
    m_timelineLine->setGeometry((ringSide - lineWidth) / 2, lineTop, lineWidth, std::max(0, lineBottom - lineTop));
    if (m_toolCallContainer) {
        const int top = m_toolAreaBelowReasoning ? reasoning + toolAreaGap : 0;
        m_toolCallContainer->setGeometry(areaLeft, top, areaWidth, std::max(0, m_containerHeight - top));
        m_toolScrollView->setGeometry(0, 0, m_toolCallContainer->width(), m_toolCallContainer->height());
    }
}

// Built on the first tool call, so a block without any has neither the area nor its height.
void ThinkingBlockView::setupToolCallContainer()
{
    m_toolCallContainer = new QWidget(m_contentContainer);
    m_toolDocument = new QWidget;
    m_toolGroupStack = new QVBoxLayout(m_toolDocument);
    m_toolGroupStack->setContentsMargins(0, 0, 0, 0);
    m_toolGroupStack->setSpacing(12);
    // Keeps the groups at the top; groupFor counts on this stretch being the last item.
    m_toolGroupStack->addStretch(1);
    m_toolScrollView = ScrollAnchor::makeScrollView(m_toolDocument, m_toolCallContainer);
    m_toolAreaBelowReasoning = m_hasReasoning;
    m_toolScrollAnchor = new ScrollAnchor(m_toolScrollView, this);
    // A child made under a parent already on screen starts hidden.
    m_toolCallContainer->show();
    layoutContent();
}

// Finds the key's group or appends a new one, so groups stand in the order of their first call.
// The reference points into m_toolCallGroups and must not be kept past another append.
ToolCallGroup &ThinkingBlockView::groupFor(const QString &key)
{
    for (ToolCallGroup &group : m_toolCallGroups) {
        if (group.toolName == key)
            return group;
    }
    auto *container = new ToolCallGroupView(key, m_toolDocument);
    // Before the closing stretch.
    m_toolGroupStack->insertWidget(m_toolGroupStack->count() - 1, container);
    container->show();
    m_toolCallGroups.append(ToolCallGroup{key, container, {}});
    return m_toolCallGroups.last();
}

// Calls whose names give the same group key share a group. The id is not compared with earlier
// ones, so a repeated id adds another pill; hasToolCall answers that question beforehand.
void ThinkingBlockView::addToolCall(const QString &id, const QString &name, const QString &displayText, bool isComplete)
{
    if (!m_toolCallContainer)
        setupToolCallContainer();
    ToolCallGroup &group = groupFor(toolGroupKey(name));
    auto *pill = new ToolCallPill(name, displayText, isComplete);
    group.container->addPill(pill);
    group.rows.append(ToolCallRow{id, pill});
    // The new pill may raise the target height, so the block is measured before the tool area
    // scrolls to its end.
    followContentHeight();
    updateGeometry();
    m_toolScrollAnchor->scrollToBottomIfNeeded(this);
}

bool ThinkingBlockView::hasToolCall(const QString &id) const
{
    for (const ToolCallGroup &group : m_toolCallGroups) {
        for (const ToolCallRow &row : group.rows) {
            if (row.id == id)
                return true;
        }
    }
    return false;
}

// Only the first row with the id is completed, and an unknown id changes nothing.
void ThinkingBlockView::completeToolCall(const QString &id, const QString &displayText)
{
    for (ToolCallGroup &group : m_toolCallGroups) {
        for (ToolCallRow &row : group.rows) {
            if (row.id == id) {
                row.pill->complete(displayText);
                return;
            }
        }
    }
}
