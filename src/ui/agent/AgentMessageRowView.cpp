/*
 * Builds one message row in one of two ways. A user row has no layout: its bubble, text and bar
 * are placed by hand from a text width measured once, and the size hints work from that same
 * measure. An assistant row stacks its content above its bar in a vertical layout. setupViews()
 * comes first and setupActionBar() last, because the bar needs the layout or the measured text; a
 * live row gets its bar only in finishStreaming(). Pointer, keyboard focus and the always-visible
 * flag all act on the bar through setActionBarOpacity().
 */
#include "ui/agent/AgentMessageRowView.h"

#include "ui/agent/MessageActionBars.h"
#include "ui/agent/StreamingPartsView.h"
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverTracking.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QApplication>
#include <QFocusEvent>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QTextCharFormat>

#include <cmath>
#include <memory>

namespace {

constexpr int userFontSize = 13;

// The accent bubble behind a user message, coloured for the appearance it paints in.
class UserBubble : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The appearance is looked up on each paint, so a repaint is enough to pick up a change of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(NamedTint::appAccent, AppearanceService::isDarkFor(this)));
        const qreal radius = AgentMessageRowView::bubbleRadius;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

// The text goes in before the bar, since placing a user row's bar also sizes the bubble from the
// measured text.
AgentMessageRowView::AgentMessageRowView(AgentMessageRole role, const QString &content, const QDateTime &createdAt,
                                         std::optional<AgentMessageFeedback> feedback, QWidget *parent)
    : QWidget(parent), m_role(role)
{
    setupViews({});
    if (role == AgentMessageRole::user)
        setUserText(content);
    else if (m_markdownContentView && !content.isEmpty())
        m_markdownContentView->setMarkdown(content);
    setupActionBar(createdAt, feedback);
}

// No bar is made here, so actionBar() is null and opacity changes are ignored until
// finishStreaming().
AgentMessageRowView::AgentMessageRowView(StreamingTag, ThinkingBlockView::Clock clock, QWidget *parent)
    : QWidget(parent), m_role(AgentMessageRole::assistant), m_isStreamingRow(true)
{
    setupViews(std::move(clock));
}

AgentMessageRowView *AgentMessageRowView::makeStreamingRow(ThinkingBlockView::Clock clock, QWidget *parent)
{
    return new AgentMessageRowView(StreamingTag{}, std::move(clock), parent);
}

void AgentMessageRowView::setupViews(ThinkingBlockView::Clock clock)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Every row has the text view; only a user row places it.
    m_textView = new MarkdownLabel;
    if (m_role == AgentMessageRole::user) {
        // A user row has no layout to answer for it, so the policy itself says that height follows
        // width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        m_containerView = new UserBubble(this);
        m_containerView->setObjectName(QStringLiteral("AgentUserBubble"));
        m_textView->setParent(m_containerView);
        return;
    }
    m_textView->setParent(this);
    m_textView->hide();
    m_contentLayout = new QVBoxLayout(this);
    m_contentLayout->setContentsMargins(0, contentTopInset, 0, contentBottomInset);
    // The gap plus a button's side add up to actionBarSpace, the same room a user row keeps for
    // its bar.
    m_contentLayout->setSpacing(actionBarSpace - MessageActionBarButton::side);
    if (m_isStreamingRow)
        attachContentView(m_streamingPartsView = new StreamingPartsView(std::move(clock)));
    else
        attachContentView(m_markdownContentView = new MarkdownContentView);
}

// Index 0 keeps the content above the bar whichever of them is added first.
void AgentMessageRowView::attachContentView(QWidget *view)
{
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_contentLayout->insertWidget(0, view);
}

