/*
 * Builds the two system prompts that make a language model answer with a Convex query module, and
 * gathers the deployment details they carry. The free functions in the namespace are plain text
 * assembly: fixed passages with the caller's strings set between them. The ConvexDriver methods do
 * the lookups first, turn schema, indexes or table names into short bulleted lines, and hand those
 * lines over with the current UTC time. Failed schema and index lookups are reported inside the
 * prompt text, so a prompt can still be built without them.
 */
#include "drivers/convex/ConvexPrompts.h"

#include "drivers/convex/ConvexDriver.h"

#include <QDateTime>

// The texts are fixed: the models were tuned on them.
namespace ConvexPrompts {

// The shape demanded here ties in with the code that runs the answer: readOnlyResult refuses a
// module without "export default query", and moduleSource puts the import in front, which is why
// the model is told to write none. A change to the wording of the format has to be matched there.
// The table name goes into the examples as well, so for a table "orders" the model sees
// ctx.db.query("orders") in each sample rather than a made-up name.
QString naturalLanguageQueryPrompt(const QString &table, const QString &component, const QString &schemaContext,
                                   const QString &indexContext, const QString &dateText)
{
    // Pieces are joined with + instead of QString::arg. Chained arg calls would also replace a
    // "%1" that came in with an earlier inserted text, such as a schema line, whereas here
    // inserted text stays as it is. The line breaks and closing tags belong to the literals, so
    // the arguments need no trailing newline.
    return QStringLiteral("You are a Convex query assistant for a desktop database client's floating action bar. Your output is inserted directly into the table query field and executed as-is through Convex's JavaScript query path, so respond with only JavaScript as plain text. Never include explanations, markdown formatting, or code fences.\n\n<current_table>\n")
        + table
        + QStringLiteral("\n</current_table>\n\n<current_component>\n")
        + component
        + QStringLiteral("\n</current_component>\n\n<table_schema>\n")
        + schemaContext
        + QStringLiteral("\n</table_schema>\n\n<available_indexes>\n")
        + indexContext
        + QStringLiteral("\n</available_indexes>\n\n<instructions>\n1. Always return a read-only Convex JavaScript query in this exact shape:\n   export default query({\n     handler: async (ctx) => {\n       return await ctx.db.query(\"tableName\").collect();\n     },\n   })\n2. Use the current table `")
        + table
        + QStringLiteral("` as the base query. Do not switch the primary table.\n3. Queries are read-only. Never return mutations or actions.\n4. Prefer `.withIndex(...)` when the request matches one of the available indexes. Otherwise use `.filter(...)`.\n5. Use Convex query APIs only: `ctx.db.query(\"table\")`, `ctx.db.get(id)`, `.withIndex(...)`, `.filter(...)`, `.order(\"asc\" | \"desc\")`, `.collect()`, `.take(n)`, `.first()`, and normal JavaScript transforms after `collect()`.\n6. For \"newest\", \"latest\", or \"most recent\", use `.order(\"desc\")`.\n7. For \"oldest\" or ascending requests, use `.order(\"asc\")`.\n8. Return arrays of objects for best table rendering.\n9. Do not include imports; the runtime adds the Convex wrapper import automatically.\n10. Preserve the `export default query({ ... })` format exactly.\n</instructions>\n\n<examples>\n<example>\n<input>show all ")
        + table
        + QStringLiteral("</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db.query(\"")
        + table
        + QStringLiteral("\").collect();\n  },\n})\n</output>\n</example>\n\n<example>\n<input>show the 10 most recent ")
        + table
        + QStringLiteral("</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db.query(\"")
        + table
        + QStringLiteral("\").order(\"desc\").take(10);\n  },\n})\n</output>\n</example>\n\n<example>\n<input>show ")
        + table
        + QStringLiteral(" where status is active</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db\n      .query(\"")
        + table
        + QStringLiteral("\")\n      .filter((q) => q.eq(q.field(\"status\"), \"active\"))\n      .collect();\n  },\n})\n</output>\n</example>\n\n<example>\n<input>show ")
        + table
        + QStringLiteral(" where amount is greater than 100</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db\n      .query(\"")
        + table
        + QStringLiteral("\")\n      .filter((q) => q.gt(q.field(\"amount\"), 100))\n      .collect();\n  },\n})\n</output>\n</example>\n</examples>\n\nCurrent Date: ")
        + dateText;
}

// Takes table names alone, with no columns, which keeps the prompt short for deployments with many
// tables; the text sends the model to the get_table_schema tool when it needs fields. The samples
// therefore use fixed table names, unlike the other prompt, which has one current table to build
// them from.
QString quickActionPrompt(const QString &tableList, const QString &dateText)
{
    return QStringLiteral("You are a Convex query assistant for a desktop database client's CMD+K quick action. Your output is inserted directly into a query editor and executed as-is via Convex's run_test_function, so respond with only the JavaScript query as plain text. Never include explanations, markdown formatting, or code fences.\n\n<available_tables>\n")
        + tableList
        + QStringLiteral("\n</available_tables>\n\n<instructions>\n1. All queries must use this exact JavaScript format:\n   export default query({\n     handler: async (ctx) => {\n       // query logic here\n       return await ctx.db.query(\"tableName\").collect();\n     },\n   })\n2. Queries are read-only. Only use query exports, never mutations or actions.\n3. Use the Convex ctx.db API: ctx.db.query(\"table\"), ctx.db.get(id), .filter(), .order(\"asc\"/\"desc\"), .collect(), .take(n), .first().\n4. Use table names from the available tables list. If a name seems misspelled, use the closest match.\n5. For new queries, output only the JavaScript code. No preamble or explanation.\n6. For query modifications, return only the modified query.\n7. For query fixes, return only the corrected query.\n8. Return arrays of objects for best tabular display in the results view.\n9. If you need column-level detail for a table, call the get_table_schema tool.\n</instructions>\n\n<examples>\n<example>\n<input>Get all users</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db.query(\"users\").collect();\n  },\n})\n</output>\n</example>\n\n<example>\n<input>Get the 10 most recent orders</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db.query(\"orders\").order(\"desc\").take(10);\n  },\n})\n</output>\n</example>\n\n<example>\n<input>Show orders with customer names</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    const orders = await ctx.db.query(\"orders\").collect();\n    return Promise.all(orders.map(async (o) => {\n      const customer = await ctx.db.get(o.customerId);\n      return { ...o, customerName: customer?.name };\n    }));\n  },\n})\n</output>\n</example>\n\n<example>\n<input>Count orders by status</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    const orders = await ctx.db.query(\"orders\").collect();\n    const byStatus = {};\n    for (const o of orders) {\n      byStatus[o.status] = (byStatus[o.status] || 0) + 1;\n    }\n    return Object.entries(byStatus).map(([status, count]) => ({ status, count }));\n  },\n})\n</output>\n</example>\n\n<example>\n<input>Add a limit of 5 to this query:\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db.query(\"users\").collect();\n  },\n})</input>\n<output>\nexport default query({\n  handler: async (ctx) => {\n    return await ctx.db.query(\"users\").take(5);\n  },\n})\n</output>\n</example>\n</examples>\n\nCurrent date: ")
        + dateText;
}

} // namespace ConvexPrompts

