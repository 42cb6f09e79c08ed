#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

// The types a database made (an extension's, an enum, a domain, a composite, an array of one) are named as the
// server names them: in each cell and column of the editor's run, a read-only query and a table's
// page, a NULL cell typed as its column, and in the table's schema. The types are read at connect;
// one made later is named once a table holding it is read.

namespace {

struct NamedColumn {
    const char *column;
    const char *name;
};

const NamedColumn namedColumns[] = {
    {"h", "hstore"}, {"hs", "hstore[]"}, {"m", "mood"}, {"ms", "mood[]"}, {"gone", "hstore"}, {"n", "TEXT"}, {"i", "int4"},
    {"p", "pair"}, {"ps", "pair[]"},
};

QString typedRead()
{
    return QStringLiteral("SELECT h, hs, m, ms, gone, n, id AS i, p, ps FROM kinds");
}

void expectNamed(const QueryResult &result, const char *path)
{
    SCOPED_TRACE(path);
    ASSERT_EQ(result.rowCount(), 1);
    for (const NamedColumn &c : namedColumns) {
        SCOPED_TRACE(c.column);
        const std::optional<QueryRowInfo> cell = result.cell(0, QString::fromLatin1(c.column));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->dataType(), QString::fromLatin1(c.name));
        const QueryColumnInfo *column = result.column(QString::fromLatin1(c.column));
        ASSERT_NE(column, nullptr);
        // The built-in columns keep their display names.
        if (QByteArrayView(c.name) != "int4") {
            EXPECT_EQ(column->dataType, QString::fromLatin1(c.name));
        }
    }
}

} // namespace

TEST(PostgresTypeNames, TypesTheDatabaseMadeAreNamedAsTheServerNamesThem)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase database(pg, QStringLiteral("type_names_"));
    TestServers::Address in = pg;
    in.database = database.name();
    const QString url = TestServers::url(in, QStringLiteral("postgres"), TestServers::Password::included);

    // Connected before the types exist.
    PostgreSQLDriver early;
    early.connect(url);
    early.executeRawQuery(QStringLiteral("CREATE EXTENSION hstore; CREATE TYPE mood AS ENUM ('happy', 'sad');"
                                         "CREATE DOMAIN note AS text; CREATE TYPE pair AS (a int, b text);"
                                         "CREATE TABLE kinds (id int PRIMARY KEY, h hstore, hs hstore[], m mood, ms mood[],"
                                         " gone hstore, n note, p pair, ps pair[]);"
                                         "INSERT INTO kinds VALUES (1, 'a=>1', ARRAY['b=>2'::hstore], 'sad', '{happy}', NULL, 'x',"
                                         " (1, 'x'), ARRAY[(2, 'y')::pair])"),
                          std::nullopt);

    // The types come with the first statement after connect, a single one or a pipeline's.
    PostgreSQLDriver later;
    later.connect(url);
    expectNamed(later.executeRawQuery(typedRead(), std::nullopt).first(), "editor's run");
    PostgreSQLDriver readingFirst;
    readingFirst.connect(url);
    expectNamed(readingFirst.executeReadOnlyQuery(typedRead(), std::nullopt), "read-only query");
    // A first statement that fails tells its own failure, not the types read's.
    PostgreSQLDriver failingFirst;
    failingFirst.connect(url);
    try {
        failingFirst.executeReadOnlyQuery(QStringLiteral("SELECT nope FROM kinds"), std::nullopt);
        ADD_FAILURE() << "the read of a missing column succeeded";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.description().contains("nope")) << error.description().toStdString();
    }
    expectNamed(failingFirst.executeReadOnlyQuery(typedRead(), std::nullopt), "read-only query after a failed one");

    // A table's page read first names its columns' types from the table's schema read, without the
    // database's types, which catalog reads and described pages leave for later.
    // A connect again keeps the tables' cached descriptions but not the types: the page then takes
    // their read along.
    PostgreSQLDriver pageFirst;
    for (const char *path : {"first page", "first page after a connect again"}) {
        pageFirst.connect(url);
        EXPECT_FALSE(pageFirst.listCollections(QStringLiteral("public")).isEmpty());
        const QueryResult firstPage =
            pageFirst.findDocuments(QStringLiteral("kinds"), QStringLiteral("public"), {}, 0, 10, std::nullopt, true);
        ASSERT_EQ(firstPage.rowCount(), 1);
        for (const NamedColumn &c : namedColumns) {
            if (QByteArrayView(c.column) == "i")
                continue;
            const std::optional<QueryRowInfo> cell = firstPage.cell(0, QString::fromLatin1(c.column));
            ASSERT_TRUE(cell) << c.column;
            EXPECT_EQ(cell->dataType(), QString::fromLatin1(c.name)) << path << ": " << c.column;
        }
    }
    pageFirst.disconnect();

    const DatabaseSchemaResult schema = early.fetchTableSchema(QStringLiteral("kinds"), QStringLiteral("public"));
    const DatabaseSchemaInfo *h = DatabaseSchemaInfo::column(QStringLiteral("h"), schema.columns);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->formatType, "hstore");
    const DatabaseSchemaInfo *n = DatabaseSchemaInfo::column(QStringLiteral("n"), schema.columns);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->formatType, "note") << "a domain is named as the table names it";
    const QueryResult page = early.findDocuments(QStringLiteral("kinds"), QStringLiteral("public"), {}, 0, 10, std::nullopt, true);
    ASSERT_EQ(page.rowCount(), 1);
    const std::optional<QueryRowInfo> hstoreCell = page.cell(0, QStringLiteral("h"));
    ASSERT_TRUE(hstoreCell);
    EXPECT_EQ(hstoreCell->dataType(), "hstore") << "a page read after its table's schema";
    const std::optional<QueryRowInfo> enumCell = page.cell(0, QStringLiteral("m"));
    ASSERT_TRUE(enumCell);
    EXPECT_EQ(enumCell->dataType(), "mood");
    early.disconnect();
    later.disconnect();
}
