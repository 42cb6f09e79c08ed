/*
 * Reads the fields of an outline row by trying the possible alternatives of its variant, and
 * hashes rows in line with their equality. Alternatives that lack a field give an empty value.
 */
#include "ui/sidebar/TablesOutlineRow.h"

QString tableKey(const std::optional<QString> &schema, const QString &name)
{
    // An absent and an empty schema give the same key: both turn "users" into ":users".
    return schema.value_or(QString()) + QLatin1Char(':') + name;
}

QString Row::name() const
{
    if (const auto *t = as<Table>())
        return t->name;
    if (const auto *c = as<Column>())
        return c->name;
    if (const auto *f = as<Function>())
        return f->name;
    return {};
}

std::optional<QString> Row::schema() const
{
    if (const auto *t = as<Table>())
        return t->schema;
    if (const auto *f = as<Function>())
        return f->schema;
    return std::nullopt;
}

QString Row::type() const
{
    // A column row answers too, with its data type text.
    if (const auto *t = as<Table>())
        return t->type;
    if (const auto *c = as<Column>())
        return c->type;
    if (const auto *f = as<Function>())
        return f->type;
    return {};
}

QString Row::tableKey() const
{
    if (const auto *t = as<Table>())
        return ::tableKey(t->schema, t->name);
    if (const auto *c = as<Column>())
        return c->tableKey;
    if (const auto *s = as<ColumnStatus>())
        return s->tableKey;
    return {};
}

// Covers each field that equality compares, so equal rows hash alike. The kind goes in first,
// which separates a table from a function with the same name, schema and type.
size_t qHash(const Row &row, size_t seed)
{
    // An absent schema hashes apart from an empty one, as it compares.
    const auto optionalHash = [](const std::optional<QString> &text, size_t s) {
        return text ? qHash(*text, s ^ 0x5bd1e995u) : s ^ 0x27d4eb2du;
    };
    seed = qHashMulti(seed, int(row.kind()));
    if (const auto *t = row.as<Row::Table>())
        return optionalHash(t->schema, qHashMulti(seed, t->name, t->type));
    if (const auto *c = row.as<Row::Column>())
        return qHashMulti(seed, c->tableKey, c->name, c->type, c->icon);
    if (const auto *s = row.as<Row::ColumnStatus>())
        return qHashMulti(seed, s->tableKey, s->title);
    if (const auto *f = row.as<Row::Function>())
        return optionalHash(f->schema, qHashMulti(seed, f->name, f->type));
    return seed;
}
