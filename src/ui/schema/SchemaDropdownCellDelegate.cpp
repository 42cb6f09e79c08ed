/*
 * Draws the type cells of both schema grids and runs their edits, which reach the model by one of
 * two routes. The view asks the delegate for a combo box, setEditorData fills it and opens its
 * menu, and a picked type is stored in the combo before commitData makes the view call
 * setModelData. "Manual input..." instead ends that edit unsaved and opens a popover that writes
 * to the model itself. The cell kind, passed down from the constructors, selects the labels and
 * the matching rules. The cell index is held persistently in both widgets, because rows can change
 * while they are open.
 */
#include "ui/schema/SchemaDropdownCellDelegate.h"

#include "ui/schema/SchemaCellPainting.h"
#include "ui/schema/SchemaCellRules.h"
#include "ui/schema/SchemaGridRoles.h"
#include "ui/schema/SchemaUndoKey.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

constexpr int popupInset = 4;
constexpr int chevronWidth = 7;

QFont typeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

// The search starts with the widget itself, so passing a view returns that view.
QAbstractItemView *enclosingView(QWidget *widget)
{
    for (QWidget *ancestor = widget; ancestor; ancestor = ancestor->parentWidget())
        if (auto *view = qobject_cast<QAbstractItemView *>(ancestor))
            return view;
    return nullptr;
}

// The small up-and-down chevrons of a borderless popup button.
void paintChevrons(QPainter &painter, const QRect &rect, const QColor &colour)
{
    // With rect.right() at 99 the chevrons span x 88 to 95, which leaves popupInset free at the
    // right edge.
    const qreal x = rect.right() - popupInset - chevronWidth;
    const qreal middle = rect.center().y() + 0.5;
    QPainterPath path;
    path.moveTo(x, middle - 2);
    path.lineTo(x + chevronWidth / 2.0, middle - 5);
    path.lineTo(x + chevronWidth, middle - 2);
    path.moveTo(x, middle + 2);
    path.lineTo(x + chevronWidth / 2.0, middle + 5);
    path.lineTo(x + chevronWidth, middle + 2);
    // Saved and restored so that the pen and the antialiasing do not carry over to the overlay,
    // which paint() draws afterwards with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

// The popover of "Manual input...": a label and a text field; Return writes the typed type.
class ManualTypeInputPopover : public QFrame {
public:
    ManualTypeInputPopover(SchemaCellKind kind, const QModelIndex &index, QWidget *parent)
        : QFrame(parent, Qt::Popup), m_index(index)
    {
        setObjectName(QStringLiteral("manualTypeInput"));
        // Nothing keeps a pointer to the popover: closing it, by Return or by a click outside,
        // also deletes it.
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        // Fixed to fit the geometries below: 12 + 176 + 12 wide, and the field ends at 34 + 24 =
        // 58 with 12 left under it.
        setFixedSize(200, 70);
        auto *label = new QLabel(kind == SchemaCellKind::column ? QStringLiteral("Data Type:") : QStringLiteral("Index Type:"), this);
        QFont labelFont = label->font();
        labelFont.setPixelSize(12);
        labelFont.setWeight(QFont::Medium);
        label->setFont(labelFont);
        label->setGeometry(12, 12, 176, 16);
        m_field = new QLineEdit(this);
        QFont fieldFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fieldFont.setPixelSize(12);
        m_field->setFont(fieldFont);
        m_field->setGeometry(12, 34, 176, 24);
        m_field->setPlaceholderText(kind == SchemaCellKind::column ? QStringLiteral("e.g., varchar(255)")
                                                                   : QStringLiteral("e.g., BTREE"));
        // Starts from the shown type, fully selected, so typing replaces it and Return alone
        // submits it again.
        m_field->setText(index.data(Qt::DisplayRole).toString());
        m_field->selectAll();
        connect(m_field, &QLineEdit::returnPressed, this, &ManualTypeInputPopover::commit);
    }

    void showEvent(QShowEvent *event) override
    {
        QFrame::showEvent(event);
        m_field->setFocus();
    }

private:
    // Writes straight to the model, since the cell's own editor was closed before the popover
    // opened. The popover closes even when the row has gone and nothing is written.
    void commit()
    {
        // Blank input records nothing (the commit rules ignore it).
        if (m_index.isValid())
            const_cast<QAbstractItemModel *>(m_index.model())->setData(m_index, m_field->text(), Qt::EditRole);
        close();
    }

    QPersistentModelIndex m_index;
    QLineEdit *m_field = nullptr;
};

} // namespace