void AgentMessageRowView::setUserText(const QString &text)
{
    m_textView->setContent([text](QTextCursor &cursor, bool) {
        QTextBlockFormat block = cursor.blockFormat();
        block.setLineHeight(userLineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
        QTextCharFormat format;
        format.setFont(ViewStyle::font(userFontSize));
        // White on the accent in either appearance.
        format.setForeground(SystemColors::color(NamedTint::agentUserText, false));
        // The captured text is const inside this lambda, so the replacement works on a copy. Line
        // separators keep the message a single block, and the line height set above then covers
        // all its lines.
        QString lines = text;
        cursor.insertText(lines.replace(u'\n', QChar::LineSeparator), format);
    });
    // The natural width does not depend on the row, so it is measured once.
    std::unique_ptr<QTextDocument> measure(m_textView->document()->clone());
    // A width of -1 turns wrapping off, so idealWidth() gives the longest line. The clone takes
    // this change and the label's own document keeps its width.
    measure->setTextWidth(-1);
    m_naturalTextWidth = measure->idealWidth();
    updateGeometry();
    updateUserBubbleSize();
}

// The text may use the bubble's share of the row less the padding: a 400 wide row gives 320 - 24 =
// 296. A natural width of 100.2 becomes 101, while 500 is cut to 296 and wraps. A row of 30 or
// less leaves nothing, and the early return also keeps the clamp's upper bound from falling below
// 1.
QSize AgentMessageRowView::userTextSize(int rowWidth) const
{
    const int maximum = std::max(0, int(rowWidth * bubbleWidthShare) - 2 * bubbleHorizontalPadding);
    if (maximum == 0)
        return {1, 1};
    const int width = std::clamp(int(std::ceil(m_naturalTextWidth)), 1, maximum);
    return {width, std::max(1, m_textView->heightForWidth(width))};
}

// Nothing else positions the bubble, so this has to run after a change of row size, text or bar.
// In a 400 wide row, text 101 wide makes a bubble of 125 starting at x = 275. The bar sits on the
// row's bottom edge, in the space that heightForWidth() adds for it.
void AgentMessageRowView::updateUserBubbleSize()
{
    if (m_role != AgentMessageRole::user)
        return;
    const QSize text = userTextSize(width());
    const QSize bubble(text.width() + 2 * bubbleHorizontalPadding, text.height() + 2 * bubbleVerticalPadding);
    m_containerView->setGeometry(width() - bubble.width(), 0, bubble.width(), bubble.height());
    m_textView->setGeometry(bubbleHorizontalPadding, bubbleVerticalPadding, text.width(), text.height());
    if (m_userActionBar) {
        const QSize bar = m_userActionBar->sizeHint();
        m_userActionBar->setGeometry(width() - userBarTrailingInset - bar.width(), height() - bar.height(), bar.width(),
                                     bar.height());
    }
}

bool AgentMessageRowView::hasHeightForWidth() const
{
    return m_role == AgentMessageRole::user || QWidget::hasHeightForWidth();
}

// Text 16 high needs 16 + 16 = 32, and 60 once the bar exists.
int AgentMessageRowView::heightForWidth(int width) const
{
    if (m_role != AgentMessageRole::user)
        return QWidget::heightForWidth(width);
    return userTextSize(width).height() + 2 * bubbleVerticalPadding + (m_userActionBar ? actionBarSpace : 0);
}

// The height is asked for a row wide enough that the bubble's share still holds the unwrapped
// text: natural width 100 gives a bubble of 124 and a row of 155, whose 80 percent is 124 again.
QSize AgentMessageRowView::sizeHint() const
{
    if (m_role != AgentMessageRole::user)
        return QWidget::sizeHint();
    const int width = int(std::ceil(m_naturalTextWidth)) + 2 * bubbleHorizontalPadding;
    return {width, heightForWidth(int(std::ceil(width / bubbleWidthShare)))};
}

// A user row claims no minimum, so a long message wraps instead of holding its container wide.
QSize AgentMessageRowView::minimumSizeHint() const
{
    return m_role == AgentMessageRole::user ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void AgentMessageRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateUserBubbleSize();
}

// The callbacks look up onRetry and onFeedbackChanged when a button is used, so the owner may set
// them after construction; an unset one is skipped.
void AgentMessageRowView::setupActionBar(const QDateTime &createdAt, std::optional<AgentMessageFeedback> feedback)
{
    QPointer<AgentMessageRowView> self(this);
    if (m_role == AgentMessageRole::assistant) {
        auto *bar = new AssistantMessageActionBar(this);
        bar->setCurrentFeedback(feedback);
        bar->updateFeedbackButtons();
        // Both thumbs share this handler, which passes on the feedback the bar holds at that
        // moment and not which button was used.
        const auto feedbackChanged = [self, bar] {
            if (self && self->onFeedbackChanged)
                self->onFeedbackChanged(bar->currentFeedback());
        };
        bar->onThumbsUp = feedbackChanged;
        bar->onThumbsDown = feedbackChanged;
        bar->onCopyText = [self] {
            if (self)
                self->copyAnswerText();
        };
        bar->onRetry = [self] {
            if (self && self->onRetry)
                self->onRetry();
        };
        m_assistantActionBar = bar;
        // The bottom inset applies only while the row has no bar.
        m_contentLayout->setContentsMargins(0, contentTopInset, 0, 0);
        m_contentLayout->addWidget(bar, 0, Qt::AlignLeft);
    } else {
        auto *bar = new UserMessageActionBar(createdAt, this);
        bar->onCopy = [self] {
            if (self)
                self->copyUserText();
        };
        m_userActionBar = bar;
        // The preferred height has just grown by actionBarSpace.
        updateGeometry();
    }
    QWidget *bar = actionBar();
    // The bar is faded rather than hidden, so it keeps its place in the row and its buttons can
    // still be reached with Tab. The bar owns the effect.
    m_actionBarOpacity = new QGraphicsOpacityEffect(bar);
    bar->setGraphicsEffect(m_actionBarOpacity);
    m_actionBarFade = new QVariantAnimation(this);
    connect(m_actionBarFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_actionBarOpacity->setOpacity(value.toReal()); });
    setActionBarOpacity(m_actionBarAlwaysVisible ? 1 : 0, false);
    for (QWidget *button : bar->findChildren<MessageActionBarButton *>())
        button->installEventFilter(this);
    // Needed when the row is already on screen, as it can be in finishStreaming(): a child added
    // to a visible parent does not show at once by itself.
    bar->show();
    updateUserBubbleSize();
    updateHoverTrackingArea(*this);
    // The pointer may already rest on the row, in which case no enter event would announce it.
    syncHoverState();
}

