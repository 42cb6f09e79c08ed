/*
 * Tests the texts and states a GridCellPresentation derives for single cells, without building a
 * grid widget. It is made from pending edits, a read-only flag, a query result and an optional
 * schema, and each test varies these inputs in a table of cases. Pending edits come from a tracker
 * wrapped in Edits, where a row is named by its index in the result. The presentation reads that
 * tracker on each question, so an edit made after it was built still shows.
 */
#include "GridTestSupport.h"
#include "support/QStringPrinting.h"

#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/GridCellPresentation.h"

#include <gtest/gtest.h>

using namespace grid_test;

namespace {

// A tracker over a page of rows, so pending edits can be made by row index.
struct Edits {
    explicit Edits(const QueryResult &page)
    {
        QList<std::optional<DatabaseRecordID>> ids;
        // One entry is appended for every row, with or without an id in it, so an index in the
        // list is also the row's index in the page.
        for (int row = 0; row < page.rowCount(); ++row)
            ids.append(DatabaseRecordID::forRow(row, page));
        tracker.setPage(ids);
    }
    TableModificationTracker tracker;
    // Built on the address of the tracker above, so both must stay together in one object and the
    // tracker has to be declared first.
    GridPendingEdits edits{&tracker};
};

TEST(GridCellPresentation, PreviewTextsAreCutAndNeverShowRawBytes)
{
    // One character over the limit of 300: the preview keeps 300 and adds "…", while a text of
    // exactly 300 stays whole.
    const QString long301(301, QLatin1Char('a'));
    // Bytes are previewed as base64. The first 300 of these 400 bytes encode to 400 characters,
    // which are then cut to 300 and marked with "…". Encoding only the front is enough, because
    // 300 characters stand for just 225 bytes.
    const QByteArray manyBytes(400, '\x07');
    struct Case {
        const char *name;
        std::optional<DatabaseValue> value;
        QString preview;
    };
    const Case cases[] = {
        {"no value", std::nullopt, ""},
        {"null", DatabaseValue::makeNull(), ""},
        {"short text", text("abc"), "abc"},
        {"text of the cut's length", text(QString(300, QLatin1Char('b'))), QString(300, QLatin1Char('b'))},
        {"long text", text(long301), QString(300, QLatin1Char('a')) + QChar(0x2026)},
        {"decimal", DatabaseValue::makeDecimalString("12.50"), "12.50"},
        {"bytes", DatabaseValue::makeData(QByteArray("\x01\x02\x03", 3)), "AQID"},
        {"many bytes", DatabaseValue::makeData(manyBytes),
         QString::fromLatin1(manyBytes.left(300).toBase64()).left(300) + QChar(0x2026)},
        {"array", DatabaseValue::makeArray(DatabaseValueArray{DatabaseValue::makeInt(1)}), "[...]"},
        {"object", DatabaseValue::makeObject(DatabaseValueObject{{"a", DatabaseValue::makeInt(1)}}), "{...}"},
        {"double", DatabaseValue::makeDouble(1.0), "1.0"},
        {"integer", integer(42), "42"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridCellPresentation::previewText(c.value), c.preview) << c.name;
}

TEST(GridCellPresentation, DisplayCellsShowPendingTextsPlaceholdersAndRowStates)
{
    DatabaseSchemaResult schema;
    schema.tableName = "t";
    DatabaseSchemaInfo id = schemaColumn("id", "integer");
    id.isReadOnly = true;
    schema.columns = {id, schemaColumn("value", "text")};
    // Rows 0 and 8 hold the same empty cells. Only row 8 is tracked as an insert below, so a
    // difference between them comes from the tracker and not from the data.
    const QueryResult rows = result({{"id", "integer"}, {"value", "text"}},
                                    {{std::nullopt, std::nullopt},
                                     {integer(2), text("")},
                                     {integer(3), DatabaseValue::makeNull()},
                                     {integer(4), text("kept")},
                                     {integer(5), text("changed")},
                                     {integer(6), text("nulled")},
                                     {integer(7), text("emptied")},
                                     {integer(8), text("gone")},
                                     {std::nullopt, std::nullopt}});
    Edits edits(rows);
    edits.tracker.trackRowInsert(8, {});
    // The new value stands before the original one, so row 4 goes from "changed" to "new". In the
    // next line a missing new value means a pending NULL, which is not the same as the empty text
    // given to row 6.
    edits.tracker.trackCellModification(4, "value", QStringLiteral("new"), QStringLiteral("changed"), "text");
    edits.tracker.trackCellModification(5, "value", std::nullopt, QStringLiteral("nulled"), "text");
    edits.tracker.trackCellModification(6, "value", QStringLiteral(""), QStringLiteral("emptied"), "text");
    edits.tracker.trackRowDeletion(7);
    const GridCellPresentation cells(edits.edits, false, rows, schema);
    // No text means that the cell shows its placeholder. The placeholder is filled in even beside
    // a text, as for "kept" in row 3. The last field is what displayValue returns: a pending NULL
    // gives "NULL" there, but a stored NULL gives an empty string.
    struct Case {
        int row;
        QString column;
        std::optional<QString> text;
        QString placeholder;
        bool modified;
        bool deleted;
        QString value;
    };
    const Case cases[] = {
        {0, "id", std::nullopt, "(NULL)", false, false, ""}, // a NULL the server sent, in a read-only column
        {8, "id", std::nullopt, "(Auto-generated)", true, false, ""}, // the server fills it as the new row goes in
        {8, "value", std::nullopt, "(NULL)", true, false, ""},
        {0, "value", std::nullopt, "(NULL)", false, false, ""},
        {1, "value", std::nullopt, "(EMPTY)", false, false, ""},
        {2, "value", std::nullopt, "(NULL)", false, false, ""}, // SQLite's NULL reads as the servers' does
        {3, "value", QString("kept"), "(NULL)", false, false, "kept"},
        {4, "value", QString("new"), "(NULL)", true, false, "new"},
        {5, "value", std::nullopt, "(NULL)", true, false, "NULL"}, // a pending NULL
        {6, "value", std::nullopt, "(EMPTY)", true, false, ""},
        {7, "value", QString("gone"), "(NULL)", false, true, "gone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.column.toStdString());
        const std::optional<GridCellPresentation::DisplayCell> cell = cells.displayCell(c.row, c.column);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text, c.text);
        EXPECT_EQ(cell->placeholder, c.placeholder);
        EXPECT_EQ(cell->isModified, c.modified);
        EXPECT_EQ(cell->isMarkedForDeletion, c.deleted);
        EXPECT_EQ(cells.displayValue(c.row, c.column), c.value);
    }
    EXPECT_FALSE(cells.displayCell(0, "missing")) << "a column the result lacks shows nothing";
    // The nine rows have the indexes 0 to 8, so 9 is the first one outside.
    EXPECT_FALSE(cells.displayCell(9, "value")) << "a row past the result shows nothing";

    // An edit's text shows once the remembered preview is dropped.
    EXPECT_EQ(cells.displayPreview(3, "value"), "kept");
    // The read above has to come first, since it is what leaves a remembered "kept" that the edit
    // must override.
    edits.tracker.trackCellModification(3, "value", QStringLiteral("edited"), QStringLiteral("kept"), "text");
    EXPECT_EQ(cells.displayPreview(3, "value"), "edited") << "a pending edit is never hidden by the cache";
}

TEST(GridCellPresentation, ReadOnlyColumnsComeFromTheSchemaTheGridOrBothDocumentColumns)
{
    const GridPendingEdits none;
    DatabaseSchemaResult schema;
    DatabaseSchemaInfo generated = schemaColumn("created", "timestamp");
    generated.isReadOnly = true;
    schema.columns = {generated, schemaColumn("_id", "text")};
    // Neither result has rows, because the document rule looks at column names alone. It needs
    // both _id and _creationTime, so onlyId leaves _id writable.
    const QueryResult documents = result({{"_id", "string"}, {"_creationTime", "number"}, {"name", "string"}}, {});
    const QueryResult onlyId = result({{"_id", "string"}, {"name", "string"}}, {});
    struct Case {
        const char *name;
        bool gridReadOnly;
        QueryResult rows;
        std::optional<DatabaseSchemaResult> schema;
        QString column;
        bool readOnly;
    };
    // The cases show the order of the rules. A read-only grid locks the column whatever else is
    // known, a schema comes next, and the document rule applies only without one. With the schema
    // given, _id is writable even though documents has both marker columns.
    const Case cases[] = {
        {"document id", false, documents, std::nullopt, "_id", true},
        {"document creation time", false, documents, std::nullopt, "_creationTime", true},
        {"document field", false, documents, std::nullopt, "name", false},
        {"id without creation time", false, onlyId, std::nullopt, "_id", false},
        {"schema says read-only", false, numbered(1, {"created"}), schema, "created", true},
        {"schema decides over the document rule", false, documents, schema, "_id", false},
        {"read-only grid", true, numbered(1), std::nullopt, "name", true},
    };
    for (const Case &c : cases) {
        const GridCellPresentation cells(none, c.gridReadOnly, c.rows, c.schema);
        EXPECT_EQ(cells.isColumnReadOnly(c.column), c.readOnly) << c.name;
    }
    EXPECT_TRUE(GridCellPresentation(none, false, documents).isDocumentResult());
    EXPECT_FALSE(GridCellPresentation(none, false, documents, schema).isDocumentResult())
        << "a table with a schema is no document result";
}

TEST(GridCellPresentation, EnumCellsOfferTheSchemaValuesAndTheirPendingChoice)
{
    DatabaseSchemaResult schema;
    DatabaseSchemaInfo mood = schemaColumn("mood", "mood");
    mood.enumValues = QStringList{"happy", "sad"};
    // Lower case on purpose, since the value is compared without regard to case.
    mood.isNullable = "yes";
    DatabaseSchemaInfo plain = schemaColumn("plain", "text");
    plain.enumValues = QStringList{};
    schema.columns = {mood, plain};
    const QueryResult rows = result({{"mood", "mood"}, {"plain", "text"}},
                                    {{text("happy"), text("x")}, {DatabaseValue::makeNull(), text("y")},
                                     {text("sad"), text("z")}});
    Edits edits(rows);
    edits.tracker.trackCellModification(2, "mood", QStringLiteral("happy"), QStringLiteral("sad"), "mood");
    edits.tracker.trackRowDeletion(1);
    const GridCellPresentation cells(edits.edits, false, rows, schema);
    EXPECT_TRUE(cells.isEnumColumn("mood"));
    EXPECT_FALSE(cells.isEnumColumn("plain")) << "an empty list of values is no enum";
    EXPECT_FALSE(cells.isEnumColumn("missing"));
    // The stored value and the pending choice are kept apart: row 2 still has "sad" as its
    // original while "happy" is selected. Deletion marks row 1 without counting as a modification.
    struct Case {
        int row;
        std::optional<QString> original;
        std::optional<QString> selected;
        bool modified;
        bool deleted;
    };
    const Case cases[] = {
        {0, QString("happy"), QString("happy"), false, false},
        {1, std::nullopt, std::nullopt, false, true}, // a NULL shows as no value
        {2, QString("sad"), QString("happy"), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const std::optional<GridCellPresentation::EnumCell> cell = cells.enumCell(c.row, "mood");
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->enumValues, (QStringList{"happy", "sad"}));
        EXPECT_TRUE(cell->isNullable) << "the schema's YES is read in any case";
        EXPECT_TRUE(cell->isFieldEditable);
        EXPECT_EQ(cell->dataType, "mood");
        EXPECT_EQ(cell->originalValue, c.original);
        EXPECT_EQ(cell->selectedValue, c.selected);
        EXPECT_EQ(cell->isModified, c.modified);
        EXPECT_EQ(cell->isMarkedForDeletion, c.deleted);
    }
    // A read-only grid still yields the enum cell and only turns its editing off.
    EXPECT_FALSE(GridCellPresentation(edits.edits, true, rows, schema).enumCell(0, "mood")->isFieldEditable);
    EXPECT_FALSE(GridCellPresentation(edits.edits, false, rows).enumCell(0, "mood")) << "no schema, no enum cell";
}

TEST(GridCellPresentation, BinaryCellsAreKnownByTheirValueOrTheirColumnType)
{
    const GridPendingEdits none;
    struct Case {
        QString type;
        std::optional<DatabaseValue> value;
        bool binary;
    };
    // Either sign is enough. Byte data is binary even in a text column, and a binary column type
    // counts for a text or a missing value. Type names match in any case and with a length behind
    // them, as in "varbinary(16)". The first case passes the length 2 because its bytes begin with
    // a zero, where a plain C string would end.
    const Case cases[] = {
        {"text", DatabaseValue::makeData(QByteArray("\x00\x01", 2)), true},
        {"bytea", text("\\x0001"), true},
        {"bytes", std::nullopt, true},
        {"MEDIUMBLOB", text("x"), true},
        {"varbinary(16)", text("x"), true},
        {"text", text("x"), false},
        {"integer", integer(1), false},
    };
    for (const Case &c : cases) {
        // Each case gets a result of its own with one cell, so the type and value under test are
        // always at row 0 in the column "cell".
        const GridCellPresentation cells(none, false, result({{"cell", c.type}}, {{c.value}}));
        EXPECT_EQ(cells.isBinaryCell(0, "cell"), c.binary) << c.type.toStdString();
    }
}

} // namespace