SchemaTypeComboBox::SchemaTypeComboBox(SchemaCellKind kind, const QModelIndex &index, QWidget *parent)
    : QComboBox(parent), m_kind(kind), m_index(index)
{
    setFont(typeFont());
    setFrame(false);
}

// Keeps titles in step with the combo's rows, because the position found in titles is used as the
// combo's index. With options a and b and an extra item c, the menu holds a, b, separator, c,
// separator, manual input, while titles is a, b, "", c, so c is row 3 in both.
void SchemaTypeComboBox::populate(const QStringList &options, const QString &shownType)
{
    // Makes setEditorData skip its later calls, which would otherwise rebuild a menu that is
    // already open.
    m_populated = true;
    clear();
    addItems(options);
    QStringList titles = options;
    const QString extra = m_kind == SchemaCellKind::column ? schemaTypeExtraItem(options, shownType)
                                                           : indexTypeExtraItem(options, shownType);
    if (!extra.isEmpty()) {
        insertSeparator(count());
        titles.append(QString()); // the separator
        addItem(extra);
        titles.append(extra);
    }
    insertSeparator(count());
    addItem(manualInputTitle);
    const int selected = shownType.isEmpty()     ? -1
                         : m_kind == SchemaCellKind::column ? schemaTypeItemIndex(titles, shownType)
                                                          : indexTypeItemIndex(titles, shownType);
    // An empty type selects nothing (-1). Setting the index from code does not emit activated, so
    // it never counts as a choice.
    setCurrentIndex(selected);
}

// Runs for a dismissed menu as well as for a picked item, so popupClosed alone does not say
// whether a choice was made.
void SchemaTypeComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit popupClosed();
}

SchemaDropdownCellDelegate::SchemaDropdownCellDelegate(SchemaModificationTracker *tracker, QObject *parent)
    : SchemaDropdownCellDelegate(SchemaCellKind::column, tracker, parent)
{
}

// The parent should be the item view the delegate serves: for any other object the cast hands a
// null view to installSchemaUndoKey.
SchemaDropdownCellDelegate::SchemaDropdownCellDelegate(SchemaCellKind kind, SchemaModificationTracker *tracker,
                                                       QObject *parent)
    : QStyledItemDelegate(parent), m_kind(kind)
{
    installSchemaUndoKey(qobject_cast<QAbstractItemView *>(parent), tracker);
}

// The order matters: background, then text and chevrons, then the overlay on top of them. Filler
// rows get just the first and last step.
void SchemaDropdownCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paintSchemaCellBackground(*painter, cell, index);
    if (!index.data(SchemaGridRole::IsFillerRow).toBool()) {
        // For a cell 100 pixels wide starting at 0, the text runs from 8 to 82 and the chevrons
        // begin at 88, so long type names stay clear of them.
        const QRect textRect = cell.rect.adjusted(popupInset + 4, 0, -(popupInset + chevronWidth + 6), 0);
        paintSchemaCellText(*painter, cell, textRect, index.data(Qt::DisplayRole).toString(), QString(), typeFont());
        const bool selected = cell.state.testFlag(QStyle::State_Selected);
        paintChevrons(*painter, cell.rect, cell.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    }
    paintSchemaCellOverlay(*painter, cell, index);
}

