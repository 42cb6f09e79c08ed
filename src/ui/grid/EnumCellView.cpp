/*
 * Holds the state of one fixed-list cell, paints it and makes the combo box that edits it.
 * selectValue turns the stored value into the title that paint and makePopup use, and keeps the
 * value itself for spokenTitle. It reads isNullable and enumValues, so both must be set before it
 * is called.
 */
#include "ui/grid/EnumCellView.h"

#include "ui/grid/TableDisplayCellView.h"
#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/CellPlaceholder.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QPainter>

// With values a and b, nullable, and a stored c, the list is (NULL), c, a, b.
QStringList EnumCellView::entries() const
{
    QStringList list;
    if (isNullable)
        list.append(nullTitle);
    if (!m_insertedTitle.isEmpty())
        list.append(m_insertedTitle);
    list.append(enumValues);
    return list;
}

void EnumCellView::selectValue(const std::optional<QString> &value)
{
    m_insertedTitle.clear();
    m_selectedValue = value;
    // NULL and an empty value share one title here; only m_selectedValue still tells them apart.
    const QString title = value && !value->isEmpty() ? *value : nullTitle;
    // With an empty value list, value(0) gives an empty title rather than failing.
    if (title == nullTitle) {
        // On a column that is not nullable the pop-up keeps its first entry.
        m_selectedTitle = isNullable ? nullTitle : enumValues.value(0);
        return;
    }
    if (!enumValues.contains(title))
        m_insertedTitle = title; // a stored value outside the list is shown, not lost
    m_selectedTitle = title;
}

QString EnumCellView::spokenTitle() const
{
    if (!m_selectedValue)
        // A column that is not nullable shows its first entry instead.
        return isNullable ? cellPlaceholderTexts(CellPlaceholder::null).spoken : m_selectedTitle;
    if (m_selectedValue->isEmpty())
        return cellPlaceholderTexts(CellPlaceholder::empty).spoken;
    return *m_selectedValue;
}

std::optional<QString> EnumCellView::valueForTitle(const QString &title)
{
    if (title == nullTitle)
        return std::nullopt;
    return title;
}

// The order of painting matters: the modified background lies under the text, the translucent
// deletion red over text and chevron, and the borders come last.
void EnumCellView::paint(QPainter &painter, const QRectF &rect, bool dark) const
{
    if (isModified)
        painter.fillRect(rect, modifiedCellBackgroundColor(dark));
    const QColor text = SystemColors::color(isFieldEditable ? SystemColor::label : SystemColor::tertiaryLabel, dark);
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        return f;
    }();
    const qreal chevron = 10;
    // In a cell 100 wide the text runs from 8 to 78 and the chevron from 82 to 92, which leaves a
    // gap of 4 between them and 8 at the right edge.
    TableDisplayCellView::paintLine(painter, m_selectedTitle, font, text, rect, rect.left() + 8,
                                    rect.width() - 8 - 8 - chevron - 4);
    const QPixmap icon = SymbolImage::pixmap(QStringLiteral("chevron.up.chevron.down"), int(chevron),
                                             SystemColors::color(SystemColor::secondaryLabel, dark),
                                             painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    if (!icon.isNull())
        painter.drawPixmap(QRectF(rect.right() - 8 - chevron, rect.top() + (rect.height() - chevron) / 2, chevron, chevron),
                           icon, QRectF(icon.rect()));
    // One pixel short at the right and bottom, where the border lines go.
    if (isMarkedForDeletion)
        painter.fillRect(QRectF(rect.topLeft(), QSizeF(rect.width() - 1, rect.height() - 1)),
                         SystemColors::withOpacity(SystemColors::color(SystemColor::systemRed, dark), 0.3));
    if (showsBorders) {
        const QColor separator = SystemColors::color(SystemColor::separator, dark);
        painter.fillRect(QRectF(rect.right() - 1, rect.top(), 1, rect.height()), separator);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), separator);
    }
}

// The parent widget owns the combo box; showing it and acting on a choice are left to the caller.
QComboBox *EnumCellView::makePopup(QWidget *parent, const QRect &cellRect) const
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("EnumCellPopup"));
    QFont font;
    font.setPixelSize(12);
    combo->setFont(font);
    combo->setFrame(false);
    combo->addItems(entries());
    // Has to follow addItems, since a combo box that is not editable can only select an entry it
    // already holds.
    combo->setCurrentText(m_selectedTitle);
    combo->setEnabled(isFieldEditable);
    combo->setGeometry(cellRect.adjusted(4, 0, -4, 0));
    return combo;
}
