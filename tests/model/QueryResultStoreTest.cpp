/*
 * Fills query results from maps of cells, through cell writers and in stretches on threads, then
 * reads the cells back and expects the values that went in. expectCell carries much of this: it
 * takes one stored cell through the lookups by name and by index, the row views and their detached
 * copies, and compares the answers with sameValue. A cell can be absent, present without a value,
 * or present with a null, and the tests keep these three apart. Rows are appended before a writer
 * fills them, and the writer is given a type index along with the value. Further tests edit, copy,
 * grow and shrink the stored rows.
 */
#include "support/QStringPrinting.h"

#include "model/QueryResult.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Passing std::nullopt makes a cell that exists but has no value. That is not the same as leaving
// the cell out of a row, and not the same as a DatabaseValue() null.
QueryRowInfo storeCell(std::optional<DatabaseValue> value, const char *type = "text")
{
    return QueryRowInfo(std::move(value), QString::fromLatin1(type));
}

// The last field is the column's position, so names may repeat and the columns still differ.
QList<QueryColumnInfo> columnsNamed(const QStringList &names)
{
    QList<QueryColumnInfo> columns;
    for (qsizetype i = 0; i < names.size(); ++i)
        columns.append({names.at(i), QStringLiteral("text"), std::nullopt, i});
    return columns;
}

// NaN is unequal to itself; the store must still give back the same case and bits.
bool sameValue(const std::optional<DatabaseValue> &a, const std::optional<DatabaseValue> &b)
{
    // Comparing bits also tells -0.0 from 0.0, which == would call equal. Only a Double at the top
    // level is compared this way; one inside an array or object would go through the ordinary ==.
    if (a && b && a->kind() == DatabaseValue::Kind::Double && b->kind() == DatabaseValue::Kind::Double)
        return std::bit_cast<quint64>(a->toDouble()) == std::bit_cast<quint64>(b->toDouble());
    return a == b;
}

// The name is more than a label for failures: the wide row uses it both as the column name and as
// the data type of the cell.
struct ValueCase {
    const char *name;
    std::optional<DatabaseValue> value;
};

// Names have to be distinct, because they become the columns of one row and a repeated name would
// hide a case. Some are also looked up by their exact text later, such as "no value" and "the text
// NULL".
QList<ValueCase> valueCases()
{
    DatabaseValueObject members;
    members.insert(QStringLiteral("k"), DatabaseValue::makeArray({DatabaseValue(), DatabaseValue::makeInt(1)}));
    // Bytes and texts with a zero inside are built with an explicit length or from a QChar, as a
    // plain C string would end at the zero: "a\0b" without its 3 would be just "a".
    return {
        {"no value", std::nullopt},
        {"null", DatabaseValue()},
        {"empty text", DatabaseValue::makeString(QString())},
        {"the text NULL", DatabaseValue::makeString(QStringLiteral("NULL"))},
        {"true", DatabaseValue::makeBool(true)},
        {"false", DatabaseValue::makeBool(false)},
        {"smallest int", DatabaseValue::makeInt(std::numeric_limits<qint64>::min())},
        {"largest int64", DatabaseValue::makeInt64(std::numeric_limits<qint64>::max())},
        {"int64 -1", DatabaseValue::makeInt64(-1)},
        {"NaN", DatabaseValue::makeDouble(std::numeric_limits<double>::quiet_NaN())},
        {"infinity", DatabaseValue::makeDouble(std::numeric_limits<double>::infinity())},
        {"minus infinity", DatabaseValue::makeDouble(-std::numeric_limits<double>::infinity())},
        {"minus zero", DatabaseValue::makeDouble(-0.0)},
        {"date", DatabaseValue::makeDate(-1234.5)},
        {"empty bytes", DatabaseValue::makeData(QByteArray())},
        {"bytes with a zero", DatabaseValue::makeData(QByteArray("a\0b", 3))},
        {"uuid", DatabaseValue::makeUuid(QUuid(QStringLiteral("{12345678-9012-3456-7890-123456789012}")))},
        {"decimal", DatabaseValue::makeDecimalString(QStringLiteral("-0.000123"))},
        {"object id", DatabaseValue::makeObjectID(QStringLiteral("5f1f0e2a9c1d4b3a2e1f0a9b"))},
        {"long text", DatabaseValue::makeString(QString(70000, QChar(u'x')) + QStringLiteral("end"))},
        {"non-BMP text", DatabaseValue::makeString(QStringLiteral("a\U0001F600b\U0001D11E"))},
        {"text with a zero", DatabaseValue::makeString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        {"array", DatabaseValue::makeArray({DatabaseValue::makeString(QStringLiteral("a")), DatabaseValue()})},
        {"object", DatabaseValue::makeObject(members)},
    };
}

// Every way to read a cell gives the same answer.
void expectCell(const QueryResult &result, qint64 row, qsizetype column, const std::optional<DatabaseValue> &expected,
                const QString &dataType)
{
    // The lookups by name need the column name to be unique in the result; with a repeated name
    // they would give another column's cell than the lookups by index.
    const QString name = result.storedColumnName(column);
    const std::optional<QueryRowInfo> byName = result.cell(row, name);
    const std::optional<QueryRowInfo> byIndex = result.cell(row, column);
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next cell.
    ASSERT_TRUE(byName && byIndex);
    EXPECT_TRUE(sameValue(byName->value(), expected));
    EXPECT_TRUE(sameValue(byIndex->value(), expected));
    EXPECT_TRUE(sameValue(result.value(row, column), expected));
    EXPECT_EQ(byIndex->dataType(), dataType);
    const std::optional<QueryRowInfo> fromRow = result.rows().at(row).find(name);
    ASSERT_TRUE(fromRow);
    EXPECT_TRUE(sameValue(fromRow->value(), expected));
    EXPECT_EQ(fromRow->dataType(), dataType);
    // The outer optional says whether the row has the cell, the inner one whether that cell has a
    // value. A cell without a value is therefore an outer optional that holds an empty inner one.
    const std::optional<std::optional<DatabaseValue>> raw = result.rawRows().at(row).value(name);
    ASSERT_TRUE(raw); // the row has the cell, with or without a value
    EXPECT_TRUE(sameValue(*raw, expected));
    // A row kept apart from its result (a selection) holds the same cell.
    const std::optional<QueryRowInfo> kept = result.rows().at(row).detached().find(name);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(sameValue(kept->value(), expected));
    EXPECT_EQ(kept->dataType(), dataType);
    const std::optional<std::optional<DatabaseValue>> keptRaw = result.rawRows().at(row).detached().value(name);
    ASSERT_TRUE(keptRaw);
    EXPECT_TRUE(sameValue(*keptRaw, expected));
    // The kept bytes are asked for by themselves, so a detached row that held only the replacement
    // text would be noticed here.
    if (expected && expected->nonUtf8Bytes()) {
        EXPECT_EQ((*keptRaw)->nonUtf8Bytes(), expected->nonUtf8Bytes());
    }
}

} // namespace

