/*
 * Creates all controls of the bar once and afterwards only shows, hides or restyles them. The
 * setters for the pending action and the copy feedback store the new state and call
 * updateControls(), which works out the look of the controls from both. Clicks reach the owner's
 * callbacks through call(), which skips an unset one. Showing and hiding the whole bar is
 * separate: it changes opacity, pointer and focus handling but not the layout.
 */
#include "ui/documents/HoverActionButtons.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/ButtonStyle.h"
#include "ui/kit/GlassBackground.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SystemColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QtMath>

namespace {

constexpr qreal barRadius = 6;
constexpr int barPadding = 3;
constexpr int fadeMs = 200;
constexpr int confirmTrailingSpace = 4;
constexpr int textSize = 10;
constexpr int symbolSize = 10;

// An icon button of the bar: a 10-point symbol in gray inside the hover action button style, its
// tooltip shown while the pointer rests on it.
IconButton *actionButton(const QString &symbolName, std::function<void()> action, const QString &tooltipText,
                         QWidget *parent)
{
    auto *button = new IconButton(ButtonStyle::HoverActionButtonStyle, symbolName, parent);
    button->setSymbolSize(symbolSize);
    button->setTint(NamedTint::gray);
    button->setTooltipText(tooltipText);
    // The button is also the context object, so the connection ends with it.
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    return button;
}

// "Save", "Delete" and "Cancel": a text label in the hover action text style, over an optional
// fixed plate.
IconButton *textButton(const QString &text, ButtonStyle style, ColorRole tint, QWidget *parent)
{
    auto *button = new IconButton(style, QString(), parent);
    button->setText(text);
    QFont font = button->font();
    font.setPixelSize(textSize);
    button->setFont(font);
    button->setTint(tint);
    return button;
}

// The system divider between the confirm group and the copy button: 12 points high with
// 4 points on either side.
class BarSeparator : public QWidget {
public:
    explicit BarSeparator(QWidget *parent) : QWidget(parent) { setFixedSize(1 + 2 * 4, 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor color = SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this));
        // The width is 1 + 2 * 4 = 9 and 9 / 2 gives 4 in whole numbers, so the line covers x = 4
        // with 4 points free on each side.
        painter.fillRect(QRect(width() / 2, 0, 1, height()), color);
    }
};

} // namespace

// The lambdas read the callbacks at click time, so the owner can set or replace them after
// construction.
HoverActionButtons::HoverActionButtons(QWidget *parent)
    : QWidget(parent),
      m_editButton(actionButton(QStringLiteral("pencil.line"), [this] { call(onEdit); }, tr("Mark for Update"), this)),
      m_confirmButton(textButton(tr("Save"), ButtonStyle::HoverActionConfirmButtonStyle, SystemColor::label, this)),
      m_cancelButton(textButton(tr("Cancel"), ButtonStyle::HoverActionButtonStyleText, SystemColor::systemRed, this)),
      m_separator(new BarSeparator(this)),
      m_copyButton(actionButton(QStringLiteral("clipboard"), [this] { call(onCopy); }, tr("Copy to clipboard"), this)),
      m_deleteButton(actionButton(QStringLiteral("trash"), [this] { call(onDelete); }, tr("Mark for Deletion"), this)),
      m_saveShortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this)),
      m_opacityEffect(new QGraphicsOpacityEffect(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
    layout->setSpacing(0);
    // Makes the bar follow the layout's size hint, so it grows and shrinks as controls are shown
    // and hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_editButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_confirmButton, 0, Qt::AlignVCenter);
    // This spacer is item 2 of the layout, after the pencil and the confirm button.
    // updateControls() finds it by that index, so an item inserted before it means changing the
    // index there too.
    layout->addSpacing(confirmTrailingSpace);
    layout->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_separator, 0, Qt::AlignVCenter);
    layout->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_deleteButton, 0, Qt::AlignVCenter);

    connect(m_confirmButton, &QAbstractButton::clicked, this, [this] { call(onSave); });
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { call(onCancel); });
    // Command-S confirms a pending update; with several cards waiting, Qt fires none of them.
    m_saveShortcut->setContext(Qt::WindowShortcut);
    // Going through the button's click gives the shortcut the same path to onSave as the pointer.
    connect(m_saveShortcut, &QShortcut::activated, m_confirmButton, &QAbstractButton::click);

    m_opacityEffect->setOpacity(1);
    setGraphicsEffect(m_opacityEffect);
    // Has to come after the layout is filled, because it reads the spacer from it.
    updateControls();
}

