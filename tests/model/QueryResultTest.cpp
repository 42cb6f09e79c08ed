#include "model/CodingError.h"
#include "model/QueryResult.h"

#include <QDate>
#include <QPoint>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

QueryRowInfo cell(std::optional<DatabaseValue> value, const char *type = "text")
{
    return QueryRowInfo(std::move(value), QString::fromLatin1(type));
}

QueryResult resultWith(const QStringList &columns, const QList<QueryRowCells> &rows)
{
    QList<QueryColumnInfo> infos;
    qint64 index = 0;
    for (const QString &name : columns)
        infos.append({name, QStringLiteral("text"), std::nullopt, index++});
    QueryResult result(infos);
    for (const QueryRowCells &row : rows)
        result.appendRow(row);
    result.totalCount = rows.size();
    return result;
}

} // namespace

TEST(ColumnMapTest, InsertionOrderReplaceAndRemove)
{
    const QStringList names{"a", "b", "c"};
    ColumnMap<int> inOrder;
    inOrder.insert(QStringLiteral("a"), 1);
    inOrder.insert(QStringLiteral("b"), 2);
    inOrder.insert(QStringLiteral("c"), 3);
    EXPECT_EQ(inOrder.keys(), names);
    EXPECT_EQ(inOrder.value(QStringLiteral("b")), 2);

    // A row that skips a column and adds another still maps every key to its own value.
    ColumnMap<int> diverging;
    diverging.insert(QStringLiteral("a"), 10);
    diverging.insert(QStringLiteral("c"), 30);
    diverging.insert(QStringLiteral("z"), 99);
    EXPECT_EQ(diverging.keys(), (QStringList{"a", "c", "z"}));
    EXPECT_FALSE(diverging.contains(QStringLiteral("b")));
    EXPECT_EQ(diverging.value(QStringLiteral("z")), 99);

    // Repeated names (SELECT a.id, b.id): the later value wins, the key stays once.
    ColumnMap<int> duplicate;
    duplicate.insert(QStringLiteral("id"), 1);
    duplicate.insert(QStringLiteral("id"), 2);
    duplicate.insert(QStringLiteral("x"), 3);
    EXPECT_EQ(duplicate.size(), 2);
    EXPECT_EQ(duplicate.value(QStringLiteral("id")), 2);
    EXPECT_EQ(duplicate.value(QStringLiteral("x")), 3);

    ColumnMap<int> replaced{{QStringLiteral("k"), 1}, {QStringLiteral("k"), 5}};
    EXPECT_EQ(replaced.size(), 1);
    EXPECT_EQ(replaced.value(QStringLiteral("k")), 5);
    EXPECT_TRUE(replaced.remove(QStringLiteral("k")));
    EXPECT_FALSE(replaced.remove(QStringLiteral("k")));
    EXPECT_TRUE(replaced.isEmpty());

    ColumnMap<int> partial;
    partial.insert(QStringLiteral("a"), 1);
    partial.insert(QStringLiteral("b"), 2);
    EXPECT_TRUE(partial.remove(QStringLiteral("a")));
    partial.insert(QStringLiteral("c"), 3);
    EXPECT_EQ(partial.keys(), (QStringList{"b", "c"}));

    // Equality ignores order.
    ColumnMap<int> other{{QStringLiteral("c"), 3}, {QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}};
    EXPECT_EQ(inOrder, other);
    other.insert(QStringLiteral("a"), 0);
    EXPECT_NE(inOrder, other);

    int sum = 0;
    QStringList seen;
    for (const auto &[key, value] : inOrder) {
        seen.append(key);
        sum += value;
    }
    EXPECT_EQ(seen, names);
    EXPECT_EQ(sum, 6);
}

TEST(QueryResultTest, CellsAndColumns)
{
    QueryRowCells first;
    first.insert(QStringLiteral("name"), cell(DatabaseValue::makeString(QStringLiteral("Ada"))));
    const QueryResult result = resultWith({"name", "age"}, {first});
    ASSERT_TRUE(result.cell(0, QStringLiteral("name")));
    EXPECT_EQ(result.cell(0, QStringLiteral("name"))->value(), DatabaseValue::makeString(QStringLiteral("Ada")));
    EXPECT_FALSE(result.cell(0, QStringLiteral("age")));
    EXPECT_FALSE(result.cell(1, QStringLiteral("name")));
    EXPECT_FALSE(result.cell(-1, QStringLiteral("name")));
    ASSERT_NE(result.column(QStringLiteral("age")), nullptr);
    EXPECT_EQ(result.column(QStringLiteral("age"))->index, 1);
    EXPECT_EQ(result.column(QStringLiteral("AGE")), nullptr);
}

