/*
 * Paints the grid's rows beneath the cells and turns clicks, keys and menu choices into either a
 * cell edit or a signal to the owning grid. The menu and its Edit item work from the right-clicked
 * row and column kept by the base class, while a double click stores its own row first and edits
 * through the callback installed in the constructor. The edit paths here meet in editCell, which
 * checks the cell before it opens an editor. Deletion, by menu or by key, is requested for the
 * selected rows, not for the clicked one.
 */
#include "ui/schema/SchemaGridTableView.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/RowBackground.h"
#include "ui/schema/SchemaTableHeaderCellView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

SchemaGridTableView::SchemaGridTableView(const QString &addTitle, NotificationCenter &notifications, QWidget *parent)
    : CustomTableView(notifications, parent)
{
    setObjectName(QStringLiteral("SchemaGridTableView"));
    auto *header = new SchemaTableHeaderCellView(this);
    setHorizontalHeader(header);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keepWidthInRange(column, width); });
    setShowGrid(false);
    setSelectionMode(ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows paint the whole viewport themselves, in row-high bands: one tall fill would be split
    // across the raster engine's threads, which costs more than it saves here.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    keepTextColourInSelection();
    // The view is its own editing delegate, so an edit requested through beginCellEditing passes
    // the same checks as one from the menu.
    editingDelegate = this;
    onDoubleClick = [this] { editDoubleClickedCell(); };

    m_menu = new QMenu(this);
    m_refresh = m_menu->addAction(QStringLiteral("Refresh"));
    m_refresh->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_R));
    m_refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The key works while the grid has focus, without opening the menu.
    addAction(m_refresh);
    m_menu->addSeparator();
    m_add = m_menu->addAction(addTitle);
    m_edit = m_menu->addAction(QStringLiteral("Edit"));
    m_delete = m_menu->addAction(QStringLiteral("Delete"));
    connect(m_refresh, &QAction::triggered, this, &SchemaGridTableView::refreshRequested);
    connect(m_add, &QAction::triggered, this, &SchemaGridTableView::addRequested);
    connect(m_edit, &QAction::triggered, this, &SchemaGridTableView::editRightClickedCell);
    connect(m_delete, &QAction::triggered, this, &SchemaGridTableView::requestDeletionOfSelection);
    connect(m_menu, &QMenu::aboutToShow, this, &SchemaGridTableView::updateMenuItems);
    contextMenu = m_menu;
}

void SchemaGridTableView::keepTextColourInSelection()
{
    // The selection is a light tint that is never emphasized: text keeps its colour in it.
    QPalette flat = palette();
    // Read from the application, not from this view, so that a colour set earlier on the view is
    // not copied back after a theme change.
    const QPalette application = QApplication::palette(this);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        flat.setColor(group, QPalette::HighlightedText, application.color(group, QPalette::Text));
    setPalette(flat);
}

void SchemaGridTableView::changeEvent(QEvent *event)
{
    CustomTableView::changeEvent(event);
    // setPalette raises PaletteChange, a different event, so setting the palette from here does
    // not loop.
    if (event->type() == QEvent::ApplicationPaletteChange)
        keepTextColourInSelection();
}

void SchemaGridTableView::setColumnWidthRange(int column, int width, int minimum, int maximum)
{
    // The range is stored before the width is set, so the resize this causes is already checked: a
    // width of 20 with a minimum of 50 ends at 50.
    m_widthRanges.insert(column, {minimum, maximum});
    QTableView::setColumnWidth(column, width);
}

void SchemaGridTableView::keepWidthInRange(int column, int width)
{
    const auto range = m_widthRanges.constFind(column);
    if (range == m_widthRanges.constEnd())
        return;
    // With a range of 50 to 200, a width of 30 becomes 50 and 260 becomes 200; with a maximum of
    // 0, 260 stays. The maximum is applied last and wins if the two conflict.
    int allowed = qMax(width, range->first);
    if (range->second > 0)
        allowed = qMin(allowed, range->second);
    // Setting the width emits sectionResized and calls this method again, now with an allowed
    // width; this comparison ends the recursion there.
    if (allowed != width)
        QTableView::setColumnWidth(column, allowed);
}

void SchemaGridTableView::updateMenuItems()
{
    m_refresh->setEnabled(true);
    m_add->setEnabled(true);
    // Tells only where the click was. Whether that cell can be edited is tested when Edit runs.
    m_edit->setEnabled(rightClickedRow >= 0 && rightClickedColumn >= 0);
    m_delete->setEnabled(rightClickedRow >= 0);
}

void SchemaGridTableView::editCell(int row, int column)
{
    // textColumns decides for a whole grid column, the item flags below for the single cell; an
    // editor opens only if both allow it.
    if (!model() || row < 0 || row >= numberOfRows() || !textColumns.contains(column))
        return;
    const QModelIndex index = model()->index(row, column);
    if (!(model()->flags(index) & Qt::ItemIsEditable))
        return;
    selectRowAlone(row);
    scrollTo(index);
    setCurrentIndex(index);
    edit(index);
}

