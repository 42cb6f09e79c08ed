#include "model/SchemaTypes.h"

#include <gtest/gtest.h>

namespace {

ConstraintInfo constraint(const char *name, ConstraintType type)
{
    ConstraintInfo info;
    info.name = QString::fromLatin1(name);
    info.type = type;
    info.columns = {QStringLiteral("id")};
    return info;
}

DatabaseSchemaInfo column(const char *name)
{
    DatabaseSchemaInfo info;
    info.columnName = QString::fromLatin1(name);
    info.dataType = QStringLiteral("int4");
    return info;
}

} // namespace

TEST(SchemaTypesTest, ConstraintFilters)
{
    DatabaseSchemaInfo info = column("id");
    info.constraints = {constraint("fk1", ConstraintType::foreignKey), constraint("pk", ConstraintType::primaryKey),
                        constraint("fk2", ConstraintType::foreignKey), constraint("chk", ConstraintType::check)};
    const auto foreignKeys = info.foreignKeyConstraints();
    ASSERT_EQ(foreignKeys.size(), 2);
    EXPECT_EQ(foreignKeys[0].name, QStringLiteral("fk1"));
    EXPECT_EQ(foreignKeys[1].name, QStringLiteral("fk2"));
    ASSERT_EQ(info.primaryKeyConstraints().size(), 1);
    EXPECT_EQ(info.primaryKeyConstraints()[0].name, QStringLiteral("pk"));
    EXPECT_TRUE(info.uniqueConstraints().isEmpty());
}

TEST(SchemaTypesTest, ColumnLookup)
{
    DatabaseSchemaInfo first = column("id");
    first.comment = QStringLiteral("first");
    DatabaseSchemaInfo second = column("id");
    second.comment = QStringLiteral("second");
    const QList<DatabaseSchemaInfo> columns{column("name"), first, second};
    ASSERT_NE(DatabaseSchemaInfo::column(QStringLiteral("id"), columns), nullptr);
    EXPECT_EQ(DatabaseSchemaInfo::column(QStringLiteral("id"), columns)->comment, QStringLiteral("first"));
    EXPECT_EQ(DatabaseSchemaInfo::column(QStringLiteral("ID"), columns), nullptr);
}

TEST(SchemaTypesTest, EnumTexts)
{
    EXPECT_EQ(fromRawValue<ConstraintType>(QStringLiteral("f")), ConstraintType::foreignKey);
    EXPECT_EQ(fromRawValue<ConstraintType>(QStringLiteral("F")), std::nullopt);
    EXPECT_EQ(fromRawValue<ConstraintType>(QStringLiteral("x")), ConstraintType::exclusion);
    EXPECT_EQ(fromRawValue<IndexType>(QStringLiteral("btree")), IndexType::btree);
    EXPECT_EQ(fromRawValue<IndexType>(QStringLiteral("BTREE")), std::nullopt);
    EXPECT_EQ(rawValue(IndexType::fulltext), QStringLiteral("fulltext"));
    EXPECT_EQ(allCases<IndexType>().back(), IndexType::other);
    EXPECT_EQ(qHash(ConstraintType::unique), qHash(QStringLiteral("u")));
}

TEST(SchemaTypesTest, Equality)
{
    DatabaseSchemaInfo withNoLabels = column("state");
    DatabaseSchemaInfo withEmptyLabels = column("state");
    withEmptyLabels.enumValues = QStringList{};
    EXPECT_NE(withNoLabels, withEmptyLabels);

    DatabaseSchemaInfo ordered = column("id");
    ordered.constraints = {constraint("a", ConstraintType::primaryKey), constraint("b", ConstraintType::unique)};
    DatabaseSchemaInfo reversed = column("id");
    reversed.constraints = {constraint("b", ConstraintType::unique), constraint("a", ConstraintType::primaryKey)};
    EXPECT_NE(ordered, reversed);
    DatabaseSchemaInfo sameOrder = column("id");
    sameOrder.constraints = {constraint("a", ConstraintType::primaryKey), constraint("b", ConstraintType::unique)};
    EXPECT_EQ(ordered, sameOrder);

    DatabaseSchemaInfo composed = column("caf\u00e9");
    DatabaseSchemaInfo decomposed = column("cafe\u0301");
    composed.columnName = QStringLiteral("caf\u00e9");
    decomposed.columnName = QStringLiteral("cafe\u0301");
    EXPECT_EQ(composed, decomposed);

    DatabaseSchemaResult one{QStringLiteral("t"), QStringLiteral("public"), {column("id")}, 1};
    DatabaseSchemaResult two = one;
    EXPECT_EQ(one, two);
    two.totalCount = 2;
    EXPECT_NE(one, two);

    DatabaseIndexInfo index{QStringLiteral("i"), QStringLiteral("t"), QStringLiteral("public"), {QStringLiteral("a")},
                            IndexType::btree, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    DatabaseIndexInfo other = index;
    EXPECT_EQ(index, other);
    other.includeColumns = QStringList{};
    EXPECT_NE(index, other);

    ConstraintInfo foreignKey = constraint("fk", ConstraintType::foreignKey);
    ConstraintInfo changed = foreignKey;
    changed.onDelete = QStringLiteral("cascade");
    EXPECT_NE(foreignKey, changed);
}
