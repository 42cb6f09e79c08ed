#pragma once

#include <QColor>

class QFont;
class QModelIndex;
class QString;
class QPainter;
class QRect;
class QStyleOptionViewItem;
class QWidget;

// The fixed colours of the schema grids' cells, light or dark.
QColor schemaModifiedCellColor(bool dark);
QColor schemaNewRowColor(bool dark);

// Fills rect with the new-row colour of the appearance the widget is shown in.
void applyNewRowBackground(QPainter &painter, const QRect &rect, const QWidget *widget);

// What every schema cell draws under its content: the selection, else the new-row or modified
// colour the model reports for it.
void paintSchemaCellBackground(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index);
// What every schema cell draws over its content: the red overlay of a pending drop and the
// right and bottom borders (no right border in the last column, none with alternating rows).
void paintSchemaCellOverlay(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index);

// One line of cell text in rect, cut at the end; the placeholder in the placeholder colour when
// the text is empty.
void paintSchemaCellText(QPainter &painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &text,
                         const QString &placeholder, const QFont &font);

// Whether a cell takes edits: not a filler row, and not a record pending a drop (its drop would
// otherwise be lost to the edit; undoing the drop makes the row editable again).
bool schemaCellTakesEdits(const QModelIndex &index);