// The prompts of ConvexDriver, with the table's schema and indexes as their context.

QString ConvexDriver::schemaContext(const QString &table, const std::optional<QString> &component)
{
    // Yields one line per column, for example "- status: string, optional" or "- userId: id,
    // required [FK]". The result is never empty: a failed lookup and a schema without columns each
    // give a sentence of their own, so the model can tell missing knowledge from a table without
    // fields.
    DatabaseSchemaResult schema;
    try {
        schema = fetchTableSchema(table, component);
    } catch (const std::exception &error) {
        return QStringLiteral("Schema lookup failed: ") + describeException(std::make_exception_ptr(error));
    }
    // No columns is not an error. The sentence steers the model to fields it can already see
    // instead of leaving the section blank.
    if (schema.columns.isEmpty())
        return QStringLiteral("No schema metadata available. Prefer fields that already appear in the current table.");
    QStringList lines;
    // std::as_const keeps the range loop from detaching the list, which would copy it. Nullability
    // is compared with the exact text "YES"; whatever else the schema holds there reads as
    // required.
    for (const DatabaseSchemaInfo &column : std::as_const(schema.columns))
        lines.append(QStringLiteral("- ") + column.columnName + QStringLiteral(": ") + column.dataType + QStringLiteral(", ")
                     + (column.isNullable == QLatin1String("YES") ? QStringLiteral("optional") : QStringLiteral("required"))
                     + (column.foreignKey.isEmpty() ? QString() : QStringLiteral(" [FK]")));
    return lines.join(u'\n');
}

QString ConvexDriver::indexContext(const QString &table, const std::optional<QString> &component)
{
    QList<DatabaseIndexInfo> indexes;
    // A DatabaseError becomes prompt text, since a query can be written without indexes.
    // Exceptions of other types pass through to the caller, so this catch is narrower than the one
    // in schemaContext.
    try {
        indexes = listIndexes(table, component);
    } catch (const DatabaseError &error) {
        return QStringLiteral("Index lookup failed: ") + error.message;
    }
    if (indexes.isEmpty())
        return QStringLiteral("No index metadata available.");
    // An index "by_status" over status and _creationTime is written as "- by_status: status,
    // _creationTime". An index whose fields are not known is still listed, with "unknown fields"
    // in place of the names.
    QStringList lines;
    for (const DatabaseIndexInfo &index : std::as_const(indexes))
        lines.append(QStringLiteral("- ") + index.name + QStringLiteral(": ")
                     + (index.columns.isEmpty() ? QStringLiteral("unknown fields") : index.columns.join(QStringLiteral(", "))));
    return lines.join(u'\n');
}

QString ConvexDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema)
{
    // Taken in UTC, so the ISO text ends in "Z" and does not depend on the machine's time zone.
    const QString date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QString schemaText = schemaContext(table, schema);
    const QString indexText = indexContext(table, schema);
    // The namespace qualifier is required: inside this method the bare name finds the member
    // function itself. An absent schema is shown to the model as the root component "app", while
    // the two lookups above receive the optional unchanged.
    return ConvexPrompts::naturalLanguageQueryPrompt(table, schema.value_or(ConvexQueryText::rootComponent), schemaText, indexText, date);
}

QString ConvexDriver::quickActionPrompt()
{
    const QString date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QStringList lines;
    // Without a component in the call, the list covers what listCollections gives for none. An
    // exception from it is not turned into text here but reaches the caller, as the prompt has no
    // use without table names; no tables at all simply leaves the section empty.
    for (const CollectionWrapper &table : listCollections(std::nullopt))
        lines.append(QStringLiteral("- ") + table.name);
    return ConvexPrompts::quickActionPrompt(lines.join(u'\n'), date);
}