// Three results hold the same values: one row per case from maps, one row with a column per case,
// and one row per case from a writer. Agreement between them shows that neither the way in nor the
// neighbouring cells change what is read.
TEST(QueryResultStore, EveryValueCaseReadsBackThroughEveryView)
{
    const QList<ValueCase> cases = valueCases();
    // Each case once as a row of its own (one column) and all side by side in one row.
    QueryResult single(columnsNamed({QStringLiteral("v")}));
    QStringList names;
    QueryRowCells wide;
    for (const ValueCase &c : cases) {
        single.appendRow(QueryRowCells{{QStringLiteral("v"), storeCell(c.value)}});
        names.append(QString::fromLatin1(c.name));
        wide.insert(QString::fromLatin1(c.name), storeCell(c.value, c.name));
    }
    QueryResult side(columnsNamed(names));
    side.appendRow(wide);
    // The same cells written by a driver's writer.
    QueryResult written(columnsNamed({QStringLiteral("v")}));
    // The writer takes the type as an index of the column, so the index is fetched once here and
    // used again for each row.
    const quint8 type = written.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("text")));
    // The writer counts rows from the first one it appended. Here the result was empty, so writer
    // row i is also result row i.
    QueryCellWriter writer = written.appendEmptyRows(cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        writer.writeValue(i, 0, cases.at(i).value, type);

    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).name);
        expectCell(single, i, 0, cases.at(i).value, QStringLiteral("text"));
        expectCell(written, i, 0, cases.at(i).value, QStringLiteral("text"));
        // In the wide row the case number is the column, and each column has a type of its own, so
        // a type taken from a neighbour would show as a wrong name.
        expectCell(side, 0, i, cases.at(i).value, QString::fromLatin1(cases.at(i).name));
    }
    EXPECT_EQ(side.rows().at(0).keys(), names);
    EXPECT_EQ(side.rows().at(0).size(), cases.size());
    // Rows of two results are equal exactly where their values are (NaN unequal to itself, -0 equal to 0).
    for (qsizetype i = 0; i < cases.size(); ++i)
        for (qsizetype j = 0; j < cases.size(); ++j) {
            SCOPED_TRACE(std::string(cases.at(i).name) + " and " + cases.at(j).name);
            // What to expect comes from == on the values themselves. On the diagonal that is true
            // except for NaN, which makes its row unequal even to the row written from the same
            // value. The next check repeats this with a detached row on one side.
            EXPECT_EQ(single.rawRows().at(i) == written.rawRows().at(j), cases.at(i).value == cases.at(j).value);
            EXPECT_EQ(single.rawRows().at(i) == written.rawRows().at(j).detached(), cases.at(i).value == cases.at(j).value);
        }

    // NULL, no value, empty text and the text "NULL" stay four different cells.
    const QueryRawRowMap raw = side.rawRows().at(0);
    // std::in_place makes an outer optional that is set and holds an empty value. A plain
    // std::nullopt would mean that the row has no such cell, which is what "absent" gives below.
    EXPECT_EQ(raw.value(QStringLiteral("no value")), std::optional<std::optional<DatabaseValue>>(std::in_place, std::nullopt));
    EXPECT_EQ(raw.value(QStringLiteral("null")), std::optional<std::optional<DatabaseValue>>(DatabaseValue()));
    EXPECT_NE(raw.value(QStringLiteral("empty text")), raw.value(QStringLiteral("the text NULL")));
    EXPECT_NE(raw.value(QStringLiteral("empty text")), raw.value(QStringLiteral("null")));
    EXPECT_FALSE(raw.value(QStringLiteral("absent")));

    // Integers written as their text read back as that text, in every view.
    const qint64 integers[] = {0, -5, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    // Both ends of the 64-bit range are among the numbers, since the smallest one has no positive
    // counterpart and a conversion that negates first would go wrong on it.
    QueryResult texts(columnsNamed({QStringLiteral("v")}));
    const quint8 textType = texts.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("text")));
    QueryCellWriter textWriter = texts.appendEmptyRows(std::size(integers));
    for (qsizetype i = 0; i < qsizetype(std::size(integers)); ++i)
        textWriter.writeIntegerText(i, 0, integers[i], textType);
    for (qsizetype i = 0; i < qsizetype(std::size(integers)); ++i)
        expectCell(texts, i, 0, DatabaseValue::makeString(QString::number(integers[i])), QStringLiteral("text"));
    // Texts an integer column sent read back exactly as sent, whether kept as numbers or not.
    const char *sent[] = {"0", "-0", "007", "+1", "123", "-9223372036854775808", "9223372036854775807",
                          "9223372036854775808", "", "12a", "1e3"};
    QueryResult sentTexts(columnsNamed({QStringLiteral("v")}));
    const quint8 sentType = sentTexts.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("text")));
    QueryCellWriter sentWriter = sentTexts.appendEmptyRows(std::size(sent));
    // The length is passed along, so the empty text is a valid input of length 0 and has to read
    // back as an empty text, not as a missing cell.
    for (qsizetype i = 0; i < qsizetype(std::size(sent)); ++i)
        sentWriter.writeTextOfInteger(i, 0, sent[i], std::strlen(sent[i]), sentType);
    for (qsizetype i = 0; i < qsizetype(std::size(sent)); ++i)
        expectCell(sentTexts, i, 0, DatabaseValue::makeString(QString::fromLatin1(sent[i])), QStringLiteral("text"));
    // A text counts as canonical when printing its number gives the same text again. "-12" does;
    // "007" would come back as "7", so it yields nothing and has to be kept as text.
    EXPECT_EQ(query_store::canonicalInteger("-12", 3), -12);
    EXPECT_FALSE(query_store::canonicalInteger("007", 3));

    // Reals the same way, with their shortest text.
    QueryCellWriter realWriter = texts.appendEmptyRows(2);
    // This writer comes from a second append, yet its rows start at 0 again. The result already
    // held four rows, so its rows 0 and 1 are rows 4 and 5 of the result, which is where they are
    // read below.
    realWriter.writeRealText(0, 0, 1.0, textType);
    realWriter.writeRealText(1, 0, -2.5e-7, textType);
    expectCell(texts, qsizetype(std::size(integers)), 0, DatabaseValue::makeString(QStringLiteral("1.0")), QStringLiteral("text"));
    expectCell(texts, qsizetype(std::size(integers)) + 1, 0, DatabaseValue::makeString(QStringLiteral("-2.5e-07")),
               QStringLiteral("text"));
}