TEST(QueryResultTest, RowInfoKeepsTypePartsPerCell)
{
    const QueryRowInfo a(DatabaseValue::makeInt(1), QStringLiteral("int4"), QStringLiteral("binary"));
    const QueryRowInfo b(DatabaseValue::makeInt(2), QStringLiteral("int8"));
    const QueryRowInfo c(DatabaseValue::makeInt(3), QStringLiteral("int4"));
    EXPECT_EQ(a.dataType(), QStringLiteral("int4"));
    EXPECT_EQ(a.format(), QStringLiteral("binary"));
    EXPECT_EQ(b.dataType(), QStringLiteral("int8"));
    EXPECT_EQ(b.format(), std::nullopt);
    EXPECT_EQ(c.format(), std::nullopt);
    EXPECT_FALSE(a.metadata());

    // Many distinct type names, built as fresh texts each time, never borrow another cell's type.
    QList<QueryRowInfo> cells;
    for (int i = 0; i < 500; ++i) {
        const QString type = QStringLiteral("type%1").arg(i % 150);
        const std::optional<QString> format = i % 3 ? std::optional(QStringLiteral("f%1").arg(i % 7)) : std::nullopt;
        cells.append(QueryRowInfo(DatabaseValue::makeInt(i), type, format));
    }
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(cells[i].dataType(), QStringLiteral("type%1").arg(i % 150));
        EXPECT_EQ(cells[i].format(), i % 3 ? std::optional(QStringLiteral("f%1").arg(i % 7)) : std::nullopt);
    }

    const QueryRowInfo empty;
    EXPECT_FALSE(empty.value());
    EXPECT_EQ(empty.dataType(), QString());

    MongoFormattedDocumentPayload document{QStringLiteral("1"), QStringLiteral("{\"_id\":1}"), {}};
    const QueryRowInfo formatted(DatabaseValue::makeString(document.jsonString), QStringLiteral("FormattedDocument"),
                                 std::nullopt, QueryRowMetadata::mongoDocument(document));
    ASSERT_TRUE(formatted.metadata());
    EXPECT_EQ(*formatted.metadata()->documentPayload(), document);
}

TEST(QueryResultTest, RowInfoFromAny)
{
    EXPECT_EQ(QueryRowInfo::fromAny(QVariant(5), QStringLiteral("int4")).value(), DatabaseValue::makeInt64(5));
    EXPECT_EQ(QueryRowInfo::fromAny(QVariant(), QStringLiteral("nil")).value(), DatabaseValue());
    // No case of its own but a text form: kept as that text.
    const QueryRowInfo described = QueryRowInfo::fromAny(QVariant(QDate(2024, 1, 2)), QStringLiteral("date"));
    EXPECT_EQ(described.value(), DatabaseValue::makeString(QStringLiteral("2024-01-02")));
    // Neither: no value.
    EXPECT_FALSE(QueryRowInfo::fromAny(QVariant(QPoint(1, 1)), QStringLiteral("point")).value());
}

