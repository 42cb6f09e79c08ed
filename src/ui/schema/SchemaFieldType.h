#pragma once

// Which property of a column record (DatabaseSchemaInfo) a schema text cell shows and edits.
enum class SchemaFieldType { name, type, defaultValue, nullable };

// Which property of an index record (DatabaseIndexInfo) an index text cell shows and edits.
enum class IndexFieldType { name, columns, condition, include, comment };

// The grid a cell belongs to: the columns grid and the indexes grid keep separate editing cells
// and post separate notifications.
enum class SchemaCellKind { column, index };
