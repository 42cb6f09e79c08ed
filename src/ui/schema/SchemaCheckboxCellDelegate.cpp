/*
 * Draws a checkbox cell and toggles it in place, without an editor widget. Painting layers the
 * shared background and overlay under the box, whose state comes from the Checked role. A left
 * click or a key press ends in editorEvent, which writes the flipped value through the model; the
 * delegate itself stores no checked state.
 */
#include "ui/schema/SchemaCheckboxCellDelegate.h"

#include "ui/kit/AppearanceService.h"
#include "ui/schema/RoundedCheckboxButton.h"
#include "ui/schema/SchemaCellPainting.h"
#include "ui/schema/SchemaGridRoles.h"
#include "ui/schema/SchemaUndoKey.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SchemaCheckboxCellDelegate::SchemaCheckboxCellDelegate(SchemaModificationTracker *tracker, QObject *parent)
    : QStyledItemDelegate(parent)
{
    installSchemaUndoKey(qobject_cast<QAbstractItemView *>(parent), tracker);
}

void SchemaCheckboxCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option arrives const, and initStyleOption fills the copy with the index's own data
    // before the shared painters use it.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paintSchemaCellBackground(*painter, cell, index);
    paintSchemaCellOverlay(*painter, cell, index);
    // The box draws above the deletion overlay, as a control over its cell would.
    if (!index.data(SchemaGridRole::IsFillerRow).toBool())
        RoundedCheckboxButton::paint(*painter, cell.rect, index.data(SchemaGridRole::Checked).toBool(),
                                     AppearanceService::isDarkFor(option.widget));
}

QWidget *SchemaCheckboxCellDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    return nullptr; // drawn, toggled in place
}

bool SchemaCheckboxCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                             const QModelIndex &index)
{
    // Both must agree: the row's state must allow edits and the model must flag the cell as
    // editable.
    if (!schemaCellTakesEdits(index) || !index.flags().testFlag(Qt::ItemIsEditable))
        return false;
    bool toggles = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Toggling waits for the release, and a release outside the cell leaves the value alone.
        toggles = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        return true; // a double click toggles twice through its releases, never opens an editor
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggles = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default:
        break;
    }
    if (!toggles)
        return false;
    // The new value is derived from the model's current one, and a write the model refuses is
    // reported as an unhandled event.
    return model->setData(index, !index.data(SchemaGridRole::Checked).toBool(), Qt::EditRole);
}
