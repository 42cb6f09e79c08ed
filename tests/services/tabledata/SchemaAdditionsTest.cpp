/*
 * Checks the helpers that prepare a new column or index before it is saved. Each test builds a
 * list of loaded columns or indexes, puts pending additions into a SchemaModificationTracker and
 * then asks SchemaAdditions for a name, a position or a whole entry. The helpers must look at both
 * sources, since a pending addition is not yet among the loaded ones but already occupies its name
 * and position. No database is involved.
 */
#include "support/QStringPrinting.h"

#include "services/tabledata/SchemaAdditions.h"
#include "services/tabledata/SchemaModificationTracker.h"

#include <gtest/gtest.h>

namespace {

DatabaseSchemaInfo column(const QString &name, std::optional<qint64> position)
{
    DatabaseSchemaInfo info;
    info.columnName = name;
    info.ordinalPosition = position;
    return info;
}

DatabaseIndexInfo index(const QString &name)
{
    DatabaseIndexInfo info;
    info.name = name;
    return info;
}

TEST(SchemaAdditions, ColumnNamesAreFreeAmongLoadedAndPendingColumns)
{
    struct Case {
        QStringList loaded;
        QStringList pending;
        QString expected;
    };
    // With new_column and new_column_1 loaded and new_column_2 pending, the first free suffix is
    // 3. The last case has a gap: new_column_2 is taken but new_column_1 is not, so the lowest
    // free number wins, not one past the highest.
    const Case cases[] = {
        {{}, {}, "new_column"},
        {{"id"}, {}, "new_column"},
        {{"new_column", "new_column_1"}, {"new_column_2"}, "new_column_3"},
        {{}, {"new_column"}, "new_column_1"},
        // Exact comparison: another letter case does not take the name.
        {{"New_Column"}, {}, "new_column"},
        {{"new_column", "new_column_2"}, {}, "new_column_1"},
    };
    for (const Case &c : cases) {
        QList<DatabaseSchemaInfo> loaded;
        for (const QString &name : c.loaded)
            loaded.append(column(name, loaded.size() + 1));
        SchemaModificationTracker tracker;
        // Pending positions start at 100 to stay clear of the loaded ones, which count from 1, and
        // grow with the tracker so that two pending columns do not share one.
        for (const QString &name : c.pending)
            tracker.trackColumnAddition(column(name, 100 + tracker.pendingColumnAdditions().size()));
        EXPECT_EQ(SchemaAdditions::newColumnName(loaded, tracker), c.expected) << c.loaded.join(",").toStdString();
    }
}

TEST(SchemaAdditions, PositionIsOnePastTheHighestLoadedOrPending)
{
    struct Case {
        QList<std::optional<qint64>> loaded;
        QList<qint64> pending;
        qint64 expected;
    };
    // The result is the maximum plus one, not the number of columns plus one: loaded 1 and 4 with
    // 9 pending give 10, though there are three columns. Columns without a position count for
    // nothing, so a list of them gives 1, like an empty list.
    const Case cases[] = {
        {{}, {}, 1},
        {{1, 2, 3, 4, 5}, {6, 7}, 8},
        // PostgreSQL keeps the numbers of the columns after a dropped one.
        {{1, 2, 5}, {}, 6},
        {{1, 2, 5}, {6}, 7},
        {{1, 4}, {9}, 10},
        // SQLite counts from 0.
        {{0, 1, 2}, {}, 3},
        {{std::nullopt, std::nullopt}, {}, 1},
    };
    for (const Case &c : cases) {
        QList<DatabaseSchemaInfo> loaded;
        for (const std::optional<qint64> &position : c.loaded)
            loaded.append(column(QStringLiteral("c%1").arg(loaded.size()), position));
        SchemaModificationTracker tracker;
        for (qint64 position : c.pending)
            tracker.trackColumnAddition(column(QStringLiteral("p%1").arg(position), position));
        const qint64 position = SchemaAdditions::newColumnPosition(loaded, tracker);
        EXPECT_EQ(position, c.expected);
        // The tracker recognises a pending addition by its position, so a position handed out
        // twice would make two columns look like the same one.
        EXPECT_FALSE(tracker.isPendingAddition(position));
        // A loaded column without a position passes too, because an empty optional is unequal to
        // any number.
        for (const DatabaseSchemaInfo &info : loaded)
            EXPECT_NE(info.ordinalPosition, position);
    }
}

TEST(SchemaAdditions, NewColumnCarriesItsTypeInBothTypeFields)
{
    SchemaModificationTracker tracker;
    const DatabaseSchemaInfo added = SchemaAdditions::newColumn({column("id", 1)}, tracker, "varchar(255)");
    EXPECT_EQ(added.dataType, "varchar(255)");
    EXPECT_EQ(added.formatType, "varchar(255)") << "the drivers' add statements read formatType";
    EXPECT_EQ(added.columnName, "new_column");
    EXPECT_EQ(added.ordinalPosition, 2);
    EXPECT_EQ(added.isNullable, "YES");
    EXPECT_FALSE(added.columnDefault);
    EXPECT_FALSE(added.isReadOnly);
    EXPECT_TRUE(added.constraints.isEmpty());
}

TEST(SchemaAdditions, IndexNamesFollowTheTableAndSkipTakenOnes)
{
    SchemaModificationTracker tracker;
    EXPECT_EQ(SchemaAdditions::newIndexName("users", {}, tracker), "users_new_index");
    const QList<DatabaseIndexInfo> loaded = {index("users_pkey"), index("users_new_index")};
    EXPECT_EQ(SchemaAdditions::newIndexName("users", loaded, tracker), "users_new_index_1");
    // Once the suffix 1 is tracked as pending, the next call must move on to 2, although the
    // loaded list is unchanged.
    tracker.trackIndexAddition(index("users_new_index_1"));
    EXPECT_EQ(SchemaAdditions::newIndexName("users", loaded, tracker), "users_new_index_2");

    // Creating the entry does not track it: the name is again users_new_index_2, and the call
    // further down still works from the same tracker state.
    const DatabaseIndexInfo added = SchemaAdditions::newIndex("users", std::nullopt, loaded, tracker);
    EXPECT_EQ(added.name, "users_new_index_2");
    EXPECT_EQ(added.tableName, "users");
    EXPECT_EQ(added.schemaName, "public") << "whatever the engine";
    EXPECT_EQ(added.indexType, IndexType::btree);
    EXPECT_TRUE(added.columns.isEmpty());
    EXPECT_FALSE(added.isUnique || added.isPrimaryKey);
    EXPECT_EQ(SchemaAdditions::newIndex("users", QString("sales"), loaded, tracker).schemaName, "sales");
}

} // namespace