// A payload's length takes one byte up to 127 and more past it; texts and bytes on either side of
// that, side by side in one block, each read back whole.
TEST(QueryResultStore, TextsAndBytesAroundTheOneByteLengthReadBack)
{
    // The sizes sit on both sides of 128 and of 16384, the first numbers that no longer fit in 7
    // and in 14 bits. Size 0 covers a payload that has a length but no bytes.
    const int sizes[] = {0, 1, 126, 127, 128, 129, 16383, 16384};
    QueryResult written(columnsNamed({QStringLiteral("t"), QStringLiteral("b")}));
    const quint8 type = written.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("text")));
    const quint8 bytesType = written.cellTypeIndex(1, QueryRowInfo::sharedType(QStringLiteral("text")));
    QueryCellWriter writer = written.appendEmptyRows(std::size(sizes));
    QList<QByteArray> texts, bytes;
    for (qsizetype i = 0; i < qsizetype(std::size(sizes)); ++i) {
        // Each row repeats a letter of its own, 'a' for the first and 'h' for the eighth, so a
        // cell read from the wrong place or with a wrong length picks up a foreign character. The
        // byte column does the same from 0x80 on.
        texts.append(QByteArray(sizes[i], char('a' + i)));
        bytes.append(QByteArray(sizes[i], char(0x80 + i)));
        writer.writeText(i, 0, DatabaseValue::Kind::String, texts.last().constData(), size_t(sizes[i]), type);
        writer.writeData(i, 1, bytes.last().constData(), size_t(sizes[i]), bytesType);
    }
    for (qsizetype i = 0; i < qsizetype(std::size(sizes)); ++i) {
        SCOPED_TRACE(sizes[i]);
        expectCell(written, i, 0, DatabaseValue::makeString(QString::fromLatin1(texts.at(i))), QStringLiteral("text"));
        expectCell(written, i, 1, DatabaseValue::makeData(bytes.at(i)), QStringLiteral("text"));
    }
}

