#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"
#include "ui/schema/SchemaFieldType.h"

#include <QString>
#include <QStringList>

class SchemaModificationTracker;

// What one cell of a schema grid shows, derived from the loaded record and the tab's tracker.
struct SchemaCellState {
    QString text;
    QString placeholder;
    bool isModified = false;          // the shown value differs from the loaded one
    bool isNew = false;               // a pending new column or index
    bool isMarkedForDeletion = false; // a pending drop
    bool checked = false;             // checkbox cells
    friend bool operator==(const SchemaCellState &, const SchemaCellState &) = default;
};

// The cells' rules, free of widgets. The state functions take the record a grid row stands for
// (a loaded column or index, or a pending addition's record) and read the pending edit of it from
// the tracker. The commit functions build on the pending edited record, so edits of several
// cells of one row accumulate; a modification is withdrawn only when the whole record is back at
// its loaded value; a record pending a drop takes no edits, so a drop is never undone by typing.
// Without a tracker a commit records nothing.

// Text cells.
SchemaCellState schemaTextCellState(const DatabaseSchemaInfo &column, SchemaFieldType field,
                                    const SchemaModificationTracker *tracker);
void commitSchemaText(const DatabaseSchemaInfo &column, SchemaFieldType field, const QString &text,
                      SchemaModificationTracker *tracker);
SchemaCellState indexTextCellState(const DatabaseIndexInfo &index, IndexFieldType field,
                                   const SchemaModificationTracker *tracker);
void commitIndexText(const DatabaseIndexInfo &index, IndexFieldType field, const QString &text,
                     SchemaModificationTracker *tracker);

// Type cells. Column types are offered as the engine spells them; index types as their
// upper-cased raw values, which is also the text an index type cell shows.
QStringList schemaTypeOptions(DatabaseType type);
QStringList indexTypeOptions(DatabaseType type);
// The type a new column gets when it is added.
QString defaultSchemaDataType(DatabaseType type);
// The item a type menu lists between separators for a shown type the engine does not offer;
// empty when the type is offered (column types: ignoring letter case and outer blanks).
QString schemaTypeExtraItem(const QStringList &options, const QString &type);
QString indexTypeExtraItem(const QStringList &options, const QString &type);
// The menu item to select for a shown type: exact, else ignoring letter case (columns only);
// -1 when none matches.
int schemaTypeItemIndex(const QStringList &items, const QString &type);
int indexTypeItemIndex(const QStringList &items, const QString &type);

SchemaCellState schemaTypeCellState(const DatabaseSchemaInfo &column, const SchemaModificationTracker *tracker);
// Sets dataType and formatType together (the drivers' statements read formatType) and clears
// the enum values; blank text records nothing.
void commitSchemaType(const DatabaseSchemaInfo &column, const QString &type, SchemaModificationTracker *tracker);
SchemaCellState indexTypeCellState(const DatabaseIndexInfo &index, const SchemaModificationTracker *tracker);
// A text naming no index type records `other`; blank text records nothing.
void commitIndexType(const DatabaseIndexInfo &index, const QString &type, SchemaModificationTracker *tracker);

// Checkbox cells: Nullable of a column ("YES" exactly is nullable), Unique of an index.
SchemaCellState schemaNullableCellState(const DatabaseSchemaInfo &column, const SchemaModificationTracker *tracker);
void commitSchemaNullable(const DatabaseSchemaInfo &column, bool nullable, SchemaModificationTracker *tracker);
SchemaCellState indexUniqueCellState(const DatabaseIndexInfo &index, const SchemaModificationTracker *tracker);
void commitIndexUnique(const DatabaseIndexInfo &index, bool unique, SchemaModificationTracker *tracker);

// An index column list as typed: cut at commas, each piece trimmed of blanks (not line breaks),
// empty pieces dropped.
QStringList indexColumnList(const QString &text);

// What a checkbox cell tells assistive technology: "Nullable" / "Not nullable", "Unique" / "Not unique".
QString checkboxAccessibilityLabel(SchemaCellKind kind, bool checked);
