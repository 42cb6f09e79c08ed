#include "ui/agent/AgentHeaderButtons.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverBackground.h"
#include "ui/kit/HoverTracking.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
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
    painter.setBrush(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15));
    painter.drawRoundedRect(QRectF(button.rect()), radius, radius);
}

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
    : QWidget(parent), m_symbolName(symbolName), m_iconOffset(iconOffset)
{
    setAccessibleName(accessibleName);
    setButtonSize(24);
    updateHoverTrackingArea(*this);
}

void AgentHeaderIconButton::setButtonSize(int size)
{
    setFixedSize(size, size);
}

void AgentHeaderIconButton::setButtonEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        m_hovering = false;
    update();
}

void AgentHeaderIconButton::refreshHover()
{
    const bool hovering = m_enabled && updateHoverTrackingArea(*this);
    if (hovering != m_hovering) {
        m_hovering = hovering;
        update();
    }
}

void AgentHeaderIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_enabled ? 1.0 : 0.45);
    if (m_enabled && m_hovering)
        paintHeaderHover(painter, *this, height() / 3.0);
    drawSymbol(painter, *this, m_symbolName, symbolSize, QPointF(width() / 2.0, height() / 2.0 + m_iconOffset));
}

void AgentHeaderIconButton::enterEvent(QEnterEvent *)
{
    if (!m_enabled)
        return;
    m_hovering = true;
    update();
}

void AgentHeaderIconButton::leaveEvent(QEvent *)
{
    if (!m_enabled)
        return;
    m_hovering = false;
    update();
}

void AgentHeaderIconButton::showEvent(QShowEvent *)
{
    refreshHover();
}

void AgentHeaderIconButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_enabled && event->button() == Qt::LeftButton)
        action();
}

AgentHeaderDropdownIconButton::AgentHeaderDropdownIconButton(const QString &symbolName, QWidget *parent)
    : QWidget(parent), m_symbolName(symbolName)
{
    setAccessibleName(tr("Mode"));
    // 6 + symbol + 3 + chevron + 6.
    setFixedWidth(6 + symbolSize + 3 + dropdownChevronSize + 6);
    setButtonSize(26);
    updateHoverTrackingArea(*this);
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

void AgentHeaderDropdownIconButton::refreshHover()
{
    const bool hovering = updateHoverTrackingArea(*this);
    if (hovering != m_hovering) {
        m_hovering = hovering;
        update();
    }
}

void AgentHeaderDropdownIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_hovering)
        paintHeaderHover(painter, *this, height() / 3.0);
    const qreal middle = height() / 2.0;
    drawSymbol(painter, *this, m_symbolName, symbolSize, QPointF(6 + symbolSize / 2.0, middle));
    drawSymbol(painter, *this, QStringLiteral("chevron.up.chevron.down"), dropdownChevronSize,
               QPointF(6 + symbolSize + 3 + dropdownChevronSize / 2.0, middle));
}

void AgentHeaderDropdownIconButton::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void AgentHeaderDropdownIconButton::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

void AgentHeaderDropdownIconButton::showEvent(QShowEvent *)
{
    refreshHover();
}

void AgentHeaderDropdownIconButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    QPointer<AgentHeaderDropdownIconButton> self(this);
    action();
    // The menu ran inside the action; the pointer may have moved meanwhile.
    if (self)
        refreshHover();
}

AgentHeaderTextButton::AgentHeaderTextButton(const QString &title, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTitle(title);
    updateHoverTrackingArea(*this);
}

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
    return std::min<qreal>(std::max(0, width() - (6 + 4 + titleChevronSize + 6)), maximumTitleWidth);
}

QString AgentHeaderTextButton::shownTitle() const
{
    return QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, titleRoom());
}

void AgentHeaderTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal room = titleRoom();
    painter.setFont(titleFont());
    painter.setPen(SystemColors::current(SystemColor::secondaryLabel, this));
    const QString shown = shownTitle();
    const qreal textWidth = std::min(room, QFontMetricsF(titleFont()).horizontalAdvance(shown));
    painter.drawText(QRectF(6, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    drawSymbol(painter, *this, QStringLiteral("chevron.down"), titleChevronSize,
               QPointF(6 + textWidth + 4 + titleChevronSize / 2.0, height() / 2.0));
}

void AgentHeaderTextButton::setHovering(bool hovering)
{
    m_hovering = hovering;
    applyHoverBackground(*this, hovering, 10);
}

void AgentHeaderTextButton::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void AgentHeaderTextButton::leaveEvent(QEvent *)
{
    setHovering(false);
}

void AgentHeaderTextButton::showEvent(QShowEvent *)
{
    const bool hovering = updateHoverTrackingArea(*this);
    if (hovering != m_hovering)
        setHovering(hovering);
}

void AgentHeaderTextButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        action();
}