// A text whose bytes are not UTF-8 shows U+FFFD for each stray byte and keeps the bytes, in its
// value and in every cell it is written to; UTF-8, U+FFFD itself included, is its text alone.
TEST(QueryResultStore, TextsOfBytesThatAreNotUTF8KeepThem)
{
    // Some literals are split, as in "\xff" "b", because a hex escape takes in all the hex digits
    // that follow and would swallow the b. The case starting with a zero gives its length for the
    // same reason as any text with a zero inside.
    const struct {
        const char *name;
        QByteArray bytes;
        bool isUtf8;
    } cases[] = {
        {"a stray byte", QByteArray("a\xff" "b"), false},
        {"a cut sequence after a zero", QByteArray("\0\xe2\x82", 3), false},
        {"an encoded surrogate", QByteArray("\xed\xa0\x80"), false},
        {"an overlong slash", QByteArray("\xc0\xaf"), false},
        {"U+FFFD itself", QByteArray("\xef\xbf\xbd"), true},
        {"an accent", QByteArray("caf\xc3\xa9"), true},
        {"a byte order mark", QByteArray("\xef\xbb\xbf" "a"), true},
        // Texts of a megabyte or more are decoded another way.
        {"a large text with a stray byte", QByteArray(1 << 20, 'a') + "\xff", false},
        {"a large text ending in a cut sequence", QByteArray("\xf0\x9f\x98\x80").repeated(1 << 18) + "\xe2\x82", false},
        {"a large text of an encoded surrogate", QByteArray("\xed\xa0\x80") + QByteArray(1 << 20, 'b'), false},
        {"a large text after a byte order mark", QByteArray("\xef\xbb\xbf") + QByteArray("\xe2\x82\xac").repeated(1 << 19), true},
        {"a large text holding U+FFFD", QByteArray(1 << 20, 'c') + "\xef\xbf\xbd", true},
    };
    QueryResult read(columnsNamed({QStringLiteral("t")}));
    const quint8 type = read.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("text")));
    QueryCellWriter writer = read.appendEmptyRows(std::size(cases));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        writer.writeText(i, 0, DatabaseValue::Kind::String, cases[i].bytes.constData(), size_t(cases[i].bytes.size()), type);
    // The texts reach two further results in different ways: whole rows through appendRows, and
    // single cells through setCell. Kept bytes have to survive both.
    QueryResult copied(columnsNamed({QStringLiteral("t")}));
    copied.appendRows(read);
    QueryResult edited(columnsNamed({QStringLiteral("t")}));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        // The row starts with an ordinary text, so setCell replaces a cell that is already there
        // and nothing of the "x" may remain.
        edited.appendRow(QueryRowCells{{QStringLiteral("t"), storeCell(DatabaseValue::makeString(QStringLiteral("x")))}});
        edited.setCell(i, QStringLiteral("t"), read.cell(i, QStringLiteral("t")));
    }
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<DatabaseValue> value = read.value(i, 0);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->kind(), DatabaseValue::Kind::String);
        // The shown text has to match QString::fromUtf8 for the small and the large cases alike,
        // so the separate way of decoding large texts may not differ in where it puts U+FFFD or in
        // how it treats a byte order mark.
        EXPECT_EQ(value->text(), QString::fromUtf8(cases[i].bytes));
        EXPECT_EQ(value->nonUtf8Bytes(), cases[i].isUtf8 ? std::nullopt : std::optional(cases[i].bytes));
        // Equality takes the kept bytes into account. A value from stray bytes differs from one
        // made of its own shown text, although both display the same; for real UTF-8 the two are
        // equal.
        EXPECT_EQ(*value == DatabaseValue::makeString(value->text()), cases[i].isUtf8);
        expectCell(copied, i, 0, value, QStringLiteral("text"));
        expectCell(edited, i, 0, value, QStringLiteral("text"));
        // The bytes are compared directly as well, so this check does not depend on == looking at
        // them.
        EXPECT_EQ(edited.value(i, 0)->nonUtf8Bytes(), value->nonUtf8Bytes());
    }
}

