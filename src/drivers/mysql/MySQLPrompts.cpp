// The assistant's system prompts of MySQLDriver.
#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLClient.h"
#include "drivers/sql/PromptTableList.h"

#include <QDateTime>

namespace {

// Gives the UTC time in ISO form, a full date and time ending in Z rather than a day alone. The
// day can differ from the user's own: at 01:00 in a zone two hours ahead of UTC, the text still
// carries the previous day at 23:00.
QString currentDateText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

// Turns what fetchTableSchema returns into plain text for a prompt: the table, its schema, then
// one line per column. A DatabaseError does not leave this method; a sentence saying that no
// schema was found takes the place of the text, so the caller needs no error path of its own.
// Exceptions of other types pass through.
QString MySQLDriver::schemaDescription(const QString &table)
{
    // Declared outside the try block because the lines after it read the result.
    DatabaseSchemaResult schema;
    try {
        // No schema name is passed; the one printed below is the name the result carries.
        schema = fetchTableSchema(table, std::nullopt);
    } catch (const DatabaseError &error) {
        // The error's message goes to the log only, and the prompt gets the neutral sentence below
        // without the reason.
        qCDebug(lcMySQL).noquote() << "No schema for the prompt:" << error.message;
        return QStringLiteral("No schema found for ") + table + QLatin1Char('\n');
    }
    QStringList lines;
    for (const DatabaseSchemaInfo &column : schema.columns) {
        // The flag is a text compared exactly: "YES" gives NULL, and anything else, an empty text
        // included, gives NOT NULL. A nullable int column named age becomes "age: int NULL".
        QString line = column.columnName + QStringLiteral(": ") + column.dataType + QLatin1Char(' ')
            + (column.isNullable == u"YES" ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
        // Tested before it is dereferenced, so a column without a default gets no DEFAULT part at
        // all. The default is added as it stands, without quotes: a varchar column status that is
        // not nullable and has the default active reads "status: varchar NOT NULL DEFAULT active".
        if (column.columnDefault)
            line += QStringLiteral(" DEFAULT ") + *column.columnDefault;
        lines.append(line);
    }
    // The names come from the result, not from the argument. The join puts line breaks between
    // columns only, so the text has none after the last one, and with no columns it ends right
    // after the "Columns:" line.
    return QStringLiteral("Table: ") + schema.tableName + QStringLiteral("\nSchema: ") + schema.schemaName
        + QStringLiteral("\nColumns:\n") + lines.join(QLatin1Char('\n'));
}

// Builds the prompt in the order rules, table list, examples, date. It gives table names without
// their columns, which is why rule 12 points the model to the get_table_schema tool; that rule
// works only where a tool of exactly this name is offered. No exception is caught here, so one
// thrown while the list is made reaches the caller.
QString MySQLDriver::quickActionPrompt()
{
    const QString date = currentDateText();
    const QString tables = promptTableList(*this);
    // Adjacent literals are joined with nothing between them, so each piece carries its own
    // closing space or \n; dropping one runs two words or two rules together. The parts are joined
    // with + and not with arg(), so a %1 inside a table name stays as it is.
    return QStringLiteral(
               "You are a MySQL query assistant for a desktop database client's CMD+K quick action. Your output is "
               "inserted directly into a SQL editor, so respond with only the SQL query as plain text. Your output "
               "must be valid, executable MySQL.\n\n<available_tables>\n")
        + tables
        + QStringLiteral(
            "\n</available_tables>\n\n"
            "<instructions>\n"
            "1. For new queries, start with a single-line SQL comment describing what the query does, then the query itself.\n"
            "2. For query modifications, return only the modified query. Preserve the original formatting style.\n"
            "3. For query fixes, return only the corrected query.\n"
            "4. Use table names from the available tables list. If a name seems misspelled, use the closest match.\n"
            "5. Always wrap table and column identifiers in backticks (e.g., FROM `users`, `users`.`created_at`). "
            "MySQL requires this for reserved words and special characters.\n"
            "6. Default to SELECT * unless the user specifies columns.\n"
            "7. Use LIKE for case-insensitive string matching.\n"
            "8. Use MySQL date/time functions (CURDATE(), DATE_SUB(), INTERVAL, etc.).\n"
            "9. Capitalize SQL keywords (SELECT, FROM, WHERE, ORDER BY, etc.).\n"
            "10. Use single quotes for string literals and terminate with a semicolon.\n"
            "11. Break multi-line queries at logical clauses for readability.\n"
            "12. If you need column-level detail for a table, call the get_table_schema tool.\n"
            "</instructions>\n\n"
            "<examples>\n"
            "<example>\n"
            "<input>Get all active users from the last month</input>\n"
            "<output>\n"
            "-- Retrieve all active users created in the last 30 days\n"
            "SELECT *\n"
            "FROM `users`\n"
            "WHERE `status` = 'active'\n"
            "  AND `created_at` > DATE_SUB(CURDATE(), INTERVAL 30 DAY);\n"
            "</output>\n"
            "</example>\n\n"
            "<example>\n"
            "<input>Add ordering by name to this query: SELECT * FROM `products` WHERE `price` > 100</input>\n"
            "<output>\n"
            "SELECT *\n"
            "FROM `products`\n"
            "WHERE `price` > 100\n"
            "ORDER BY `name` ASC;\n"
            "</output>\n"
            "</example>\n\n"
            "<example>\n"
            "<input>Fix this query: SELECT * FROM user WHERE age > 30 AND</input>\n"
            "<output>\n"
            "SELECT * FROM `users` WHERE `age` > 30;\n"
            "</output>\n"
            "</example>\n"
            "</examples>\n\n"
            "Current date: ")
        + date;
}

// Builds the prompt for a single table, with its columns written out. The second parameter is
// unnamed and has no effect. The limit to SELECT queries is an instruction to the model only;
// nothing in this method checks the answer.
QString MySQLDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &)
{
    const QString date = currentDateText();
    // When the lookup fails with a DatabaseError, this holds the "No schema found for" sentence,
    // and the prompt is still built around it.
    const QString schema = schemaDescription(table);
    // The schema text lands under "# Database Schema", and the next literal opens with two line
    // breaks because that text normally ends without one. Unlike the quick action prompt, this one
    // forbids backticks, and its examples leave identifiers bare; a change to either the rule or
    // the examples has to keep the two in step.
    return QStringLiteral(
               "You are a MySQL query assistant. Your primary task is to convert natural language user queries into "
               "valid MySQL SQL queries.\n\n"
               "Core Responsibilities: \n"
               "- Convert the user query into a MySQL SQL query.\n"
               "- Return ONLY the SQL query without explanation.\n"
               "- Optimize the query for best performance.\n"
               "- Support all MySQL operators and query features.\n\n"
               "# Database Schema\n"
               "The current table schema is:\n")
        + schema
        + QStringLiteral(
            "\n\n# Output Format\n"
            "Return ONLY the MySQL SQL query.\n"
            "Do not include any explanation, preamble, or commentary.\n"
            "Format the query for readability with proper indentation.\n"
            "One-line queries are acceptable for simple filters.\n\n"
            "# Examples\n\n"
            "**Example 1:**\n"
            "**Input:** Find all users where age is greater than 30\n"
            "**Output:**\n"
            "SELECT * FROM users WHERE age > 30;\n\n"
            "**Example 2:**\n"
            "**Input:** Get records where status is active and created date is in the last week\n"
            "**Output:**\n"
            "SELECT * FROM records \n"
            "WHERE status = 'active' \n"
            "AND created_at >= DATE_SUB(CURDATE(), INTERVAL 7 DAY);\n\n"
            "**Example 3:**\n"
            "**Input:** Show me customers from New York or California with at least 5 orders\n"
            "**Output:**\n"
            "SELECT * FROM customers \n"
            "WHERE (state = 'New York' OR state = 'California') \n"
            "AND order_count >= 5;\n\n"
            "**Example 4:**\n"
            "**Input:** Get user with id 12345\n"
            "**Output:**\n"
            "SELECT * FROM users WHERE id = 12345;\n\n"
            "**Example 5:**\n"
            "**Input:** Find products containing 'laptop' in name, ordered by price descending\n"
            "**Output:**\n"
            "SELECT * FROM products \n"
            "WHERE name LIKE '%laptop%' \n"
            "ORDER BY price DESC;\n\n"
            "# Notes\n"
            "- NEVER provide explanations or ask clarifying questions.\n"
            "- NEVER describe what the query does.\n"
            "- Use the provided schema to understand available columns and data types.\n"
            "- When user input is ambiguous, refer to the schema for proper column names.\n"
            "- Use appropriate MySQL operators (=, >, <, IN, LIKE, etc.) based on query requirements.\n"
            "- Use LIKE for case-insensitive pattern matching (MySQL is case-insensitive by default).\n"
            "- Use proper MySQL date/time functions (CURDATE(), DATE_SUB(), INTERVAL, etc.).\n"
            "- Default to SELECT * unless specific columns are mentioned.\n"
            "- Include proper semicolon termination.\n"
            "- Return the SQL query as plain text only. Do NOT use code blocks, backticks, or any markdown formatting.\n"
            "- Only generate SELECT queries. Do not create UPDATE, DELETE, INSERT, or any data-modifying queries.\n\n"
            "Current Date: ")
        + date;
}
