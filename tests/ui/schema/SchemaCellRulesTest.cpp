/*
 * Pins down the rules that turn a loaded column or index record plus a modification tracker into
 * what a cell shows, and a committed cell value into a tracker entry. The tests commit through the
 * free functions, then look at the tracker's lists and at the cell states derived from them.
 * Commits pass the record the grid was built with, not the edited one, so earlier edits have to be
 * picked up from the tracker. An edit that leads back to the loaded record must leave no entry
 * behind.
 */
#include "support/QStringPrinting.h"

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/schema/SchemaCellRules.h"

#include <gtest/gtest.h>

namespace {

// The baseline column. dataType and formatType differ on purpose, so a test can tell which of the
// two a cell reads and whether both are restored. No default is set, which makes it the record for
// placeholder cases.
DatabaseSchemaInfo loadedColumn()
{
    DatabaseSchemaInfo column;
    column.ordinalPosition = 2;
    column.columnName = QStringLiteral("email");
    column.dataType = QStringLiteral("varchar");
    column.formatType = QStringLiteral("character varying(100)");
    column.isNullable = QStringLiteral("YES");
    return column;
}

// The baseline index, not unique and without include columns, condition or comment, so that
// returning those to empty counts as returning to the loaded record.
DatabaseIndexInfo loadedIndex()
{
    DatabaseIndexInfo index;
    index.name = QStringLiteral("users_email_idx");
    index.tableName = QStringLiteral("users");
    index.columns = {QStringLiteral("email")};
    index.indexType = IndexType::btree;
    return index;
}

// Finds the edited record of a loaded column by the name it was loaded under: after a rename from
// "email" to "mail" the entry is still found as "email". Additions and drops are passed over, so
// nullopt here doesn't mean that the tracker is empty.
std::optional<DatabaseSchemaInfo> pendingEdit(const SchemaModificationTracker &tracker, const QString &name)
{
    for (const ColumnModification &entry : tracker.columnModifications())
        if (entry.type == SchemaModificationType::modifyColumn && entry.columnName == name)
            return entry.column;
    return std::nullopt;
}

// The same lookup for indexes, also by the loaded name and blind to pending creations and drops.
std::optional<DatabaseIndexInfo> pendingIndexEdit(const SchemaModificationTracker &tracker, const QString &name)
{
    for (const IndexModification &entry : tracker.indexModifications())
        if (entry.type == SchemaModificationType::modifyIndex && entry.indexName == name)
            return entry.index;
    return std::nullopt;
}

// The type cell reads dataType, so it shows "varchar" and not "character varying(100)". The
// placeholder appears just for the missing default; a null tracker leaves the three state flags
// off.
TEST(SchemaCellRules, ColumnTextCellsShowTheirPropertyWithThePlaceholderForEmptyText)
{
    DatabaseSchemaInfo column = loadedColumn();
    column.columnDefault = QStringLiteral("'none'");
    DatabaseSchemaInfo noDefault = loadedColumn();
    struct Case {
        DatabaseSchemaInfo column;
        SchemaFieldType field;
        QString text;
        QString placeholder;
    };
    const Case cases[] = {
        {column, SchemaFieldType::name, "email", ""},
        {column, SchemaFieldType::type, "varchar", ""},
        {column, SchemaFieldType::defaultValue, "'none'", ""},
        {noDefault, SchemaFieldType::defaultValue, "", "(NULL)"},
        {column, SchemaFieldType::nullable, "YES", ""},
    };
    for (const Case &c : cases) {
        const SchemaCellState state = schemaTextCellState(c.column, c.field, nullptr);
        EXPECT_EQ(state.text, c.text) << int(c.field);
        EXPECT_EQ(state.placeholder, c.placeholder) << int(c.field);
        EXPECT_FALSE(state.isModified || state.isNew || state.isMarkedForDeletion);
    }
}

// Compares the whole pending record with the loaded one plus a single change, so a commit that
// touched a second property would fail. A type is the exception in width: it writes dataType and
// formatType together.
TEST(SchemaCellRules, EachColumnTextCommitWritesItsPropertyOnly)
{
    struct Case {
        SchemaFieldType field;
        QString text;
        std::function<void(DatabaseSchemaInfo &)> expected;
    };
    const Case cases[] = {
        {SchemaFieldType::name, "mail", [](DatabaseSchemaInfo &c) { c.columnName = "mail"; }},
        {SchemaFieldType::defaultValue, "now()", [](DatabaseSchemaInfo &c) { c.columnDefault = "now()"; }},
        {SchemaFieldType::nullable, "NO", [](DatabaseSchemaInfo &c) { c.isNullable = "NO"; }},
        {SchemaFieldType::type, "text", [](DatabaseSchemaInfo &c) { c.dataType = c.formatType = "text"; }},
    };
    for (const Case &c : cases) {
        // A fresh tracker for each case keeps the edits from accumulating in one entry.
        SchemaModificationTracker tracker;
        commitSchemaText(loadedColumn(), c.field, c.text, &tracker);
        DatabaseSchemaInfo expected = loadedColumn();
        c.expected(expected);
        ASSERT_EQ(tracker.columnModifications().size(), 1) << c.text.toStdString();
        EXPECT_EQ(pendingEdit(tracker, "email"), expected) << c.text.toStdString();
        // The entry also keeps the record as it was loaded, next to the edited one.
        EXPECT_EQ(tracker.columnModifications().first().originalColumn, loadedColumn());
        EXPECT_TRUE(schemaTextCellState(loadedColumn(), c.field, &tracker).isModified);
    }
}

// An emptied default is stored as nullopt, not as an empty string, since a column without a
// default and one with a default of no text are different records. The cell then shows the
// placeholder and still counts as modified.
TEST(SchemaCellRules, ClearingADefaultWritesNoDefaultAndShowsThePlaceholder)
{
    DatabaseSchemaInfo column = loadedColumn();
    column.columnDefault = QStringLiteral("0");
    SchemaModificationTracker tracker;
    commitSchemaText(column, SchemaFieldType::defaultValue, QString(), &tracker);
    ASSERT_TRUE(pendingEdit(tracker, "email"));
    EXPECT_EQ(pendingEdit(tracker, "email")->columnDefault, std::nullopt);
    const SchemaCellState state = schemaTextCellState(column, SchemaFieldType::defaultValue, &tracker);
    EXPECT_EQ(state.text, QString());
    EXPECT_EQ(state.placeholder, QStringLiteral("(NULL)"));
    EXPECT_TRUE(state.isModified);
}

// Four commits on one column must end up in one entry. Each commit is given the untouched loaded
// record, so the earlier changes survive only if the rules start from the pending record.
TEST(SchemaCellRules, EditsOfOneColumnAccumulateAndAreWithdrawnOnlyWhenTheWholeRecordIsBack)
{
    SchemaModificationTracker tracker;
    const DatabaseSchemaInfo column = loadedColumn();
    commitSchemaText(column, SchemaFieldType::name, "mail", &tracker);
    commitSchemaText(column, SchemaFieldType::defaultValue, "'x'", &tracker);
    commitSchemaType(column, "text", &tracker);
    commitSchemaNullable(column, false, &tracker);

    DatabaseSchemaInfo expected = column;
    expected.columnName = "mail";
    expected.columnDefault = "'x'";
    expected.dataType = expected.formatType = "text";
    expected.isNullable = "NO";
    ASSERT_EQ(tracker.columnModifications().size(), 1);
    EXPECT_EQ(pendingEdit(tracker, "email"), expected);
    EXPECT_EQ(schemaTextCellState(column, SchemaFieldType::name, &tracker).text, "mail");
    EXPECT_EQ(schemaTypeCellState(column, &tracker).text, "text");
    EXPECT_FALSE(schemaNullableCellState(column, &tracker).checked);

    // Back one property at a time: the others stay pending until the last one is back.
    commitSchemaText(column, SchemaFieldType::name, "email", &tracker);
    // isModified is judged for each property: the name is back and its cell is clean, while the
    // default of the same entry is still marked.
    EXPECT_FALSE(schemaTextCellState(column, SchemaFieldType::name, &tracker).isModified);
    EXPECT_TRUE(schemaTextCellState(column, SchemaFieldType::defaultValue, &tracker).isModified);
    // The loaded column has no default, so committing empty text is the way back to it.
    commitSchemaText(column, SchemaFieldType::defaultValue, "", &tracker);
    commitSchemaNullable(column, true, &tracker);
    // Name, default and nullable are back by now; the type alone keeps the entry alive.
    ASSERT_EQ(tracker.columnModifications().size(), 1);
    // Choosing "varchar" has to bring back the loaded formatType "character varying(100)" as well.
    // With formatType set to "varchar" the record would still differ from the loaded one and the
    // entry would stay.
    commitSchemaType(column, "varchar", &tracker);
    EXPECT_TRUE(tracker.columnModifications().isEmpty());
    EXPECT_FALSE(schemaTypeCellState(column, &tracker).isModified);
}

// The loaded name ends in the single code point U+00E9, the typed one in "e" followed by the
// combining accent U+0301. They are canonically equal but differ as QStrings, 4 units against 5,
// so a plain comparison would record a rename the user can't see.
TEST(SchemaCellRules, TypingBackInAnotherCompositionIsTheLoadedText)
{
    DatabaseSchemaInfo column = loadedColumn();
    column.columnName = QStringLiteral("caf\u00e9");
    SchemaModificationTracker tracker;
    commitSchemaText(column, SchemaFieldType::name, QStringLiteral("cafe\u0301"), &tracker);
    EXPECT_TRUE(tracker.columnModifications().isEmpty());
}

// A drop outranks edits of the same record. The first commit repeats the loaded name, which for an
// edited column would withdraw the entry; here it must not take the drop away. The later ones
// carry real changes and must not turn the drop into a modification.
TEST(SchemaCellRules, APendingDropIsNeverRemovedOrReplacedByAnEdit)
{
    const DatabaseSchemaInfo column = loadedColumn();
    SchemaModificationTracker tracker;
    tracker.trackColumnDeletion(column);
    commitSchemaText(column, SchemaFieldType::name, "email", &tracker);
    commitSchemaText(column, SchemaFieldType::name, "other", &tracker);
    commitSchemaType(column, "text", &tracker);
    commitSchemaNullable(column, false, &tracker);
    ASSERT_EQ(tracker.columnModifications().size(), 1);
    EXPECT_TRUE(tracker.isColumnDropped("email"));
    EXPECT_TRUE(schemaTextCellState(column, SchemaFieldType::name, &tracker).isMarkedForDeletion);
    EXPECT_TRUE(schemaNullableCellState(column, &tracker).isMarkedForDeletion);

    // The same for an index, in the same tracker: columns and indexes are kept in separate lists,
    // so the count below is 1 and not 2.
    DatabaseIndexInfo index = loadedIndex();
    tracker.trackIndexDeletion(index);
    commitIndexText(index, IndexFieldType::name, index.name, &tracker);
    commitIndexUnique(index, true, &tracker);
    EXPECT_TRUE(tracker.isIndexDropped(index.name));
    EXPECT_EQ(tracker.indexModifications().size(), 1);
    EXPECT_TRUE(indexTypeCellState(index, &tracker).isMarkedForDeletion);
}

// Edits of a column that isn't in the table yet go into its addition, so there is one entry of
// type addColumn to apply and no modification beside it. The cells show as new, not as modified.
TEST(SchemaCellRules, EditsOfANewColumnUpdateItsPendingAddition)
{
    DatabaseSchemaInfo added;
    added.ordinalPosition = 7;
    added.columnName = QStringLiteral("column_7");
    added.dataType = added.formatType = QStringLiteral("text");
    SchemaModificationTracker tracker;
    tracker.trackColumnAddition(added);

    const SchemaCellState shown = schemaTextCellState(added, SchemaFieldType::name, &tracker);
    EXPECT_TRUE(shown.isNew);
    EXPECT_FALSE(shown.isModified);

    // The grid row keeps the record it was built with; the rules find the addition by position.
    commitSchemaText(added, SchemaFieldType::name, "nickname", &tracker);
    // From here on the pending record is called "nickname" while the passed one still says
    // "column_7", so a lookup by name would miss it. Position 7 is what they share.
    commitSchemaText(added, SchemaFieldType::defaultValue, "'?'", &tracker);
    commitSchemaType(added, "int4", &tracker);
    commitSchemaNullable(added, false, &tracker);
    // Repeats the value that is already pending. It must leave the addition in place.
    commitSchemaType(added, "int4", &tracker);

    ASSERT_EQ(tracker.columnModifications().size(), 1);
    const ColumnModification &entry = tracker.columnModifications().first();
    EXPECT_EQ(entry.type, SchemaModificationType::addColumn);
    EXPECT_EQ(entry.columnName, "nickname");
    ASSERT_TRUE(entry.column);
    EXPECT_EQ(entry.column->columnName, "nickname");
    EXPECT_EQ(entry.column->columnDefault, "'?'");
    EXPECT_EQ(entry.column->dataType, "int4");
    EXPECT_EQ(entry.column->formatType, "int4");
    EXPECT_EQ(entry.column->isNullable, "NO");
    EXPECT_EQ(entry.column->ordinalPosition, 7);
    EXPECT_EQ(schemaTypeCellState(added, &tracker).text, "int4");
}

// The chosen type is trimmed first: "  numeric(10,2)\t" is stored as "numeric(10,2)". The enum
// values belong to the loaded type and are cleared with it.
TEST(SchemaCellRules, ATypeChoiceSetsDataTypeAndFormatTypeAndClearsEnumValues)
{
    DatabaseSchemaInfo column = loadedColumn();
    column.enumValues = QStringList{"a", "b"};
    SchemaModificationTracker tracker;
    commitSchemaType(column, "  numeric(10,2)\t", &tracker);
    ASSERT_TRUE(pendingEdit(tracker, "email"));
    EXPECT_EQ(pendingEdit(tracker, "email")->dataType, "numeric(10,2)");
    EXPECT_EQ(pendingEdit(tracker, "email")->formatType, "numeric(10,2)");
    EXPECT_EQ(pendingEdit(tracker, "email")->enumValues, std::nullopt);
    EXPECT_TRUE(schemaTypeCellState(column, &tracker).isModified);

    commitSchemaType(column, " \t ", &tracker); // blank: nothing
    // The blank choice neither replaced nor withdrew the edit made before it.
    EXPECT_EQ(pendingEdit(tracker, "email")->dataType, "numeric(10,2)");
    // Back at the loaded type: the loaded formatType and enum values come back with it.
    commitSchemaType(column, "varchar", &tracker);
    EXPECT_TRUE(tracker.columnModifications().isEmpty());
}

// Covers the type lists of the engines and how a cell's current type is matched with them. The
// sizes 21 and 36 are pinned, so adding a type to a list means changing the number here too.
TEST(SchemaCellRules, TypeMenusOfferTheEngineTypesAndAnUnofferedShownType)
{
    EXPECT_EQ(schemaTypeOptions(DatabaseType::postgres).size(), 21);
    EXPECT_EQ(schemaTypeOptions(DatabaseType::supabase), schemaTypeOptions(DatabaseType::postgres));
    EXPECT_EQ(schemaTypeOptions(DatabaseType::mysql).size(), 36);
    EXPECT_EQ(schemaTypeOptions(DatabaseType::sqlite), (QStringList{"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC"}));
    EXPECT_EQ(indexTypeOptions(DatabaseType::mysql), (QStringList{"BTREE", "HASH", "FULLTEXT", "SPATIAL"}));
    EXPECT_EQ(defaultSchemaDataType(DatabaseType::mysql), "varchar(255)");
    EXPECT_EQ(defaultSchemaDataType(DatabaseType::postgres), "text");
    EXPECT_EQ(defaultSchemaDataType(DatabaseType::sqlite), "TEXT");

    const QStringList pg = schemaTypeOptions(DatabaseType::postgres);
    struct Case {
        QString type;
        QString extra;
        QString selected; // after the extra item is listed
    };
    // Column types match whatever their case: "TEXT" selects "text" and needs no extra item. "
    // text " gets neither an extra item nor a selection. A type with a length isn't in the list,
    // so it is offered as an extra item and then selected.
    const Case cases[] = {
        {"text", "", "text"},
        {"TEXT", "", "text"},
        {" text ", "", ""},
        {"character varying(100)", "character varying(100)", "character varying(100)"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(schemaTypeExtraItem(pg, c.type), c.extra) << c.type.toStdString();
        QStringList items = pg;
        if (!c.extra.isEmpty())
            items.append(c.extra);
        // Looked up in the list with the extra item appended, as the menu would show it. A
        // negative index means no selection and is compared as an empty string.
        const int selected = schemaTypeItemIndex(items, c.type);
        EXPECT_EQ(selected < 0 ? QString() : items[selected], c.selected) << c.type.toStdString();
    }
    const QStringList mysqlIndexes = indexTypeOptions(DatabaseType::mysql);
    EXPECT_EQ(indexTypeExtraItem(mysqlIndexes, "GIN"), "GIN");
    EXPECT_EQ(indexTypeExtraItem(mysqlIndexes, "HASH"), "");
    // Index types are matched by exact case, unlike column types: "hash" is not "HASH".
    EXPECT_EQ(indexTypeItemIndex(mysqlIndexes, "hash"), -1);
}

// Anything but the exact text "YES" shows as unchecked, so a column loaded with "yes" starts off.
TEST(SchemaCellRules, NullableIsYesExactlyAndTogglingTwiceWithdrawsTheEdit)
{
    DatabaseSchemaInfo lowerCase = loadedColumn();
    lowerCase.isNullable = QStringLiteral("yes");
    EXPECT_FALSE(schemaNullableCellState(lowerCase, nullptr).checked);
    EXPECT_TRUE(schemaNullableCellState(loadedColumn(), nullptr).checked);

    SchemaModificationTracker tracker;
    commitSchemaNullable(lowerCase, true, &tracker);
    EXPECT_EQ(pendingEdit(tracker, "email")->isNullable, "YES");
    EXPECT_TRUE(schemaNullableCellState(lowerCase, &tracker).isModified);
    // Unchecking again has to restore the loaded "yes". Writing "NO" would show the same box but
    // leave a record that differs from the loaded one, and the entry would stay pending.
    commitSchemaNullable(lowerCase, false, &tracker);
    EXPECT_TRUE(tracker.columnModifications().isEmpty());
    EXPECT_FALSE(schemaNullableCellState(lowerCase, &tracker).isModified);
}

// Empty parts are dropped, so "id, name,, email" gives three names and " , id" gives one. The em
// space U+2003 is trimmed like a blank, but a line break isn't: "a\n,b" keeps "a\n" as the first
// name.
TEST(SchemaCellRules, IndexColumnListsAreCutAtCommasAndTrimmedOfBlanks)
{
    struct Case {
        QString text;
        QStringList names;
    };
    const Case cases[] = {
        {"id, name,, \u2003email ", {"id", "name", "email"}},
        {" , id", {"id"}},
        {"", {}},
        {"a\n,b", {"a\n", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(indexColumnList(c.text), c.names) << c.text.toStdString();
}

// The index starts with include columns, a condition and a comment so that clearing them is a
// visible change. Cleared, these three become nullopt, while the key columns become an empty list.
// The pending record is looked up under the loaded name even in the case that renames it.
TEST(SchemaCellRules, EachIndexTextCommitWritesItsPropertyOnly)
{
    DatabaseIndexInfo index = loadedIndex();
    index.includeColumns = QStringList{"name"};
    index.condition = QStringLiteral("deleted_at IS NULL");
    index.comment = QStringLiteral("lookups");
    struct Case {
        IndexFieldType field;
        QString shown;
        QString text;
        std::function<void(DatabaseIndexInfo &)> expected;
    };
    const Case cases[] = {
        {IndexFieldType::name, "users_email_idx", "by_email", [](DatabaseIndexInfo &i) { i.name = "by_email"; }},
        {IndexFieldType::columns, "email", "email, id", [](DatabaseIndexInfo &i) { i.columns = {"email", "id"}; }},
        {IndexFieldType::columns, "email", "", [](DatabaseIndexInfo &i) { i.columns = {}; }},
        {IndexFieldType::condition, "deleted_at IS NULL", "", [](DatabaseIndexInfo &i) { i.condition = std::nullopt; }},
        {IndexFieldType::include, "name", "", [](DatabaseIndexInfo &i) { i.includeColumns = std::nullopt; }},
        {IndexFieldType::include, "name", "name,age", [](DatabaseIndexInfo &i) { i.includeColumns = QStringList{"name", "age"}; }},
        {IndexFieldType::comment, "lookups", "", [](DatabaseIndexInfo &i) { i.comment = std::nullopt; }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(indexTextCellState(index, c.field, nullptr).text, c.shown);
        SchemaModificationTracker tracker;
        commitIndexText(index, c.field, c.text, &tracker);
        DatabaseIndexInfo expected = index;
        c.expected(expected);
        EXPECT_EQ(pendingIndexEdit(tracker, index.name), expected) << c.text.toStdString();
        EXPECT_TRUE(indexTextCellState(index, c.field, &tracker).isModified) << c.text.toStdString();
    }
}

// Three edits share one entry, as with columns. The type arrives as text, and "GIN" is read as
// IndexType::gin.
TEST(SchemaCellRules, IndexEditsAccumulateAndIndexTypesAreReadByRawValue)
{
    const DatabaseIndexInfo index = loadedIndex();
    SchemaModificationTracker tracker;
    commitIndexType(index, "GIN", &tracker);
    commitIndexUnique(index, true, &tracker);
    commitIndexText(index, IndexFieldType::comment, "fast", &tracker);
    ASSERT_EQ(tracker.indexModifications().size(), 1);
    EXPECT_EQ(pendingIndexEdit(tracker, index.name)->indexType, IndexType::gin);
    EXPECT_TRUE(pendingIndexEdit(tracker, index.name)->isUnique);
    EXPECT_EQ(indexTypeCellState(index, &tracker).text, "GIN");
    EXPECT_TRUE(indexUniqueCellState(index, &tracker).checked);

    commitIndexType(index, "ivfflat", &tracker);
    // A type text with no value of its own is still recorded, as IndexType::other.
    EXPECT_EQ(pendingIndexEdit(tracker, index.name)->indexType, IndexType::other);

    commitIndexType(index, "BTREE", &tracker);
    commitIndexUnique(index, false, &tracker);
    // Type and uniqueness are back, so the comment is the one remaining difference; clearing it
    // withdraws the entry.
    EXPECT_EQ(tracker.indexModifications().size(), 1);
    commitIndexText(index, IndexFieldType::comment, "", &tracker);
    EXPECT_TRUE(tracker.indexModifications().isEmpty());
}

// Index counterpart of the new column test: the creation is changed in place and stays a
// createIndex entry. The rename is committed last, as the passed record still carries "new_idx".
TEST(SchemaCellRules, EditsOfANewIndexUpdateItsPendingCreation)
{
    DatabaseIndexInfo created = loadedIndex();
    created.name = QStringLiteral("new_idx");
    SchemaModificationTracker tracker;
    tracker.trackIndexAddition(created);
    EXPECT_TRUE(indexTextCellState(created, IndexFieldType::name, &tracker).isNew);
    commitIndexUnique(created, true, &tracker);
    commitIndexText(created, IndexFieldType::columns, "email, name", &tracker);
    commitIndexText(created, IndexFieldType::name, "renamed_idx", &tracker);
    ASSERT_EQ(tracker.indexModifications().size(), 1);
    const IndexModification &entry = tracker.indexModifications().first();
    EXPECT_EQ(entry.type, SchemaModificationType::createIndex);
    ASSERT_TRUE(entry.index);
    EXPECT_EQ(entry.index->name, "renamed_idx");
    EXPECT_TRUE(entry.index->isUnique);
    EXPECT_EQ(entry.index->columns, (QStringList{"email", "name"}));
    // Typing the shown value back changes nothing of a new record.
    DatabaseIndexInfo renamed = *entry.index;
    // renamed is a copy, so it still holds the state from before this commit and the comparison
    // below can show a change.
    commitIndexText(renamed, IndexFieldType::name, "renamed_idx", &tracker);
    EXPECT_EQ(tracker.indexModifications().first().index, renamed);
}

// A null tracker makes commits do nothing and cells fall back to the loaded values, here "BTREE"
// for IndexType::btree. The checkbox label depends on the kind of cell as well as on its value.
TEST(SchemaCellRules, WithoutATrackerNothingIsRecordedAndTheLoadedValuesShow)
{
    commitSchemaText(loadedColumn(), SchemaFieldType::name, "x", nullptr);
    commitIndexUnique(loadedIndex(), true, nullptr);
    EXPECT_EQ(indexTypeCellState(loadedIndex(), nullptr).text, "BTREE");
    EXPECT_EQ(checkboxAccessibilityLabel(SchemaCellKind::column, false), "Not nullable");
    EXPECT_EQ(checkboxAccessibilityLabel(SchemaCellKind::index, true), "Unique");
}

} // namespace
