#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/kit/CellPlaceholder.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the cells of one grid show and allow, from the rows, the table's schema and the tab's
// pending edits: preview texts, placeholders, read-only columns, enum columns and binary cells.
// Free of widgets, so the grid's painters and editors and the tests ask the same rules.
class GridCellPresentation {
public:
    static constexpr qsizetype previewCut = 300;
    static inline const QStringList systemColumnNames = {QStringLiteral("_id"), QStringLiteral("_creationTime")};

    // What a display cell paints; the grid adds highlight and editing state.
    struct DisplayCell {
        std::optional<QString> text;
        // Drawn, and spoken, when the cell has no text.
        CellPlaceholder placeholder = CellPlaceholder::null;
        bool isModified = false;
        bool isMarkedForDeletion = false;
        std::optional<ConstraintInfo> foreignKey;
        bool operator==(const DisplayCell &) const = default;
    };
    // What an enum cell offers and shows.
    struct EnumCell {
        QString dataType;
        QStringList enumValues;
        bool isNullable = true;
        bool isFieldEditable = true;
        bool isMarkedForDeletion = false;
        // Before any pending change; none: SQL NULL.
        std::optional<QString> originalValue;
        std::optional<QString> selectedValue;
        bool isModified = false;
        bool operator==(const EnumCell &) const = default;
    };

    // A read-only presentation shows every column read-only.
    GridCellPresentation(const GridPendingEdits &edits, bool isReadOnly,
                         std::optional<QueryResult> result = std::nullopt,
                         std::optional<DatabaseSchemaResult> schema = std::nullopt);

    void setData(std::optional<QueryResult> result, std::optional<DatabaseSchemaResult> schema);
    const std::optional<QueryResult> &result() const { return m_result; }
    const std::optional<DatabaseSchemaResult> &schema() const { return m_schema; }
    // Set by the grid's owner, or by the schema of a relation the server never writes.
    bool isReadOnly() const { return m_isReadOnly || (m_schema && m_schema->isReadOnly); }

    // The result's column of that name, first match; none when the result lacks it.
    const QueryColumnInfo *queryColumn(const QString &column) const;
    const DatabaseSchemaInfo *schemaColumn(const QString &column) const;
    // The column's type as the result gives it, else as the schema does.
    std::optional<QString> dataType(const QString &column) const;
    // Where the result stores the column's cells; -1 when it has none.
    qsizetype storedColumn(const QString &column) const;

    // The full text of a cell, a pending edit first ("NULL" for a pending NULL, nothing for a
    // NULL read).
    QString displayValue(int row, const QString &column) const;
    // The painted text: cut at previewCut characters, Base64 for bytes, brackets for arrays and objects.
    QString displayPreview(int row, const QString &column) const;
    static QString previewText(const std::optional<DatabaseValue> &value);
    // The whole text a Quick Look shows: "NULL" for no value, JSON for arrays and objects.
    static QString quickLookText(const std::optional<DatabaseValue> &value);
    // Forgets the remembered preview of a cell whose text changed.
    void dropPreview(int row, const QString &column);
    int previewCacheSize() const { return int(m_previewCache.size()); }

    // None for a row or column without a stored cell.
    std::optional<DisplayCell> displayCell(int row, const QString &column) const;
    std::optional<EnumCell> enumCell(int row, const QString &column) const;

    // A document result (no schema, both system columns) keeps its system columns read-only.
    bool isDocumentResult() const;
    bool isColumnReadOnly(const QString &column) const;
    bool isEnumColumn(const QString &column) const;
    // A binary cell is edited and looked at read-only: its text form is Base64, never the bytes.
    bool isBinaryCell(int row, const QString &column) const;

    // The header's icon tooltip and whether the column is a foreign key; without a key, the type.
    std::pair<std::optional<QString>, bool> foreignKeyTooltip(const QString &column,
                                                              const std::optional<QString> &dataType) const;

private:
    void rebuildLookups();

    const GridPendingEdits &m_edits;
    bool m_isReadOnly;
    std::optional<QueryResult> m_result;
    std::optional<DatabaseSchemaResult> m_schema;
    QHash<QString, QueryColumnInfo> m_queryColumnsByName;
    QHash<QString, DatabaseSchemaInfo> m_schemaColumnsByName;
    // What every painted cell of a column asks, worked out once per data update.
    struct ColumnFacts {
        qsizetype storedColumn = -1;
        std::optional<ConstraintInfo> foreignKey;
    };
    QHash<QString, ColumnFacts> m_columnFacts;
    mutable QHash<quint64, QString> m_previewCache;
};
