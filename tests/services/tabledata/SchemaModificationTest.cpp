/*
 * Covers how schema edits are collected and then applied. SchemaModificationTracker gathers the
 * edits, Changes::pendingIn takes them out as a set, and SchemaModificationService::applyOn sends
 * that set to a driver between BEGIN and COMMIT, throwing a Failure that tells what was kept. A
 * recording driver checks the order of calls and the failure at each step without a database. The
 * later tests run against real engines, where the outcome depends on whether the engine can roll
 * back DDL.
 */
#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include "services/tabledata/SchemaModificationService.h"
#include "services/tabledata/SchemaModificationTracker.h"

#include <gtest/gtest.h>

namespace {

// Fills both type fields with the same text and leaves ordinalPosition empty, so tests that look
// up a pending column by position must set one themselves.
DatabaseSchemaInfo columnNamed(const QString &name, const QString &type = QStringLiteral("integer"))
{
    DatabaseSchemaInfo column;
    column.columnName = name;
    column.dataType = type;
    column.formatType = type;
    return column;
}

DatabaseIndexInfo indexNamed(const QString &name, const QStringList &columns = {QStringLiteral("a")})
{
    DatabaseIndexInfo index;
    index.name = name;
    index.columns = columns;
    return index;
}

TEST(SchemaModificationTracker, RecordsUndoesAndValidates)
{
    SchemaModificationTracker tracker;
    EXPECT_FALSE(tracker.hasModifications());
    tracker.trackTableRename("t", "u");
    EXPECT_TRUE(tracker.hasModifications());
    EXPECT_EQ(tracker.modificationCount(), 1);

    // Two changes of one column leave one entry with the second call's original.
    tracker.trackColumnModification(columnNamed("a"), columnNamed("a", "text"));
    tracker.trackColumnModification(columnNamed("a", "bigint"), columnNamed("a", "text"));
    // columnModifications holds additions, changes and drops together, while
    // pendingColumnModifications gives the changes alone.
    ASSERT_EQ(tracker.pendingColumnModifications().size(), 1);
    EXPECT_EQ(tracker.pendingColumnModifications().first().originalColumn->dataType, "bigint");
    // Although the column was changed twice, one undo empties the list: the second change replaced
    // the first entry instead of stacking on it.
    EXPECT_TRUE(tracker.undoLastModification());
    EXPECT_FALSE(tracker.undoLastModification()) << "the first entry is gone already";
    EXPECT_TRUE(tracker.columnModifications().isEmpty());

    // Dropping a pending addition only forgets it; a drop beside a change keeps both.
    tracker.trackColumnAddition(columnNamed("b"));
    tracker.trackColumnDeletion(columnNamed("b"));
    EXPECT_TRUE(tracker.columnModifications().isEmpty());
    EXPECT_FALSE(tracker.undoLastModification());
    tracker.trackColumnModification(columnNamed("c"), columnNamed("c", "text"));
    tracker.trackColumnDeletion(columnNamed("c"));
    // The change of c and its drop are two entries. Both are kept so that undoing the drop can
    // bring the change back.
    EXPECT_EQ(tracker.columnModifications().size(), 2);
    EXPECT_TRUE(tracker.isColumnDropped("c"));

    // An index change keeps a pending creation of that name.
    tracker.trackIndexAddition(indexNamed("idx"));
    tracker.trackIndexModification(indexNamed("idx"), indexNamed("idx", {"a", "b"}));
    EXPECT_EQ(tracker.indexModifications().size(), 2);

    // An addition renamed in place gets a new id: undo no longer finds it.
    tracker.clearAll();
    DatabaseSchemaInfo positioned = columnNamed("d");
    // The position is what pendingAddition looks up, so it stays 4 while the name goes from d to
    // e.
    positioned.ordinalPosition = 4;
    tracker.trackColumnAddition(positioned);
    positioned.columnName = "e";
    tracker.updateColumnAddition("d", positioned);
    EXPECT_EQ(tracker.pendingAddition(4), "e");
    // A column without a position must not match a pending addition that has none either.
    EXPECT_FALSE(tracker.isPendingAddition(std::nullopt));
    EXPECT_FALSE(tracker.undoLastModification());
    EXPECT_TRUE(tracker.isColumnAdded("e"));

    // The renamed column e is still pending, so adding another e makes the duplicate. The single f
    // must not show up in the report, and the index i is tracked twice for the same check on
    // indexes.
    tracker.trackColumnAddition(columnNamed("e"));
    tracker.trackColumnAddition(columnNamed("f"));
    tracker.trackIndexAddition(indexNamed("i"));
    tracker.trackIndexAddition(indexNamed("i"));
    EXPECT_EQ(tracker.validate(), (QStringList{"Duplicate column names: e", "Duplicate index names: i"}));
    tracker.clearAll();
    EXPECT_FALSE(tracker.undoLastModification());
    EXPECT_TRUE(tracker.validate().isEmpty());
}

// Records the schema calls and fails the one numbered failAt (from 1).
class SchemaDriver : public FakeDriver {
public:
    // A failAt of 0 means no call fails, since the count is already 1 when the first call is
    // compared. The transactional flag changes nothing in how this driver acts; it is just what
    // rollsBackSchemaChanges answers.
    SchemaDriver(std::shared_ptr<FakeDriverControl> control, int failAt, bool transactional)
        : FakeDriver(std::move(control)), m_failAt(failAt), m_transactional(transactional)
    {
    }
    QStringList calls;

