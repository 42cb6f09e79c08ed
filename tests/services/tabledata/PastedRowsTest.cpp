/*
 * Feeds pasted texts to the parser and compares the rows it returns, flattened to one string by
 * describe(), with the expected string of each case.
 */
#include "services/tabledata/PastedRows.h"

#include <gtest/gtest.h>

namespace {

// A row written as "column=value" pairs in schema order, "|" between rows.
QString describe(const QList<PastedRows::Row> &rows)
{
    // Cells that the parser left out do not appear at all, while one present without a value would
    // show as <null>. No expected text holds <null>, so a null that came through as a cell would
    // fail its case.
    QStringList out;
    for (const PastedRows::Row &row : rows) {
        QStringList cells;
        for (const auto &[column, value] : row)
            cells.append(column + QLatin1Char('=') + (value ? *value : QStringLiteral("<null>")));
        out.append(cells.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

TEST(PastedRows, ReadsJSONOrTabSeparatedText)
{
    const QStringList columns{"id", "name", "age"};
    // With three columns, "a\tb\tc\td" loses its fourth field, and "null\t  " gives only name,
    // holding two spaces. JSON that is not made of objects, such as [1, 2], lands whole in the
    // first column.
    const struct {
        const char *text;
        const char *rows;
    } cases[] = {
        {R"([{"id": 1, "name": "Ada"}, {"id": 2, "name": "Bo", "extra": true}])", "id=1 name=Ada | id=2 name=Bo"},
        {R"({"name": null, "id": 3})", "id=3"},
        {R"({"id": 12345678901234567890123, "age": 1.10})", "id=12345678901234567890123 age=1.10"},
        {R"({"name": {"a": [1, 2.50, "x\"y"], "b": {}}, "age": [] })", R"(name={"a":[1,2.50,"x\"y"],"b":{}} age=[])"},
        {R"({"id": -7, "name": true})", "id=-7 name=true"},
        {R"({"ID": 1})", ""},
        {"[]", "id=[]"},
        {"[1, 2]", "id=[1, 2]"},
        {"\"just text\"", "id=\"just text\""},
        {"1\tAlice\tNULL", "id=1 name=Alice"},
        {"1\t\t", "id=1"},
        {"a\tb\tc\td\r\n\r\nnull\t  \n", "id=a name=b age=c | name=  "},
        {"x\u2028y", "id=x | id=y"},
        {"{not json", "id={not json"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(PastedRows::parse(QString::fromUtf8(c.text), columns)), QString::fromUtf8(c.rows)) << c.text;
    EXPECT_FALSE(PastedRows::parseJSON("[{\"id\": 1}, 2]", columns)) << "an element that is no object";
    EXPECT_TRUE(PastedRows::parse("", columns).isEmpty());
}

} // namespace