// Column order is the order in which the store first met a name, and it decides the order of keys
// in every row, whatever order the row itself was given in.
TEST(QueryResultStore, RowsYieldOnlyTheirOwnCellsInColumnOrder)
{
    // Document rows name different fields: the store gains a column per new name.
    QueryResult result;
    result.appendRow(QueryRowCells{{QStringLiteral("b"), storeCell(DatabaseValue::makeInt(1))},
                                   {QStringLiteral("a"), storeCell(DatabaseValue::makeInt(2))}});
    result.appendRow(QueryRowCells{{QStringLiteral("c"), storeCell(DatabaseValue::makeInt(3))},
                                   {QStringLiteral("b"), storeCell(std::nullopt)}});
    // Columns gained from rows are stored but not declared: columns() stays empty while three are
    // counted in the store.
    EXPECT_TRUE(result.columns().isEmpty());
    ASSERT_EQ(result.storedColumnCount(), 3);
    EXPECT_EQ(result.rows().at(0).keys(), (QStringList{"b", "a"}));
    // The second row was given as c, b. Since b became a stored column with the first row and c
    // only with this one, its keys read b, c.
    EXPECT_EQ(result.rows().at(1).keys(), (QStringList{"b", "c"}));
    EXPECT_FALSE(result.cell(1, QStringLiteral("a")));
    EXPECT_FALSE(result.rawRows().at(1).contains(QStringLiteral("a")));
    QStringList seen;
    // Iterating skips the a column, which this row lacks, but still yields b, whose cell exists
    // without a value and is printed as "-".
    for (const QueryRawRowMap::Entry &entry : result.rawRows().at(1))
        seen.append(entry.key + QLatin1Char('=') + (entry.value ? entry.value->description() : QStringLiteral("-")));
    EXPECT_EQ(seen, (QStringList{"b=-", "c=3"}));

    // Of two columns with one name, a row read by name sees the later one, at the first's place.
    QueryResult twice(columnsNamed({QStringLiteral("id"), QStringLiteral("x"), QStringLiteral("id")}));
    QueryCellWriter writer = twice.appendEmptyRows(1);
    // Each cell holds its own column number. By name "id" therefore gives 2, from the last column,
    // while reading by index still reaches the 0 in the first.
    for (int c = 0; c < 3; ++c)
        writer.writeInteger(0, c, DatabaseValue::Kind::Int, c, twice.cellTypeIndex(c, QueryRowInfo::sharedType("t")));
    EXPECT_EQ(twice.rows().at(0).keys(), (QStringList{"id", "x"}));
    EXPECT_EQ(twice.cell(0, QStringLiteral("id"))->value(), DatabaseValue::makeInt(2));
    EXPECT_EQ(twice.value(0, 0), DatabaseValue::makeInt(0));
}