QWidget *AgentMessageRowView::actionBar() const
{
    if (m_role == AgentMessageRole::assistant)
        return m_assistantActionBar;
    return m_userActionBar;
}

qreal AgentMessageRowView::actionBarOpacity() const
{
    return m_actionBarOpacity ? m_actionBarOpacity->opacity() : 0;
}

// A running fade is stopped first, or its next step would overwrite the new value. A new fade
// starts from the current opacity, so one reversed at 0.4 goes on from 0.4 without a jump.
void AgentMessageRowView::setActionBarOpacity(qreal opacity, bool animated)
{
    if (!m_actionBarOpacity)
        return;
    m_actionBarFade->stop();
    const int duration = animated ? InterfaceEnvironment::motionDuration(this, hoverFadeMilliseconds, 0) : 0;
    if (duration <= 0) {
        m_actionBarOpacity->setOpacity(opacity);
        return;
    }
    m_actionBarFade->setStartValue(m_actionBarOpacity->opacity());
    m_actionBarFade->setEndValue(opacity);
    m_actionBarFade->setDuration(duration);
    m_actionBarFade->start();
}

// May be called before the bar exists: the flag is kept and setupActionBar() reads it.
void AgentMessageRowView::setActionBarAlwaysVisible(bool visible)
{
    m_actionBarAlwaysVisible = visible;
    if (visible)
        setActionBarOpacity(1, false);
    else if (!m_isHovering)
        setActionBarOpacity(0, false);
}

