/*
 * A painted button that shows one chosen column and offers the alternatives in a menu. A click
 * runs openMenu, which has fillMenu add the items and returns at once; the choice comes later
 * through the menu's triggered signal to menuItemSelected, which decides whether the callback
 * hears of it.
 */
#include "ui/charts/FieldColumnChipView.h"

#include "model/HoverHighlight.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// Used for measuring in sizeHint and for drawing in paintButton, so the width asked for fits the
// text drawn.
QFont titleFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

FieldColumnChipView::FieldColumnChipView(const QString &currentTitle, const QStringList &availableItems,
                                         std::function<void(const QString &)> onChange, QWidget *parent)
    : PaintedButton(parent), m_currentTitle(currentTitle), m_availableItems(availableItems), m_onChange(std::move(onChange))
{
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(currentTitle);
    setAccessibleDescription(tr("Column; opens a menu of the columns this field may take"));
    connect(this, &QAbstractButton::clicked, this, &FieldColumnChipView::openMenu);
}

QSize FieldColumnChipView::sizeHint() const
{
    // Left inset, name, gap, chevron and right inset: a name 50 wide asks for 80. The numbers have
    // to agree with those in paintButton, or names are cut although there is room.
    return {8 + QFontMetrics(titleFont()).horizontalAdvance(m_currentTitle) + 4 + 12 + 6, 28};
}

QPainterPath FieldColumnChipView::focusRingPath() const
{
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    return ring;
}

void FieldColumnChipView::paintButton(QPainter &painter, bool dark)
{
    // Half a unit inwards the 1 wide outline lies wholly inside the widget instead of being
    // clipped at its edges. focusRingPath uses the same box.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    if (const std::optional<HoverHighlight> hover = HoverHighlight::forHover(isHovering(), dark))
        painter.fillPath(path, QColor(hover->red, hover->green, hover->blue, int(hover->opacity * 255)));
    painter.strokePath(path, QPen(SystemColors::color(NamedTint::chartEditorBorder, dark), 1));

    const QRect chevron(width() - 6 - 12, (height() - 12) / 2, 12, 12);
    painter.drawPixmap(chevron, SymbolImage::pixmap(QStringLiteral("chevron.down"), 9,
                                                    SystemColors::color(SystemColor::tertiaryLabel, dark),
                                                    devicePixelRatioF()));
    // A long name is cut at its end and never pushes the chevron.
    const QRect title(8, 0, chevron.left() - 4 - 8, height());
    painter.setFont(titleFont());
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_currentTitle, Qt::ElideRight, title.width()));
}

void FieldColumnChipView::fillMenu(QMenu &menu)
{
    // At least as wide as the chip: a chip 100 wide gets a 130 wide menu, one 200 wide gets 200.
    menu.setMinimumWidth(std::max(width(), minimumMenuWidth));
    for (const QString &name : std::as_const(m_availableItems)) {
        // An ampersand in a column name is text, not a mnemonic.
        QAction *item = menu.addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The name as given; the item's text may have doubled ampersands and could not be compared
        // with m_currentTitle.
        item->setData(name);
        item->setCheckable(true);
        item->setChecked(name == m_currentTitle);
    }
}

void FieldColumnChipView::menuItemSelected(const QString &name)
{
    if (name != m_currentTitle && m_onChange)
        m_onChange(name);
}

void FieldColumnChipView::openMenu()
{
    // Not a nested loop: a host that rebuilds meanwhile must not pull the chip from under it.
    auto *menu = new QMenu(this);
    // Each click makes a new menu, which deletes itself on closing; as a child of the chip it also
    // goes when the chip does.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    connect(menu, &QMenu::triggered, this, [this](const QAction *chosen) { menuItemSelected(chosen->data().toString()); });
    // The menu's top-left corner 4 points above the chip's top-left corner.
    menu->popup(mapToGlobal(QPoint(0, -4)));
}
