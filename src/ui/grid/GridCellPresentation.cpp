/*
 * Decides what a grid cell shows and allows: its text, placeholder, modified and deleted marks,
 * editability and tooltip. Pending edits come first, then the query result, with the schema adding
 * keys, enum values and write access. setData swaps result and schema together and rebuilds the
 * lookups by name, which the other methods rely on. Cell drawing goes from the column name to its
 * stored position and then to a cached, shortened preview, so long values need not be converted
 * whole.
 */
#include "ui/grid/GridCellPresentation.h"

#include "ui/kit/DatabaseValueJson.h"

#include <nlohmann/json.hpp>

namespace {

// A few screens of previews; scrolling a million rows never grows it further.
constexpr qsizetype previewCacheLimit = 4096;

// A text of exactly previewCut units stays whole; one unit more is cut and gains the ellipsis.
QString cut(const QString &text)
{
    return text.size() > GridCellPresentation::previewCut ? text.left(GridCellPresentation::previewCut) + QChar(0x2026)
                                                          : text;
}

// The column takes the low 20 bits and the row those above: row 3, column 5 gives 3 * 1048576 + 5
// = 3145733. A column of -1 becomes 1048575, so a row's unknown columns share one slot.
quint64 previewKey(int row, qsizetype column)
{
    return (quint64(quint32(row)) << 20) | quint64(column & 0xFFFFF);
}

} // namespace

GridCellPresentation::GridCellPresentation(const GridPendingEdits &edits, bool isReadOnly,
                                           std::optional<QueryResult> result,
                                           std::optional<DatabaseSchemaResult> schema)
    : m_edits(edits), m_isReadOnly(isReadOnly)
{
    // Goes through setData so that the lookups exist from the start.
    setData(std::move(result), std::move(schema));
}

void GridCellPresentation::setData(std::optional<QueryResult> result, std::optional<DatabaseSchemaResult> schema)
{
    m_result = std::move(result);
    m_schema = std::move(schema);
    rebuildLookups();
}

void GridCellPresentation::rebuildLookups()
{
    m_queryColumnsByName.clear();
    m_schemaColumnsByName.clear();
    // When a name occurs twice, the first column keeps it, here and for the schema below.
    if (m_result)
        for (const QueryColumnInfo &column : m_result->columns())
            if (!m_queryColumnsByName.contains(column.name))
                m_queryColumnsByName.insert(column.name, column);
    if (m_schema)
        for (const DatabaseSchemaInfo &column : m_schema->columns)
            if (!m_schemaColumnsByName.contains(column.columnName))
                m_schemaColumnsByName.insert(column.columnName, column);
    // Needs the schema lookup filled above. A repeated name gives the same facts again, so
    // overwriting them changes nothing.
    m_columnFacts.clear();
    if (m_result)
        for (const QueryColumnInfo &column : m_result->columns()) {
            ColumnFacts facts;
            facts.storedColumn = m_result->storedColumnIndex(column.name);
            if (const auto schemaColumn = m_schemaColumnsByName.constFind(column.name);
                schemaColumn != m_schemaColumnsByName.cend()) {
                const QList<ConstraintInfo> keys = schemaColumn->foreignKeyConstraints();
                // A column may have several foreign keys; the cell carries the first, as
                // foreignKeyTooltip does.
                if (!keys.isEmpty())
                    facts.foreignKey = keys.first();
            }
            m_columnFacts.insert(column.name, facts);
        }
    // Keys are row and stored position, which may mean other values in the new result.
    m_previewCache.clear();
}

// The pointer leads into the lookup table, so do not keep it past the next setData; null means the
// result has no such column.
const QueryColumnInfo *GridCellPresentation::queryColumn(const QString &column) const
{
    const auto found = m_queryColumnsByName.constFind(column);
    return found == m_queryColumnsByName.cend() ? nullptr : &*found;
}

const DatabaseSchemaInfo *GridCellPresentation::schemaColumn(const QString &column) const
{
    const auto found = m_schemaColumnsByName.constFind(column);
    return found == m_schemaColumnsByName.cend() ? nullptr : &*found;
}

// The result's type wins over the schema's, which serves for columns the result lacks.
std::optional<QString> GridCellPresentation::dataType(const QString &column) const
{
    if (const QueryColumnInfo *info = queryColumn(column))
        return info->dataType;
    if (const DatabaseSchemaInfo *info = schemaColumn(column))
        return info->dataType;
    return std::nullopt;
}

// Names outside the result's column list are passed on to the result itself; without a result the
// answer is -1.
qsizetype GridCellPresentation::storedColumn(const QString &column) const
{
    const auto facts = m_columnFacts.constFind(column);
    if (facts != m_columnFacts.cend())
        return facts->storedColumn;
    return m_result ? m_result->storedColumnIndex(column) : -1;
}

