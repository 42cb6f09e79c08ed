/*
 * Draws a menu row and bypasses the button's own click handling. A left press, Return, Enter or
 * Space goes straight to run(), which calls the stored action if the row is enabled, while hover
 * and focus only change the painting. sizeHint() and paintEvent() share rowFont() and textLeft()
 * and must keep the same margins, or titles get elided.
 */
#include "ui/kit/HoverableMenuItem.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

QFont rowFont(QFont font)
{
    font.setPixelSize(13);
    return font;
}

} // namespace

// The item flag is separate from QWidget's enabled state, which stays untouched: an unavailable
// row still receives presses and swallows them.
HoverableMenuItem::HoverableMenuItem(const QString &title, std::optional<QColor> textColor, bool isItemEnabled,
                                     std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_itemEnabled(isItemEnabled), m_textColor(textColor)
{
    setText(title);
    setAccessibleName(title);
    if (!isItemEnabled)
        setAccessibleDescription(tr("Unavailable"));
    // Keyboard focus walks the rows that can act.
    setFocusPolicy(isItemEnabled ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HoverableMenuItem::setIconSymbol(const QString &symbolName)
{
    m_iconSymbol = symbolName;
    // An icon moves the text from 10 to 34, so the size hint grows by 24 and the layout has to ask
    // again.
    updateGeometry();
    update();
}

QSize HoverableMenuItem::sizeHint() const
{
    const QFontMetrics metrics(rowFont(font()));
    // A title 80 wide needs 10 + 80 + 10 = 100, or 124 with an icon. The extra 12 in height is the
    // 6 above and below the text in paintEvent().
    return {textLeft() + metrics.horizontalAdvance(text()) + 10, metrics.height() + 12};
}

void HoverableMenuItem::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void HoverableMenuItem::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void HoverableMenuItem::mousePressEvent(QMouseEvent *event)
{
    // The row acts on the press, as a menu does; the press goes no further.
    event->accept();
    if (event->button() == Qt::LeftButton)
        run();
}

// Neither mouse handler calls the base class, so a mouse click never emits clicked(); the action
// is the way to react to one.
void HoverableMenuItem::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void HoverableMenuItem::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        run();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void HoverableMenuItem::run()
{
    if (m_itemEnabled && m_action)
        m_action();
}

void HoverableMenuItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    if (m_hovering || hasFocus()) {
        const QColor plate = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.06)
                                  : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.04);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(rect(), 6, 6);
    }
    // Dimming follows the choice of colour, so it applies to a caller's colour as well as to the
    // default.
    QColor color = m_textColor.value_or(SystemColors::color(SystemColor::label, dark));
    if (!m_itemEnabled)
        color = SystemColors::withOpacity(color, 0.3);
    if (!m_iconSymbol.isEmpty()) {
        const QColor tint = SystemColors::color(SystemColor::secondaryLabel, dark);
        painter.drawPixmap(QRect(10, (height() - 16) / 2, 16, 16),
                           SymbolImage::pixmap(m_iconSymbol, 16, tint, devicePixelRatioF()));
    }
    // The font must be set before painter.fontMetrics() is read below, or the title would be
    // elided by another font's widths.
    painter.setFont(rowFont(font()));
    painter.setPen(color);
    painter.drawText(rect().adjusted(textLeft(), 6, -10, -6), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, width() - textLeft() - 10));
}
