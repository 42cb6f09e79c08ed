/*
 * Tries an insert, a paste, an update and a delete against tables whose triggers, rules or
 * policies refuse them, and checks the message, the pending count and the stored rows. Two tables
 * drive it: one lists the refusing mechanisms by engine, the other the edits. The test builds a
 * fresh table for each mechanism of the current engine, opens it in a tab and runs the edits in
 * turn on that same tab. Each edit must therefore be discarded before the next begins.
 */
#include "support/QStringPrinting.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/InstanceOnEngine.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <QUuid>

#include <gtest/gtest.h>

// A grid's insert, pasted rows, update and delete that the server drops or skips without an error
// (a trigger, a rule, a row-level security policy) are told with the save as what became of them,
// stay pending, and leave nothing written, whatever the trigger did before it dropped the row. The
// server is the oracle.

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

// What an insert or a pasted row the server kept no row of is told.
const char *const keptNoRow = "the server kept no row of it: a trigger or a rule dropped it; nothing was written";

// One way a server refuses writes, with the text expected for it. The SQL and the expected texts
// may contain %1, which the test replaces with the table's name.
struct Mechanism {
    const char *name;
    Engine engine;
    // Statements over the table %1; its log, %1_log, is where a trigger writes before it drops the row.
    const char *setUp;
    // Expected within the error after an insert or a paste; the next field serves updates and
    // deletes.
    const char *insertTold;
    const char *changeTold;
    // The writes go through a role that does not own the table.
    bool throughAnotherRole = false;
};

// In PostgreSQL a NULL from a BEFORE row trigger skips the row, and DO INSTEAD NOTHING replaces
// the whole statement. With a policy for SELECT alone, updates and deletes match no row without an
// error, while an insert fails; that is why the policy entry expects the server's own message for
// inserts. A new entry needs no other change, as the test picks entries by engine.
const Mechanism mechanisms[] = {
    {"a BEFORE trigger returning NULL", Engine::postgres,
     "CREATE FUNCTION %1_skip() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN INSERT INTO %1_log VALUES (TG_OP); RETURN NULL; END$$;"
     "CREATE TRIGGER skip BEFORE INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION %1_skip()",
     keptNoRow, "The row is there, but a trigger kept it from changing; nothing was written."},
    {"rules DO INSTEAD NOTHING", Engine::postgres,
     "CREATE RULE no_insert AS ON INSERT TO %1 DO INSTEAD NOTHING;"
     "CREATE RULE no_update AS ON UPDATE TO %1 DO INSTEAD NOTHING;"
     "CREATE RULE no_delete AS ON DELETE TO %1 DO INSTEAD NOTHING",
     keptNoRow, "The row is there, but a rule kept it from changing; nothing was written."},
    {"a policy that lets the role read only", Engine::postgres,
     "ALTER TABLE %1 ENABLE ROW LEVEL SECURITY; CREATE POLICY reads ON %1 FOR SELECT USING (true)",
     "Insufficient database privileges: new row violates row-level security policy for table \"%1\"",
     "The row is there, but a row-level security policy kept it from changing; nothing was written.", true},
    {"RAISE(IGNORE) in BEFORE triggers", Engine::sqlite,
     "CREATE TRIGGER %1_i BEFORE INSERT ON %1 BEGIN INSERT INTO %1_log VALUES ('insert'); SELECT RAISE(IGNORE); END;"
     "CREATE TRIGGER %1_u BEFORE UPDATE ON %1 BEGIN INSERT INTO %1_log VALUES ('update'); SELECT RAISE(IGNORE); END;"
     "CREATE TRIGGER %1_d BEFORE DELETE ON %1 BEGIN INSERT INTO %1_log VALUES ('delete'); SELECT RAISE(IGNORE); END",
     keptNoRow, "The row is there, but a trigger kept it from changing; nothing was written."},
    // MariaDB's triggers drop a row only by failing its statement.
    {"triggers that SIGNAL", Engine::mariadb,
     "CREATE TRIGGER %1_i BEFORE INSERT ON %1 FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by a trigger';"
     "CREATE TRIGGER %1_u BEFORE UPDATE ON %1 FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by a trigger';"
     "CREATE TRIGGER %1_d BEFORE DELETE ON %1 FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by a trigger'",
     "refused by a trigger", "refused by a trigger"},
};

// One kind of edit, applied to a freshly loaded or freshly discarded page.
struct Operation {
    const char *name;
    // Makes the pending edit on the tab's page of rows 1 and 2, in that order.
    std::function<void(TableDataController &, const QString &table)> edit;
    // Chooses between insertTold and changeTold.
    bool inserts;
    // Pending changes expected both before the save and after it, since a refused save must keep
    // them.
    int pending;
};

// The new rows use ids 3 and 4, which the seeded table leaves free, so a duplicate key cannot be
// the reason for a refusal. The pasted text has tabs between columns and line breaks between rows,
// hence two pending rows. The delete marks position 1, the row with id 2.
const Operation operations[] = {
    {"an inserted row",
     [](TableDataController &data, const QString &) {
         // The page has two rows at positions 0 and 1, so the added row is edited at position 2.
         data.addRow();
         data.modificationTracker()->trackCellModification(2, "id", QString("3"), std::nullopt, "int");
         data.modificationTracker()->trackCellModification(2, "name", QString("c"), std::nullopt, "text");
     },
     true, 1},
    {"two pasted rows", [](TableDataController &data, const QString &) { data.insertRows(QStringLiteral("3\tc\n4\td\n")); }, true, 2},
    {"an update",
     [](TableDataController &data, const QString &) {
         data.modificationTracker()->trackCellModification(0, "name", QString("z"), QString("a"), "text");
     },
     false, 1},
    {"a delete", [](TableDataController &data, const QString &table) { data.markRowsDeleted(1, table); }, false, 1},
};