    // BEGIN, COMMIT and ROLLBACK arrive here as plain query texts, so they are recorded and
    // numbered along with the schema calls and can be made to fail like them.
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &) override
    {
        step(query);
        return {};
    }
    void addColumn(const QString &, const std::optional<QString> &, const DatabaseSchemaInfo &column) override
    {
        step("add " + column.columnName);
    }
    void modifyColumn(const QString &, const std::optional<QString> &, const QString &name, const DatabaseSchemaInfo &column) override
    {
        step("modify " + name + " as " + column.columnName);
    }
    void dropColumn(const QString &, const std::optional<QString> &, const QString &name) override { step("drop " + name); }
    void createIndex(const QString &, const std::optional<QString> &, const DatabaseIndexInfo &index) override
    {
        step("create index " + index.name);
    }
    void dropIndex(const QString &name, const QString &, const std::optional<QString> &) override { step("drop index " + name); }
    void renameTable(const std::optional<QString> &, const QString &from, const QString &to) override
    {
        step("rename " + from + " to " + to);
    }
    // Recorded without step, so a cache invalidation cannot be the failing call.
    void invalidateSchemaCache(const QString &table, const std::optional<QString> &) override { calls.append("invalidate " + table); }
    bool rollsBackSchemaChanges() const override { return m_transactional; }

private:
    void step(const QString &call)
    {
        // The call is recorded before it can throw, so the failing call is the last entry of its
        // own run and the expected list has to include it. A ROLLBACK sent afterwards is one
        // number further on and therefore succeeds.
        calls.append(call);
        if (int(calls.size()) == m_failAt)
            throw DatabaseError(DatabaseError::Code::operationFailed, "failed: " + call);
    }
    int m_failAt;
    bool m_transactional;
};

// Tracks one edit of each kind: drop, addition and change for columns and for indexes, and a table
// rename. The tracker dies when the function returns, so the Changes value has to hold its own
// data.
SchemaModificationService::Changes everyKind()
{
    SchemaModificationTracker tracker;
    tracker.trackColumnDeletion(columnNamed("old"));
    tracker.trackIndexDeletion(indexNamed("old_idx"));
    tracker.trackColumnAddition(columnNamed("new"));
    tracker.trackColumnModification(columnNamed("kept"), columnNamed("renamed"));
    tracker.trackIndexModification(indexNamed("changed_idx"), indexNamed("changed_idx", {"a", "b"}));
    tracker.trackIndexAddition(indexNamed("new_idx"));
    tracker.trackTableRename("items", "things");
    return SchemaModificationService::Changes::pendingIn(tracker);
}