void HoverActionButtons::call(const std::function<void()> &callback) const
{
    if (callback)
        callback();
}

void HoverActionButtons::setBarVisible(bool visible, bool animated)
{
    if (visible == m_isVisible)
        return;
    // Changes at once, ahead of the fade, so isBarVisible() tells where the bar is heading and not
    // how opaque it is now.
    m_isVisible = visible;
    // A hidden bar keeps its place but lets the pointer through to the card and takes no focus.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // The search also finds buttons that are hidden at the moment, so one that updateControls()
    // shows later already has the right focus policy.
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setFocusPolicy(visible ? Qt::TabFocus : Qt::NoFocus);
    const qreal target = visible ? 1 : 0;
    if (!animated) {
        // A fade still running would overwrite the opacity set below.
        if (m_fade)
            m_fade->stop();
        m_opacityEffect->setOpacity(target);
        return;
    }
    if (!m_fade) {
        m_fade = new QPropertyAnimation(m_opacityEffect, "opacity", this);
        m_fade->setDuration(fadeMs);
        m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    }
    m_fade->stop();
    // Starting from the current opacity avoids a jump when the direction turns midway: a fade-out
    // stopped at 0.4 goes from 0.4 back to 1, again over the full 200 ms.
    m_fade->setStartValue(m_opacityEffect->opacity());
    m_fade->setEndValue(target);
    m_fade->start();
}

void HoverActionButtons::setShowCopyFeedback(bool show)
{
    if (show == m_showCopyFeedback)
        return;
    m_showCopyFeedback = show;
    updateControls();
}

void HoverActionButtons::setPendingAction(std::optional<DocumentAction> action)
{
    if (action == m_pendingAction)
        return;
    m_pendingAction = action;
    updateControls();
}

void HoverActionButtons::updateControls()
{
    const bool pending = m_pendingAction.has_value();
    // An empty optional compares unequal to any action, so this is false when nothing is pending.
    const bool deleting = m_pendingAction == DocumentAction::delete_;
    m_editButton->setVisible(!pending);
    m_confirmButton->setVisible(pending);
    m_cancelButton->setVisible(pending);
    m_separator->setVisible(pending);
    // The layout's spacing after the confirm button goes with it.
    if (auto *spacer = layout()->itemAt(2)->spacerItem())
        spacer->changeSize(pending ? confirmTrailingSpace : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size does not make the layout recalculate, so it is invalidated by hand.
    layout()->invalidate();
    m_confirmButton->setText(deleting ? tr("Delete") : tr("Save"));
    m_confirmButton->setButtonStyle(deleting ? ButtonStyle::HoverActionDestructiveButtonStyle
                                             : ButtonStyle::HoverActionConfirmButtonStyle);
    // Enabled only for a pending update, so the shortcut cannot confirm a deletion.
    m_saveShortcut->setEnabled(m_pendingAction == DocumentAction::update);

    m_copyButton->crossFadeToSymbol(m_showCopyFeedback ? QStringLiteral("checkmark") : QStringLiteral("clipboard"));
    // A click calls onDelete whether or not a deletion is pending; only the symbol, tooltip and
    // tint change here, so the owner has to tell marking from unmarking.
    m_deleteButton->crossFadeToSymbol(deleting ? QStringLiteral("trash.slash") : QStringLiteral("trash"));
    m_deleteButton->setTooltipText(deleting ? tr("Unmark for Deletion") : tr("Mark for Deletion"));
    m_deleteButton->setTint(deleting ? ColorRole(SystemColor::systemRed) : ColorRole(NamedTint::gray));
}

void HoverActionButtons::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const QRectF bounds(rect());
    QPainterPath outline;
    // The half-point inset keeps the 1-point border inside the widget: at a width of 100 the
    // outline runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    outline.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), barRadius, barRadius);
    painter.setClipPath(outline);
    GlassBackgroundStyle{barRadius}.paint(painter, bounds, dark);
    // The clip follows the middle of the border, so leaving it on would cut off the outer half of
    // the stroke.
    painter.setClipping(false);
    painter.strokePath(outline, QPen(SystemColors::color(SystemColor::separator, dark), 1));
}
