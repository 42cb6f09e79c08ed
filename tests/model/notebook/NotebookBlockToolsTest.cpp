/*
 * Checks the tool definitions for creating and updating notebook blocks by reading their JSON
 * input schemas. Small helpers turn JSON values into plain lists and maps, and a value of the
 * wrong kind reads as empty. The central rule is that an update tool equals its create tool plus a
 * required block_id; the other tests look at the value lists and at what the schemas may not
 * contain. Creates and updates are matched by position, so both lists must keep the same order of
 * kinds.
 */
#include "model/notebook/NotebookBlockTools.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// Falls back to one shared empty object, which is static because a reference to it is returned.
const Object &object(const JSONValue &value)
{
    static const Object empty;
    return value.objectValue() ? *value.objectValue() : empty;
}

// An element that is no string becomes a visible placeholder, which keeps the list length and
// makes a comparison with the expected names fail.
QStringList strings(const JSONValue &value)
{
    QStringList list;
    if (const Array *array = value.arrayValue())
        for (const JSONValue &element : *array)
            list << (element.stringValue() ? *element.stringValue() : QStringLiteral("<not a string>"));
    return list;
}

QStringList names(const QList<BedrockGLMToolDefinition> &definitions)
{
    QStringList list;
    for (const auto &definition : definitions)
        list << definition.name;
    return list;
}

const Object &properties(const BedrockGLMToolDefinition &definition)
{
    return object(definition.inputSchema.at("properties"));
}

TEST(NotebookBlockTools, EightToolsInKindOrder)
{
    const auto creates = notebook_block_tools::createToolDefinitions();
    const auto updates = notebook_block_tools::updateToolDefinitions();
    EXPECT_EQ(names(creates), (QStringList{"create_chart_block", "create_text_block", "create_single_value_block",
                                           "create_query_block"}));
    EXPECT_EQ(names(updates), (QStringList{"update_chart_block", "update_text_block", "update_single_value_block",
                                           "update_query_block"}));
    EXPECT_EQ(notebook_block_tools::createToolDefinitions(), creates);
    EXPECT_EQ(notebook_block_tools::updateToolDefinitions(), updates);

    for (qsizetype i = 0; i < creates.size(); ++i) {
        EXPECT_EQ(creates[i].inputSchema.size(), 3u);
        EXPECT_EQ(*creates[i].inputSchema.at("type").stringValue(), "object");
        Object expected = properties(creates[i]);
        expected.erase("block_id");
        Object updated = properties(updates[i]);
        // Stops the test here when block_id is absent, because the next line looks it up.
        ASSERT_TRUE(updated.count("block_id"));
        EXPECT_EQ(*object(updated.at("block_id")).at("type").stringValue(), "string");
        updated.erase("block_id");
        EXPECT_EQ(updated, expected) << updates[i].name.toStdString();
        // The order counts too: block_id stands first, then the create tool's required names as
        // they are.
        EXPECT_EQ(strings(updates[i].inputSchema.at("required")),
                  QStringList{"block_id"} + strings(creates[i].inputSchema.at("required")));
    }
    // Index 2 is the single value tool. It also has a filters property, which is optional and so
    // not listed here.
    EXPECT_EQ(strings(updates[2].inputSchema.at("required")),
              (QStringList{"block_id", "title", "connection_keychain_id", "connection_name", "database_type",
                           "database_name", "table_name", "column", "aggregation"}));
}

TEST(NotebookBlockTools, ValueListsComeFromTheEnumerations)
{
    const auto chart = notebook_block_tools::createToolDefinition(NotebookBlockKind::chart);
    const Object &chartType = object(properties(chart).at("chart_type"));
    const QStringList types = strings(chartType.at("enum"));
    EXPECT_EQ(types.size(), 13);
    EXPECT_EQ(types.first(), "bar");
    EXPECT_TRUE(types.contains("area"));
    EXPECT_FALSE(types.contains("groupedColumn") || types.contains("stackedArea"));
    for (const QString &example : strings(chartType.at("examples")))
        EXPECT_TRUE(types.contains(example)) << example.toStdString() << " is offered as an example";

    for (NotebookBlockKind kind : {NotebookBlockKind::chart, NotebookBlockKind::singleValue}) {
        const Object &filters = object(properties(notebook_block_tools::createToolDefinition(kind)).at("filters"));
        const Object &item = object(filters.at("items"));
        // No field of a filter item is mandatory, and the key is then absent altogether, not an
        // empty list.
        EXPECT_FALSE(item.count("required"));
        const QStringList operators = strings(object(object(item.at("properties")).at("operator")).at("enum"));
        EXPECT_EQ(operators.size(), 9);
        EXPECT_TRUE(operators.contains("not equals") && operators.contains("is not null"));
    }
    EXPECT_EQ(strings(object(properties(notebook_block_tools::createToolDefinition(NotebookBlockKind::singleValue))
                                 .at("aggregation"))
                          .at("enum")),
              (QStringList{"sum", "average", "count", "countDistinct", "min", "max", "none"}));
}

TEST(NotebookBlockTools, OnlyRowLimitIsAnIntegerAndNothingCarriesBounds)
{
    // A std::function is used because the lambda calls itself. The argument where grows into a
    // dotted path such as create_chart_block.chart_type, so a failure names the property.
    std::function<void(const Object &, const QString &)> walk = [&](const Object &schema, const QString &where) {
        for (const char *key : {"default", "minimum", "maximum"})
            EXPECT_FALSE(schema.count(QString::fromLatin1(key))) << where.toStdString() << " has " << key;
        if (const auto found = schema.find("properties"); found != schema.end())
            for (const auto &[name, property] : object(found->second)) {
                // A property without a type, or whose type is no string, gives a null pointer and
                // counts as not an integer.
                const QString *type = object(property).count("type") ? object(property).at("type").stringValue() : nullptr;
                // Works both ways: row_limit has to be an integer, and no other property reached
                // here may be one.
                EXPECT_EQ(type && *type == "integer", name == "row_limit") << name.toStdString();
                walk(object(property), where + "." + name);
            }
    };
    for (const auto &definition :
         notebook_block_tools::createToolDefinitions() + notebook_block_tools::updateToolDefinitions())
        walk(definition.inputSchema, definition.name);
    const auto query = notebook_block_tools::createToolDefinition(NotebookBlockKind::query);
    EXPECT_FALSE(strings(query.inputSchema.at("required")).contains("output_name"));
    // The exact wording is pinned, capitals and dash included, so rephrasing this part of the
    // description needs a change here too.
    EXPECT_TRUE(notebook_block_tools::createToolDefinition(NotebookBlockKind::text).description.contains(
        QStringLiteral("prose only — NEVER include markdown tables (| col | col |)")));
}

} // namespace
