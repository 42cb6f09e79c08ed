/*
 * Writes new queries and repairs failing ones by talking to the GLM model, and prepares the
 * prompts and table lists for that. Both jobs take at most two rounds: the first offers the model
 * the schema tool, and if the model calls it, the lookups are answered from the database and a
 * second round without tools asks for the final text. Generation reports through a
 * TextPieceStream, while the fix returns one trimmed string. The remaining helpers find schema
 * names in a query and format tables and columns as text for the model. No state is kept between
 * calls; the database arrives as a QPointer and is checked again before each use.
 */
#include "services/ai/AIService.h"

#include "model/DatabaseError.h"
#include "services/DatabaseService.h"
#include "services/ai/AIErrors.h"
#include "services/ai/BedrockGLMService.h"
#include "services/ai/TextPieceStream.h"

#include <nlohmann/json.hpp>

namespace {

// A missing text and one of blanks alone both come out empty, so callers need a single test.
QString trimmedText(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The check holds only at the moment of the call. The service can be destroyed while a coroutine
// is suspended, so callers fetch the reference anew for each request and do not keep it across a
// co_await.
DatabaseService &requireDatabase(const QPointer<DatabaseService> &database)
{
    if (!database)
        throw DatabaseError(DatabaseError::Code::notConnected, QStringLiteral("No active database connection"));
    return *database;
}

BedrockGLMChatMessage userMessage(const QString &text)
{
    BedrockGLMChatMessage message;
    message.role = BedrockGLMChatMessage::Role::user;
    message.content = text;
    return message;
}

// Newlines go between the parts only, with none at the end. An empty part gives a blank line: "a",
// "", "b" becomes "a", an empty line, then "b".
QString joinedLines(const QStringList &parts)
{
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// Query generation

std::shared_ptr<TextPieceStream> AIService::generateQuery(BedrockGLMService &glm, QString prompt,
                                                          std::optional<QString> selectedText,
                                                          QPointer<DatabaseService> database)
{
    // The stream is returned while the exchange is still running, and nobody awaits the task, so
    // results and errors alike have to travel through the stream. The coroutine starts at once:
    // with a null database, fail() has been called before this method returns. The coroutine holds
    // its own reference to the stream, but only a plain pointer to glm, which must outlive the
    // run.
    auto stream = std::make_shared<TextPieceStream>();
    runGeneration(&glm, std::move(prompt), std::move(selectedText), std::move(database), stream);
    return stream;
}

QString AIService::generationUserText(const QString &prompt, const std::optional<QString> &selectedText)
{
    // The trimmed copy serves for the test alone. A selection of blanks counts as none, while a
    // real one is inserted untouched below, so its indentation reaches the model.
    if (trimmedText(selectedText).isEmpty())
        return prompt;
    return joinedLines({QStringLiteral("User prompt: ") + prompt, QString(), QStringLiteral("<selected_text>"),
                        *selectedText, QStringLiteral("</selected_text>"), QString(),
                        QStringLiteral("Consider the selected text when generating the query. If the prompt refers to "
                                       "modifying, fixing, or working with existing code, use the selected text as the "
                                       "base and preserve its current query format unless the user explicitly asks to "
                                       "change it.")});
}

// The arguments are taken by value because the coroutine goes on after generateQuery has returned
// and its caller's variables may be gone. Each path ends the stream exactly once, with finish() or
// with fail(), so a new early exit must do the same or the reader is left waiting.
QCoro::Task<void> AIService::runGeneration(BedrockGLMService *glm, QString prompt, std::optional<QString> selectedText,
                                           QPointer<DatabaseService> database, std::shared_ptr<TextPieceStream> stream)
{
    try {
        // Inside the try, so a missing database connection ends up in the stream like a failure of
        // the model.
        const QString systemPrompt = co_await requireDatabase(database).quickActionSystemPrompt(prompt);
        // Lists built apart from the co_await: GCC 12 miscompiles brace lists inside one.
        QList<BedrockGLMChatMessage> messages;
        messages.append(userMessage(generationUserText(prompt, selectedText)));
        QList<BedrockGLMToolDefinition> tools;
        tools.append(getTableSchemaTool());
        // This round is not streamed: whether the model wants the tool is decided from the
        // complete message.
        const BedrockGLMChatResult first =
            co_await glm->chat(messages, systemPrompt, tools, maxTokens, model, temperature, false);
        const QList<BedrockGLMToolCall> calls = first.assistantMessage.toolCalls.value_or(QList<BedrockGLMToolCall>());
        if (calls.isEmpty()) {
            // Without tool calls the first answer is the final one. It goes out as a single piece,
            // and an empty answer pushes nothing before the stream is finished.
            if (first.assistantMessage.content && !first.assistantMessage.content->isEmpty())
                stream->push(*first.assistantMessage.content);
            stream->finish();
            co_return;
        }
        // The assistant message that made the calls must precede their results, because each
        // result refers back to a call by its id.
        messages.append(first.assistantMessage);
        // No default schema is passed here, so when the model names none, the lookup gets none
        // either.
        messages.append(co_await executeToolCalls(calls, database, std::nullopt));
        // Capturing the shared pointer by value keeps the stream alive for as long as the handler
        // exists.
        const BedrockGLMService::TextHandler onText = [stream](const QString &piece) { stream->push(piece); };
        // The empty tool list offers no further lookup, which limits the exchange to two rounds.
        co_await glm->streamChat(messages, systemPrompt, QList<BedrockGLMToolDefinition>(), maxTokens, model,
                                 temperature, false, onText);
        stream->finish();
    } catch (...) {
        // The exception is passed on as it is, so the reader of the stream can still tell its
        // type.
        stream->fail(std::current_exception());
    }
}

// Error fix

QCoro::Task<QString> AIService::fixQueryError(BedrockGLMService &glm, QString systemPrompt, QString userMessageText,
                                              QPointer<DatabaseService> database, std::optional<QString> defaultSchema)
{
    // The conversation is built as in runGeneration, but nothing is caught here: failures of the
    // model client reach whoever awaits the task. Failed schema lookups do not, since
    // executeGetTableSchema turns them into text.
    QList<BedrockGLMChatMessage> messages;
    messages.append(userMessage(userMessageText));
    QList<BedrockGLMToolDefinition> tools;
    tools.append(getTableSchemaTool());
    const BedrockGLMChatResult first = co_await glm.chat(messages, systemPrompt, tools, maxTokens, model, temperature, true);
    const QList<BedrockGLMToolCall> calls = first.assistantMessage.toolCalls.value_or(QList<BedrockGLMToolCall>());
    // An answer without content gives an empty string, so the caller has to expect one before
    // replacing a query with it.
    if (calls.isEmpty())
        co_return trimmedText(first.assistantMessage.content);
    messages.append(first.assistantMessage);
    // The default schema given by the caller stands in when the model names no schema of its own.
    messages.append(co_await executeToolCalls(calls, database, defaultSchema));
    // Only the content of this second answer is used; tool calls in it would not be carried out.
    const BedrockGLMChatResult second = co_await glm.chat(messages, systemPrompt, QList<BedrockGLMToolDefinition>(),
                                                          maxTokens, model, temperature, true);
    co_return trimmedText(second.assistantMessage.content);
}

// Each tag stands on its own line with a blank line between the two blocks. The texts are joined
// and not run through arg(), so a LIKE '%1' in the query is left as typed.
QString AIService::errorFixUserMessage(const QString &query, const QString &errorDescription)
{
    return joinedLines({QStringLiteral("<query>"), query, QStringLiteral("</query>"), QString(),
                        QStringLiteral("<error>"), errorDescription, QStringLiteral("</error>")});
}

namespace {

// Shared by all three prompts; only the comment syntax differs, because an explanation has to be a
// valid comment in the language of the query.
QString outputRules(const QString &commentKind)
{
    return joinedLines({
        QStringLiteral("Output rules:"),
        QStringLiteral("- Respond with the corrected query only."),
        QStringLiteral("- Do not wrap it in markdown code fences: no ```, ```sql, ```javascript or ```js."),
        QStringLiteral("- Write no prose before or after the query."),
        QStringLiteral("- If an explanation is unavoidable, put it in %1 inside the query.").arg(commentKind),
        QStringLiteral("- The first and last characters of your response must belong to the query itself."),
    });
}

// Tags and texts share a line here, unlike in errorFixUserMessage, so a query of several lines
// begins right after its opening tag.
QString example(const QString &query, const QString &error, const QString &output)
{
    return joinedLines({QStringLiteral("<example>"), QStringLiteral("<query>") + query + QStringLiteral("</query>"),
                        QStringLiteral("<error>") + error + QStringLiteral("</error>"),
                        QStringLiteral("<output>") + output + QStringLiteral("</output>"), QStringLiteral("</example>")});
}

// Sections are separated by a blank line and the lines within one by a single newline. Only fixed
// sentences go through arg(), with the database type as their value; table names and the schema
// are joined in, so percent signs in them survive. The quoted form asked for in rule 4 and used in
// the last example is the one tableLine writes for PostgreSQL, so a change of one should be
// carried over to the other.
QString sqlPrompt(const QString &databaseType, const QString &tables, const QString &selectedSchema)
{
    return QStringList{
        QStringLiteral("You fix broken %1 queries for the Tavo SQL editor. Your response replaces the user's query "
                       "text in the editor and is executed immediately.")
            .arg(databaseType),
        outputRules(QStringLiteral("SQL comments (-- or /* */)")),
        joinedLines({
            QStringLiteral("Fix rules:"),
            QStringLiteral("1. Make the minimal change that resolves the error; keep the user's comments, whitespace, "
                           "casing and aliases."),
            QStringLiteral("2. Match table names against <available_tables> to catch typos and wrong casing."),
            QStringLiteral("3. Return exactly one syntactically valid %1 statement.").arg(databaseType),
            QStringLiteral("4. For PostgreSQL and Supabase, keep schema-qualified references (\"schema\".\"table\") and "
                           "use that form for tables outside the public schema."),
        }),
        joinedLines({
            QStringLiteral("<schema_context>"),
            QStringLiteral("Selected schema: ") + selectedSchema,
            QStringLiteral("Keep PostgreSQL identifiers double-quoted when they are shown double-quoted in the "
                           "available tables or in the user's query."),
            QStringLiteral("</schema_context>"),
        }),
        joinedLines({QStringLiteral("<available_tables>"), tables, QStringLiteral("</available_tables>")}),
        example(QStringLiteral("SELECT emial FROM users;"), QStringLiteral("column \"emial\" does not exist"),
                QStringLiteral("SELECT email FROM users;")),
        example(QStringLiteral("SELECT * FROM ordres WHERE total > 100;"),
                QStringLiteral("relation \"ordres\" does not exist"),
                QStringLiteral("SELECT * FROM orders WHERE total > 100;")),
        example(QStringLiteral("SELECT * FROM invoices;"), QStringLiteral("relation \"invoices\" does not exist"),
                QStringLiteral("SELECT * FROM \"billing\".\"invoices\";")),
    }
        .join(QStringLiteral("\n\n"));
}

// There is no schema section, so the editor's schema does not reach this prompt. The list is
// tagged available_collections, and rule 3 refers to it by that name; the two must stay the same.
QString mongoPrompt(const QString &collections)
{
    return QStringList{
        QStringLiteral("You fix broken MongoDB queries for the Tavo query editor. Your response replaces the user's "
                       "query text in the editor and is executed immediately."),
        outputRules(QStringLiteral("JavaScript comments (// or /* */)")),
        joinedLines({
            QStringLiteral("Fix rules:"),
            QStringLiteral("1. Make the minimal change that resolves the error; keep the user's formatting and comments."),
            QStringLiteral("2. Return a read-only expression: a find, an aggregate or a chained read operation on a "
                           "collection."),
            QStringLiteral("3. Match collection names against <available_collections> to catch typos."),
            QStringLiteral("4. Return exactly one valid MongoDB expression."),
        }),
        joinedLines({QStringLiteral("<available_collections>"), collections, QStringLiteral("</available_collections>")}),
        example(QStringLiteral("db.usres.find(where { age: { $gt: 30 } })"),
                QStringLiteral("SyntaxError: missing ) after argument list"),
                QStringLiteral("db.users.find({ age: { $gt: 30 } })")),
        example(QStringLiteral("db.orders.find({}).sort(createdAt: -1)"),
                QStringLiteral("SyntaxError: missing ) after argument list"),
                QStringLiteral("db.orders.find({}).sort({ createdAt: -1 })")),
    }
        .join(QStringLiteral("\n\n"));
}

// Like the MongoDB prompt it leaves out the schema and asks for a read-only result. The examples
// are built line by line because the faults lie inside a complete wrapper: a doubled comma after
// the handler in the first, an unquoted desc in the second.
QString convexPrompt(const QString &tables)
{
    return QStringList{
        QStringLiteral("You fix broken Convex queries for the Tavo query editor. Your response replaces the user's "
                       "query text in the editor and is executed immediately."),
        outputRules(QStringLiteral("JavaScript comments (// or /* */)")),
        joinedLines({
            QStringLiteral("Fix rules:"),
            QStringLiteral("1. Make the minimal change that resolves the error; keep the user's variable names, "
                           "formatting and comments."),
            QStringLiteral("2. Keep the default-exported query wrapper and return a read-only query: no mutations, no "
                           "actions."),
            QStringLiteral("3. Match table names against <available_tables> to catch typos."),
            QStringLiteral("4. Return exactly one valid Convex JavaScript query."),
        }),
        joinedLines({QStringLiteral("<available_tables>"), tables, QStringLiteral("</available_tables>")}),
        example(joinedLines({QStringLiteral("export default query({"),
                             QStringLiteral("  handler: async (ctx) => {"),
                             QStringLiteral("    return await ctx.db.query(\"messages\").take(10)"),
                             QStringLiteral("  },,"), QStringLiteral("});")}),
                QStringLiteral("SyntaxError: Unexpected token ','"),
                joinedLines({QStringLiteral("export default query({"),
                             QStringLiteral("  handler: async (ctx) => {"),
                             QStringLiteral("    return await ctx.db.query(\"messages\").take(10);"),
                             QStringLiteral("  },"), QStringLiteral("});")})),
        example(joinedLines({QStringLiteral("export default query({"),
                             QStringLiteral("  handler: async (ctx) => {"),
                             QStringLiteral("    return await ctx.db.query(\"tasks\").order(desc).collect();"),
                             QStringLiteral("  },"), QStringLiteral("});")}),
                QStringLiteral("ReferenceError: desc is not defined"),
                joinedLines({QStringLiteral("export default query({"),
                             QStringLiteral("  handler: async (ctx) => {"),
                             QStringLiteral("    return await ctx.db.query(\"tasks\").order(\"desc\").collect();"),
                             QStringLiteral("  },"), QStringLiteral("});")})),
    }
        .join(QStringLiteral("\n\n"));
}

} // namespace

QString AIService::errorFixSystemPrompt(const QString &databaseType, const QString &availableTables,
                                        const std::optional<QString> &editorSchema)
{
    // Lower case is used for the comparison only. A type other than the two below gets the SQL
    // prompt, which shows its name in the spelling that was passed in.
    const QString kind = databaseType.toLower();
    if (kind == QLatin1String("convex"))
        return convexPrompt(availableTables);
    if (kind == QLatin1String("mongodb"))
        return mongoPrompt(availableTables);
    // A missing or blank schema is written as "none", so the line in the prompt is not left
    // without a value.
    return sqlPrompt(databaseType, availableTables, normalizedSchema(editorSchema).value_or(QStringLiteral("none")));
}

// The schema tool

const BedrockGLMToolDefinition &AIService::getTableSchemaTool()
{
    // Built on the first call and shared afterwards, which makes it sound to return a reference.
    // The property names here must match the keys executeGetTableSchema reads, and only table_name
    // is required, since that method has a fallback for the schema.
    static const BedrockGLMToolDefinition tool{
        QStringLiteral("get_table_schema"),
        QStringLiteral("Get the complete schema information for a specific table including column names, data types, "
                       "constraints, and relationships"),
        JSONValue::Object{
            {QStringLiteral("type"), "object"},
            {QStringLiteral("properties"),
             JSONValue::Object{
                 {QStringLiteral("table_name"),
                  JSONValue::Object{{QStringLiteral("type"), "string"},
                                    {QStringLiteral("description"), "The name of the table to get schema information for"}}},
                 {QStringLiteral("schema_name"),
                  JSONValue::Object{{QStringLiteral("type"), "string"},
                                    {QStringLiteral("description"),
                                     "The schema/database name (optional, will use current schema if not provided)"}}},
             }},
            {QStringLiteral("required"), JSONValue::Array{"table_name"}},
        }};
    return tool;
}

// Calls are answered one after another, and the results keep the order of the calls. A bad name,
// broken arguments or a failed lookup becomes the text of its result, so one faulty call does not
// stop the others.
QCoro::Task<QList<BedrockGLMChatMessage>> AIService::executeToolCalls(QList<BedrockGLMToolCall> calls,
                                                                       QPointer<DatabaseService> database,
                                                                       std::optional<QString> defaultSchema)
{
    QList<BedrockGLMChatMessage> results;
    for (const BedrockGLMToolCall &call : calls) {
        QString text;
        if (call.name == getTableSchemaTool().name) {
            QVariantMap arguments;
            const QByteArray bytes = call.arguments.toUtf8();
            // The last argument turns exceptions off: malformed JSON gives a discarded value, for
            // which is_object() is false. The map then stays empty and the model reads "Error:
            // Invalid arguments for get_table_schema". An array such as ["users"] takes the same
            // path.
            const auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                              nullptr, false);
            if (parsed.is_object())
                arguments = JSONValue::toAny(JSONValue::objectFromJson(parsed));
            text = co_await executeGetTableSchema(arguments, database, defaultSchema);
        } else {
            // Every call gets an answer, or the next request carries a call without a result.
            text = QStringLiteral("Error: Unknown tool: ") + call.name;
        }
        BedrockGLMChatMessage result;
        result.role = BedrockGLMChatMessage::Role::tool;
        result.content = text;
        // The id ties this answer to its call; the name alone could not tell two calls of the same
        // tool apart.
        result.toolCallId = call.id;
        result.name = call.name;
        results.append(result);
    }
    co_return results;
}

QCoro::Task<QString> AIService::executeGetTableSchema(QVariantMap arguments, QPointer<DatabaseService> database,
                                                      std::optional<QString> defaultSchema)
{
    const QVariant tableValue = arguments.value(QStringLiteral("table_name"));
    // A missing key yields an invalid QVariant, which fails the type test just as a number does,
    // so {"table_name": 5} is refused and not converted to "5".
    if (arguments.isEmpty() || tableValue.metaType().id() != QMetaType::QString)
        co_return QStringLiteral("Error: Invalid arguments for get_table_schema");
    const QString table = tableValue.toString();
    const QVariant schemaValue = arguments.value(QStringLiteral("schema_name"));
    std::optional<QString> schema;
    // A schema of another type is ignored without an error, and a blank one counts as absent. With
    // a default of "billing", both "  " and 7 lead to a lookup in billing.
    if (schemaValue.metaType().id() == QMetaType::QString)
        schema = normalizedSchema(schemaValue.toString());
    if (!schema)
        schema = defaultSchema;

    DatabaseSchemaResult result;
    // The try also covers requireDatabase, so a connection closed in the meantime is reported to
    // the model as text, for example "Error retrieving schema for table 'users': ...", and the
    // conversation can go on.
    try {
        result = co_await requireDatabase(database).fetchTableSchema(table, schema, false);
    } catch (...) {
        co_return QStringLiteral("Error retrieving schema for table '") + table + QStringLiteral("': ") +
            aiErrorDescription(std::current_exception());
    }
    // The heading uses the names from the result, which need not be spelled as the model asked for
    // them.
    co_return formatTableSchema(result.tableName, result.schemaName, result.columns);
}

// Writes a heading and then one line per column, with the markers in a fixed order. A numeric
// column with precision 10 and scale 2 that is required and defaults to 0 reads "- total:
// numeric(10,2) NOT NULL DEFAULT 0". Without a schema name that heading line is dropped, and a
// table without columns ends after "Columns (0):" and a blank line.
QString AIService::formatTableSchema(const QString &tableName, const QString &schemaName,
                                     const QList<DatabaseSchemaInfo> &columns)
{
    QString text = QStringLiteral("Table: ") + tableName + QLatin1Char('\n');
    if (!schemaName.isEmpty())
        text += QStringLiteral("Schema: ") + schemaName + QLatin1Char('\n');
    text += QStringLiteral("Columns (%1):\n\n").arg(columns.size());
    for (const DatabaseSchemaInfo &column : columns) {
        text += QStringLiteral("- ") + column.columnName + QStringLiteral(": ") + column.dataType;
        // Scale is written only together with a precision: 10 alone gives (10), and a scale alone
        // gives nothing.
        if (column.numericPrecision) {
            text += QLatin1Char('(') + QString::number(*column.numericPrecision);
            if (column.numericScale)
                text += QLatin1Char(',') + QString::number(*column.numericScale);
            text += QLatin1Char(')');
        }
        // Only the exact text "NO" marks the column as required; with another value the line
        // simply carries no marker.
        if (column.isNullable == QLatin1String("NO"))
            text += QStringLiteral(" NOT NULL");
        if (column.columnDefault)
            text += QStringLiteral(" DEFAULT ") + *column.columnDefault;
        if (!column.primaryKeyConstraints().isEmpty())
            text += QStringLiteral(" [PRIMARY KEY]");
        for (const ConstraintInfo &foreignKey : column.foreignKeyConstraints()) {
            // A foreign key with no known target table is passed over. One with a table but no
            // columns still gives "[FK -> users]", and several keys on a column give several
            // markers.
            if (!foreignKey.referencedTable)
                continue;
            text += QStringLiteral(" [FK -> ") + *foreignKey.referencedTable;
            if (foreignKey.referencedColumns && !foreignKey.referencedColumns->isEmpty())
                text += QLatin1Char('(') + foreignKey.referencedColumns->join(QStringLiteral(", ")) + QLatin1Char(')');
            text += QLatin1Char(']');
        }
        if (!column.uniqueConstraints().isEmpty())
            text += QStringLiteral(" [UNIQUE]");
        // The comment comes last because it is free text; a marker placed after it could be read
        // as part of it.
        if (column.comment)
            text += QStringLiteral(" -- ") + *column.comment;
        text += QLatin1Char('\n');
    }
    return text;
}

// Table context

bool AIService::usesPostgresBehaviour(const QString &databaseType)
{
    // The whole lowercased name is compared, so "Supabase" matches, while a longer name such as
    // "postgresql" does not.
    const QString kind = databaseType.toLower();
    return kind == QLatin1String("postgres") || kind == QLatin1String("supabase");
}

QCoro::Task<QString> AIService::availableTablesContext(QString query, QString databaseType,
                                                       QPointer<DatabaseService> database,
                                                       std::optional<QString> editorSchema)
{
    // For the PostgreSQL kinds, several schemas are searched, including those the query mentions;
    // for the others the query text plays no part and one fetch is enough. A failed fetch is not
    // caught, so it ends the whole list and reaches the awaiting caller.
    QStringList lines;
    if (usesPostgresBehaviour(databaseType)) {
        for (const QString &schema : schemasToSearch(query, editorSchema)) {
            // The database is checked on each pass, since it may have gone away while the previous
            // schema was being fetched.
            const QList<CollectionWrapper> tables = co_await requireDatabase(database).fetchCollections(schema);
            for (const CollectionWrapper &table : tables)
                lines.append(tableLine(table, databaseType, schema));
        }
        // tableLine prefers the schema a table reports over the one searched, so two searches that
        // return the same table give identical lines; only the first is kept.
        lines = uniqueLines(lines);
    } else {
        // The editor's schema is passed on as it came, without trimming, unlike in the branch
        // above.
        const QList<CollectionWrapper> tables = co_await requireDatabase(database).fetchCollections(editorSchema);
        for (const CollectionWrapper &table : tables)
            lines.append(tableLine(table, databaseType, editorSchema));
    }
    co_return lines.join(QLatin1Char('\n'));
}

std::optional<QString> AIService::resolveSchema(const QString &query, const QString &databaseType,
                                                const std::optional<QString> &editorSchema)
{
    // A schema written in the query wins over the editor's: with "billing"."invoices" in the text
    // and public in the editor, the result is billing. If the query names several, the first one
    // counts.
    if (usesPostgresBehaviour(databaseType)) {
        const QStringList quoted = quotedSchemaNames(query);
        if (!quoted.isEmpty())
            return quoted.first();
    }
    return normalizedSchema(editorSchema);
}

// Reduces the ways of saying "no schema" to nullopt: a missing, empty or blank text. A real name
// loses its outer spaces, so " billing " becomes "billing".
std::optional<QString> AIService::normalizedSchema(const std::optional<QString> &schema)
{
    const QString text = trimmedText(schema);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The order is the editor's schema, then those quoted in the query, then public, each listed once.
// With sales in the editor and "billing" and "sales" in the query, the result is sales, billing,
// public. The comparison respects case, and since public is added when absent, the list is not
// empty.
QStringList AIService::schemasToSearch(const QString &query, const std::optional<QString> &editorSchema)
{
    QStringList schemas;
    if (const auto editor = normalizedSchema(editorSchema))
        schemas.append(*editor);
    for (const QString &name : quotedSchemaNames(query)) {
        if (!schemas.contains(name))
            schemas.append(name);
    }
    if (!schemas.contains(QStringLiteral("public")))
        schemas.append(QStringLiteral("public"));
    return schemas;
}

// Collects the first name of each pair of quoted names joined by a dot, going by that shape alone.
// In "billing"."invoices"."id" the pair billing and invoices is consumed together, so "id" is next
// read as a name of its own, has no dot after it and adds nothing. An unquoted billing.invoices is
// not picked up.
QStringList AIService::quotedSchemaNames(const QString &query)
{
    QStringList names;
    auto skipSpace = [&query](qsizetype at) {
        while (at < query.size() && query.at(at).isSpace())
            ++at;
        return at;
    };
    qsizetype at = 0;
    while (at < query.size()) {
        if (query.at(at) != QLatin1Char('"')) {
            ++at;
            continue;
        }
        const auto first = parseQuotedIdentifier(query, at);
        // A quote without a partner is stepped over, and the search goes on with the next
        // character.
        if (!first) {
            ++at;
            continue;
        }
        // Moving past the first name at once guarantees progress even when no dot or second name
        // follows.
        at = first->second;
        qsizetype next = skipSpace(at);
        if (next < query.size() && query.at(next) == QLatin1Char('.')) {
            // Spaces are allowed on both sides of the dot, so "billing" . "invoices" is found too.
            next = skipSpace(next + 1);
            if (next < query.size() && query.at(next) == QLatin1Char('"')) {
                if (const auto second = parseQuotedIdentifier(query, next)) {
                    // Names keep the order in which they first appear, which resolveSchema relies
                    // on when it takes the first.
                    if (!names.contains(first->first))
                        names.append(first->first);
                    // Skipping the second name keeps a table from being taken for the schema of
                    // the column that follows it.
                    at = second->second;
                }
            }
        }
    }
    return names;
}

// The position must be that of the opening quote, which is not checked here. The result holds the
// name without its quotes and the index just after the closing one, where the caller resumes.
std::optional<std::pair<QString, qsizetype>> AIService::parseQuotedIdentifier(const QString &text, qsizetype position)
{
    QString name;
    qsizetype at = position + 1;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('"')) {
            // Two quotes in a row stand for one inside the name and do not end it. Read from index
            // 0, "a""b" gives the name a"b and the index 6. The length test comes first so that a
            // closing quote at the very end is not followed by a read past the text.
            if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('"')) {
                name += c;
                at += 2;
                continue;
            }
            return std::pair{name, at + 1};
        }
        name += c;
        ++at;
    }
    // The text ended before a closing quote, so the characters gathered so far are dropped.
    return std::nullopt;
}

