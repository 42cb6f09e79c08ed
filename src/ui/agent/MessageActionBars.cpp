/*
 * Draws the small icon buttons under chat messages and lines them up in two bars. A click runs the
 * button's onTap, which each bar fills with a closure that calls the bar's own callback, such as
 * onCopy or onRetry. Those callbacks are looked up at click time, so an owner may set them after
 * construction. Selection, check mark and icon scale are plain members that paintButton reads, so
 * a change to them shows only once a repaint follows.
 */
#include "ui/agent/MessageActionBars.h"

#include "model/HoverHighlight.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace {
constexpr qreal cornerRadius = 5;
} // namespace

MessageActionBarButton::MessageActionBarButton(const QString &symbolName, const QString &tooltip, QWidget *parent)
    : AgentPanelButton(parent), m_symbolName(symbolName), m_pop(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    setAccessibleName(tooltip);
    setCustomTooltip(this, tooltip, std::nullopt, TooltipPosition::top, 0.5, 6);
    // With the button as the timer's context, Qt drops the pending step if the button is destroyed
    // during the pause.
    scheduler = [this](std::chrono::milliseconds pause, std::function<void()> step) {
        QTimer::singleShot(pause, this, std::move(step));
    };
    // A pop from half size, settling like a spring.
    m_pop->setStartValue(0.5);
    m_pop->setEndValue(1.0);
    // OutBack runs past the end value before it settles, so the icon is briefly a little larger
    // than symbolSize.
    m_pop->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    connect(m_pop, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_iconScale = value.toReal();
        update();
    });
    // The lambda reads onTap at each click, so the bars can replace it after the button is built.
    connect(this, &QAbstractButton::clicked, this, [this] { onTap(); });
}

void MessageActionBarButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void MessageActionBarButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A selected button keeps the hover fill when the pointer is elsewhere; without a fill for the
    // state, only the icon is drawn.
    if (const auto fill = HoverHighlight::forHover(m_selected || isHovering(), dark)) {
        QColor colour(fill->red, fill->green, fill->blue);
        colour.setAlphaF(float(fill->opacity));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }
    // Selection is tested first, so hovering never weakens the tint of a selected button.
    const SystemColor tint = m_selected   ? SystemColor::label
                             : isHovering() ? SystemColor::secondaryLabel
                                          : SystemColor::tertiaryLabel;
    const QPixmap icon =
        SymbolImage::pixmap(shownSymbolName(), symbolSize, SystemColors::color(tint, dark), devicePixelRatioF());
    if (icon.isNull())
        return;
    // The scale changes only the drawn size, around the button's centre: at 0.5 the icon is 5.5
    // wide and starts at (24 - 5.5) / 2 = 9.25, at 1 it is 11 wide and starts at 6.5.
    const qreal size = symbolSize * m_iconScale;
    painter.drawPixmap(QRectF((width() - size) / 2, (height() - size) / 2, size, size), icon, QRectF(icon.rect()));
}

void MessageActionBarButton::pop()
{
    // Starting an animation that is already running does nothing, so it is stopped first and a
    // quick second pop begins again at half size.
    m_pop->stop();
    m_pop->setDuration(InterfaceEnvironment::motionDuration(this, 350, 0));
    m_pop->start();
}

void MessageActionBarButton::showCopiedFeedback()
{
    // Set before the pop, whose repaints then already draw the check mark.
    m_showingCheck = true;
    pop();
    // Every click restores on its own clock, as quick clicks each schedule their own.
    QPointer<MessageActionBarButton> self(this);
    // The step holds a guarded pointer because a replaced scheduler, unlike the default timer, may
    // still run it after the button is gone.
    scheduler(copiedDuration, [self] {
        if (!self || self->m_selected)
            return;
        self->m_showingCheck = false;
        self->pop();
    });
}

// The time is formatted once, with the default locale at construction; a later locale change does
// not reach the label.
UserMessageActionBar::UserMessageActionBar(const QDateTime &timestamp, QWidget *parent)
    : QWidget(parent), m_timeText(QLocale().toString(timestamp.time(), QLocale::ShortFormat)),
      m_copy(new MessageActionBarButton(QStringLiteral("doc.on.doc"), tr("Copy text"), this))
{
    auto *label = new QLabel(m_timeText, this);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    ViewStyle::followTextColor(label, SystemColor::secondaryLabel);
    QPointer<UserMessageActionBar> self(this);
    MessageActionBarButton *copy = m_copy;
    m_copy->onTap = [self, copy] {
        if (!self)
            return;
        // The callback returns nothing, so the check mark follows whatever it did.
        self->onCopy();
        copy->showCopiedFeedback();
    };
    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(label);
    stack->addWidget(m_copy);
    setFixedHeight(MessageActionBarButton::side);
}

AssistantMessageActionBar::AssistantMessageActionBar(QWidget *parent)
    : QWidget(parent), m_thumbsUp(new MessageActionBarButton(QStringLiteral("hand.thumbsup"), tr("Good response"), this)),
      m_thumbsDown(new MessageActionBarButton(QStringLiteral("hand.thumbsdown"), tr("Bad response"), this)),
      m_copy(new MessageActionBarButton(QStringLiteral("doc.on.doc"), tr("Copy as text"), this)),
      m_retry(new MessageActionBarButton(QStringLiteral("arrow.counterclockwise"), tr("Retry"), this))
{
    QPointer<AssistantMessageActionBar> self(this);
    // Both thumbs go through toggle, so the stored choice and the buttons' look change together.
    m_thumbsUp->onTap = [self] {
        if (self)
            self->toggle(AgentMessageFeedback::up);
    };
    m_thumbsDown->onTap = [self] {
        if (self)
            self->toggle(AgentMessageFeedback::down);
    };
    MessageActionBarButton *copy = m_copy;
    m_copy->onTap = [self, copy] {
        if (!self)
            return;
        self->onCopyText();
        copy->showCopiedFeedback();
    };
    m_retry->onTap = [self] {
        if (self)
            self->onRetry();
    };
    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    for (QWidget *button : {m_thumbsUp, m_thumbsDown, m_copy, m_retry})
        stack->addWidget(button);
    setFixedHeight(MessageActionBarButton::side);
}

// Choosing the current thumb again clears the choice: up then up leaves none, up then down leaves
// down. The callback also runs on clearing, and after the state has changed, so a listener can
// read currentFeedback() to tell the cases apart.
void AssistantMessageActionBar::toggle(AgentMessageFeedback feedback)
{
    m_currentFeedback = m_currentFeedback == feedback ? std::nullopt : std::optional(feedback);
    updateFeedbackButtons();
    if (feedback == AgentMessageFeedback::up)
        onThumbsUp();
    else
        onThumbsDown();
}

// An empty choice equals neither value, so both thumbs are deselected. setCurrentFeedback only
// stores the choice and needs this call afterwards to show it.
void AssistantMessageActionBar::updateFeedbackButtons()
{
    m_thumbsUp->setSelected(m_currentFeedback == AgentMessageFeedback::up);
    m_thumbsDown->setSelected(m_currentFeedback == AgentMessageFeedback::down);
}