// The steps build on one another: each edit changes the row numbers or contents that the later
// checks count on, so a step put in between shifts the numbers below it.
TEST(QueryResultStore, EditsAreSeenByBothViews)
{
    // Enough rows for several blocks, so that removing a row moves cells across block borders.
    constexpr qint64 rowCount = 9000;
    QueryResult result(columnsNamed({QStringLiteral("id"), QStringLiteral("name")}));
    for (qint64 r = 0; r < rowCount; ++r)
        result.appendRow(QueryRowCells{{QStringLiteral("id"), storeCell(DatabaseValue::makeInt(r), "int")},
                                       {QStringLiteral("name"), storeCell(DatabaseValue::makeString(QStringLiteral("n%1").arg(r)))}});
    // Both the copy and the row view are taken before the first edit, so that the end of the test
    // can tell whether edits leak into them.
    const QueryResult before = result;
    const QueryRowMap keptRow = result.rows().at(5);

    // Checks one row through both the typed and the raw view, since an edit has to show in each of
    // them.
    const auto expectRow = [&](qint64 row, const std::optional<DatabaseValue> &id, const std::optional<DatabaseValue> &name) {
        SCOPED_TRACE(row);
        EXPECT_EQ(result.rows().at(row).find(QStringLiteral("id"))->value(), id);
        EXPECT_EQ(result.rawRows().at(row).value(QStringLiteral("id")), std::optional(id));
        EXPECT_EQ(result.rows().at(row).find(QStringLiteral("name"))->value(), name);
        EXPECT_EQ(result.rawRows().at(row).value(QStringLiteral("name")), std::optional(name));
    };

    // The new cells come in the opposite order to the columns and with another integer kind and
    // type, so they have to be placed by name and the old type must not stay.
    result.replaceRow(5, QueryRowCells{{QStringLiteral("name"), storeCell(DatabaseValue::makeString(QStringLiteral("five")))},
                                       {QStringLiteral("id"), storeCell(DatabaseValue::makeInt64(55), "int8")}});
    expectRow(5, DatabaseValue::makeInt64(55), DatabaseValue::makeString(QStringLiteral("five")));
    EXPECT_EQ(result.cell(5, QStringLiteral("id"))->dataType(), "int8");

    // A null is a value, so the cell stays in the row and keeps its key.
    result.setCell(6, QStringLiteral("name"), storeCell(DatabaseValue()));
    expectRow(6, DatabaseValue::makeInt(6), DatabaseValue());
    // With no cell at all, instead of a cell without a value, setCell takes the cell out of the
    // row, and its key goes too.
    result.setCell(7, QStringLiteral("name"), std::nullopt);
    EXPECT_FALSE(result.rawRows().at(7).contains(QStringLiteral("name")));
    EXPECT_EQ(result.rows().at(7).keys(), QStringList{"id"});

    // Rows after the removed one move down by one: row 2 now holds id 3, and the row replaced as
    // number 5 is found at 4.
    result.removeRow(2);
    ASSERT_EQ(result.rowCount(), rowCount - 1);
    EXPECT_EQ(result.rawRows().size(), rowCount - 1);
    expectRow(1, DatabaseValue::makeInt(1), DatabaseValue::makeString(QStringLiteral("n1")));
    expectRow(2, DatabaseValue::makeInt(3), DatabaseValue::makeString(QStringLiteral("n3")));
    expectRow(4, DatabaseValue::makeInt64(55), DatabaseValue::makeString(QStringLiteral("five")));
    // The rows looked at lie around multiples of 4096 and at the very end. Each should hold what
    // stood one row further on, so row 4095 has id 4096 and the last row, 8998, has id 8999.
    for (const qint64 r : {qint64(4094), qint64(4095), qint64(4096), qint64(8190), qint64(8191), rowCount - 2})
        expectRow(r, DatabaseValue::makeInt(r + 1), DatabaseValue::makeString(QStringLiteral("n%1").arg(r + 1)));

    QueryResult page(columnsNamed({QStringLiteral("name"), QStringLiteral("extra")}));
    page.appendRow(QueryRowCells{{QStringLiteral("name"), storeCell(DatabaseValue::makeString(QStringLiteral("next")))},
                                 {QStringLiteral("extra"), storeCell(DatabaseValue::makeBool(true))}});
    // The page has a column the result lacks and lacks one the result has. Cells are matched by
    // name: the new row has no id, the result gains "extra", and the older rows have no cell
    // there.
    result.appendRows(page);
    // One row was removed and one appended, so the count is back at 9000.
    ASSERT_EQ(result.rowCount(), rowCount);
    EXPECT_EQ(result.rows().last().keys(), (QStringList{"name", "extra"}));
    EXPECT_EQ(result.rawRows().last().value(QStringLiteral("extra")), std::optional(std::optional(DatabaseValue::makeBool(true))));
    EXPECT_FALSE(result.rawRows().at(0).contains(QStringLiteral("extra")));

    // The argument is the first row to go, so rows 0 to 4095 stay. The last of them has id 4096
    // because of the earlier removal.
    result.removeRowsFrom(4096);
    EXPECT_EQ(result.rowCount(), 4096);
    EXPECT_EQ(result.rawRows().size(), 4096);
    expectRow(4095, DatabaseValue::makeInt(4096), DatabaseValue::makeString(QStringLiteral("n4096")));

    // A copy taken before, and a row view of it, still show the old rows.
    ASSERT_EQ(before.rowCount(), rowCount);
    EXPECT_EQ(before.cell(2, QStringLiteral("id"))->value(), DatabaseValue::makeInt(2));
    EXPECT_EQ(before.cell(5, QStringLiteral("name"))->value(), DatabaseValue::makeString(QStringLiteral("n5")));
    EXPECT_EQ(keptRow.find(QStringLiteral("id"))->value(), DatabaseValue::makeInt(5));
    EXPECT_EQ(keptRow.detached().find(QStringLiteral("name"))->value(), DatabaseValue::makeString(QStringLiteral("n5")));
}

// The second column is never written again. Its text shares the row with the one being replaced,
// so it shows whether giving back unused bytes disturbs a cell that is still in use.
TEST(QueryResultStore, ReplacedTextsLeaveTheRightValue)
{
    // Rewriting one cell over and over leaves unused bytes that the block gives back.
    QueryResult result(columnsNamed({QStringLiteral("t"), QStringLiteral("u")}));
    result.appendRow(QueryRowCells{{QStringLiteral("t"), storeCell(DatabaseValue::makeString(QStringLiteral("first")))},
                                   {QStringLiteral("u"), storeCell(DatabaseValue::makeString(QStringLiteral("stays")))}});
    for (int i = 0; i < 2000; ++i)
        result.setCell(0, QStringLiteral("t"), storeCell(DatabaseValue::makeString(QStringLiteral("value number %1").arg(i))));
    EXPECT_EQ(result.cell(0, QStringLiteral("t"))->value(), DatabaseValue::makeString(QStringLiteral("value number 1999")));
    EXPECT_EQ(result.cell(0, QStringLiteral("u"))->value(), DatabaseValue::makeString(QStringLiteral("stays")));
}

