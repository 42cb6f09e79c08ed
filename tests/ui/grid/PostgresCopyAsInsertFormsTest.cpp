/*
 * Copies one row between two tables of a scratch PostgreSQL database while the output settings
 * change around it. The owner connection creates the types and tables, then sets one database
 * default per case. A reader connected after that reads the row twice, by a raw query and by
 * findDocuments, and the owner runs the INSERT made from each read under two sets of forms. The
 * copy is compared with the source as text and deleted before the next round.
 */
#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"
#include "ui/grid/RowExportFormats.h"

#include <gtest/gtest.h>

// Rows read under a session's own output forms (its database's DateStyle, IntervalStyle or
// extra_float_digits) and copied as INSERT statements store the same values in a session whose forms
// differ: every read gives the program's own forms, which any session reads alike, inside a
// composite's fields and an array's elements too.

namespace {

TEST(PostgresCopyAsInsertForms, RowsCopiedUnderTheSessionsFormsStoreTheSameValuesElsewhere)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    // Each entry is the tail of an ALTER DATABASE ... SET statement and is tried on its own.
    const char *settingsCases[] = {
        "DateStyle = 'SQL, DMY'",
        "DateStyle = 'German'",
        "IntervalStyle = 'sql_standard'",
        "IntervalStyle = 'postgres_verbose'",
        "IntervalStyle = 'iso_8601'",
        "IntervalStyle = 'postgres'",
        "extra_float_digits = -3",
    };
    // The sessions the copies run in: one of the default forms, one whose forms differ from all.
    const char *runnerForms[] = {
        "",
        "SET DateStyle = 'Postgres, MDY'; SET IntervalStyle = 'postgres_verbose'; ",
    };
    // The columns of source in their declared order, used both to select what is copied and to
    // build the comparison.
    const QStringList names{"d", "bc", "ts", "tstz", "iv", "f8", "f4", "span", "nested", "ivs"};
    ExtraPostgresDatabase scratch(pg, QStringLiteral("copyforms_"));
    const QString url = TestServers::url(pg, QStringLiteral("postgresql"), TestServers::Password::included, scratch.name());
    PostgreSQLDriver owner;
    owner.connect(url);
    // PostgreSQL keeps a dropped attribute's number, so span has a gap: f8 is its fourth field but
    // attribute 5. The texts hold quotes, a comma, parentheses and a backslash, which a
    // composite's text form has to escape, and the nested row sets NULL fields beside an empty
    // label, which must stay distinct.
    owner.executeRawQuery(QStringLiteral("CREATE TYPE span AS (iv interval, note text, d date, gone int, f8 float8);"
                                         "ALTER TYPE span DROP ATTRIBUTE gone;"
                                         "CREATE TYPE spans AS (inner_span span, label text);"
                                         "CREATE TABLE source (d date, bc date, ts timestamp, tstz timestamptz, iv interval, f8 float8, "
                                         "f4 float4, span span, nested spans, ivs interval[]);"
                                         "CREATE TABLE copy (LIKE source);"
                                         "INSERT INTO source VALUES ('2026-03-05', '0044-03-15 BC', '2026-03-05 10:11:12.5', "
                                         "'2026-03-05 10:11:12.345+02', '1 year 2 mons 3 days 04:05:06.5', 1.0/3, 0.1, "
                                         "ROW('-1 days -02:03:04', 'a \"b\", (c) \\ d', '0044-03-15 BC', 1.0/3), "
                                         "ROW(ROW('-3 days -00:00:01.5', NULL, NULL, NULL), ''), "
                                         "ARRAY['-1 days -02:03:04', '1 year -1 mons']::interval[])"),
                          std::nullopt);
    QStringList compared;
    // For d this gives "s.d::text AS d, c.d::text AS copy_d". Both sides are turned into text by
    // the same session, so its forms cannot make equal values look different.
    for (const QString &name : names)
        compared << QStringLiteral("s.%1::text AS %1, c.%1::text AS copy_%1").arg(name);
    for (const char *settings : settingsCases) {
        SCOPED_TRACE(settings);
        // A database default reaches only sessions that start after it is set. So the reader
        // connects anew for each case, while the owner, connected before the first case, keeps its
        // own forms.
        owner.executeRawQuery(QStringLiteral("ALTER DATABASE \"%1\" SET %2").arg(scratch.name(), QString::fromUtf8(settings)), std::nullopt);
        PostgreSQLDriver reader;
        reader.connect(url);
        const QueryResult editor = reader.executeRawQuery(QStringLiteral("SELECT * FROM source"), QStringLiteral("public")).first();
        // The second read runs inside an open transaction, which the ROLLBACK closes before the
        // reader disconnects.
        reader.executeRawQuery(QStringLiteral("BEGIN"), std::nullopt);
        const QueryResult textPage = reader.findDocuments(QStringLiteral("source"), QStringLiteral("public"), {}, 0, 10, std::nullopt, true);
        reader.executeRawQuery(QStringLiteral("ROLLBACK"), std::nullopt);
        reader.disconnect();
        // Both results are held by value, so they outlive the reader's connection; the selection
        // only points at them.
        for (const QueryResult *read : {&editor, &textPage}) {
            for (const char *runner : runnerForms) {
                SCOPED_TRACE(runner);
                const RowExportFormats::Selection selection{read, {0}, names, DatabaseType::postgres};
                // The runner's forms are set in front of the INSERT and reset behind it, so the
                // comparison below runs under the owner's usual forms. Each non-empty runner must
                // end with a semicolon, since it is joined straight to the INSERT.
                owner.executeRawQuery(QString::fromUtf8(runner) + RowExportFormats::insertStatements(selection, QStringLiteral("copy"))
                                          + QStringLiteral("; RESET DateStyle; RESET IntervalStyle"),
                                      std::nullopt);
                const QueryResult both = owner.executeRawQuery(
                    QStringLiteral("SELECT %1 FROM source s, copy c").arg(compared.join(QStringLiteral(", "))), std::nullopt).first();
                // One source row times one copied row gives one. A copy left over from an earlier
                // round would give 1 x 2 = 2 rows, which is why each round ends with a DELETE.
                ASSERT_EQ(both.rowCount(), 1);
                for (const QString &name : names)
                    EXPECT_EQ(cellText(both, 0, QStringLiteral("copy_") + name), cellText(both, 0, name)) << name.toStdString();
                owner.executeRawQuery(QStringLiteral("DELETE FROM copy"), std::nullopt);
            }
        }
        // Clears this case's setting so that the next case is tried alone, not on top of it.
        owner.executeRawQuery(QStringLiteral("ALTER DATABASE \"%1\" RESET ALL").arg(scratch.name()), std::nullopt);
    }
}

} // namespace
