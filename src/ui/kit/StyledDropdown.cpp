#include "ui/kit/StyledDropdown.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

QFont labelFont(QFont font)
{
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

StyledDropdown::StyledDropdown(const QString &placeholder, std::function<void(const QString &)> onSelect,
                               QWidget *parent)
    : QWidget(parent), m_placeholder(placeholder), m_onSelect(std::move(onSelect))
{
    setFixedHeight(controlHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::ComboBox);
    nameForScreenReader();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyledDropdown::setLabel(const QString &label)
{
    m_label = label;
    nameForScreenReader();
}

void StyledDropdown::nameForScreenReader()
{
    setAccessibleName(m_label.isEmpty() ? shownText() : m_label + QStringLiteral(": ") + shownText());
}

void StyledDropdown::setItems(const QStringList &items)
{
    m_items = items;
    if (m_selectedTitle && !items.contains(*m_selectedTitle)) {
        m_selectedTitle.reset();
        nameForScreenReader();
        update();
    }
}

void StyledDropdown::selectTitle(const QString &title)
{
    m_selectedTitle = title;
    nameForScreenReader();
    update();
}

QString StyledDropdown::truncatedTitle(const QString &title, double availableWidth, const QFont &font)
{
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(title) <= availableWidth)
        return title;
    const QString ellipsis(QChar(0x2026));
    QString best = ellipsis;
    qsizetype low = 0;
    qsizetype high = title.size();
    while (low <= high) {
        const qsizetype middle = (low + high) / 2;
        const QString candidate = title.left(middle) + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= availableWidth) {
            best = candidate;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return best;
}

QMenu *StyledDropdown::makeMenu()
{
    auto *menu = new QMenu(this);
    menu->setMinimumWidth(menuWidthFor(width()));
    const int titleWidth = titleWidthFor(width());
    for (const QString &item : m_items) {
        QAction *action = menu->addAction(truncatedTitle(item, titleWidth, menu->font()));
        action->setToolTip(item);
        action->setData(item);
        action->setCheckable(true);
        action->setChecked(m_selectedTitle == item);
        connect(action, &QAction::triggered, this, [this, item] { choose(item); });
    }
    menu->setToolTipsVisible(true);
    return menu;
}

void StyledDropdown::showMenu()
{
    if (!isEnabled() || m_items.isEmpty())
        return;
    QMenu *menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu opens over the control, just below its top edge.
    menu->popup(mapToGlobal(QPoint(0, 2)));
}

void StyledDropdown::choose(const QString &title)
{
    m_selectedTitle = title;
    nameForScreenReader();
    update();
    if (m_onSelect)
        m_onSelect(title);
}

void StyledDropdown::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        showMenu();
}

void StyledDropdown::keyPressEvent(QKeyEvent *event)
{
    const bool opens = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                       || (event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier);
    if (opens) {
        showMenu();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StyledDropdown::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!isEnabled())
        return;
    m_hovering = true;
    update();
}

void StyledDropdown::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void StyledDropdown::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_hovering = false;
}

void StyledDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor border = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.10)
                               : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.08);
    const QColor hover = HoverableMenuItem::hoverPlateColor(dark);
    painter.setPen(QPen(hasFocus() ? SystemColors::color(SystemColor::controlAccent, dark) : border, 1));
    painter.setBrush(m_hovering ? QBrush(hover) : Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QColor tertiary = SystemColors::color(SystemColor::tertiaryLabel, dark);
    const QColor text = m_selectedTitle ? SystemColors::color(SystemColor::secondaryLabel, dark) : tertiary;
    const QRect chevron(width() - 6 - 12, (height() - 12) / 2, 12, 12);
    painter.drawPixmap(chevron, SymbolImage::pixmap(QStringLiteral("chevron.down"), 12, tertiary, devicePixelRatioF()));
    const QFont font = labelFont(this->font());
    painter.setFont(font);
    painter.setPen(text);
    const QRect label(6, 0, std::max(0, chevron.left() - 4 - 6), height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, label.width()));
}