// The same rows are written once in stretches and once by a single writer, and the two results
// have to agree in values, types and absent cells.
TEST(QueryResultStore, StretchesOnThreadsEqualOneThread)
{
    // 60,000 rows by 6 columns: over the threshold for threads, and over several blocks.
    constexpr qint64 rowCount = 60000;
    const QStringList names{"int", "text", "real", "null", "bytes", "mixed"};
    // What a row gets depends on its number alone, never on the rows before it. That lets any
    // division into stretches give the same result, provided the row numbers are those of the
    // whole append.
    const auto build = [](qint64 first, qint64 last, QueryCellWriter &writer, const quint8 *types) {
        for (qint64 r = first; r < last; ++r) {
            writer.writeInteger(r, 0, DatabaseValue::Kind::Int64, r * 7919, types[0]);
            const QByteArray text = "row " + QByteArray::number(r) + QByteArray(int(r % 40), 'x');
            writer.writeText(r, 1, DatabaseValue::Kind::String, text.constData(), size_t(text.size()), types[1]);
            writer.writeDouble(r, 2, double(r) / 3.0, types[2]);
            // Rows divisible by 3 write nothing here, so their cell stays absent, while the others
            // have a cell without a value. Row 3 is checked for this at the end.
            if (r % 3)
                writer.writeNoValue(r, 3, types[3]);
            // At most 4 bytes are taken, and the shortest text, "row 0", has 5, so the read stays
            // inside the text.
            writer.writeData(r, 4, text.constData(), size_t(r % 5), types[4]);
            // This column mixes two kinds and two types. Odd rows hold a boolean, true for 1 and 5
            // and false for 3; even rows hold their number as a decimal with the type index from
            // types[6].
            if (r % 2)
                writer.writeBool(r, 5, r % 4 == 1, types[5]);
            else
                writer.writeText(r, 5, DatabaseValue::Kind::DecimalString, QStringView(QString::number(r)), types[6]);
        }
    };
    const auto make = [&](bool inStretches) {
        QueryResult result(columnsNamed(names));
        // There are seven indexes for six columns, the last being a second type of column 5. They
        // are all fetched before any row is written, so the stretches only read the array.
        quint8 types[7];
        for (int c = 0; c < 6; ++c)
            types[c] = result.cellTypeIndex(c, QueryRowInfo::sharedType(names.at(c)));
        types[6] = result.cellTypeIndex(5, QueryRowInfo::sharedType(QStringLiteral("decimal")));
        if (inStretches) {
            // The callback gets a range that includes first and not last. It may run on several
            // threads at once, so it works with the writer it is handed and changes nothing it
            // captures.
            result.appendRowsInStretches(rowCount, [&](qint64 first, qint64 last, QueryCellWriter &writer) {
                build(first, last, writer, types);
            });
        } else {
            QueryCellWriter writer = result.appendEmptyRows(rowCount);
            build(0, rowCount, writer, types);
        }
        return result;
    };
    const QueryResult threads = make(true);
    const QueryResult oneThread = make(false);

    ASSERT_EQ(threads.rowCount(), oneThread.rowCount());
    for (qint64 r = 0; r < rowCount; ++r) {
        for (qsizetype c = 0; c < 6; ++c) {
            const std::optional<QueryRowInfo> a = threads.cell(r, c), b = oneThread.cell(r, c);
            // Presence is compared before the values, because the cells below are read without a
            // further check.
            ASSERT_EQ(a.has_value(), b.has_value()) << r << " " << c;
            if (!a)
                continue;
            ASSERT_TRUE(sameValue(a->value(), b->value())) << r << " " << c;
            ASSERT_EQ(a->dataType(), b->dataType()) << r << " " << c;
        }
    }
    // 59999 % 40 is 39, hence the 39 trailing x.
    EXPECT_EQ(threads.cell(59999, 1)->value(), DatabaseValue::makeString(QStringLiteral("row 59999") + QString(39, u'x')));
    EXPECT_FALSE(threads.cell(3, 3));
    EXPECT_EQ(threads.cell(2, 5)->value(), DatabaseValue::makeDecimalString(QStringLiteral("2")));
    EXPECT_EQ(threads.cell(2, 5)->dataType(), "decimal");
}

TEST(QueryResultStore, LargeColumnListsStartOnAHugePageAndKeepTheirCellsAsTheyMove)
{
    // 1,000 rows live on the heap; 300,000 rows of slots (2.4 MB) on huge pages of their own.
    QueryResultStore store;
    store.addColumn(QStringLiteral("n"));
    store.addColumn(QStringLiteral("t"));
    const auto fill = [&](qint64 from, qint64 to) {
        // This writer is made directly with 0 as its first row, so r is the row number in the
        // whole store. It is made anew for each fill, after the rows were appended, as growing can
        // move the lists it writes into.
        QueryCellWriter writer(store, 0);
        for (qint64 r = from; r < to; ++r) {
            writer.writeInteger(r, 0, DatabaseValue::Kind::Int64, r * 31, 0);
            const QByteArray text = QByteArray::number(r);
            writer.writeText(r, 1, DatabaseValue::Kind::String, text.constData(), size_t(text.size()), 0);
        }
    };
    const auto expectCells = [](const QueryResultStore &cells, qint64 count) {
        ASSERT_EQ(cells.rowCount, count);
        // Every 997th row is enough to notice moved or lost cells without reading all 300,000. The
        // last row is seldom on that step, so it is checked by itself.
        for (qint64 r = 0; r < count; r += 997) {
            ASSERT_EQ(cells.valueAt(r, 0), DatabaseValue::makeInt64(r * 31)) << r;
            ASSERT_EQ(cells.valueAt(r, 1), DatabaseValue::makeString(QString::number(r))) << r;
        }
        ASSERT_EQ(cells.valueAt(count - 1, 0), DatabaseValue::makeInt64((count - 1) * 31));
    };
    // True when the address is a multiple of 2 MiB, that is 2 << 20 or 2097152 bytes.
    const auto onHugePage = [](const void *list) { return reinterpret_cast<uintptr_t>(list) % (uintptr_t(2) << 20) == 0; };

    store.appendEmptyRows(1000);
    fill(0, 1000);
    expectCells(store, 1000);

    // With the 1,000 rows already there this makes 300,000. The first 1,000 are not written again,
    // so their cells have to come along when the lists move.
    store.appendEmptyRows(299000);
    fill(1000, 300000);
    expectCells(store, 300000);
    for (const query_store::Column &column : store.columns)
        EXPECT_TRUE(onHugePage(column.cellSlots.data()));

    // The copy has to give the same cells, and its list has to start on a huge page too.
    const QueryResultStore copy(store);
    expectCells(copy, 300000);
    EXPECT_TRUE(onHugePage(copy.columns[0].cellSlots.data()));

    // Back under a megabyte, the lists return to the heap with their cells.
    store.truncate(5000);
    // The 5,000 slots left take about 40 KB, at the 8 bytes a slot that 2.4 MB for 300,000 rows
    // comes to. Truncating comes first, so that the squeeze has something to give back.
    store.squeezeCellLists();
    expectCells(store, 5000);
    EXPECT_FALSE(onHugePage(store.columns[0].cellSlots.data()));
}

