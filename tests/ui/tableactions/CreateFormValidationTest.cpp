/*
 * Checks the rules for names of tables, collections, databases and schemas, and what each kind of
 * database lets a user create. The name tests are tables of inputs with the exact message
 * expected, run through one helper that takes the validator as a function. The rules differ by
 * object, in length limit, first character and reserved names, so a case that holds for one
 * validator need not hold for another.
 */
#include "ui/tableactions/CreateFormValidation.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace CreateFormValidation;

namespace {

// An empty message means the name is accepted; otherwise the text must match the validator's
// answer word for word.
struct NameCase {
    QString text;
    std::optional<QString> message;
};

QString repeated(const QString &unit, int times)
{
    return unit.repeated(times);
}

void expectMessages(const std::vector<NameCase> &cases, const std::function<std::optional<QString>(const QString &)> &validate)
{
    for (const NameCase &c : cases)
        EXPECT_EQ(validate(c.text), c.message) << c.text.toStdString();
}

} // namespace

TEST(CreateFormValidation, TableAndCollectionNames)
{
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // two scalars, one character
    const QString accented = QStringLiteral("e\u0301");           // a letter and a combining mark
    // Length is counted in characters as a reader sees them: 64 thumbs are 256 UTF-16 units and
    // pass, and 64 accented letters are 128 units and pass, while 65 are refused. Blanks at the
    // ends are dropped first, so "  .hidden" is refused for its period. The 'system.' rule looks
    // at case, which lets "System.users" through.
    expectMessages(
        {
            {"", "Table name cannot be empty"},
            {" \n\t", "Table name cannot be empty"},
            {repeated("a", 64), std::nullopt},
            {repeated("a", 65), "Table name cannot exceed 64 characters"},
            {repeated(thumb, 64), std::nullopt},
            {repeated(accented, 64), std::nullopt},
            {repeated(accented, 65), "Table name cannot exceed 64 characters"},
            {"system.users", "Table names cannot start with 'system.'"},
            {"System.users", std::nullopt},
            {"price$", "Table name cannot contain '$'"},
            {QStringLiteral("a") + QChar(u'\0') + "b", "Table name cannot contain null characters"},
            {".hidden", "Table name cannot start with a period"},
            {"  .hidden", "Table name cannot start with a period"},
            // The table's order names the character, not its place in the text.
            {"a?b/c", "Table name cannot contain '/'"},
            {"a|b\\c", "Table name cannot contain '\\'"},
            {"a\"b", "Table name cannot contain '\"'"},
            {"  orders  ", std::nullopt},
            {"order items", std::nullopt},
        },
        [](const QString &text) { return validateTableName(text, "Table"); });
    EXPECT_EQ(validateTableName("", kindLabel(DatabaseType::mongodb)), "Collection name cannot be empty");
    EXPECT_EQ(kindLabel(DatabaseType::sqlite), "Table");
}

TEST(CreateFormValidation, DatabaseNames)
{
    // A leading underscore has its own message, apart from the one for other non-letters. Letters
    // need not be Latin. "a;b'c" is refused for the quote although the semicolon comes first, and
    // blanks are refused inside a name but dropped at its ends.
    expectMessages(
        {
            {"", "Database name cannot be empty"},
            {repeated("a", 64), std::nullopt},
            {repeated("a", 65), "Database name cannot exceed 64 characters"},
            {"_sales", "Database name cannot start with an underscore"},
            {"1sales", "Database name must start with a letter"},
            {"-sales", "Database name must start with a letter"},
            {QStringLiteral("\u00e9tude"), std::nullopt},
            {QStringLiteral("\u0434\u0430\u043d\u043d\u044b\u0435"), std::nullopt},
            {"my db", "Database name cannot contain ' '"},
            {"a;b'c", "Database name cannot contain '''"},
            {"a;b", "Database name cannot contain ';'"},
            {"  sales  ", std::nullopt},
        },
        validateDatabaseName);
}

