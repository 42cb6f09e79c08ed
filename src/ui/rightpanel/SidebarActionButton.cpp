/*
 * Paints one flat row button from a stored title, symbol and look, with its colours chosen by two
 * static functions of look, state and appearance. The constructor sets the font and the height
 * that sizeHint and the painting then measure with. A paint fills the plate, draws the symbol in
 * the title's colour and fits the title into the room left. A click reaches the stored handler
 * through the button's own clicked signal.
 */
#include "ui/rightpanel/SidebarActionButton.h"

#include "ui/kit/SymbolImage.h"
#include "ui/rightpanel/ColorWithAlpha.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The symbol and its gap take 20 pixels together. titleWidth, sizeHint and paintButton must count
// them alike, or the title is cut too early or runs into the trailing inset.
constexpr int symbolSize = 14;
constexpr int symbolGap = 6;

} // namespace

SidebarActionButton::SidebarActionButton(const QString &title, const std::optional<QString> &systemImageName,
                                         Style style, bool enabled, std::function<void()> handler, QWidget *parent)
    : PaintedButton(parent), m_style(style), m_baseTitle(title), m_systemImageName(systemImageName),
      m_handler(std::move(handler))
{
    setEnabled(enabled);
    setText(title);
    setAccessibleName(title);
    setFont(ViewStyle::font(13));
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty handler makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_handler)
            m_handler();
    });
}

QColor SidebarActionButton::foregroundColor(Style style, bool enabled, bool dark)
{
    // Tested before the look, so a disabled destructive button takes the secondary label colour
    // and not red.
    if (!enabled)
        return SystemColors::color(SystemColor::secondaryLabel, dark);
    switch (style) {
    case Style::normal: return SystemColors::color(SystemColor::label, dark);
    case Style::primary: return SystemColors::color(SystemColor::textBackground, dark);
    case Style::destructive: return SystemColors::color(SystemColor::systemRed, dark);
    case Style::destructivePrimary: return SystemColors::color(NamedTint::white, dark);
    }
    // Reached only by a value outside the enum, since each look returns above.
    return SystemColors::color(SystemColor::label, dark);
}

QColor SidebarActionButton::backgroundColor(Style style, bool enabled, bool hovering, bool dark)
{
    switch (style) {
    case Style::normal: return withAlpha(SystemColors::color(SystemColor::label, dark), hovering ? 0.08 : 0.04);
    case Style::destructive: return withAlpha(SystemColors::color(SystemColor::systemRed, dark), hovering ? 0.15 : 0.1);
    case Style::primary:
    case Style::destructivePrimary: {
        if (!enabled)
            return withAlpha(SystemColors::color(NamedTint::white, dark), hovering ? 0.85 : 0.1);
        const QColor fill = style == Style::primary ? SystemColors::color(NamedTint::appAccent, dark)
                                                    : SystemColors::color(SystemColor::systemRed, dark);
        return hovering ? withAlpha(fill, 0.85) : withAlpha(fill, 1);
    }
    }
    return {};
}

int SidebarActionButton::titleWidth(int plateWidth, bool withSymbol)
{
    // With a symbol 40 pixels are taken: a plate of 200 leaves 160 for the title, and one of 30
    // would give -10 and so leaves 0.
    const int used = leadingInset + trailingInset + (withSymbol ? symbolSize + symbolGap : 0);
    return std::max(0, plateWidth - used);
}

QSize SidebarActionButton::sizeHint() const
{
    const int symbol = m_systemImageName ? symbolSize + symbolGap : 0;
    return QSize(leadingInset + symbol + fontMetrics().horizontalAdvance(m_baseTitle) + trailingInset, buttonHeight);
}

void SidebarActionButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 10, 10);
    // Hover counts only while the button is enabled, so a disabled plate keeps its resting fill
    // under the pointer.
    painter.fillPath(plate, backgroundColor(m_style, isEnabled(), isHovering() && isEnabled(), dark));
    const QColor foreground = foregroundColor(m_style, isEnabled(), dark);
    int x = leadingInset;
    if (m_systemImageName) {
        const QPixmap symbol = SymbolImage::pixmap(*m_systemImageName, symbolSize, foreground, devicePixelRatioF());
        painter.drawPixmap(QRect(x, (buttonHeight - symbolSize) / 2, symbolSize, symbolSize), symbol);
        x += symbolSize + symbolGap;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    // x has already moved past the symbol, and titleWidth takes off the same amount, so the title
    // ends at the trailing inset.
    const QRect titleRect(x, 0, titleWidth(width(), bool(m_systemImageName)), buttonHeight);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(m_baseTitle, Qt::ElideRight, titleRect.width()));
}
