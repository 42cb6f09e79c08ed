#include "services/agent/AgentToolCallDisplay.h"

#include "platform/Graphemes.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct TitledLabel {
    const char *prefix; // joined to the title when one is given
    const char *fallback;
};

// Tools whose label is their "title" argument, with a prefix, or a fixed text without one.
const QHash<QString, TitledLabel> &titledLabels()
{
    static const QHash<QString, TitledLabel> labels{
        {QStringLiteral("set_notebook_info"), {"Setting title: ", "Setting notebook info"}},
        {QStringLiteral("create_chart_block"), {"", "Chart"}},
        {QStringLiteral("create_single_value_block"), {"", "Single Value"}},
        {QStringLiteral("create_text_block"), {"", "Text block"}},
        {QStringLiteral("create_query_block"), {"", "Query block"}},
        {QStringLiteral("update_chart_block"), {"Updating: ", "Updating chart"}},
        {QStringLiteral("update_single_value_block"), {"Updating: ", "Updating metric"}},
        {QStringLiteral("update_text_block"), {"Updating: ", "Updating text block"}},
        {QStringLiteral("update_query_block"), {"Updating: ", "Updating query"}},
    };
    return labels;
}

const QHash<QString, QString> &fixedLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("list_databases"), QStringLiteral("Listing databases")},
        {QStringLiteral("open_query_tab"), QStringLiteral("Opening results in a query tab")},
        {QStringLiteral("list_notebook_blocks"), QStringLiteral("Listing existing blocks")},
    };
    return labels;
}

std::optional<QString> stringArgument(const QJsonObject &arguments, const QString &key)
{
    const QJsonValue value = arguments.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// "get_convex_query_guide" reads "Get Convex Query Guide".
QString capitalizedWords(const QString &toolName)
{
    QStringList words = toolName.split(u'_');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

QString label(const QString &toolName, const QJsonObject &arguments)
{
    if (const auto fixed = fixedLabels().constFind(toolName); fixed != fixedLabels().constEnd())
        return *fixed;
    if (const auto titled = titledLabels().constFind(toolName); titled != titledLabels().constEnd()) {
        if (const auto title = stringArgument(arguments, QStringLiteral("title")))
            return QString::fromUtf8(titled->prefix) + *title;
        return QString::fromUtf8(titled->fallback);
    }
    if (toolName == u"list_tables") {
        if (const auto schema = stringArgument(arguments, QStringLiteral("schema_name")))
            return QStringLiteral("Listing tables in ") + *schema;
        return QStringLiteral("Listing all tables");
    }
    if (toolName == u"get_table_schema") {
        if (const auto table = stringArgument(arguments, QStringLiteral("table_name")))
            return QStringLiteral("Reading ") + *table + QStringLiteral(" schema");
        return QStringLiteral("Reading table schema");
    }
    if (toolName == u"run_query" || toolName == u"run_write_query") {
        const QString preview = queryPreview(stringArgument(arguments, QStringLiteral("query")).value_or(QString()));
        if (!preview.isEmpty())
            return preview;
        return toolName == u"run_query" ? QStringLiteral("Running query") : QStringLiteral("Modifying data");
    }
    if (toolName == u"arrange_dashboard") {
        const QJsonValue blocks = arguments.value(QStringLiteral("blocks"));
        const qsizetype count = blocks.isArray() ? blocks.toArray().size() : 0;
        return QStringLiteral("Arranging %1 blocks").arg(count);
    }
    return capitalizedWords(toolName);
}

} // namespace

ToolCallDisplayInfo toolCallDisplayInfo(const QString &toolName, const QString &argumentsJSON)
{
    const QJsonDocument document = QJsonDocument::fromJson(argumentsJSON.toUtf8());
    const QJsonObject arguments = document.isObject() ? document.object() : QJsonObject();
    return {label(toolName, arguments), toolSymbolName(toolName)};
}

QString toolSymbolName(const QString &toolNameOrGroupKey)
{
    static const QHash<QString, QString> symbols{
        {QStringLiteral("list_databases"), QStringLiteral("cylinder.split.1x2")},
        {QStringLiteral("list_tables"), QStringLiteral("tablecells")},
        {QStringLiteral("get_table_schema"), QStringLiteral("square.stack.3d.up")},
        {QStringLiteral("run_query"), QStringLiteral("rectangle.and.text.magnifyingglass")},
        {QStringLiteral("run_write_query"), QStringLiteral("pencil.and.list.clipboard")},
        {QStringLiteral("open_query_tab"), QStringLiteral("rectangle.badge.plus")},
        {QStringLiteral("set_notebook_info"), QStringLiteral("text.document")},
        {QStringLiteral("list_notebook_blocks"), QStringLiteral("list.bullet")},
        {QStringLiteral("create_chart_block"), QStringLiteral("chart.bar")},
        {QStringLiteral("update_chart_block"), QStringLiteral("chart.bar")},
        {QStringLiteral("create_block"), QStringLiteral("chart.bar")},
        {QStringLiteral("create_single_value_block"), QStringLiteral("numbers.rectangle")},
        {QStringLiteral("update_single_value_block"), QStringLiteral("numbers.rectangle")},
        {QStringLiteral("create_text_block"), QStringLiteral("text.append")},
        {QStringLiteral("update_text_block"), QStringLiteral("text.append")},
        {QStringLiteral("create_query_block"), QStringLiteral("terminal")},
        {QStringLiteral("update_query_block"), QStringLiteral("terminal")},
        {QStringLiteral("update_block"), QStringLiteral("pencil")},
        {QStringLiteral("arrange_dashboard"), QStringLiteral("rectangle.3.group")},
    };
    return symbols.value(toolNameOrGroupKey, QStringLiteral("gearshape"));
}

QString toolGroupKey(const QString &toolName)
{
    static const QRegularExpression blockTool(QStringLiteral("^(create|update)_(chart|text|single_value|query)_block$"));
    const QRegularExpressionMatch match = blockTool.match(toolName);
    return match.hasMatch() ? match.captured(1) + QStringLiteral("_block") : toolName;
}

QString toolGroupTitle(const QString &toolNameOrGroupKey)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("list_databases"), QStringLiteral("Listing databases")},
        {QStringLiteral("list_tables"), QStringLiteral("Exploring database")},
        {QStringLiteral("get_table_schema"), QStringLiteral("Reading schema")},
        {QStringLiteral("run_query"), QStringLiteral("Querying data")},
        {QStringLiteral("run_write_query"), QStringLiteral("Modifying data")},
        {QStringLiteral("open_query_tab"), QStringLiteral("Opening results")},
        {QStringLiteral("set_notebook_info"), QStringLiteral("Setting up notebook")},
        {QStringLiteral("list_notebook_blocks"), QStringLiteral("Reading notebook")},
        {QStringLiteral("create_block"), QStringLiteral("Building visualizations")},
        {QStringLiteral("update_block"), QStringLiteral("Updating block")},
        {QStringLiteral("arrange_dashboard"), QStringLiteral("Arranging dashboard")},
    };
    return titles.value(toolGroupKey(toolNameOrGroupKey), QStringLiteral("Processing"));
}

QString queryPreview(const QString &statement)
{
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"));
    QString preview = statement.trimmed();
    if (preview.isEmpty())
        return {};
    preview.replace(whitespaceRun, QStringLiteral(" "));
    if (graphemeCount(preview) > 60)
        return graphemePrefix(preview, 57) + QStringLiteral("...");
    return preview;
}