QWidget *SchemaDropdownCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (!schemaCellTakesEdits(index))
        return nullptr;
    auto *editor = new SchemaTypeComboBox(m_kind, index, parent);
    auto *self = const_cast<SchemaDropdownCellDelegate *>(this);
    // activated also fires when the current item is picked again, so choosing the type already
    // shown still ends the edit.
    connect(editor, &QComboBox::activated, self, [self, editor](int item) { self->choose(editor, item); });
    // Closing the menu without a choice ends the edit; a choice ends it itself right after.
    connect(editor, &SchemaTypeComboBox::popupClosed, self, [self, editor = QPointer<SchemaTypeComboBox>(editor)] {
        // Waits one turn of the event loop, so that a choice made in the closing menu is handled
        // by choose() first. The editor may be deleted by then, hence the QPointer.
        QTimer::singleShot(0, self, [self, editor] {
            // A view hides the editors it has let go of.
            if (editor && editor->isVisible())
                emit self->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        });
    });
    return editor;
}

// The view calls this again when the cell's data changes during an edit; the isPopulated() check
// limits the filling to the first call.
void SchemaDropdownCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<SchemaTypeComboBox *>(editor);
    if (!combo || combo->isPopulated())
        return;
    combo->populate(index.data(SchemaGridRole::Options).toStringList(), index.data(Qt::DisplayRole).toString());
    // Deferred because the view has not yet finished placing and showing the editor. With the
    // combo as context, the timer is dropped if the combo is deleted first.
    QTimer::singleShot(0, combo, [combo] {
        if (combo->isVisible())
            combo->showPopup();
    });
}

// The view can also commit when the editor merely loses focus, so an unset chosenType is an
// ordinary case here.
void SchemaDropdownCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Only a choice is written: a menu closed or left unchosen changes nothing.
    if (auto *combo = qobject_cast<SchemaTypeComboBox *>(editor); combo && combo->chosenType())
        model->setData(index, *combo->chosenType(), Qt::EditRole);
}

void SchemaDropdownCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                      const QModelIndex &) const
{
    // Leaves the last pixel column and row uncovered, where the cell's borders are.
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

void SchemaDropdownCellDelegate::choose(SchemaTypeComboBox *editor, int item)
{
    // The index and the view are both fetched while the editor is still in place, since the
    // popover needs them after closeEditor has released it.
    const QModelIndex index = editor->cellIndex();
    if (editor->itemText(item) == SchemaTypeComboBox::manualInputTitle) {
        // The menu's edit ends first: the popup taking the focus would end it with a commit.
        QAbstractItemView *view = enclosingView(editor);
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        showManualInput(view, index);
        return;
    }
    // Must come before commitData, which makes the view call setModelData, and that reads
    // chosenType.
    editor->setChosenType(editor->itemText(item));
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Does nothing without an anchor or a valid index. Given a view, the popover goes under the cell;
// given any other widget, under that widget.
void SchemaDropdownCellDelegate::showManualInput(QWidget *anchor, const QModelIndex &index) const
{
    if (!anchor || !index.isValid())
        return;
    auto *popover = new ManualTypeInputPopover(m_kind, index, anchor->window());
    QRect cell = anchor->rect();
    QPoint below = anchor->mapToGlobal(cell.bottomLeft());
    if (auto *view = qobject_cast<QAbstractItemView *>(anchor)) {
        cell = view->visualRect(index);
        below = view->viewport()->mapToGlobal(cell.bottomLeft());
    }
    // QRect's bottom is its last row inside, so one more pixel puts the popover just below: a cell
    // at y 40 with height 24 ends at 63, and the popover starts at 64.
    popover->move(below + QPoint(0, 1));
    popover->show();
}

IndexDropdownCellDelegate::IndexDropdownCellDelegate(SchemaModificationTracker *tracker, QObject *parent)
    : SchemaDropdownCellDelegate(SchemaCellKind::index, tracker, parent)
{
}