TEST(DatabaseRecordIDTest, ForRow)
{
    const DatabaseValue seven = DatabaseValue::makeInt(7);
    QueryRowCells both;
    both.insert(QStringLiteral("id"), cell(seven));
    both.insert(QStringLiteral("_id"), cell(DatabaseValue::makeObjectID(QStringLiteral("abc"))));
    QueryRowCells absentMongoId;
    absentMongoId.insert(QStringLiteral("_id"), cell(std::nullopt));
    absentMongoId.insert(QStringLiteral("id"), cell(seven));
    QueryRowCells firstColumn;
    firstColumn.insert(QStringLiteral("pk"), cell(DatabaseValue::makeInt(1)));
    firstColumn.insert(QStringLiteral("name"), cell(DatabaseValue::makeString(QStringLiteral("x"))));
    QueryRowCells nullId;
    nullId.insert(QStringLiteral("id"), cell(DatabaseValue()));
    QueryRowCells nothing;
    nothing.insert(QStringLiteral("pk"), cell(std::nullopt));

    const QueryResult result = resultWith({"name", "pk"}, {both, absentMongoId, firstColumn, nullId, nothing});
    const struct {
        qint64 row;
        std::optional<DatabaseRecordID> expected;
    } cases[] = {
        {0, DatabaseRecordID{QStringLiteral("_id"), DatabaseValue::makeObjectID(QStringLiteral("abc"))}},
        // A key without a value or NULL names no row: a later guess would name another row.
        {1, std::nullopt},
        {2, DatabaseRecordID{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("x"))}},
        {3, std::nullopt},
        {4, std::nullopt},
        {5, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DatabaseRecordID::forRow(c.row, result), c.expected) << "row " << c.row;

    EXPECT_EQ(DatabaseRecordID::forRow(0, resultWith({}, {firstColumn})), std::nullopt);

    // The table's own one-column key comes first; a key of several columns is no help.
    const QueryResult keyed = resultWith({"name", "pk"}, {both, firstColumn});
    EXPECT_EQ(DatabaseRecordID::forRow(1, keyed, {QStringLiteral("pk")}),
              (DatabaseRecordID{QStringLiteral("pk"), DatabaseValue::makeInt(1)}));
    EXPECT_EQ(DatabaseRecordID::forRow(0, keyed, {QStringLiteral("name")}),
              (DatabaseRecordID{QStringLiteral("_id"), DatabaseValue::makeObjectID(QStringLiteral("abc"))}))
        << "a key column the row has no cell of is passed over";
    EXPECT_EQ(DatabaseRecordID::forRow(1, keyed, {QStringLiteral("pk"), QStringLiteral("name")}),
              (DatabaseRecordID{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("x"))}));
}

TEST(DatabaseRecordIDTest, EqualityHashAndCoding)
{
    const DatabaseRecordID a{QStringLiteral("id"), DatabaseValue::makeInt(1)};
    const DatabaseRecordID b{QStringLiteral("id"), DatabaseValue::makeInt64(1)};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)}));
    EXPECT_EQ(a.hash(), (DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)}).hash());

    EXPECT_EQ(a.toJson().dump(), R"({"columnName":"id","value":{"int":{"_0":1}}})");
    EXPECT_EQ(DatabaseRecordID::fromJson(Json::parse(R"({"value":{"int64":{"_0":1}},"columnName":"id","x":0})")), b);
    try {
        DatabaseRecordID::fromJson(Json::parse(R"({"columnName":"id"})"));
        ADD_FAILURE() << "decoded without a value";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
    }
}

TEST(QueryRowMetadataTest, EqualityHashAndColorTokens)
{
    MongoFormattedFieldPayload leaf{QStringLiteral("k"),
                                    {QStringLiteral("1"), MongoFormattedColorToken::blue, false, QStringLiteral("Int32")},
                                    std::nullopt};
    MongoFormattedFieldPayload withEmptyChildren = leaf;
    withEmptyChildren.nestedFields = std::vector<MongoFormattedFieldPayload>{};
    EXPECT_NE(leaf, withEmptyChildren);
    EXPECT_NE(leaf.hash(), withEmptyChildren.hash());

    const auto field = QueryRowMetadata::mongoField(leaf);
    const auto document = QueryRowMetadata::mongoDocument({QStringLiteral("1"), QStringLiteral("{}"), {leaf}});
    EXPECT_EQ(field, QueryRowMetadata::mongoField(leaf));
    EXPECT_EQ(field.hash(), QueryRowMetadata::mongoField(leaf).hash());
    EXPECT_NE(field, document);

    EXPECT_EQ(fromRawValue<MongoFormattedColorToken>(QStringLiteral("gray")), MongoFormattedColorToken::gray);
    EXPECT_EQ(fromRawValue<MongoFormattedColorToken>(QStringLiteral("Gray")), std::nullopt);
    EXPECT_EQ(allCases<MongoFormattedColorToken>().size(), 9u);
    EXPECT_EQ(int(allCases<MongoFormattedColorToken>().at(2)), 2);
}