// A cell read for showing gives the first units of a long text or of long bytes, the same as the
// whole value's first units, whatever characters or stray bytes lie where its reading stops; a
// shorter value, and any other case, comes whole.
TEST(QueryResultStore, ACellReadForShowingGivesTheFirstUnitsOfTheWholeValue)
{
    // The limit counts UTF-16 units for texts and bytes for byte values.
    constexpr qsizetype units = 7;
    // Characters of one, two, three and four bytes, a stray byte and a cut sequence. The four-byte
    // one takes two units, so in a run of them the seventh unit is the first half of the fourth
    // character, and the cut falls inside a pair.
    const QByteArray pieces[] = {QByteArray("a"), QByteArray("\xc3\xa9"), QByteArray("\xe2\x82\xac"),
                                 QByteArray("\xf0\x9f\x98\x80"), QByteArray("\xff"), QByteArray("\xe2\x82")};
    QList<QByteArray> texts;
    // Every run of one piece, and every mix of two, at every length around where the reading stops.
    for (const QByteArray &first : pieces)
        for (const QByteArray &second : pieces)
            for (int count = 1; count <= 20; ++count) {
                QByteArray text;
                // Every third piece is the second one: four pieces give first, first, second,
                // first. When both are the same this is a plain run. The 6 by 6 pairs at 20
                // lengths make 720 texts.
                for (int i = 0; i < count; ++i)
                    text += i % 3 == 2 ? second : first;
                texts.append(text);
            }
    QueryResult result(columnsNamed({QStringLiteral("t"), QStringLiteral("d"), QStringLiteral("n")}));
    const quint8 type = result.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("text")));
    QueryCellWriter writer = result.appendEmptyRows(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The kind changes from row to row, so each of the three kinds stored as text is read both
        // short and long.
        const DatabaseValue::Kind kind = i % 3 == 0 ? DatabaseValue::Kind::String
                                       : i % 3 == 1 ? DatabaseValue::Kind::DecimalString
                                                    : DatabaseValue::Kind::ObjectID;
        writer.writeText(i, 0, kind, texts.at(i).constData(), size_t(texts.at(i).size()), type);
        writer.writeData(i, 1, texts.at(i).constData(), size_t(texts.at(i).size()), type);
        writer.writeInteger(i, 2, DatabaseValue::Kind::Int, i, type);
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts.at(i).toHex().toStdString());
        const DatabaseValue whole = *result.value(i, 0);
        const std::optional<DatabaseValue> shown = result.valuePrefix(i, 0, units);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->kind(), whole.kind());
        // The prefix has to equal a cut of the fully decoded text, even where that cut leaves half
        // a pair at the end. Reading fewer bytes may not turn the last character into something
        // else.
        EXPECT_EQ(shown->text(), whole.text().left(units));
        // Seven stray bytes show as seven U+FFFD, exactly the limit, so the value is whole and has
        // to equal the stored one including its kept bytes. For longer texts only kind and text
        // are compared.
        if (whole.text().size() <= units) {
            EXPECT_EQ(shown, whole) << "a short text comes whole, its bytes kept";
        }
        const std::optional<DatabaseValue> bytes = result.valuePrefix(i, 1, units);
        EXPECT_EQ(bytes, DatabaseValue::makeData(texts.at(i).left(units)));
        // An integer has no units to cut, so it comes back in full.
        EXPECT_EQ(result.valuePrefix(i, 2, units), result.value(i, 2));
    }
    // A row just past the end and a column past the last, 3 where there are 0 to 2, both give an
    // empty answer.
    EXPECT_FALSE(result.valuePrefix(texts.size(), 0, units));
    EXPECT_FALSE(result.valuePrefix(0, 3, units));
}
