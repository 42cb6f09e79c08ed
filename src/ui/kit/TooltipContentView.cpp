/*
 * Turns a tooltip's text and optional shortcut into a set of rectangles once, at construction, and
 * paints from them later. The widget's fixed size comes from the same layout, and measuring and
 * painting share one font, so the two must change together.
 */
#include "ui/kit/TooltipContentView.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>
#include <QtMath>

namespace {

QSizeF labelSize(const QString &text)
{
    const QFontMetricsF metrics(TooltipLayout::font());
    // Rounded up to whole units, so the rectangle is never narrower than the measured text.
    return {qreal(qCeil(metrics.horizontalAdvance(text))), qreal(qCeil(metrics.height()))};
}

} // namespace

QFont TooltipLayout::font()
{
    return ViewStyle::font(11);
}

QSizeF TooltipLayout::badgeSize(const QString &text)
{
    return {qMax(labelSize(text).width(), badgeMinimumWidth), badgeHeight};
}

TooltipLayout TooltipLayout::make(const QString &text, const std::optional<KeyboardShortcut> &shortcut)
{
    TooltipLayout layout;
    const QSizeF label = labelSize(text);
    if (!shortcut) {
        layout.label = QRectF(QPointF(8, 8), label);
        // The margin is 8 on each side: a 60 by 14 label gives a 76 by 30 tooltip.
        layout.size = label + QSizeF(16, 16);
        return layout;
    }
    const qreal height = qMax(label.height(), badgeHeight) + 16;
    // Everything is centred vertically, so the frames read the same with y downwards.
    layout.label = QRectF(QPointF(10, (height - label.height()) / 2), label);
    qreal x = 10 + label.width() + 10;
    const qreal badgeY = (height - badgeHeight) / 2;
    for (const KeyboardModifier &modifier : shortcut->modifiers) {
        const QSizeF size = badgeSize(modifier.symbol);
        layout.badges.append({modifier.symbol, QRectF(QPointF(x, badgeY), size)});
        // The gap of 6 is already in x when the key's badge is placed. With a 60 wide label and 20
        // wide badges, one modifier starts at 80, the key at 106, and the total width is 134.
        x += size.width() + 6;
    }
    const QSizeF keySize = badgeSize(shortcut->key);
    layout.badges.append({shortcut->key, QRectF(QPointF(x, badgeY), keySize)});
    layout.size = QSizeF(x + keySize.width() + 8, height);
    return layout;
}

TooltipContentView::TooltipContentView(const QString &text, const std::optional<KeyboardShortcut> &shortcut,
                                       QWidget *parent)
    : QWidget(parent), m_text(text), m_layout(TooltipLayout::make(text, shortcut))
{
    // Lets what lies behind the widget show at the corners outside the rounded frame.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(m_layout.size.toSize());
}

void TooltipContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen width, so the whole border stroke stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(SystemColors::color(NamedTint::tooltipBorder, false), 0.5));
    painter.setBrush(SystemColors::color(NamedTint::tooltipBackground, false));
    painter.drawRoundedRect(frame, 10, 10);

    painter.setFont(TooltipLayout::font());
    painter.setPen(SystemColors::color(NamedTint::tooltipText, false));
    painter.drawText(m_layout.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    for (const TooltipLayout::Badge &badge : m_layout.badges) {
        // Reset for each badge, because drawing the previous text left a pen that would outline
        // this plate.
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(NamedTint::shortcutBadge, false));
        painter.drawRoundedRect(badge.frame, 4, 4);
        painter.setPen(SystemColors::color(NamedTint::tooltipText, false));
        painter.drawText(badge.frame, Qt::AlignCenter | Qt::TextSingleLine, badge.text);
    }
}
