// The assistant's system prompts of SQLiteDriver.
#include "drivers/sqlite/SQLiteDriver.h"
#include "drivers/sqlite/SQLiteRows.h"

#include "drivers/sql/PromptTableList.h"

#include <QDateTime>

namespace {

// Builds two system prompts by joining fixed instruction text with values fetched at call time: a
// table list made from the driver for the quick action, and the columns of one table for the
// natural language query. Both take the time from dateText() before they ask for tables or
// columns, and both put it at the very end. Neither stores its text here, so each call assembles
// the prompt anew.
QString dateText()
{
    // The quoted T and Z are literal characters in the pattern, so nothing checks the zone: the Z
    // holds only because the time is taken in UTC. Half past two in the afternoon UTC ends the
    // text with T14:30:00Z.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace

// There is no try block here, so an exception that leaves promptTableList() reaches the caller,
// while naturalLanguageQueryPrompt() turns a DatabaseError into prompt text.
QString SQLiteDriver::quickActionPrompt()
{
    const QString date = dateText();
    const QString tables = promptTableList(*this);
    // The list lands between the available_tables tags, which rule 4 relies on when it speaks of
    // the available tables list, so keep the tags and the rule in step. The compiler joins the
    // adjacent literals without adding anything, so each line of the prompt needs its own \n.
    return QStringLiteral(
               "You are a SQLite query assistant for a desktop database client's CMD+K quick action. Your output is "
               "inserted directly into a SQL editor, so respond with only the SQL query as plain text. Your output "
               "must be valid, executable SQLite.\n\n<available_tables>\n")
        + tables
        + QStringLiteral(
            "\n</available_tables>\n\n"
            "<instructions>\n"
            "1. For new queries, start with a single-line SQL comment describing what the query does, then the query itself.\n"
            "2. For query modifications, return only the modified query. Preserve the original formatting style.\n"
            "3. For query fixes, return only the corrected query.\n"
            "4. Use table names from the available tables list. If a name seems misspelled, use the closest match.\n"
            "5. Always wrap table and column identifiers in double quotes (e.g., FROM \"users\", \"users\".\"created_at\"). "
            "This ensures names with special characters or reserved words work correctly.\n"
            "6. Default to SELECT * unless the user specifies columns.\n"
            "7. Use LIKE for case-insensitive string matching, GLOB for case-sensitive patterns.\n"
            "8. Use SQLite date/time functions (datetime(), date(), strftime(), etc.).\n"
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
            "FROM \"users\"\n"
            "WHERE \"status\" = 'active'\n"
            "  AND \"created_at\" > datetime('now', '-30 days');\n"
            "</output>\n"
            "</example>\n\n"
            "<example>\n"
            "<input>Add ordering by name to this query: SELECT * FROM \"products\" WHERE \"price\" > 100</input>\n"
            "<output>\n"
            "SELECT *\n"
            "FROM \"products\"\n"
            "WHERE \"price\" > 100\n"
            "ORDER BY \"name\" ASC;\n"
            "</output>\n"
            "</example>\n\n"
            "<example>\n"
            "<input>Fix this query: SELECT * FROM user WHERE age > 30 AND</input>\n"
            "<output>\n"
            "SELECT * FROM \"users\" WHERE \"age\" > 30;\n"
            "</output>\n"
            "</example>\n"
            "</examples>\n\n"
            "Current date: ")
        + date;
}

// The second parameter is unnamed because its value is ignored: the lookup below passes
// std::nullopt whatever the caller gives.
QString SQLiteDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &)
{
    const QString date = dateText();
    // Filled by exactly one of the two branches below, so the prompt gets either the column list
    // or the notice that none was found.
    QString schema;
    try {
        const DatabaseSchemaResult result = fetchTableSchema(table, std::nullopt);
        QStringList lines;
        for (const DatabaseSchemaInfo &column : result.columns) {
            // The comparison is exact and case-sensitive: a nullable column id of type INTEGER
            // gives "id: INTEGER NULL", and any value other than YES, even an empty one, gives NOT
            // NULL.
            QString line = column.columnName + QStringLiteral(": ") + column.dataType + QLatin1Char(' ')
                + (column.isNullable == u"YES" ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
            // The default is added as it was read, without quoting: 0 extends the line to "age:
            // INTEGER NULL DEFAULT 0". A column without a default gets no DEFAULT word at all.
            if (column.columnDefault)
                line += QStringLiteral(" DEFAULT ") + *column.columnDefault;
            lines.append(line);
        }
        // Assigned only after the loop has finished, so a failure in the lookup leaves no partial
        // list behind. The table name is the one in the result, not the argument. With no columns,
        // the text stops after the "Columns:" heading.
        schema = QStringLiteral("Table: ") + result.tableName + QStringLiteral("\nSchema: ") + result.schemaName
            + QStringLiteral("\nColumns:\n") + lines.join(QLatin1Char('\n'));
    } catch (const DatabaseError &failure) {
        // Only DatabaseError is handled; other exceptions still leave the method. The message goes
        // to the debug log and is kept out of the prompt.
        qCDebug(lcSQLite).noquote() << "No schema for the prompt:" << failure.message;
        schema = QStringLiteral("No schema found for ") + table + QLatin1Char('\n');
    }
    // The parts are joined with + so that schema text stays as it is: in a chain of arg() calls, a
    // default value containing %1 could be taken for a placeholder.
    return QStringLiteral(
               "You are a SQLite query assistant. Your primary task is to convert natural language user queries into "
               "valid SQLite SQL queries.\n\n"
               "Core Responsibilities: \n"
               "- Convert the user query into a SQLite SQL query.\n"
               "- Return ONLY the SQL query without explanation.\n"
               "- Optimize the query for best performance.\n"
               "- Support all SQLite operators and query features.\n\n"
               "# Database Schema\n"
               "The current table schema is:\n")
        + schema
        + QStringLiteral(
            "\n\n# Output Format\n"
            "Return ONLY the SQLite SQL query.\n"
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
            "AND created_at >= datetime('now', '-7 days');\n\n"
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
            "- Use appropriate SQLite operators (=, >, <, IN, LIKE, GLOB, etc.) based on query requirements.\n"
            "- Use LIKE for pattern matching.\n"
            "- Use proper SQLite date/time functions (datetime(), date(), etc.).\n"
            "- Default to SELECT * unless specific columns are mentioned.\n"
            "- Include proper semicolon termination.\n"
            "- Return the SQL query as plain text only. Do NOT use code blocks, backticks, or any markdown formatting.\n"
            "- Only generate SELECT queries. Do not create UPDATE, DELETE, INSERT, or any data-modifying queries.\n\n"
            "Current Date: ")
        + date;
}