// The whole value, uncut. A pending NULL reads as the word NULL, while a NULL from the result or a
// missing cell gives an empty text.
QString GridCellPresentation::displayValue(int row, const QString &column) const
{
    if (const std::optional<PendingCell> pending = m_edits.cell(row, column))
        return pending->newValue.value_or(QStringLiteral("NULL"));
    if (m_result)
        if (const std::optional<QueryRowInfo> cell = m_result->cell(row, column); cell && !cell->isNull())
            return cell->value()->description();
    return {};
}

QString GridCellPresentation::displayPreview(int row, const QString &column) const
{
    // Answered before the cache is consulted, so the cache holds result values alone and an edit
    // never leaves an outdated preview there.
    if (const std::optional<PendingCell> pending = m_edits.cell(row, column))
        return pending->newValue ? cut(*pending->newValue) : QString();
    const qsizetype stored = storedColumn(column);
    const quint64 key = previewKey(row, stored);
    const auto found = m_previewCache.constFind(key);
    if (found != m_previewCache.cend())
        return *found;
    // One unit past the cut tells a longer value from one that fits.
    const QString text = previewText(m_result && stored >= 0 ? m_result->valuePrefix(row, stored, previewCut + 1) : std::nullopt);
    // A full cache is emptied at once instead of tracking which entries are old; cells still on
    // screen fill it again as they are asked for.
    if (m_previewCache.size() >= previewCacheLimit)
        m_previewCache.clear();
    // Empty previews are stored too, so a NULL cell is not read again at each paint.
    m_previewCache.insert(key, text);
    return text;
}

// Makes the next displayPreview read this cell from the result again. It builds the key the same
// way, so the two must stay in step.
void GridCellPresentation::dropPreview(int row, const QString &column)
{
    m_previewCache.remove(previewKey(row, storedColumn(column)));
}

// NULL and an empty string both come out empty here; displayCell tells them apart by a separate
// NULL check.
QString GridCellPresentation::previewText(const std::optional<DatabaseValue> &value)
{
    if (!value)
        return {};
    switch (value->kind()) {
    case DatabaseValue::Kind::Null:
        return {};
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID:
        return cut(value->text());
    case DatabaseValue::Kind::Data: {
        // Only as many bytes as the cut shows are encoded.
        const QByteArray bytes = value->toData();
        // Base64 turns 3 bytes into 4 characters, so previewCut bytes already give more text than
        // fits and cut adds the ellipsis; 9 bytes give 12 characters.
        const QString text = QString::fromLatin1(bytes.left(previewCut).toBase64());
        return cut(text);
    }
    case DatabaseValue::Kind::Array:
        // Arrays and objects get a fixed mark, which avoids serialising them for a preview.
        return QStringLiteral("[...]");
    case DatabaseValue::Kind::Object:
        return QStringLiteral("{...}");
    default:
        return value->description();
    }
}

// Unlike previewText, this gives the text uncut, names NULL and writes arrays and objects out as
// JSON.
QString GridCellPresentation::quickLookText(const std::optional<DatabaseValue> &value)
{
    if (!value)
        return QStringLiteral("NULL");
    switch (value->kind()) {
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID:
        return value->text();
    case DatabaseValue::Kind::Array:
    case DatabaseValue::Kind::Object:
        // dump throws on text that is not valid UTF-8; the plain description then stands in.
        try {
            return QString::fromStdString(databaseValueJson(*value).dump());
        } catch (const nlohmann::json::exception &) {
            return value->description();
        }
    default:
        return value->description();
    }
}

std::optional<GridCellPresentation::DisplayCell> GridCellPresentation::displayCell(int row, const QString &column) const
{
    if (!m_result)
        return std::nullopt;
    const auto facts = m_columnFacts.constFind(column);
    // A column the result does not store has no cell to show, even if an edit exists for it.
    if (facts == m_columnFacts.cend() || facts->storedColumn < 0)
        return std::nullopt;
    if (!m_result->hasCell(row, facts->storedColumn))
        return std::nullopt;
    // A prefix of length 0 is enough to learn whether the result holds NULL. Pending edits play no
    // part in this flag.
    const bool isNull = isNullValue(m_result->valuePrefix(row, facts->storedColumn, 0));
    const std::optional<RowModificationType> rowType = m_edits.rowType(row);
    const std::optional<PendingCell> pending = m_edits.cell(row, column);
    DisplayCell cell;
    cell.foreignKey = facts->foreignKey;
    // All cells of an inserted row count as modified; elsewhere it takes a pending edit that
    // reports a change.
    cell.isModified = rowType == RowModificationType::insert || (pending && pending->isChanged());
    cell.isMarkedForDeletion = rowType == RowModificationType::delete_;
    const QString text = displayPreview(row, column);
    if (!text.isEmpty())
        cell.text = text;
    // A pending NULL is tested first because its preview is empty, just like a pending empty
    // string, which the next case takes. A NULL from the result without an edit passes both. Cells
    // with text end in the last case, so the placeholder says something only where text is unset.
    if (pending && !pending->newValue)
        cell.placeholder = CellPlaceholder::null;
    else if (text.isEmpty() && (!isNull || pending))
        cell.placeholder = CellPlaceholder::empty;
    else if (rowType == RowModificationType::insert && isColumnReadOnly(column) && isNull)
        // The server fills it as the new row goes in; a NULL the server sent is a NULL.
        cell.placeholder = CellPlaceholder::autoGenerated;
    else
        cell.placeholder = CellPlaceholder::null;
    return cell;
}

