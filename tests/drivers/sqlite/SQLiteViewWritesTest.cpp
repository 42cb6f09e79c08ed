#include "support/QStringPrinting.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <functional>

// A view with INSTEAD OF triggers is written as sqlite3 writes it: SQLite runs the trigger once
// per row of the view the statement matches, and counts none of what it writes as the
// statement's. A row write through the view that matches one row is written and told saved; one
// that matches none or several writes nothing; one whose trigger writes nothing is told so.

namespace {

class SQLiteViewWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.run("CREATE TABLE items (id INTEGER, name TEXT);"
                   "INSERT INTO items VALUES (1, 'a'), (2, 'b'), (2, 'c'), (3, 'd');"
                   "CREATE VIEW shown AS SELECT id, name FROM items;"
                   "CREATE TRIGGER shown_update INSTEAD OF UPDATE ON shown BEGIN "
                   "UPDATE items SET id = NEW.id, name = NEW.name WHERE id = OLD.id AND name = OLD.name; END;"
                   "CREATE TRIGGER shown_delete INSTEAD OF DELETE ON shown BEGIN DELETE FROM items WHERE id = OLD.id AND name = OLD.name; END;"
                   "CREATE TRIGGER shown_insert INSTEAD OF INSERT ON shown BEGIN INSERT INTO items VALUES (NEW.id, NEW.name); END;"
                   "CREATE VIEW quiet AS SELECT id, name FROM items;"
                   "CREATE TRIGGER quiet_update INSTEAD OF UPDATE ON quiet BEGIN SELECT RAISE(IGNORE); END;"
                   "CREATE TRIGGER quiet_delete INSTEAD OF DELETE ON quiet BEGIN SELECT RAISE(IGNORE); END;"
                   "CREATE TRIGGER quiet_insert INSTEAD OF INSERT ON quiet BEGIN SELECT RAISE(IGNORE); END");
    }

    // "id=name" of the base table's rows, in order.
    QStringList items()
    {
        const QList<QueryResult> read = engine.run("SELECT id, name FROM items ORDER BY id, name");
        QStringList out;
        for (qint64 row = 0; row < read.first().rowCount(); ++row)
            out.append(cellText(read.first(), row, "id") + u'=' + cellText(read.first(), row, "name"));
        return out;
    }

    SQLEngines::SQLiteUnderTest engine;
};

TEST_F(SQLiteViewWrites, AWriteOfOneRowOfTheViewIsSavedAndOthersWriteNothing)
{
    DatabaseDriver &driver = engine.driver();
    const QStringList before{"1=a", "2=b", "2=c", "3=d"};
    const DatabaseValueMap renamed{{"name", DatabaseValue::makeString("z")}};
    const struct {
        const char *what;
        std::function<void()> write;
        const char *told; // empty: saved
        QStringList holds;
    } cases[] = {
        {"an update of one row", [&] { driver.updateDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(1)}, renamed); }, "",
         {"1=z", "2=b", "2=c", "3=d"}},
        {"an update of its key", [&] { driver.updateDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(3)}, {{"id", DatabaseValue::makeInt(4)}}); },
         "", {"1=a", "2=b", "2=c", "4=d"}},
        {"a delete of one row", [&] { driver.deleteDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(3)}); }, "",
         {"1=a", "2=b", "2=c"}},
        {"an insert", [&] { driver.insertDocument("shown", std::nullopt, {{"id", DatabaseValue::makeInt(5)}, {"name", DatabaseValue::makeString("e")}}); },
         "", {"1=a", "2=b", "2=c", "3=d", "5=e"}},
        {"an update of no row", [&] { driver.updateDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(9)}, renamed); },
         "The row was not found: it may have been changed or deleted.", before},
        {"an update of two rows", [&] { driver.updateDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(2)}, renamed); },
         "The change matched 2 rows; nothing was written.", before},
        {"a delete of no row", [&] { driver.deleteDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(9)}); },
         "The row was not found: it may have been changed or deleted.", before},
        {"a delete of two rows", [&] { driver.deleteDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(2)}); },
         "The change matched 2 rows; nothing was written.", before},
        {"an update a trigger ignores", [&] { driver.updateDocument("quiet", std::nullopt, {"id", DatabaseValue::makeInt(1)}, renamed); },
         "The row is there, but a trigger kept it from changing; nothing was written.", before},
        {"a delete a trigger ignores", [&] { driver.deleteDocument("quiet", std::nullopt, {"id", DatabaseValue::makeInt(1)}); },
         "The row is there, but a trigger kept it from changing; nothing was written.", before},
        {"an insert a trigger ignores",
         [&] { driver.insertDocument("quiet", std::nullopt, {{"id", DatabaseValue::makeInt(5)}, {"name", DatabaseValue::makeString("e")}}); },
         "The row was sent, but the server kept no row of it: a trigger or a rule dropped it; nothing was written.", before},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failureOf(c.write), QString::fromUtf8(c.told));
        EXPECT_EQ(items(), c.holds);
        engine.run("DELETE FROM items; INSERT INTO items VALUES (1, 'a'), (2, 'b'), (2, 'c'), (3, 'd')");
    }

    // Inside the user's own transaction the write is theirs to keep.
    engine.run("BEGIN");
    driver.updateDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(1)}, renamed);
    EXPECT_EQ(failureOf([&] { driver.updateDocument("shown", std::nullopt, {"id", DatabaseValue::makeInt(2)}, renamed); }),
              "The change matched 2 rows; nothing was written.");
    EXPECT_EQ(items(), (QStringList{"1=z", "2=b", "2=c", "3=d"}));
    engine.run("ROLLBACK");
    EXPECT_EQ(items(), before);
}

} // namespace