void SchemaGridTableView::beginCellEditing(int row, int column)
{
    editCell(row, column);
}

void SchemaGridTableView::editRightClickedCell()
{
    if (!model() || rightClickedRow < 0 || rightClickedColumn < 0 || rightClickedRow >= numberOfRows())
        return;
    // Column 0 answers for the whole row: filler rows are not selectable, and the selection is
    // left as it was. Past this test the row gets selected even if editCell then refuses the cell.
    if (!(model()->flags(model()->index(rightClickedRow, 0)) & Qt::ItemIsSelectable))
        return;
    selectRowAlone(rightClickedRow);
    editCell(rightClickedRow, rightClickedColumn);
}

void SchemaGridTableView::requestDeletionOfSelection()
{
    const QList<int> rows = selectedRowIndexes();
    if (!rows.isEmpty())
        emit deleteRequested(rows);
}

void SchemaGridTableView::editDoubleClickedCell()
{
    const int column = clickedColumn();
    if (m_clickedRow < 0 || column < 0 || column >= numberOfColumns())
        return;
    editCell(m_clickedRow, column);
}

void SchemaGridTableView::keyPressEvent(QKeyEvent *event)
{
    // Shift is not in the mask, so Shift+Delete still requests a deletion, while Ctrl+Backspace
    // goes on to the base class.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        // The request stays with this grid; the data grid's application-wide one is not posted.
        requestDeletionOfSelection();
        return;
    }
    CustomTableView::keyPressEvent(event);
}

void SchemaGridTableView::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, because the test below needs the right-clicked row and the
    // selection as this press leaves them.
    CustomTableView::mousePressEvent(event);
    // A right click on a filler row leaves nothing selected, so Delete there deletes nothing.
    if (event->button() == Qt::RightButton && model() && rightClickedRow >= 0
        && !(model()->flags(model()->index(rightClickedRow, 0)) & Qt::ItemIsSelectable) && selectionModel())
        selectionModel()->clearSelection();
}

void SchemaGridTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Stored before the base class handles the event, so the row is in place when onDoubleClick
    // runs.
    m_clickedRow = index.isValid() ? index.row() : -1;
    CustomTableView::mouseDoubleClickEvent(event);
}

void SchemaGridTableView::paintEvent(QPaintEvent *event)
{
    const bool stripes = AlternatingRowColors::enabledFor(this);
    const bool dark = AppearanceService::isDarkFor(this);
    const int rows = numberOfRows();
    {
        // This painter has its own scope because it must end before the base class paints: a
        // widget takes one active painter at a time.
        QPainter painter(viewport());
        const QRect clip = event->rect();
        const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
        const int height = verticalHeader()->defaultSectionSize();
        // Bands must line up with the rows, so the start moves up to the top of the row under the
        // clip's edge. With unscrolled rows 24 high and a clip from 30, that is row 1 and y
        // becomes 24. This relies on rows having the default height.
        int y = clip.top();
        int row = rowAt(y);
        if (row >= 0)
            y = rowViewportPosition(row);
        for (; y <= clip.bottom(); y += height) {
            const QRect band(clip.left(), y, clip.width(), height);
            // Bands below the last row get this fill alone. It can't be left out, since Qt does
            // not clear an opaque viewport before painting.
            painter.fillRect(band, background);
            if (row >= 0 && row < rows) {
                const RowBackground rowView{row, selectionModel() && selectionModel()->isRowSelected(row, QModelIndex())};
                rowView.paintGridRow(painter, QRect(0, y, viewport()->width(), height), dark, stripes);
                ++row;
            }
        }
    }
    CustomTableView::paintEvent(event);
    if (!AlternatingRowColors::enabledFor(this) || numberOfColumns() < 2)
        return;
    // Grid lines between the columns; the view itself closes the last one. Drawn in row-high
    // pieces for the same reason as the rows.
    QPainter painter(viewport());
    const QColor separator = SystemColors::color(SystemColor::separator, dark);
    const QRect clip = event->rect();
    const int height = verticalHeader()->defaultSectionSize();
    for (int position = 0; position < numberOfColumns() - 1; ++position) {
        const int column = columnAtDisplayPosition(position);
        // The line takes the column's last pixel: a column at 100 that is 80 wide gets it at 179.
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        if (x < clip.left() || x > clip.right())
            continue;
        // The last piece is cut at the clip's edge: for a clip from 0 to 99 and a height of 24,
        // the piece at 96 is 4 high.
        for (int y = clip.top(); y <= clip.bottom(); y += height)
            painter.fillRect(QRect(x, y, 1, qMin(height, clip.bottom() + 1 - y)), separator);
    }
}
