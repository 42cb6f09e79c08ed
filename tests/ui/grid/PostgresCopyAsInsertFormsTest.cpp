#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"
#include "ui/grid/RowExportFormats.h"

#include <gtest/gtest.h>

// Rows read under a session's own output forms (its database's DateStyle, IntervalStyle or
// extra_float_digits) and copied as INSERT statements store the same values in a session whose forms
// differ: every read gives the program's own forms, which any session reads alike.

namespace {

TEST(PostgresCopyAsInsertForms, RowsCopiedUnderTheSessionsFormsStoreTheSameValuesElsewhere)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const char *settingsCases[] = {
        "DateStyle = 'SQL, DMY'",
        "DateStyle = 'German'",
        "IntervalStyle = 'sql_standard'",
        "extra_float_digits = -3",
    };
    const QStringList names{"d", "bc", "ts", "tstz", "iv", "f8", "f4"};
    ExtraPostgresDatabase scratch(pg, QStringLiteral("copyforms_"));
    const QString url = TestServers::url(pg, QStringLiteral("postgresql"), TestServers::Password::included, scratch.name());
    PostgreSQLDriver owner;
    owner.connect(url);
    owner.executeRawQuery(QStringLiteral("CREATE TABLE source (d date, bc date, ts timestamp, tstz timestamptz, iv interval, f8 float8, f4 float4);"
                                         "CREATE TABLE copy (LIKE source);"
                                         "INSERT INTO source VALUES ('2026-03-05', '0044-03-15 BC', '2026-03-05 10:11:12.5', "
                                         "'2026-03-05 10:11:12.345+02', '1 year 2 mons 3 days 04:05:06.5', 1.0/3, 0.1)"),
                          std::nullopt);
    QStringList compared;
    for (const QString &name : names)
        compared << QStringLiteral("s.%1::text AS %1, c.%1::text AS copy_%1").arg(name);
    for (const char *settings : settingsCases) {
        SCOPED_TRACE(settings);
        owner.executeRawQuery(QStringLiteral("ALTER DATABASE \"%1\" SET %2").arg(scratch.name(), QString::fromUtf8(settings)), std::nullopt);
        PostgreSQLDriver reader;
        reader.connect(url);
        const QueryResult editor = reader.executeRawQuery(QStringLiteral("SELECT * FROM source"), QStringLiteral("public")).first();
        reader.executeRawQuery(QStringLiteral("BEGIN"), std::nullopt);
        const QueryResult textPage = reader.findDocuments(QStringLiteral("source"), QStringLiteral("public"), {}, 0, 10, std::nullopt, true);
        reader.executeRawQuery(QStringLiteral("ROLLBACK"), std::nullopt);
        reader.disconnect();
        for (const QueryResult *read : {&editor, &textPage}) {
            const RowExportFormats::Selection selection{read, {0}, names, DatabaseType::postgres};
            // Another session, whose forms differ from both, runs the copy.
            owner.executeRawQuery(QStringLiteral("SET DateStyle = 'Postgres, MDY'; SET IntervalStyle = 'postgres_verbose'; ")
                                      + RowExportFormats::insertStatements(selection, QStringLiteral("copy"))
                                      + QStringLiteral("; RESET DateStyle; RESET IntervalStyle"),
                                  std::nullopt);
            const QueryResult both = owner.executeRawQuery(
                QStringLiteral("SELECT %1 FROM source s, copy c").arg(compared.join(QStringLiteral(", "))), std::nullopt).first();
            ASSERT_EQ(both.rowCount(), 1);
            for (const QString &name : names)
                EXPECT_EQ(cellText(both, 0, QStringLiteral("copy_") + name), cellText(both, 0, name)) << name.toStdString();
            owner.executeRawQuery(QStringLiteral("DELETE FROM copy"), std::nullopt);
        }
        owner.executeRawQuery(QStringLiteral("ALTER DATABASE \"%1\" RESET ALL").arg(scratch.name()), std::nullopt);
    }
}

} // namespace
