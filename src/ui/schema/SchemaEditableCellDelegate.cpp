/*
 * Draws the text cells of both schema grids and controls how their edits begin, move and end.
 * createEditor first closes any other open field of the same kind, then registers the new one in a
 * slot shared by all delegates of that kind. setEditorData starts the field once, and eventFilter
 * turns keys into commit, close, undo or a move to the next cell. However an edit ends, the view
 * releases the field through destroyEditor, which frees the slot and posts the completion
 * notification.
 */
#include "ui/schema/SchemaEditableCellDelegate.h"

#include "platform/NotificationCenter.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/kit/AppearanceService.h"
#include "ui/schema/SchemaCellPainting.h"
#include "ui/schema/SchemaGridRoles.h"
#include "ui/schema/SchemaUndoKey.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Text inset of the cells: 8 points left and right, 6 top and bottom.
constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 6;
// QLineEdit keeps 2 pixels of its own beside the text.
constexpr int editorTextMargin = horizontalPadding - 2;
// The pause before the neighbouring cell starts editing, so this edit has ended first.
constexpr int neighbourEditDelayMs = 10;

// Returns a reference so that callers can replace the entry. There is one slot per kind for the
// whole program, and its QPointer turns null by itself if the field is destroyed.
QPointer<SchemaEditableTextField> &editingCell(SchemaCellKind kind)
{
    static QPointer<SchemaEditableTextField> column, index;
    return kind == SchemaCellKind::column ? column : index;
}

// Used by both the painted cell and its editor, so the text keeps its size when editing starts.
QFont cellFont(QFont font)
{
    font.setPixelSize(12);
    return font;
}

QAbstractItemView *enclosingView(QWidget *widget)
{
    for (QWidget *ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget())
        if (auto *view = qobject_cast<QAbstractItemView *>(ancestor))
            return view;
    return nullptr;
}

} // namespace

SchemaEditableTextField::SchemaEditableTextField(SchemaCellKind kind, const QModelIndex &index, QWidget *parent)
    : QLineEdit(parent), m_kind(kind), m_index(index)
{
    setFrame(false);
    setFont(cellFont(font()));
    // 6 pixels here plus the line edit's own 2 give the 8 of the painted text, so the text does
    // not shift when the editor opens.
    setTextMargins(editorTextMargin, 0, editorTextMargin, 0);
    // Keeps the cell painted underneath from showing through the editor.
    setAutoFillBackground(true);
    connect(this, &QLineEdit::textChanged, this, &SchemaEditableTextField::updateBackground);
}

// The fields are set before setText, because its textChanged signal runs updateBackground, which
// compares against them. The explicit call covers an empty start: setting "" on an empty field
// emits no signal, yet a new row's cell still needs its colour.
void SchemaEditableTextField::start(const QString &text, bool startsModified, bool isNew)
{
    m_started = true;
    m_originalValue = text;
    m_startsModified = startsModified;
    m_isNew = isNew;
    setText(text);
    updateBackground();
}

// An "é" typed as one code point equals "e" followed by U+0301, while a change of case or an added
// space counts as a difference.
bool SchemaEditableTextField::differsFromOriginal() const
{
    // Texts that differ only in how their characters are composed are the same text.
    return text().normalized(QString::NormalizationForm_C) != m_originalValue.normalized(QString::NormalizationForm_C);
}

// Modified wins over new, and new over plain. Typing "ab" over "a" gives the modified colour and
// going back to "a" removes it, unless the cell was already modified when the edit began.
void SchemaEditableTextField::updateBackground()
{
    const bool dark = AppearanceService::isDarkFor(this);
    // Starts from the field's own palette and replaces one role. The plain case takes its colour
    // from a default QPalette, the application's, since this copy may still hold an earlier
    // highlight.
    QPalette colours = palette();
    if (m_startsModified || differsFromOriginal())
        colours.setColor(QPalette::Base, schemaModifiedCellColor(dark));
    else if (m_isNew)
        colours.setColor(QPalette::Base, schemaNewRowColor(dark));
    else
        colours.setColor(QPalette::Base, QPalette().color(QPalette::Base));
    setPalette(colours);
}

