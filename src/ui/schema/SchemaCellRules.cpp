/*
 * Works out what a schema grid cell shows and turns a cell's new value into a call on the
 * modification tracker. Each state or commit function first builds a Records pair, the loaded and
 * the edited record, from the grid row and the tracker. State functions read the edited record and
 * compare it with the loaded one. Commit functions change one value in a copy of the edited record
 * and hand it to record(), which updates, withdraws or tracks the change. Pending edits live in
 * the tracker alone, so the pair is built afresh on each call.
 */
#include "ui/schema/SchemaCellRules.h"

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/kit/CellPlaceholder.h"

#include <algorithm>

namespace {

const QString nullPlaceholder = cellPlaceholderTexts(CellPlaceholder::null).drawn;
// Lists shown with this separator read back unchanged through indexColumnList when the names hold
// no commas or outer blanks: "a, b" gives a and b again.
const QString listSeparator = QStringLiteral(", ");

// Spaces of any width and the tab; line breaks are kept.
bool isBlank(QChar ch)
{
    // The tab is a control character in Unicode, not a space separator, so it has to be named;
    // line feeds are control characters too and stay out.
    return ch == QLatin1Char('\t') || ch.category() == QChar::Separator_Space;
}

QString trimmedOfBlanks(const QString &text)
{
    // The range is half-open: "  id " ends with begin 2 and end 4, so mid(2, 2) is "id". For blank
    // text begin meets end and the result is empty.
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Texts that differ only in how their characters are composed are the same text.
bool sameText(const QString &a, const QString &b)
{
    // Plain equality comes first and spares the normalizing; otherwise "e" plus a combining acute
    // equals the single character "é".
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

QString placeholderFor(const QString &text)
{
    // An absent value and an empty string both show as empty text, so both get the null
    // placeholder.
    return text.isEmpty() ? nullPlaceholder : QString();
}

// The records one grid row stands for: as loaded, as edited so far, and how the tracker holds it.
template <typename Record>
struct Records {
    // The baseline for "modified" and for withdrawing an edit; for a pending addition it equals
    // the edited record.
    Record loaded;
    Record edited;
    bool isNew = false;
    bool isDropped = false;
    QString additionName; // the name a pending addition is recorded under
};

// Starts with both records equal to the grid's column, then replaces them with what the tracker
// holds. Without a tracker or a matching entry the column counts as unmodified.
Records<DatabaseSchemaInfo> columnRecords(const DatabaseSchemaInfo &column, const SchemaModificationTracker *tracker)
{
    Records<DatabaseSchemaInfo> records{column, column, false, false, QString()};
    if (!tracker)
        return records;
    records.isDropped = tracker->isColumnDropped(column.columnName);
    // Additions are matched by ordinal position, not by name, so a pending column is still found
    // after its name was edited.
    if (tracker->isPendingAddition(column.ordinalPosition)) {
        records.isNew = true;
        // The tracker's name is kept apart from the record's, because an update must address the
        // addition by the name it is recorded under even when the candidate carries a new one.
        records.additionName = tracker->pendingAddition(column.ordinalPosition).value_or(column.columnName);
        for (const ColumnModification &entry : tracker->columnModifications())
            if (entry.type == SchemaModificationType::addColumn && entry.column
                && entry.column->ordinalPosition == column.ordinalPosition) {
                // An addition has no loaded state to differ from, so both sides take the recorded
                // column.
                records.loaded = records.edited = *entry.column;
                break;
            }
        return records;
    }
    // Modifications are matched by the grid column's name, so a rename has to stay recorded under
    // the old name to be found here.
    for (const ColumnModification &entry : tracker->columnModifications())
        if (entry.type == SchemaModificationType::modifyColumn && entry.columnName == column.columnName && entry.column) {
            records.edited = *entry.column;
            // The original stored with the modification wins over the grid's column, which only
            // fills in when none was stored.
            records.loaded = entry.originalColumn.value_or(column);
            break;
        }
    return records;
}

// The index counterpart of columnRecords. Additions too are matched by name here, so the name in
// the grid's record must be the one the tracker knows.
Records<DatabaseIndexInfo> indexRecords(const DatabaseIndexInfo &index, const SchemaModificationTracker *tracker)
{
    Records<DatabaseIndexInfo> records{index, index, false, false, QString()};
    if (!tracker)
        return records;
    records.isDropped = tracker->isIndexDropped(index.name);
    records.isNew = tracker->isIndexAdded(index.name);
    records.additionName = index.name;
    // Choosing the entry type first lets one loop serve both cases; a new index never picks up a
    // modifyIndex entry of the same name.
    const SchemaModificationType pending =
        records.isNew ? SchemaModificationType::createIndex : SchemaModificationType::modifyIndex;
    for (const IndexModification &entry : tracker->indexModifications())
        if (entry.type == pending && entry.indexName == index.name && entry.index) {
            records.edited = *entry.index;
            records.loaded = records.isNew ? *entry.index : entry.originalIndex.value_or(index);
            break;
        }
    return records;
}

// Records candidate, the edited record with one more change, against the loaded one.
void record(const Records<DatabaseSchemaInfo> &records, const DatabaseSchemaInfo &candidate,
            SchemaModificationTracker *tracker)
{
    // A candidate equal to the edited record changes nothing, so the tracker is not touched when a
    // cell is committed with its value unchanged.
    if (!tracker || records.isDropped || candidate == records.edited)
        return;
    // An addition is updated in place. For a loaded column the whole record decides: renaming id
    // to uid and back withdraws the modification, but if its type was changed too, the record
    // still differs and stays tracked.
    if (records.isNew)
        tracker->updateColumnAddition(records.additionName, candidate);
    else if (candidate == records.loaded)
        tracker->removeColumnModification(records.loaded.columnName);
    else
        tracker->trackColumnModification(records.loaded, candidate);
}

// The same choice for indexes. Setting Unique and clearing it again makes the second candidate
// equal the loaded record, so the modification is removed.
void record(const Records<DatabaseIndexInfo> &records, const DatabaseIndexInfo &candidate, SchemaModificationTracker *tracker)
{
    if (!tracker || records.isDropped || candidate == records.edited)
        return;
    if (records.isNew)
        tracker->updateIndexAddition(records.additionName, candidate);
    else if (candidate == records.loaded)
        tracker->removeIndexModification(records.loaded.name);
    else
        tracker->trackIndexModification(records.loaded, candidate);
}

// How one field of a record shows as text, takes typed text, and is copied and compared: the
// field is one member of the record, so copying and comparing go by that member.
template <typename Record>
struct FieldRow {
    QString (*shown)(const Record &);
    void (*write)(Record &, const QString &);
    // Copies the stored value without going through text, which would lose the difference between
    // an absent value and an empty string.
    void (*copy)(Record &, const Record &);
    bool (*same)(const Record &, const Record &);
};

// Takes the record type out of a member pointer's type: a QString DatabaseSchemaInfo::* yields
// DatabaseSchemaInfo. The general template stays undefined, so anything else fails to compile.
template <typename>
struct MemberOf;
template <typename R, typename M>
struct MemberOf<M R::*> {
    using Record = R;
};

// Builds a row for one member. The member and both converters are template arguments, so the
// lambdas capture nothing and convert to plain function pointers, which lets the tables be
// constexpr.
template <auto member, auto toText, auto fromText>
constexpr FieldRow<typename MemberOf<decltype(member)>::Record> memberField()
{
    using Record = typename MemberOf<decltype(member)>::Record;
    return {
        [](const Record &record) { return toText(record.*member); },
        [](Record &record, const QString &text) { record.*member = fromText(text); },
        [](Record &target, const Record &source) { target.*member = source.*member; },
        [](const Record &a, const Record &b) { return a.*member == b.*member; },
    };
}

QString plainText(const QString &value)
{
    return value;
}

// Absent and empty both become empty text, so the text alone cannot tell which one was stored.
QString optionalAsText(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// Clearing the cell stores an absent value, not an empty string.
std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString listAsText(const QStringList &names)
{
    return names.join(listSeparator);
}

QString optionalListAsText(const std::optional<QStringList> &names)
{
    return names ? names->join(listSeparator) : QString();
}

// Text without a single name, such as " , ", stores an absent list rather than an empty one.
std::optional<QStringList> optionalList(const QString &text)
{
    const QStringList names = indexColumnList(text);
    return names.isEmpty() ? std::nullopt : std::optional<QStringList>(names);
}

template <typename Field, typename Record>
struct KeyedField {
    // Lookups go by position; this key is there for the compile-time check of the order.
    Field field;
    FieldRow<Record> row;
};

// One row per field, keyed by it, in declaration order so that a lookup indexes the table.
constexpr KeyedField<SchemaFieldType, DatabaseSchemaInfo> columnFields[] = {
    {SchemaFieldType::name, memberField<&DatabaseSchemaInfo::columnName, plainText, plainText>()},
    {SchemaFieldType::type, memberField<&DatabaseSchemaInfo::dataType, plainText, plainText>()},
    {SchemaFieldType::defaultValue, memberField<&DatabaseSchemaInfo::columnDefault, optionalAsText, optionalText>()},
    {SchemaFieldType::nullable, memberField<&DatabaseSchemaInfo::isNullable, plainText, plainText>()},
};

// Clearing the columns cell stores an empty list, as that member is not optional, while clearing
// include, condition or comment stores an absent value.
constexpr KeyedField<IndexFieldType, DatabaseIndexInfo> indexFields[] = {
    {IndexFieldType::name, memberField<&DatabaseIndexInfo::name, plainText, plainText>()},
    {IndexFieldType::columns, memberField<&DatabaseIndexInfo::columns, listAsText, indexColumnList>()},
    {IndexFieldType::condition, memberField<&DatabaseIndexInfo::condition, optionalAsText, optionalText>()},
    {IndexFieldType::include, memberField<&DatabaseIndexInfo::includeColumns, optionalListAsText, optionalList>()},
    {IndexFieldType::comment, memberField<&DatabaseIndexInfo::comment, optionalAsText, optionalText>()},
};

// Each table has one row per field, in order; the last fields are the enums' last cases.
template <typename Field, typename Record, size_t N>
constexpr bool everyFieldInItsPlace(const KeyedField<Field, Record> (&table)[N], Field last)
{
    // Row i must hold the field whose enum value is i, or a lookup would return another field's
    // functions.
    for (size_t i = 0; i < N; ++i)
        if (size_t(table[i].field) != i)
            return false;
    // Catches missing rows at the end: with a last field of value 3 the table must have 4 rows.
    return N == size_t(last) + 1;
}
// When a case is appended to either enum, name it here as the last one, so that the build demands
// its row.
static_assert(everyFieldInItsPlace(columnFields, SchemaFieldType::nullable));
static_assert(everyFieldInItsPlace(indexFields, IndexFieldType::comment));

const FieldRow<DatabaseSchemaInfo> &fieldRow(SchemaFieldType field)
{
    // The index is not checked at run time; the asserts above guarantee a row for each field up to
    // the last.
    return columnFields[size_t(field)].row;
}

const FieldRow<DatabaseIndexInfo> &fieldRow(IndexFieldType field)
{
    return indexFields[size_t(field)].row;
}

// The edited record with the typed text in one field; typing the edited or the loaded text back
// (in any composition) keeps that record's own value.
template <typename Record, typename Field>
Record typedInto(const Records<Record> &records, Field field, const QString &text)
{
    // Starting from the edited record, not the loaded one, keeps the pending edits of the row's
    // other cells.
    Record candidate = records.edited;
    const auto &row = fieldRow(field);
    // Text that only looks different goes on to be parsed: "a,b" against a shown "a, b" gives the
    // same list, and record() then finds nothing changed.
    if (sameText(text, row.shown(records.edited)))
        return candidate;
    // With a loaded condition that is an empty string and an edited one of "x > 0", clearing the
    // cell copies the empty string back. Parsing would store an absent value, and the record would
    // never equal the loaded one again.
    if (sameText(text, row.shown(records.loaded)))
        row.copy(candidate, records.loaded);
    else
        row.write(candidate, text);
    return candidate;
}

QString indexTypeText(IndexType type)
{
    // commitIndexType lower-cases the text again to find the raw value, so the two must stay
    // inverse.
    return rawValue(type).toUpper();
}

} // namespace

QStringList indexColumnList(const QString &text)
{
    QStringList names;
    // SkipEmptyParts drops only pieces without characters; one made of blanks is dropped after
    // trimming. "a, ,b," gives a and b. Order and duplicates are kept.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString name = trimmedOfBlanks(piece); !name.isEmpty())
            names.append(name);
    return names;
}

SchemaCellState schemaTextCellState(const DatabaseSchemaInfo &column, SchemaFieldType field,
                                    const SchemaModificationTracker *tracker)
{
    const auto records = columnRecords(column, tracker);
    SchemaCellState state;
    state.text = fieldRow(field).shown(records.edited);
    state.placeholder = placeholderFor(state.text);
    state.isNew = records.isNew;
    state.isMarkedForDeletion = records.isDropped;
    // The stored members are compared, not the shown texts. A new row is never also reported as
    // modified.
    state.isModified = !records.isNew && !fieldRow(field).same(records.edited, records.loaded);
    return state;
}

void commitSchemaText(const DatabaseSchemaInfo &column, SchemaFieldType field, const QString &text,
                      SchemaModificationTracker *tracker)
{
    // The type has to take its own path: writing dataType alone through the field table would
    // leave the old formatType and enum values in the record.
    if (field == SchemaFieldType::type) {
        commitSchemaType(column, text, tracker);
        return;
    }
    const auto records = columnRecords(column, tracker);
    record(records, typedInto(records, field, text), tracker);
}

SchemaCellState indexTextCellState(const DatabaseIndexInfo &index, IndexFieldType field,
                                   const SchemaModificationTracker *tracker)
{
    const auto records = indexRecords(index, tracker);
    SchemaCellState state;
    state.text = fieldRow(field).shown(records.edited);
    state.placeholder = placeholderFor(state.text);
    state.isNew = records.isNew;
    state.isMarkedForDeletion = records.isDropped;
    state.isModified = !records.isNew && !fieldRow(field).same(records.edited, records.loaded);
    return state;
}

void commitIndexText(const DatabaseIndexInfo &index, IndexFieldType field, const QString &text,
                     SchemaModificationTracker *tracker)
{
    const auto records = indexRecords(index, tracker);
    // typedInto hands back the edited record when the text is unchanged, and record() ignores
    // that.
    record(records, typedInto(records, field, text), tracker);
}

QStringList schemaTypeOptions(DatabaseType type)
{
    switch (type) {
    case DatabaseType::supabase:
    case DatabaseType::postgres:
        return {"bool", "bytea", "char", "date", "float4", "float8", "int2", "int4", "int8", "interval", "json",
                "jsonb", "numeric", "text", "time", "timestamp", "timestamptz", "timetz", "uuid", "varchar", "xml"};
    case DatabaseType::mysql:
        // The list holds "varchar(255)" with its length because that is the default type of a new
        // MySQL column, which is therefore found among the options.
        return {"bigint", "binary", "bit", "blob", "boolean", "char", "date", "datetime", "decimal",
                "double", "enum", "float", "geometry", "geometrycollection", "int", "json", "linestring", "longblob",
                "longtext", "mediumblob", "mediumint", "mediumtext", "multilinestring", "multipoint", "multipolygon",
                "point", "polygon", "smallint", "text", "time", "timestamp", "tinyblob", "tinyint", "tinytext",
                "varchar(255)", "year"};
    case DatabaseType::sqlite:
        return {"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC"};
    case DatabaseType::convex:
    case DatabaseType::mongodb:
        return {"INTEGER", "TEXT", "REAL", "BLOB"};
    }
    // Reached only for a value outside the cases above; the menu then has no options.
    return {};
}

QStringList indexTypeOptions(DatabaseType type)
{
    switch (type) {
    case DatabaseType::supabase:
    case DatabaseType::postgres:
        // Upper case matters: index types are looked up by exact match against the upper-cased
        // text from indexTypeText.
        return {"BTREE", "HASH", "GIST", "SPGIST", "GIN", "BRIN"};
    case DatabaseType::mysql:
        return {"BTREE", "HASH", "FULLTEXT", "SPATIAL"};
    case DatabaseType::sqlite:
        return {"BTREE"};
    case DatabaseType::convex:
    case DatabaseType::mongodb:
        return {"BTREE", "HASH"};
    }
    return {};
}

// Each default is spelled exactly as in schemaTypeOptions for the same engine, so a new column's
// type needs no extra menu item. Keep the two in step.
QString defaultSchemaDataType(DatabaseType type)
{
    switch (type) {
    case DatabaseType::supabase:
    case DatabaseType::postgres:
        return QStringLiteral("text");
    case DatabaseType::mysql:
        return QStringLiteral("varchar(255)");
    case DatabaseType::sqlite:
    case DatabaseType::convex:
    case DatabaseType::mongodb:
        return QStringLiteral("TEXT");
    }
    return {};
}

QString schemaTypeExtraItem(const QStringList &options, const QString &type)
{
    // Only the comparison uses the trimmed, lower-cased form; an extra item keeps its spelling.
    // "Text" is found under "text" and gives nothing, while "Citext" comes back as it is.
    const QString wanted = trimmedOfBlanks(type).toLower();
    if (wanted.isEmpty())
        return {};
    const bool offered = std::any_of(options.cbegin(), options.cend(),
                                     [&](const QString &option) { return trimmedOfBlanks(option).toLower() == wanted; });
    return offered ? QString() : type;
}

QString indexTypeExtraItem(const QStringList &options, const QString &type)
{
    return type.isEmpty() || options.contains(type) ? QString() : type;
}

int schemaTypeItemIndex(const QStringList &items, const QString &type)
{
    // The exact pass must come first: for "text" among "TEXT" and "text" it picks item 1, where
    // ignoring case would stop at item 0.
    if (const qsizetype exact = items.indexOf(type); exact >= 0)
        return int(exact);
    const QString lower = type.toLower();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].toLower() == lower)
            return int(i);
    return -1;
}

int indexTypeItemIndex(const QStringList &items, const QString &type)
{
    return int(items.indexOf(type));
}

SchemaCellState schemaTypeCellState(const DatabaseSchemaInfo &column, const SchemaModificationTracker *tracker)
{
    const auto records = columnRecords(column, tracker);
    SchemaCellState state;
    state.text = records.edited.dataType;
    state.isNew = records.isNew;
    state.isMarkedForDeletion = records.isDropped;
    // Only dataType decides the mark; a difference in formatType or the enum values does not show
    // in this cell.
    state.isModified = !records.isNew && records.edited.dataType != records.loaded.dataType;
    return state;
}

void commitSchemaType(const DatabaseSchemaInfo &column, const QString &type, SchemaModificationTracker *tracker)
{
    const QString chosen = trimmedOfBlanks(type);
    if (chosen.isEmpty())
        return;
    const auto records = columnRecords(column, tracker);
    // Leaving early protects the details of the current type: picking "varchar" again on a column
    // whose formatType is "varchar(255)" would otherwise cut it to "varchar" and drop any enum
    // values.
    if (chosen == records.edited.dataType)
        return;
    DatabaseSchemaInfo candidate = records.edited;
    // All three members go back together. With dataType alone restored, the record would still
    // differ from the loaded one and the modification could not be withdrawn.
    if (chosen == records.loaded.dataType) {
        candidate.dataType = records.loaded.dataType;
        candidate.formatType = records.loaded.formatType;
        candidate.enumValues = records.loaded.enumValues;
    } else {
        // Enum values belong to the former type, so a newly chosen one starts without them.
        candidate.dataType = candidate.formatType = chosen;
        candidate.enumValues = std::nullopt;
    }
    record(records, candidate, tracker);
}

SchemaCellState indexTypeCellState(const DatabaseIndexInfo &index, const SchemaModificationTracker *tracker)
{
    const auto records = indexRecords(index, tracker);
    SchemaCellState state;
    state.text = indexTypeText(records.edited.indexType);
    state.isNew = records.isNew;
    state.isMarkedForDeletion = records.isDropped;
    state.isModified = !records.isNew && records.edited.indexType != records.loaded.indexType;
    return state;
}

void commitIndexType(const DatabaseIndexInfo &index, const QString &type, SchemaModificationTracker *tracker)
{
    const QString chosen = trimmedOfBlanks(type);
    if (chosen.isEmpty())
        return;
    const auto records = indexRecords(index, tracker);
    DatabaseIndexInfo candidate = records.edited;
    // "HASH" is looked up as "hash". No early exit is needed for an unchanged type, as record()
    // ignores an equal candidate.
    candidate.indexType = fromRawValue<IndexType>(chosen.toLower()).value_or(IndexType::other);
    record(records, candidate, tracker);
}

SchemaCellState schemaNullableCellState(const DatabaseSchemaInfo &column, const SchemaModificationTracker *tracker)
{
    const auto records = columnRecords(column, tracker);
    SchemaCellState state;
    state.checked = records.edited.isNullable == QLatin1String("YES");
    state.isNew = records.isNew;
    state.isMarkedForDeletion = records.isDropped;
    // Compares what the texts mean, not the texts: a change from an empty value to "NO" leaves the
    // cell unchecked and unmodified.
    state.isModified = !records.isNew && state.checked != (records.loaded.isNullable == QLatin1String("YES"));
    return state;
}

void commitSchemaNullable(const DatabaseSchemaInfo &column, bool nullable, SchemaModificationTracker *tracker)
{
    const auto records = columnRecords(column, tracker);
    DatabaseSchemaInfo candidate = records.edited;
    // Keeps the loaded spelling when it already means the wanted state. If an empty value was
    // loaded, checking and unchecking restores the empty value instead of "NO", so the record can
    // match the loaded one and be withdrawn.
    if ((records.loaded.isNullable == QLatin1String("YES")) == nullable)
        candidate.isNullable = records.loaded.isNullable;
    else
        candidate.isNullable = nullable ? QStringLiteral("YES") : QStringLiteral("NO");
    record(records, candidate, tracker);
}

SchemaCellState indexUniqueCellState(const DatabaseIndexInfo &index, const SchemaModificationTracker *tracker)
{
    const auto records = indexRecords(index, tracker);
    SchemaCellState state;
    state.checked = records.edited.isUnique;
    state.isNew = records.isNew;
    state.isMarkedForDeletion = records.isDropped;
    state.isModified = !records.isNew && records.edited.isUnique != records.loaded.isUnique;
    return state;
}

void commitIndexUnique(const DatabaseIndexInfo &index, bool unique, SchemaModificationTracker *tracker)
{
    const auto records = indexRecords(index, tracker);
    DatabaseIndexInfo candidate = records.edited;
    // A bool has one spelling per state, so unlike Nullable it needs no step to restore the loaded
    // value.
    candidate.isUnique = unique;
    record(records, candidate, tracker);
}

QString checkboxAccessibilityLabel(SchemaCellKind kind, bool checked)
{
    // Any kind other than column is labelled as an index.
    if (kind == SchemaCellKind::column)
        return checked ? QStringLiteral("Nullable") : QStringLiteral("Not nullable");
    return checked ? QStringLiteral("Unique") : QStringLiteral("Not unique");
}
