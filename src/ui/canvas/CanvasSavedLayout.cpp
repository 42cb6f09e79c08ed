#include "ui/canvas/CanvasSavedLayout.h"

#include "model/JsonCoding.h"

#include <QUrl>

namespace {

QString keyPart(const std::optional<QString> &text)
{
    return text ? QString::fromLatin1(QUrl::toPercentEncoding(*text, {}, "_")) : QString();
}

QString schemaPart(const std::optional<QString> &schema)
{
    const QString all = QStringLiteral("all");
    if (!schema)
        return all;
    // A schema named "all" must not take the whole database's layout.
    const QString part = keyPart(schema);
    return part == all ? QStringLiteral("%61ll") : part;
}

const QString &tableName(const CanvasNode &node)
{
    static const QString none;
    const ERDTableData *table = node.kind.erdTableData();
    return table ? table->tableName : none;
}

} // namespace

QString CanvasSavedLayout::key(const QString &keychainId, const std::optional<QString> &database,
                               const std::optional<QString> &schema)
{
    return QStringLiteral("erdLayout_") + keychainId + QLatin1Char('_') + keyPart(database) + QLatin1Char('_')
           + schemaPart(schema);
}

void CanvasSavedLayout::apply(CanvasDocument &document, const nlohmann::ordered_json &saved)
{
    if (!saved.is_object() || document.nodes.isEmpty())
        return;
    // An object of objects of numbers, or nothing at all.
    for (const auto &[name, member] : saved.items()) {
        if (!member.is_object())
            return;
        for (const auto &[coordinate, value] : member.items())
            if (!value.is_number())
                return;
    }

    qsizetype restored = 0;
    for (CanvasNode &node : document.nodes) {
        const auto member = saved.find(json_coding::toStd(tableName(node)));
        if (member == saved.end())
            continue;
        const auto x = member->find("x");
        const auto y = member->find("y");
        if (x == member->end() || y == member->end())
            continue;
        node.position = {x->get<double>(), y->get<double>()};
        ++restored;
    }
    if (restored == 0 || restored == document.nodes.size())
        return;
    // Tables added since the save go on a staircase where they are easy to find.
    int step = 0;
    for (CanvasNode &node : document.nodes) {
        if (saved.contains(json_coding::toStd(tableName(node))))
            continue;
        node.position = {120.0 + 40 * step, 120.0 + 40 * step};
        ++step;
    }
}

nlohmann::ordered_json CanvasSavedLayout::encode(const CanvasDocument &document)
{
    nlohmann::ordered_json layout = nlohmann::ordered_json::object();
    for (const CanvasNode &node : document.nodes)
        layout[json_coding::toStd(tableName(node))] = {{"x", node.position.x}, {"y", node.position.y}};
    return layout;
}