QString AIService::quoteIdentifier(const QString &name)
{
    QString doubled = name;
    // Inner quotes are doubled before the outer ones are added, or those would be doubled as well.
    // a"b becomes "a""b", which parseQuotedIdentifier reads back as a"b.
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString AIService::tableLine(const CollectionWrapper &table, const QString &databaseType,
                             const std::optional<QString> &schemaName)
{
    QString name = table.name;
    if (usesPostgresBehaviour(databaseType)) {
        // The choice depends on whether the table has a schema at all, not on its text: an empty
        // one still displaces schemaName, and the name then stays plain and unquoted.
        const std::optional<QString> schema = table.schema ? table.schema : schemaName;
        if (schema && !schema->isEmpty())
            name = quoteIdentifier(*schema) + QLatin1Char('.') + quoteIdentifier(table.name);
    }
    // For a table invoices in billing with the type "table", PostgreSQL kinds give -
    // "billing"."invoices" (table), and the others give - invoices (table).
    return QStringLiteral("- ") + name + QStringLiteral(" (") + table.type + QLatin1Char(')');
}

QStringList AIService::uniqueLines(const QStringList &lines)
{
    // The set only answers whether a line was seen; it has no order, so the list carries the
    // sequence. The lines a, b, a come back as a, b.
    QStringList unique;
    QSet<QString> seen;
    for (const QString &line : lines) {
        if (!seen.contains(line)) {
            seen.insert(line);
            unique.append(line);
        }
    }
    return unique;
}
