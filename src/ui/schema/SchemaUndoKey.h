#pragma once

class QAbstractItemView;
class SchemaModificationTracker;

// Ctrl+Z with the keyboard focus in a schema grid (no editor open) undoes the tracker's newest
// modification. Installed once per grid; later calls for the same grid do nothing.
void installSchemaUndoKey(QAbstractItemView *view, SchemaModificationTracker *tracker);
