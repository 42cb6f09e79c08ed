#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// PostgreSQL columns whose values the driver reads only as text (the shipped extensions' types, bit,
// pg_lsn, the text search types, an array of a domain) beside columns of its own forms, for tests
// that read a table "source" of them and write what they show into its twin "twin".

// Each column of the table, and the value its first row holds.
inline const struct ShownColumn {
    const char *name;
    const char *type;
    const char *value;
} shownColumns[] = {
    {"e", "ean13", "'9780262033848'"}, {"i", "isbn", "'978-0-262-03384-8'"}, {"s", "seg", "'1.5 .. 2.5'"},
    {"h", "hstore", "'\"a\"=>\"1\", \"b c\"=>NULL'"}, {"l", "ltree", "'top.science'"}, {"q", "lquery", "'*.science.*'"},
    {"c", "cube", "'(1, 2),(3, 4)'"}, {"b", "bit(4)", "'1010'"}, {"vb", "varbit", "'10110'"}, {"vb0", "varbit", "''"},
    {"lsn", "pg_lsn", "'16/B374D848'"}, {"tv", "tsvector", "'a fat cat''s:1A'"}, {"tv0", "tsvector", "''"},
    {"tq", "tsquery", "'fat & (rat | cat)'"}, {"ds", "small[]", "'{42,NULL,-7}'"},
    {"n", "numeric", "1.50"}, {"m", "money", "'1234.56'"}, {"at", "timestamptz", "'2024-02-29 23:59:59+05:30'"},
    {"d", "date", "'2024-02-29'"}, {"f", "bool", "true"}, {"na", "numeric[]", "'{1.50,NULL}'"}, {"j", "jsonb", "'{\"k\": [1]}'"},
};

// The extensions and the domain in the test's own database, and the two tables; source holds one
// row of id 1.
inline QString shownColumnsSetUp()
{
    QStringList columns, values;
    for (const ShownColumn &column : shownColumns) {
        columns << QStringLiteral("%1 %2").arg(QString::fromLatin1(column.name), QString::fromLatin1(column.type));
        values << QString::fromUtf8(column.value);
    }
    return QStringLiteral("CREATE EXTENSION isn; CREATE EXTENSION seg; CREATE EXTENSION hstore; CREATE EXTENSION ltree;"
                          "CREATE EXTENSION cube; CREATE DOMAIN small AS int;"
                          "CREATE TABLE source (id int PRIMARY KEY, %1); CREATE TABLE twin (id int PRIMARY KEY, %1);"
                          "INSERT INTO source VALUES (1, %2)")
        .arg(columns.join(", "), values.join(", "));
}

// One row: per column, "true" where the twin holds the source's value (lquery, which has no
// equality, by its text).
inline QString shownColumnsCompared()
{
    QStringList same;
    for (const ShownColumn &column : shownColumns)
        same << QString::fromLatin1(QByteArrayView(column.type) == "lquery" ? "(s.%1::text IS NOT DISTINCT FROM t.%1::text)::text AS %1"
                                                                            : "(s.%1 IS NOT DISTINCT FROM t.%1)::text AS %1")
                    .arg(QString::fromLatin1(column.name));
    return QStringLiteral("SELECT %1 FROM source s, twin t").arg(same.join(", "));
}
