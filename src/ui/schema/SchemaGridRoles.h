#pragma once

#include <Qt>

// What a schema grid's model tells its cell delegates about one cell. The shown text is
// Qt::DisplayRole; an edit comes back through setData with Qt::EditRole (text for text and type
// cells, a bool for checkbox cells) and the model records it in the tab's tracker.
namespace SchemaGridRole {
enum : int {
    Placeholder = Qt::UserRole + 100, // QString: "(NULL)" for an empty value, else empty
    IsModified,                       // bool: the shown value differs from the loaded one
    IsNew,                            // bool: a pending new column or index
    IsMarkedForDeletion,              // bool: a pending drop, drawn as a red overlay
    IsLastColumn,                     // bool: the cell draws no right border
    IsFillerRow,                      // bool: one of the empty rows below the last record
    Options,                          // QStringList: a type cell's choices for the engine
    Checked,                          // bool: a checkbox cell's state
};
}
