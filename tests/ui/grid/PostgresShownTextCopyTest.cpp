/*
 * Reads one row of a scratch database through the driver, turns it into an INSERT for the twin
 * table and lets the server compare the two rows. The tables, the column list and the comparison
 * come from shared helpers, so the names in shownColumns have to match the columns of the set-up
 * and of the comparison's result.
 */
#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/PostgresShownColumns.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"
#include "ui/grid/RowExportFormats.h"

#include <gtest/gtest.h>

// A PostgreSQL row holding values the driver reads only as text, copied as INSERT from the grid's
// page and run on the table's twin, stores the same values.
TEST(PostgresShownTextCopy, TheInsertCopyOfARowReadAsTextStoresItsValues)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase database(pg, QStringLiteral("shown_copy_"));
    TestServers::Address in = pg;
    // Only the database differs from the test server's address, so the set-up runs in the scratch
    // database.
    in.database = database.name();
    PostgreSQLDriver driver;
    driver.connect(TestServers::url(in, QStringLiteral("postgres"), TestServers::Password::included));
    driver.executeRawQuery(shownColumnsSetUp(), std::nullopt);

    const QueryResult page = driver.findDocuments(QStringLiteral("source"), QStringLiteral("public"), {}, 0, 10, std::nullopt, true);
    ASSERT_EQ(page.rowCount(), 1);
    // The id comes first and is copied as well, ahead of the columns under test.
    QStringList columns{QStringLiteral("id")};
    for (const ShownColumn &column : shownColumns)
        columns << QString::fromLatin1(column.name);
    const RowExportFormats::Selection selection{&page, {0}, columns, DatabaseType::postgres};
    driver.executeRawQuery(RowExportFormats::insertStatements(selection, QStringLiteral("twin")), std::nullopt);

    // The result is one row with a column named after each shown column, reading "true" where the
    // values match. On a mismatch the message prints the text that was copied.
    const QueryResult compared = driver.executeRawQuery(shownColumnsCompared(), std::nullopt).first();
    ASSERT_EQ(compared.rowCount(), 1);
    for (const ShownColumn &column : shownColumns)
        EXPECT_EQ(cellText(compared, 0, QString::fromLatin1(column.name)), "true")
            << column.name << " copied as " << cellText(page, 0, QString::fromLatin1(column.name)).toStdString();
    driver.disconnect();
}