void AgentMessageRowView::syncHoverState()
{
    if (!actionBar())
        return;
    if (m_actionBarAlwaysVisible) {
        setActionBarOpacity(1, false);
        return;
    }
    if (!window() || !isVisible()) {
        setActionBarOpacity(0, false);
        return;
    }
    const bool hovering = updateHoverTrackingArea(*this) && !m_isStreamingRow;
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    setActionBarOpacity(hovering || m_isTabbedOnto ? 1 : 0, false);
}

bool AgentMessageRowView::eventFilter(QObject *watched, QEvent *event)
{
    // Tab onto the bar shows it; leaving it hides it again unless the pointer is on the row. The
    // focus has moved on already when the focus-out comes.
    if (event->type() == QEvent::FocusIn) {
        // Focus gained by a mouse click does not count, so a clicked button does not hold the bar
        // open after the pointer leaves.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            m_isTabbedOnto = true;
    } else if (event->type() == QEvent::FocusOut) {
        // Tabbing from one button to the next keeps the flag, as the newly focused widget is still
        // inside the bar. With no focused widget at all it is cleared.
        m_isTabbedOnto = m_isTabbedOnto && actionBar()->isAncestorOf(QApplication::focusWidget());
    } else {
        return QWidget::eventFilter(watched, event);
    }
    if (!m_actionBarAlwaysVisible)
        setActionBarOpacity(m_isHovering || m_isTabbedOnto ? 1 : 0, event->type() == QEvent::FocusOut);
    return QWidget::eventFilter(watched, event);
}

// A live row does not record the hover; setupActionBar() tests the pointer afresh when the reply
// is stored.
void AgentMessageRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_isStreamingRow || m_actionBarAlwaysVisible)
        return;
    m_isHovering = true;
    setActionBarOpacity(1, true);
}

void AgentMessageRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_actionBarAlwaysVisible)
        return;
    m_isHovering = false;
    if (!m_isTabbedOnto)
        setActionBarOpacity(0, true);
}

void AgentMessageRowView::finishStreaming(const QString &content, const QDateTime &createdAt,
                                          std::optional<AgentMessageFeedback> feedback)
{
    // Cleared before setupActionBar() runs, because syncHoverState() never counts a live row as
    // hovered.
    m_isStreamingRow = false;
    if (m_streamingPartsView) {
        // The parts view is replaced within the same layout, so the row widget and its place in
        // the list stay. Each call builds a new bar, so this is called once per row.
        m_contentLayout->removeWidget(m_streamingPartsView);
        delete m_streamingPartsView;
        m_streamingPartsView = nullptr;
        attachContentView(m_markdownContentView = new MarkdownContentView);
        m_markdownContentView->show();
    }
    if (!content.isEmpty() && m_markdownContentView)
        m_markdownContentView->setMarkdown(content);
    setupActionBar(createdAt, feedback);
}

// Repeated empty lists keep the placeholder that is already there instead of starting a new one.
// After finishStreaming() the parts are ignored.
void AgentMessageRowView::updateStreamingParts(const QList<StreamingPart> &parts)
{
    if (m_streamingPartsView) {
        if (!parts.isEmpty()) {
            m_streamingPartsView->update(parts);
        } else if (!m_streamingPartsView->placeholderView()) {
            m_streamingPartsView->reset();
            m_streamingPartsView->setPlaceholderView(m_streamingPartsView->makeThinkingBlock(QString()));
        }
    }
    updateGeometry();
}

void AgentMessageRowView::copyUserText() const
{
    QGuiApplication::clipboard()->setText(m_textView->text());
}

void AgentMessageRowView::copyAnswerText() const
{
    // A live row has no markdown view yet, so the clipboard is left as it was.
    if (m_markdownContentView)
        QGuiApplication::clipboard()->setText(m_markdownContentView->plainText());
}