TEST(SchemaModificationService, SendsTheEditsInOrderAndRollsBackAtEachFailingStep)
{
    // The changed index takes two calls, a drop and a creation under the same name, so seven edits
    // make eight steps, or ten calls with BEGIN and COMMIT. The rename comes last because the
    // earlier steps still address the table as items.
    const QStringList sequence{"BEGIN",
                               "drop old",
                               "drop index old_idx",
                               "add new",
                               "modify kept as renamed",
                               "drop index changed_idx",
                               "create index changed_idx",
                               "create index new_idx",
                               "rename items to things",
                               "COMMIT"};
    auto control = std::make_shared<FakeDriverControl>();
    {
        SchemaDriver driver(control, 0, true);
        SchemaModificationService::applyOn(driver, "items", QString("public"), everyKind());
        // Both the old and the new table name are invalidated after a rename, and this happens
        // after COMMIT.
        EXPECT_EQ(driver.calls, sequence + QStringList({"invalidate items", "invalidate things"}));
    }
    // Lets the calls fail one after another, from BEGIN as 1 to COMMIT as 10, once for an engine
    // that can take DDL back and once for one that cannot.
    for (int failAt = 1; failAt <= int(sequence.size()); ++failAt) {
        for (const bool transactional : {true, false}) {
            SchemaDriver driver(control, failAt, transactional);
            std::optional<SchemaModificationService::Failure> failure;
            try {
                SchemaModificationService::applyOn(driver, "items", QString("public"), everyKind());
            } catch (const SchemaModificationService::Failure &error) {
                // The failure is copied out of the handler so that the checks below also catch a
                // run that did not throw at all.
                failure = error;
            }
            ASSERT_TRUE(failure) << failAt;
            // The expected text goes through DatabaseError::description as well, so the comparison
            // does not depend on how that method words the message.
            EXPECT_EQ(failure->description, DatabaseError(DatabaseError::Code::operationFailed, "failed: " + sequence[failAt - 1]).description());
            // For failAt 4 this keeps BEGIN, drop old, drop index old_idx and the failing add new;
            // nothing after the failing call may be sent.
            QStringList expected = sequence.mid(0, failAt);
            if (failAt > 1)
                expected.append("ROLLBACK"); // a failed BEGIN has nothing to roll back
            // What committed by itself is read anew.
            if (!transactional && failAt > 1)
                expected += QStringList({"invalidate items", "invalidate things"});
            EXPECT_EQ(driver.calls, expected) << failAt;
            // Rolled back: nothing stayed. Otherwise every step before the failure is listed.
            EXPECT_EQ(failure->rolledBack, transactional || failAt == 1) << failAt;
            // Two calls are not applied steps: BEGIN and the failing one. With failAt 5 the modify
            // fails, and the 5 - 2 = 3 steps before it stayed. For failAt 1 the difference is -1,
            // which qMax turns into 0.
            const int applied = transactional ? 0 : qMax(0, failAt - 2);
            EXPECT_EQ(failure->appliedSteps.size(), applied) << failAt;
            // The rename is call 9, so it has gone through only when COMMIT, call 10, is the one
            // that fails. A caller needs this to know under which name the table now exists.
            EXPECT_EQ(failure->renameApplied, !transactional && failAt == int(sequence.size())) << failAt;
        }
    }
}

TEST(SchemaModificationService, AnEditedThenDroppedColumnOrIndexIsOnlyDropped)
{
    SchemaModificationTracker tracker;
    tracker.trackColumnModification(columnNamed("kept"), columnNamed("renamed"));
    tracker.trackIndexModification(indexNamed("changed_idx"), indexNamed("changed_idx", {"a", "b"}));
    // The drops are tracked after the edits, which leaves both in the tracker. Sending the edit
    // first would rename kept, and the drop would then look for a name that is gone.
    tracker.trackColumnDeletion(columnNamed("kept"));
    tracker.trackIndexDeletion(indexNamed("changed_idx"));
    SchemaDriver driver(std::make_shared<FakeDriverControl>(), 0, false);
    SchemaModificationService::applyOn(driver, "items", std::nullopt, SchemaModificationService::Changes::pendingIn(tracker));
    EXPECT_EQ(driver.calls, QStringList({"BEGIN", "drop kept", "drop index changed_idx", "COMMIT", "invalidate items"}));

    // The edit comes back when the drop is undone, and is then saved.
    ASSERT_TRUE(tracker.undoLastModification());
    // Two drops were tracked last, so two undos remove them and uncover the edits; a third would
    // start to take back the edits themselves.
    ASSERT_TRUE(tracker.undoLastModification());
    SchemaDriver again(std::make_shared<FakeDriverControl>(), 0, false);
    SchemaModificationService::applyOn(again, "items", std::nullopt, SchemaModificationService::Changes::pendingIn(tracker));
    EXPECT_EQ(again.calls, QStringList({"BEGIN", "modify kept as renamed", "drop index changed_idx",
                                        "create index changed_idx", "COMMIT", "invalidate items"}));
}

