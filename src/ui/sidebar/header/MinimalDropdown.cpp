/*
 * Draws a one-line text button and opens a freshly filled menu beneath it. The width arithmetic is
 * shared: textWidth measures the value, textRect gives the room left for it, and shownText
 * compares the two to choose the whole value or an elided one. Painting and the tooltip both go
 * through shownText, so they agree on when the value is cut. sizeHint adds the same paddings that
 * textRect takes away, so the two must change together.
 */
#include "ui/sidebar/header/MinimalDropdown.h"

#include "ui/kit/MenuPopup.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QMenu>
#include <QPainter>

#include <cmath>

namespace {
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 4;
constexpr int chevronSize = 9;
} // namespace

MinimalDropdown::MinimalDropdown(const QString &selectedValue, std::optional<QString> chevron,
                                 std::function<void(QMenu *)> menuContent, QWidget *parent)
    : PaintedButton(parent), m_selectedValue(selectedValue), m_chevron(std::move(chevron)),
      m_menuContent(std::move(menuContent))
{
    setFont(ViewStyle::font(12));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(selectedValue);
    connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = makeMenu();
        // makeMenu gives the menu no parent, so closing it is what frees it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A picker opens on what it shows, as a combo box's list does.
        popUpMenu(menu, mapToGlobal(QPoint(0, height())), pickerItem(menu));
    });
}

QMenu *MinimalDropdown::makeMenu()
{
    // No parent: the dropdown may be rebuilt by one of the menu's own actions.
    auto *menu = new QMenu;
    // Calling an empty std::function would throw; without one the menu just stays empty.
    if (m_menuContent)
        m_menuContent(menu);
    return menu;
}

int MinimalDropdown::textWidth() const
{
    // Rounded up: a label given its rounded-down width would be cut by a fraction of a point.
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_selectedValue)));
}

QRect MinimalDropdown::textRect() const
{
    // 3 is the gap before the chevron. At a width of 74 with a chevron the text gets 74 - 12 - 12
    // = 50, and sizeHint asks for just those 74 when the text is 50 wide.
    const int chevronWidth = m_chevron ? 3 + chevronSize : 0;
    return QRect(horizontalPadding, 0, width() - 2 * horizontalPadding - chevronWidth, height());
}

QString MinimalDropdown::shownText() const
{
    return textWidth() <= textRect().width()
               ? m_selectedValue
               : fontMetrics().elidedText(m_selectedValue, Qt::ElideRight, textRect().width());
}

void MinimalDropdown::resizeEvent(QResizeEvent *event)
{
    PaintedButton::resizeEvent(event);
    // An empty string removes the tooltip again once the widget has grown enough to show the whole
    // value.
    setToolTip(shownText() == m_selectedValue ? QString() : m_selectedValue);
}

QSize MinimalDropdown::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = textWidth() + 2 * horizontalPadding;
    if (m_chevron)
        width += 3 + chevronSize;
    return {width, metrics.height() + 2 * verticalPadding};
}

QSize MinimalDropdown::minimumSizeHint() const
{
    // Short names stay whole; long ones give way down to about eight characters.
    const int floor = 2 * horizontalPadding + (m_chevron ? 3 + chevronSize : 0) + QFontMetrics(font()).averageCharWidth() * 8;
    // With an average character width of 7 and a chevron the floor is 12 + 12 + 56 = 80: a hint of
    // 224 may shrink to 80, while a hint of 74 stays 74.
    return {std::min(sizeHint().width(), floor), sizeHint().height()};
}

void MinimalDropdown::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovering()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), 0.5));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QRect label = textRect();
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    painter.setFont(font());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shownText());
    if (m_chevron) {
        const QPixmap symbol =
            SymbolImage::pixmap(*m_chevron, chevronSize, SystemColors::color(SystemColor::label, dark), devicePixelRatioF());
        // The chevron follows the drawn text, not the right edge; the cap keeps it inside the
        // button when the value is elided.
        const int shownWidth = std::min(textWidth(), label.width());
        painter.drawPixmap(QPoint(horizontalPadding + shownWidth + 3, (height() - chevronSize) / 2 + 1), symbol);
    }
}