TEST(CreateFormValidation, SchemaNames)
{
    // Reserved names are compared whole and without regard to case, so "PG_Catalog" is refused but
    // "pg_temp_1" passes. The message quotes the trimmed name as typed. The limit of 63 applies
    // after trimming: two blanks on each side of 63 letters make 67 characters and still pass.
    expectMessages(
        {
            {"   ", "Schema name cannot be empty"},
            {"sales", std::nullopt},
            {"_staging", std::nullopt},
            {"Sales2024", std::nullopt},
            {QStringLiteral("caf\u00e9"), std::nullopt},
            {QStringLiteral("cafe\u0301"), std::nullopt},
            {"2024sales", "Schema name must start with a letter or underscore"},
            {"sales-2024", "Schema name can only contain letters, digits, and underscores"},
            {"my schema", "Schema name can only contain letters, digits, and underscores"},
            {"PG_Catalog", "'PG_Catalog' is a reserved schema name"},
            {"  information_schema ", "'information_schema' is a reserved schema name"},
            {"pg_temp_1", std::nullopt},
            {"pg_toastx", std::nullopt},
            {repeated("s", 63), std::nullopt},
            {"  " + repeated("s", 63) + "  ", std::nullopt},
            {repeated("s", 64), "Schema name cannot exceed 63 characters"},
        },
        validateSchemaName);
}

TEST(CreateFormValidation, WhatEachKindMayCreate)
{
    // The unavailable message comes back even for kinds that can create schemas, so it says
    // nothing about permission by itself; canCreateSchema decides that.
    const struct {
        DatabaseType type;
        std::optional<QString> databaseRefusal;
        bool schemas;
        QString schemaRefusal;
    } kinds[] = {
        {DatabaseType::postgres, std::nullopt, true, "Schema creation is not supported for this database type"},
        {DatabaseType::supabase, std::nullopt, true, "Schema creation is not supported for this database type"},
        {DatabaseType::mysql, std::nullopt, false,
         "MySQL uses databases instead of schemas. Create a new database to organize your tables."},
        {DatabaseType::mongodb, std::nullopt, false, "MongoDB does not support schemas."},
        {DatabaseType::sqlite, "SQLite databases are file-based. Create a new .db file to create a new database.", false,
         "SQLite does not support schemas."},
        {DatabaseType::convex, "Convex databases are managed through the Convex dashboard.", false,
         "Convex schemas are managed through the Convex dashboard."},
    };
    for (const auto &kind : kinds) {
        EXPECT_EQ(databaseCreationRefusal(kind.type), kind.databaseRefusal) << int(kind.type);
        EXPECT_EQ(canCreateSchema(kind.type), kind.schemas) << int(kind.type);
        EXPECT_EQ(schemaCreationUnavailableMessage(kind.type), kind.schemaRefusal) << int(kind.type);
    }
    // All three choices are passed in each call, and the kind decides which survive: PostgreSQL
    // keeps the encoding, MySQL the charset and collation.
    const DatabaseOptions postgres = databaseCreationOptions(DatabaseType::postgres, "LATIN1", "latin1", "x");
    EXPECT_EQ(postgres.encoding, "LATIN1");
    EXPECT_FALSE(postgres.charset || postgres.collation);
    const DatabaseOptions mysql = databaseCreationOptions(DatabaseType::mysql, "UTF8", "latin1", "utf8mb4_bin");
    EXPECT_FALSE(mysql.encoding);
    EXPECT_EQ(mysql.charset, "latin1");
    EXPECT_EQ(mysql.collation, "utf8mb4_bin");
    // Supabase gets no encoding here, although it is treated like PostgreSQL for schemas.
    for (DatabaseType other : {DatabaseType::supabase, DatabaseType::mongodb}) {
        const DatabaseOptions none = databaseCreationOptions(other, "UTF8", "utf8mb4", "utf8mb4_bin");
        EXPECT_FALSE(none.encoding || none.charset || none.collation);
    }
}