// When the rollback fails as well, its error is more important than the one that started it,
// because the state of the table is then unknown.
TEST(SchemaModificationService, AFailingRollbackIsTheErrorReported)
{
    class FailingRollback : public SchemaDriver {
    public:
        using SchemaDriver::SchemaDriver;
        QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override
        {
            // Throws before the base class records anything, so ROLLBACK does not appear in calls
            // here.
            if (query == "ROLLBACK")
                throw DatabaseError(DatabaseError::Code::operationFailed, "rollback refused");
            return SchemaDriver::executeRawQuery(query, schema);
        }
    };
    // Call 10 is COMMIT, so all edits have been sent when the failure and then the refused
    // rollback occur.
    FailingRollback driver(std::make_shared<FakeDriverControl>(), 10, true);
    try {
        SchemaModificationService::applyOn(driver, "items", std::nullopt, everyKind());
        FAIL() << "COMMIT failed";
    } catch (const SchemaModificationService::Failure &failure) {
        EXPECT_TRUE(failure.description.contains("rollback refused"));
    }
    EXPECT_FALSE(driver.calls.contains("invalidate items"));
}

// A Stop that reaches an apply between two of its steps: the apply is taken back whole, and the
// connection is out of its transaction again.
TEST(SchemaModificationService, AStopDuringAnApplyTakesItBackWhole)
{
    // The stop is requested after the column has been added, when no statement is running any
    // more. The apply must still notice it instead of going on to create the index and commit.
    class StoppedAfterAddingAColumn : public SQLiteDriver {
    public:
        void addColumn(const QString &table, const std::optional<QString> &schema, const DatabaseSchemaInfo &column) override
        {
            SQLiteDriver::addColumn(table, schema, column);
            cancelRunningStatement();
        }
    };
    SQLEngines::SQLiteUnderTest place;
    place.run(QStringLiteral("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(20))"));
    // A second connection to the database that place holds open. It lets place check from outside
    // what this driver really committed.
    StoppedAfterAddingAColumn driver;
    driver.connect(place.connectionUrl());
    SchemaModificationTracker tracker;
    tracker.trackColumnAddition(columnNamed("added"));
    tracker.trackIndexAddition(indexNamed("items_name", {"name"}));
    std::optional<SchemaModificationService::Failure> failure;
    // The test uses the driver directly, so it marks the start and end of the call itself. The
    // stop falls inside this call.
    driver.callStarts();
    try {
        SchemaModificationService::applyOn(driver, "items", std::nullopt, SchemaModificationService::Changes::pendingIn(tracker));
    } catch (const SchemaModificationService::Failure &error) {
        failure = error;
    }
    driver.callEnds();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description, "The query was stopped");
    EXPECT_TRUE(failure->rolledBack);

    // A new call on the same connection. It has to run normally, which shows that the stop does
    // not outlive the call it was meant for.
    driver.callStarts();
    driver.executeRawQuery(QStringLiteral("INSERT INTO items (id, name) VALUES (1, 'a')"), std::nullopt);
    driver.callEnds();
    // Another session sees the write: it committed on its own, outside any transaction.
    EXPECT_EQ(place.run(QStringLiteral("SELECT COUNT(*) AS n FROM items")).first().value(0, 0)->description(), "1");
    QStringList columns;
    // Read through the other session as well: the list has no added column, so the part of the
    // apply that had succeeded was undone too.
    for (const DatabaseSchemaInfo &column : place.driver().fetchTableSchema("items", std::nullopt).columns)
        columns.append(column.columnName);
    EXPECT_EQ(columns, (QStringList{"id", "name"}));
}