class WritesTheServerKept : public InstanceOnEngine {
protected:
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
    }

    // "id=name" of the table's rows, by id.
    QStringList rows(ServerInstance &through, const QString &table)
    {
        QStringList out;
        const QList<QueryResult> read = through.query(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(table));
        // Checking for an empty result list first keeps first() from being called on it; the
        // function then returns no rows.
        for (qint64 row = 0; !read.isEmpty() && row < read.first().rowCount(); ++row)
            out.append(cellText(read.first(), row, "id") + u'=' + cellText(read.first(), row, "name"));
        return out;
    }

    // What the trigger logged before it dropped the row.
    QStringList logged(const QString &table)
    {
        QStringList out;
        const QList<QueryResult> read = server->query(QStringLiteral("SELECT what FROM %1_log").arg(table));
        for (qint64 row = 0; !read.isEmpty() && row < read.first().rowCount(); ++row)
            out.append(cellText(read.first(), row, "what"));
        return out;
    }

    // Shared by the table names and the role name. The role name carries no mechanism number, so
    // only one mechanism per engine can use another role.
    QString suffix;
};

TEST_P(WritesTheServerKept, ADroppedOrSkippedWriteIsToldAndStaysPending)
{
    // Numbers the tables, so PostgreSQL's three mechanisms get names ending in _1, _2 and _3, and
    // lets the last check catch an engine for which no mechanism ran.
    int tried = 0;
    for (const Mechanism &mechanism : mechanisms) {
        if (mechanism.engine != GetParam())
            continue;
        SCOPED_TRACE(mechanism.name);
        const QString table = QStringLiteral("kept_%1_%2").arg(suffix).arg(++tried);
        sql(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20)); INSERT INTO %1 VALUES (1, 'a'), (2, 'b');"
                           "CREATE TABLE %1_log (what VARCHAR(10))")
                .arg(table));
        server->dropAtEnd(QStringLiteral("DROP TABLE %1").arg(table));
        server->dropAtEnd(QStringLiteral("DROP TABLE %1_log").arg(table));
        // Installed after the seed rows are in, because it would refuse those inserts as well.
        sql(QString::fromUtf8(mechanism.setUp).arg(table));
        // Just one of the PostgreSQL mechanisms creates this function, hence IF EXISTS.
        if (GetParam() == Engine::postgres)
            server->dropAtEnd(QStringLiteral("DROP FUNCTION IF EXISTS %1_skip").arg(table));

        // Declared outside the branch because the tab opened below belongs to this connection and
        // is used until the end of the loop body.
        std::unique_ptr<ServerInstance> role;
        // PostgreSQL does not apply row-level security to a table's owner by default, so the
        // owner's writes would go through and the policy would not be tested.
        if (mechanism.throughAnotherRole) {
            const QString name = QStringLiteral("writer_") + suffix;
            sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw-%1'; GRANT SELECT, INSERT, UPDATE, DELETE ON %2 TO %1").arg(name, table));
            // PostgreSQL refuses to drop a role that still holds privileges; DROP OWNED revokes
            // them, so it is registered ahead of DROP ROLE.
            server->dropAtEnd(QStringLiteral("DROP OWNED BY %1").arg(name));
            server->dropAtEnd(QStringLiteral("DROP ROLE %1").arg(name));
            TestServers::Address address = *TestServers::find("TAVO_TEST_PG");
            address.user = name;
            address.password = QStringLiteral("pw-") + name;
            role = std::make_unique<ServerInstance>(app, serverConnection(app.keychain, DatabaseType::postgres, address));
            ASSERT_EQ(role->connect(), QString());
        }
        ServerInstance &writer = role ? *role : *server;
        TableDataController *data = writer.openLoadedTab(table, schema, QStringLiteral("id"), 2);
        ASSERT_NE(data, nullptr);

        for (const Operation &operation : operations) {
            SCOPED_TRACE(operation.name);
            operation.edit(*data, table);
            ASSERT_EQ(data->pendingChangeCount(), operation.pending);
            // Clears the flag left by the previous operation, so that finding it raised below is
            // the work of this save.
            data->setShowingErrorAlert(false);
            awaitTask(data->saveModifications());
            ASSERT_TRUE(waitUntil([&] { return !data->isLoading(); }, 20000));
            const QString told = data->currentError().value_or(QString());
            EXPECT_TRUE(data->showingErrorAlert());
            EXPECT_FALSE(data->currentErrorOnlyWarns());
            // replace() suits texts with and without %1, whereas arg() would warn about those that
            // have no placeholder.
            const QString expected =
                QString::fromUtf8(operation.inserts ? mechanism.insertTold : mechanism.changeTold).replace(QStringLiteral("%1"), table);
            EXPECT_TRUE(told.contains(expected)) << told.toStdString();
            EXPECT_FALSE(told.contains("were saved before this failure")) << told.toStdString();
            EXPECT_EQ(data->pendingChangeCount(), operation.pending) << "the edit stays pending";
            // Read over the fixture's own connection, not the writer's, so the check does not
            // depend on the role's view of the table.
            EXPECT_EQ(rows(*server, table), (QStringList{"1=a", "2=b"}));
            // Returning NULL or RAISE(IGNORE) keeps what the trigger had already written, so an
            // empty log shows that the save was rolled back. Mechanisms that never write to the
            // log pass this trivially.
            EXPECT_EQ(logged(table), QStringList()) << "what the trigger wrote went with the row";
            // Without this the next operation would start with leftover edits and fail its pending
            // count.
            data->discardChanges();
        }
    }
    EXPECT_GT(tried, 0);
}

INSTANTIATE_TEST_SUITE_P(Engine, WritesTheServerKept, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite), engineName);

} // namespace
