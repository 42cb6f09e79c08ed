/*
 * Draws the header's small buttons and passes their clicks to the owner through the public
 * `action`, which is looked up at click time and so may be assigned after construction. The icon
 * and dropdown buttons paint a hover fill under their symbols in paintButton(), while the title
 * button gets its fill from setHovering(). The dropdown and title buttons use the same fixed
 * insets for sizing and for painting, so both places must change together.
 */
#include "ui/agent/AgentHeaderButtons.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverBackground.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

constexpr int symbolSize = 13;
constexpr int dropdownChevronSize = 8;
constexpr int titleChevronSize = 9;

// The header's own, slightly stronger hover fill than the shared one.
void paintHeaderHover(QPainter &painter, const QWidget &button, qreal radius)
{
    const bool dark = AppearanceService::isDarkFor(&button);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::color(NamedTint::agentHeaderButtonHover, dark));
    painter.drawRoundedRect(QRectF(button.rect()), radius, radius);
}

// Centres the symbol in a square of `size` logical pixels. The pixmap is made for the widget's
// pixel ratio and may hold more pixels, hence the explicit target and source rectangles.
void drawSymbol(QPainter &painter, const QWidget &on, const QString &name, int size, const QPointF &centre)
{
    const QPixmap pixmap = SymbolImage::pixmap(name, size, SystemColors::current(SystemColor::secondaryLabel, &on),
                                               on.devicePixelRatioF());
    if (pixmap.isNull())
        return;
    painter.drawPixmap(QRectF(centre.x() - size / 2.0, centre.y() - size / 2.0, size, size), pixmap,
                       QRectF(pixmap.rect()));
}

} // namespace

AgentHeaderIconButton::AgentHeaderIconButton(const QString &symbolName, int iconOffset, const QString &accessibleName,
                                             QWidget *parent)
    : AgentPanelButton(parent), m_symbolName(symbolName), m_iconOffset(iconOffset)
{
    setAccessibleName(accessibleName);
    setButtonSize(24);
    connect(this, &QAbstractButton::clicked, this, [this] { action(); });
}

void AgentHeaderIconButton::setButtonSize(int size)
{
    setFixedSize(size, size);
}

void AgentHeaderIconButton::setButtonEnabled(bool enabled)
{
    // Set before updateHover(), since acceptsHover() answers from this member.
    m_enabled = enabled;
    setEnabled(enabled);
    // The fill goes at once; it comes back only with the pointer's next entry.
    if (!enabled)
        updateHover();
    update();
}

void AgentHeaderIconButton::paintButton(QPainter &painter, bool)
{
    painter.setOpacity(m_enabled ? 1.0 : 0.45);
    if (m_enabled && isHovering())
        paintHeaderHover(painter, *this, height() / 3.0);
    // The offset moves the symbol down, or up when negative: -1 in a 24-high button puts its
    // centre at 11.
    drawSymbol(painter, *this, m_symbolName, symbolSize, QPointF(width() / 2.0, height() / 2.0 + m_iconOffset));
}

AgentHeaderDropdownIconButton::AgentHeaderDropdownIconButton(const QString &symbolName, QWidget *parent)
    : AgentPanelButton(parent), m_symbolName(symbolName)
{
    setAccessibleName(tr("Mode"));
    // 6 + symbol + 3 + chevron + 6.
    setFixedWidth(6 + symbolSize + 3 + dropdownChevronSize + 6);
    setButtonSize(26);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The action may destroy the button while its menu is open, so this pointer is tested
        // before the button is touched again.
        QPointer<AgentHeaderDropdownIconButton> self(this);
        action();
        // The menu ran inside the action; the pointer may have moved meanwhile.
        if (self)
            refreshHoverState();
    });
}

void AgentHeaderDropdownIconButton::setSymbolName(const QString &symbolName)
{
    m_symbolName = symbolName;
    update();
}

void AgentHeaderDropdownIconButton::setButtonSize(int size)
{
    setFixedHeight(size);
}

void AgentHeaderDropdownIconButton::paintButton(QPainter &painter, bool)
{
    if (isHovering())
        paintHeaderHover(painter, *this, height() / 3.0);
    const qreal middle = height() / 2.0;
    // In the 36-wide button the symbol is centred at 6 + 6.5 = 12.5, the chevron at 6 + 13 + 3 + 4
    // = 26.
    drawSymbol(painter, *this, m_symbolName, symbolSize, QPointF(6 + symbolSize / 2.0, middle));
    drawSymbol(painter, *this, QStringLiteral("chevron.up.chevron.down"), dropdownChevronSize,
               QPointF(6 + symbolSize + 3 + dropdownChevronSize / 2.0, middle));
}

AgentHeaderTextButton::AgentHeaderTextButton(const QString &title, QWidget *parent) : AgentPanelButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleDescription(tr("Shows the chat history"));
    setTitle(title);
    connect(this, &QAbstractButton::clicked, this, [this] { action(); });
}

// Measuring, eliding and painting share this font; another one in any of them would misplace the
// cut or the chevron.
QFont AgentHeaderTextButton::titleFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

void AgentHeaderTextButton::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

QSize AgentHeaderTextButton::sizeHint() const
{
    const qreal text = std::min<qreal>(QFontMetricsF(titleFont()).horizontalAdvance(m_title), maximumTitleWidth);
    // A title 100.4 wide gives 125.4, rounded up to 126 so that it is not cut for a fraction of a
    // pixel.
    const int width = int(std::ceil(6 + text + 4 + titleChevronSize + 6));
    return {std::min(width, maximumWidth), QFontMetrics(titleFont()).height() + 8};
}

QSize AgentHeaderTextButton::minimumSizeHint() const
{
    // The chevron stays whole however narrow the title gets.
    return {6 + 4 + titleChevronSize + 6, sizeHint().height()};
}

qreal AgentHeaderTextButton::titleRoom() const
{
    // Zero, not negative, when the button is narrower than its 25 fixed pixels; a width of 125
    // leaves 100, and 300 stops at 180.
    return std::min<qreal>(std::max(0, width() - (6 + 4 + titleChevronSize + 6)), maximumTitleWidth);
}

QString AgentHeaderTextButton::shownTitle() const
{
    return QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, titleRoom());
}

void AgentHeaderTextButton::paintButton(QPainter &painter, bool)
{
    const qreal room = titleRoom();
    painter.setFont(titleFont());
    painter.setPen(SystemColors::current(SystemColor::secondaryLabel, this));
    const QString shown = shownTitle();
    // The chevron follows the text as shown, so it stays 4 behind a short title; the minimum holds
    // it in place when the elided text measures wider than the room.
    const qreal textWidth = std::min(room, QFontMetricsF(titleFont()).horizontalAdvance(shown));
    painter.drawText(QRectF(6, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    drawSymbol(painter, *this, QStringLiteral("chevron.down"), titleChevronSize,
               QPointF(6 + textWidth + 4 + titleChevronSize / 2.0, height() / 2.0));
}

void AgentHeaderTextButton::setHovering(bool hovering)
{
    AgentPanelButton::setHovering(hovering);
    // Reads the state back after the base class has handled it, instead of using the argument.
    applyHoverBackground(*this, isHovering(), 10);
}