// On the real engines: PostgreSQL and SQLite take a failed sequence back; MariaDB keeps what its
// DDL committed and says so.
class SchemaApplyOnServers : public ::testing::TestWithParam<SQLEngines::Engine> {
protected:
    void SetUp() override
    {
        using SQLEngines::Engine;
        // SQLite needs no server, while the other two first ask for one by the name of its
        // setting.
        switch (GetParam()) {
        case Engine::postgres: {
            TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
            engine = std::make_unique<SQLEngines::PostgresUnderTest>(pg);
            break;
        }
        case Engine::mariadb: {
            TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
            engine = std::make_unique<SQLEngines::MariaDBUnderTest>(mysql);
            break;
        }
        case Engine::sqlite: engine = std::make_unique<SQLEngines::SQLiteUnderTest>(); break;
        }
        // The name goes through qualified because the statement is raw SQL; the service and driver
        // calls take table and schema separately instead.
        engine->run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20))").arg(engine->qualified("items")));
    }
    QStringList columns(const QString &table)
    {
        QStringList names;
        // The cached schema is dropped first, otherwise the check could see the columns from
        // before the apply.
        engine->driver().invalidateSchemaCache(table, engine->schema());
        for (const DatabaseSchemaInfo &column : engine->driver().fetchTableSchema(table, engine->schema()).columns)
            names.append(column.columnName);
        return names;
    }
    std::unique_ptr<SQLEngines::EngineUnderTest> engine;
};

TEST_P(SchemaApplyOnServers, AFailedApplyIsTakenBackOrReportsWhatStayed)
{
    SchemaModificationTracker tracker;
    DatabaseSchemaInfo added = columnNamed("added", "integer");
    // The addition has to be a valid edit that succeeds, so that something exists to be taken back
    // or to be reported.
    tracker.trackColumnAddition(added);
    // Changing a column that does not exist fails after the addition went through.
    tracker.trackColumnModification(columnNamed("missing"), columnNamed("missing", "integer"));
    std::optional<SchemaModificationService::Failure> failure;
    try {
        SchemaModificationService::applyOn(engine->driver(), "items", engine->schema(),
                                           SchemaModificationService::Changes::pendingIn(tracker));
    } catch (const SchemaModificationService::Failure &error) {
        failure = error;
    }
    ASSERT_TRUE(failure);
    // MariaDB commits implicitly with each DDL statement, so the later ROLLBACK has nothing left
    // to undo there.
    const bool transactional = GetParam() != SQLEngines::Engine::mariadb;
    EXPECT_EQ(failure->rolledBack, transactional);
    EXPECT_EQ(columns("items").contains("added"), !transactional);
    // The step text is "added column" followed by the name, and the column itself is called added.
    EXPECT_EQ(failure->appliedSteps, transactional ? QStringList() : QStringList({"added column added"}));

    // A clean apply with a rename lands whole, the rename last.
    SchemaModificationTracker clean;
    // The name differs from the one above because on MariaDB the column added is still in the
    // table, and adding it twice would fail.
    clean.trackColumnAddition(columnNamed("extra", "integer"));
    clean.trackTableRename("items", "things");
    SchemaModificationService::applyOn(engine->driver(), "items", engine->schema(),
                                       SchemaModificationService::Changes::pendingIn(clean));
    EXPECT_TRUE(columns("things").contains("extra"));
    // The connection is out of the transaction: a write commits on its own.
    engine->run(QStringLiteral("INSERT INTO %1 (id, name) VALUES (1, 'a')").arg(engine->qualified("things")));
    EXPECT_EQ(engine->driver().countDocuments("things", engine->schema(), {}), 1);
}

// engineName turns the parameter into the suffix of the test name, so a failure shows which engine
// it came from.
INSTANTIATE_TEST_SUITE_P(SQLEngines, SchemaApplyOnServers,
                         ::testing::Values(SQLEngines::Engine::postgres, SQLEngines::Engine::mariadb, SQLEngines::Engine::sqlite),
                         SQLEngines::engineName);

} // namespace