std::optional<GridCellPresentation::EnumCell> GridCellPresentation::enumCell(int row, const QString &column) const
{
    if (!m_result)
        return std::nullopt;
    const DatabaseSchemaInfo *schemaInfo = schemaColumn(column);
    const QueryColumnInfo *queryInfo = queryColumn(column);
    // Both are needed: the schema for the enum values and nullability, the result for the type.
    if (!schemaInfo || !queryInfo)
        return std::nullopt;
    const std::optional<QueryRowInfo> info = m_result->cell(row, storedColumn(column));
    if (!info)
        return std::nullopt;
    EnumCell cell;
    cell.dataType = queryInfo->dataType;
    cell.isFieldEditable = !isColumnReadOnly(column);
    cell.enumValues = schemaInfo->enumValues.value_or(QStringList());
    // The schema gives nullability as text, so "yes" and "YES" both count.
    cell.isNullable = schemaInfo->isNullable.toUpper() == QLatin1String("YES");
    cell.isMarkedForDeletion = m_edits.rowType(row) == RowModificationType::delete_;
    if (const std::optional<PendingCell> pending = m_edits.cell(row, column)) {
        // The edit remembers the value it replaced, so the original comes from there and not from
        // the result.
        cell.originalValue = pending->originalValue;
        cell.selectedValue = pending->newValue;
        cell.isModified = pending->isChanged();
    } else {
        cell.originalValue = info->isNull() ? std::nullopt : info->value()->stringValue();
        // Without an edit the selection starts at the original, and a NULL leaves both unset.
        cell.selectedValue = cell.originalValue;
    }
    return cell;
}

// Recognised by its columns: no schema, and both of the first two system names present. One of
// them alone is not enough.
bool GridCellPresentation::isDocumentResult() const
{
    if (m_schema || !m_result)
        return false;
    const QStringList names = m_result->columnNames();
    return names.contains(systemColumnNames[0]) && names.contains(systemColumnNames[1]);
}

// A read-only grid overrides everything, then the schema decides for columns it knows. Without a
// schema entry, a column is locked only if it is a system column of a document result.
bool GridCellPresentation::isColumnReadOnly(const QString &column) const
{
    if (isReadOnly())
        return true;
    if (const DatabaseSchemaInfo *info = schemaColumn(column))
        return !info->isWritable();
    return isDocumentResult() && systemColumnNames.contains(column);
}

bool GridCellPresentation::isEnumColumn(const QString &column) const
{
    const DatabaseSchemaInfo *info = schemaColumn(column);
    return info && info->enumValues && !info->enumValues->isEmpty();
}

// The value's own kind is tried first; the declared type then covers NULLs and missing cells.
// Matching by part of the name takes in types such as "longblob" and "varbinary(16)".
bool GridCellPresentation::isBinaryCell(int row, const QString &column) const
{
    if (m_result) {
        const std::optional<DatabaseValue> value = m_result->valuePrefix(row, storedColumn(column), 0);
        if (value && value->kind() == DatabaseValue::Kind::Data)
            return true;
    }
    const QueryColumnInfo *info = queryColumn(column);
    const QString type = info ? info->dataType.toLower() : QString();
    return type == QLatin1String("bytea") || type == QLatin1String("bytes") || type.contains(QLatin1String("blob"))
           || type.contains(QLatin1String("binary"));
}

// The flag tells whether the column has a foreign key, whatever text comes with it.
std::pair<std::optional<QString>, bool>
GridCellPresentation::foreignKeyTooltip(const QString &column, const std::optional<QString> &dataType) const
{
    // An empty type name counts as none, so no blank tooltip results.
    const std::optional<QString> fallback = dataType && !dataType->isEmpty() ? dataType : std::nullopt;
    const DatabaseSchemaInfo *info = schemaColumn(column);
    if (!info)
        return {fallback, false};
    const QList<ConstraintInfo> keys = info->foreignKeyConstraints();
    if (keys.isEmpty())
        return {fallback, false};
    const ConstraintInfo &key = keys.first();
    QString target;
    // Builds schema.table.column and leaves out empty parts: "public", "users" and "id" give
    // "public.users.id", and without a schema "users.id".
    if (key.referencedTable) {
        if (key.referencedSchema && !key.referencedSchema->isEmpty())
            target = *key.referencedSchema + QLatin1Char('.');
        target += *key.referencedTable;
        if (key.referencedColumns && !key.referencedColumns->isEmpty() && !key.referencedColumns->first().isEmpty())
            target += QLatin1Char('.') + key.referencedColumns->first();
    }
    if (!target.isEmpty())
        return {QStringLiteral("Foreign key relation: ") + column + QStringLiteral(" → ") + target, true};
    // The key names no table, so the data type is shown, but the column still counts as a foreign
    // key.
    return {fallback, true};
}