SchemaEditableCellDelegate::SchemaEditableCellDelegate(SchemaModificationTracker *tracker,
                                                       NotificationCenter &notifications, QObject *parent)
    : SchemaEditableCellDelegate(SchemaCellKind::column, tracker, notifications, parent)
{
}

// The tracker is held weakly and may go away first. The notification centre is held by reference
// and must outlive the delegate, because destroyEditor posts through it.
SchemaEditableCellDelegate::SchemaEditableCellDelegate(SchemaCellKind kind, SchemaModificationTracker *tracker,
                                                       NotificationCenter &notifications, QObject *parent)
    : QStyledItemDelegate(parent), m_kind(kind), m_tracker(tracker), m_notifications(notifications)
{
    installSchemaUndoKey(qobject_cast<QAbstractItemView *>(parent), tracker);
}

// Reports the columns grid's field; the index delegate hides this function with one for its own
// kind.
SchemaEditableTextField *SchemaEditableCellDelegate::currentEditingCell()
{
    return currentEditingCell(SchemaCellKind::column);
}

SchemaEditableTextField *SchemaEditableCellDelegate::currentEditingCell(SchemaCellKind kind)
{
    return editingCell(kind);
}

// The overlay is painted last so that it lies over the text. Filler rows show no text or
// placeholder.
void SchemaEditableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    paintSchemaCellBackground(*painter, cell, index);
    if (!index.data(SchemaGridRole::IsFillerRow).toBool())
        paintSchemaCellText(*painter, cell,
                            cell.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
                            index.data(Qt::DisplayRole).toString(), index.data(SchemaGridRole::Placeholder).toString(),
                            cellFont(cell.font));
    paintSchemaCellOverlay(*painter, cell, index);
}

QWidget *SchemaEditableCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (!schemaCellTakesEdits(index))
        return nullptr;
    // One text cell of a kind edits at a time, across every grid: the other one ends unsaved.
    if (SchemaEditableTextField *other = editingCell(m_kind); other && other->owner())
        other->owner()->endWithoutCommit(other);
    // Created only after the other field has been closed, so that field's destroyEditor has run
    // before this one takes the slot.
    auto *editor = new SchemaEditableTextField(m_kind, index, parent);
    // The owner lets a delegate of another grid close this field later through the delegate its
    // view listens to.
    editor->setOwner(const_cast<SchemaEditableCellDelegate *>(this));
    editingCell(m_kind) = editor;
    return editor;
}

void SchemaEditableCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = qobject_cast<SchemaEditableTextField *>(editor);
    // Later calls come from model changes while editing; the typed text stays.
    if (!field || field->isStarted())
        return;
    field->setPlaceholderText(index.data(SchemaGridRole::Placeholder).toString());
    // The flags are read once, so the field's colour reflects how the cell stood when the edit
    // began, even if the tracker changes meanwhile.
    field->start(index.data(Qt::DisplayRole).toString(), index.data(SchemaGridRole::IsModified).toBool(),
                 index.data(SchemaGridRole::IsNew).toBool());
}

// Passes the text on even when it equals the original; there is no comparison at this point.
void SchemaEditableCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<SchemaEditableTextField *>(editor))
        model->setData(index, field->text(), Qt::EditRole);
}

void SchemaEditableCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                      const QModelIndex &) const
{
    // Leaves the bottom and right borders visible.
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

// Reads the text and posts before calling the base class, which disposes of the editor.
void SchemaEditableCellDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<SchemaEditableTextField *>(editor)) {
        // Clears the slot only if it holds this field, so ending one editor cannot unregister
        // another. This comes before the post, so currentEditingCell() no longer returns the field
        // when the notification goes out.
        if (editingCell(m_kind) == field)
            editingCell(m_kind) = nullptr;
        // Chosen by kind because the two names are static members: the index class hides the base
        // one but cannot override it.
        const QString name = m_kind == SchemaCellKind::column ? SchemaEditableCellDelegate::editingCompletedNotification
                                                              : IndexEditableCellDelegate::editingCompletedNotification;
        // wasModified compares the final text with the starting text. After Escape it is false,
        // since eventFilter restores the text before closing.
        m_notifications.post(name, {{QStringLiteral("newValue"), field->text()},
                                    {QStringLiteral("cell"), QVariant::fromValue(index)},
                                    {QStringLiteral("wasModified"), field->differsFromOriginal()}});
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Undo is handled for both ShortcutOverride and KeyPress; the other keys act on KeyPress alone.
// Returning true keeps the event from the field, returning false lets the field handle it.
bool SchemaEditableCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *field = qobject_cast<SchemaEditableTextField *>(object);
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!field || !isKey)
        return QStyledItemDelegate::eventFilter(object, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->matches(QKeySequence::Undo)) {
        // The editor's own text undo first; with none left, the tracker's newest modification.
        if (field->isUndoAvailable())
            return false;
        // Accepting the ShortcutOverride keeps an undo shortcut elsewhere in the window from
        // taking the key, so it arrives again as a KeyPress. Undoing only then gives one step per
        // keystroke.
        event->accept();
        if (event->type() == QEvent::KeyPress && m_tracker)
            m_tracker->undoLastModification();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Commits before the move is decided, so the text is written even at the grid's edge,
        // where the field stays open.
        emit commitData(field);
        moveToNeighbour(field, key->key() == Qt::Key_Backtab);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit commitData(field);
        // NoHint leaves the current cell where it is. The commit has to come first, while the view
        // still has the editor.
        emit closeEditor(field, QAbstractItemDelegate::NoHint);
        return true;
    case Qt::Key_Escape:
        // Restored before closing so that destroyEditor sees the original text and reports no
        // modification.
        field->setText(field->originalValue());
        emit closeEditor(field, QAbstractItemDelegate::RevertModelCache);
        return true;
    default:
        return QStyledItemDelegate::eventFilter(object, event);
    }
}

void SchemaEditableCellDelegate::moveToNeighbour(SchemaEditableTextField *editor, bool previous)
{
    QAbstractItemView *view = enclosingView(editor);
    const QModelIndex index = editor->cellIndex();
    if (!view) {
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
    // The index is persistent, so it is invalid here if the row went away during the commit just
    // before.
    if (!index.isValid())
        return;
    // Moves stay in the row; at the grid's edge the cell keeps editing.
    const int column = index.column() + (previous ? -1 : 1);
    // With four columns, Tab in column 3 gives 4 and Shift-Tab in column 0 gives -1; both return
    // with the editor still open.
    if (column < 0 || column >= index.model()->columnCount(index.parent()))
        return;
    // Persistent because rows can move or vanish during the delay; the timer checks the target
    // again before using it.
    const QPersistentModelIndex target = index.siblingAtColumn(column);
    // NoHint rather than EditNextItem, with which the view would pick the next cell itself and
    // could wrap to another row.
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    QTimer::singleShot(neighbourEditDelayMs, view, [view = QPointer<QAbstractItemView>(view), target] {
        if (!view || !target.isValid() || !target.flags().testFlag(Qt::ItemIsEditable))
            return;
        // Only text cells take the edit over; next to a type or checkbox cell editing ends.
        if (!qobject_cast<SchemaEditableCellDelegate *>(view->itemDelegateForIndex(target)))
            return;
        // The target becomes the current cell before it is edited, so selection and keyboard
        // position follow the editor.
        view->setCurrentIndex(target);
        view->edit(target);
    });
}

// Called on the field's owner, because a view reacts to closeEditor only from a delegate it is
// connected to.
void SchemaEditableCellDelegate::endWithoutCommit(SchemaEditableTextField *editor)
{
    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// The index kind gives these cells their own editing slot and notification name, so an edit here
// does not close one in a columns grid.
IndexEditableCellDelegate::IndexEditableCellDelegate(SchemaModificationTracker *tracker,
                                                     NotificationCenter &notifications, QObject *parent)
    : SchemaEditableCellDelegate(SchemaCellKind::index, tracker, notifications, parent)
{
}

// Without this function, a call through this class would reach the base version and return the
// columns grid's field.
SchemaEditableTextField *IndexEditableCellDelegate::currentEditingCell()
{
    return SchemaEditableCellDelegate::currentEditingCell(SchemaCellKind::index);
}
