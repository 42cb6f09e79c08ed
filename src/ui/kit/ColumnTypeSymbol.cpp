/*
 * Maps a column's type name to a symbol and the height it is drawn at. The lookup lowercases the
 * name, walks an ordered table of test and symbol pairs and returns the first hit, or a question
 * mark when no row matches. The table is only read once built, so the result depends on the name
 * alone.
 */
#include "ui/kit/ColumnTypeSymbol.h"

#include <QStringList>

#include <array>
#include <functional>

namespace {

struct Rule {
    std::function<bool(const QString &)> matches;
    ColumnTypeSymbol symbol;
};

bool equalsOneOf(const QString &type, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (type == QLatin1String(name))
            return true;
    return false;
}

bool contains(const QString &type, const char *word)
{
    return type.contains(QLatin1String(word));
}

bool beginsWith(const QString &type, const char *word)
{
    return type.startsWith(QLatin1String(word));
}

// Order matters where tests overlap: text before numbers (tinytext), "int" before everything
// after it (interval, point), dates before times (timestamp, datetime).
const std::array<Rule, 13> &rules()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The array size must equal the row count: more rows won't compile, and fewer leave an
    // empty test that throws when called.
    static const std::array<Rule, 13> table{{
        {[](const QString &t) {
             // "var" anywhere in the name is enough, so varbinary lands here too.
             return contains(t, "text") || beginsWith(t, "char") || contains(t, "varchar") || contains(t, "var")
                    || beginsWith(t, "string");
         },
         {QStringLiteral("textformat.alt"), 10}},
        {[](const QString &t) { return contains(t, "int") || contains(t, "short") || contains(t, "tiny") || t == u"id"; },
         {QStringLiteral("number"), 12}},
        {[](const QString &t) {
             // Whole names only, so "real" can't catch a longer name that merely contains it.
             return equalsOneOf(t, {"numeric", "decimal", "real", "double precision", "float", "money", "double", "float64"});
         },
         {QStringLiteral("dollarsign"), 13}},
        {[](const QString &t) { return t == u"enum"; }, {QStringLiteral("list.bullet"), 13}},
        {[](const QString &t) { return beginsWith(t, "unknown"); }, {QStringLiteral("tag"), 14}},
        {[](const QString &t) { return equalsOneOf(t, {"bool", "boolean"}); }, {QStringLiteral("switch.2"), 14}},
        {[](const QString &t) { return t == u"xml"; }, {QStringLiteral("ellipsis.curlybraces"), 13}},
        {[](const QString &t) { return beginsWith(t, "timestamp") || beginsWith(t, "date") || t == u"year"; },
         {QStringLiteral("calendar"), 13}},
        {[](const QString &t) { return contains(t, "time"); }, {QStringLiteral("clock"), 14}},
        {[](const QString &t) { return t == u"uuid"; }, {QStringLiteral("barcode"), 12}},
        {[](const QString &t) { return equalsOneOf(t, {"json", "jsonb", "object", "record"}); },
         {QStringLiteral("curlybraces"), 13}},
        {[](const QString &t) { return t == u"array"; }, {QStringLiteral("square.stack"), 13}},
        {[](const QString &t) { return equalsOneOf(t, {"bytea", "bytes"}); }, {QStringLiteral("cpu"), 12}},
    }};
    return table;
}

} // namespace

ColumnTypeSymbol columnTypeSymbolName(const QString &dataType)
{
    // The table's words are lowercase and compared case-sensitively; without this "BIGINT" would
    // miss the "int" row.
    const QString type = dataType.toLower();
    for (const Rule &rule : rules())
        if (rule.matches(type))
            return rule.symbol;
    return {QStringLiteral("questionmark.circle"), 14};
}
