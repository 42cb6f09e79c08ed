/*
 * Builds a fresh menu from the items and the selection at each opening, so neither setter has to
 * update an existing one. A triggered action runs choose, which stores the title, refreshes the
 * shown text and then reports.
 */
#include "ui/kit/StyledDropdown.h"

#include <QMenu>

StyledDropdown::StyledDropdown(const QString &placeholder, std::function<void(const QString &)> onSelect,
                               QWidget *parent)
    : PaintedDropdown(DropdownStyle::configuration, parent), m_placeholder(placeholder), m_onSelect(std::move(onSelect))
{
    setFixedHeight(controlHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    shownTextChanged();
}

void StyledDropdown::setItems(const QStringList &items)
{
    m_items = items;
    if (m_selectedTitle && !items.contains(*m_selectedTitle)) {
        m_selectedTitle.reset();
        shownTextChanged();
    }
}

void StyledDropdown::selectTitle(const QString &title)
{
    m_selectedTitle = title;
    shownTextChanged();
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
    // Binary search over the prefix length, keeping the longest fit in best. With 10 characters of
    // which 6 fit, it tries 5 (fits), 8 (too wide), 6 (fits) and 7 (too wide), then stops with 6.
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
        // Tooltip and data carry the full title, as the action's text may be shortened.
        action->setData(item);
        action->setCheckable(true);
        action->setChecked(m_selectedTitle == item);
        connect(action, &QAction::triggered, this, [this, item] { choose(item); });
    }
    menu->setToolTipsVisible(true);
    return menu;
}

void StyledDropdown::openList()
{
    if (m_items.isEmpty())
        return;
    QMenu *menu = makeMenu();
    // The menu is built anew each time, so it must delete itself on closing or old ones would pile
    // up under this control.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(listTopLeft(menu->sizeHint(), 0));
}

void StyledDropdown::choose(const QString &title)
{
    // Stored before the report, so a callback that reads selectedTitle sees the new choice.
    m_selectedTitle = title;
    shownTextChanged();
    if (m_onSelect)
        m_onSelect(title);
}
