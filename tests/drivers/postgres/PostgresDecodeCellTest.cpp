#include "support/QStringPrinting.h"

#include "drivers/postgres/PostgresCellDecoding.h"
#include "drivers/postgres/PostgresParameterBinding.h"

#include <gtest/gtest.h>

#include <stdexcept>

using postgres::decodeCell;
using postgres::postgresCellTypes;

namespace {

const QString columnName = QStringLiteral("c");

PgCell cellOf(const QByteArray &bytes, quint32 type, int format)
{
    PgCell cell;
    cell.data = bytes.constData();
    cell.length = int(bytes.size());
    cell.typeOid = type;
    cell.format = format;
    cell.columnName = &columnName;
    return cell;
}

// The cell as the driver keeps it: decoded into a result of one column and read back.
QueryRowInfo decoded(const PgCell &cell)
{
    QueryResult result(QList<QueryColumnInfo>{{columnName, QStringLiteral("any"), std::nullopt, 0}});
    const PgCellTypes types = postgresCellTypes(result, 0, cell.typeOid, cell.format);
    QueryCellWriter writer = result.appendEmptyRows(1);
    decodeCell(cell, writer, 0, 0, types);
    const std::optional<QueryRowInfo> info = result.cell(0, qsizetype(0));
    if (!info)
        throw std::logic_error("no cell written");
    return *info;
}

} // namespace

// Cells the server does not send to this driver (text format, odd lengths) still read by the rules.
TEST(PostgresDecodeCell, EdgeCases)
{
    const struct {
        QByteArray bytes;
        quint32 type;
        int format;
        const char *text;
        const char *dataType;
        const char *formatName;
    } cases[] = {
        // The mixed case is pinned on purpose: the decoder's own table keeps short lower-case
        // names for some types (int2, uuid, date) and upper-case ones for others (TEXT, JSONB),
        // and a change to any of them changes the type every such cell reports.
        {QByteArray::fromHex("7fff"), 21, 1, "32767", "int2", "binary"},
        {"t", 16, 0, "true", "bool", "text"},
        {"-42", 23, 0, "-42", "int4", "text"},
        {"", 25, 0, "", "TEXT", "text"},
        {"A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", 2950, 0, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "uuid", "text"},
        {"$1.00", 790, 0, "$1.00", "money", "text"},
        {QByteArray::fromHex("0000000000003039"), 790, 1, "123.45", "money", "binary"},
        {QByteArray::fromHex("fffffffffffffffb"), 790, 1, "-0.05", "money", "binary"},
        {QByteArray::fromHex("0000000000000064"), 790, 1, "1", "money", "binary"},
        {"happy", 16385, 1, "happy", "UNKNOWN 16385", "binary"},
        {"{\"a\":1}", 3802, 0, "{\"a\":1}", "JSONB", "text"},
        {QByteArray::fromHex("0000000a8c172500"), 1083, 1, "12:35:00", "TIME", "binary"},
        {QByteArray::fromHex("00000000"), 1082, 1, "2000-01-01", "date", "binary"},
        {QByteArray::fromHex("ffffffff"), 1082, 1, "1999-12-31", "date", "binary"},
        // numeric 0.00001234 and -1000000 in the binary form
        {QByteArray::fromHex("0001fffe0000000804d2"), 1700, 1, "0.00001234", "numeric", "binary"},
        {QByteArray::fromHex("00010001400000000064"), 1700, 1, "-1000000", "numeric", "binary"},
        // the numeric values that are no number, in both forms
        {QByteArray::fromHex("00000000c0000000"), 1700, 1, "NaN", "numeric", "binary"},
        {QByteArray::fromHex("00000000d0000000"), 1700, 1, "Infinity", "numeric", "binary"},
        {QByteArray::fromHex("00000000f0000000"), 1700, 1, "-Infinity", "numeric", "binary"},
        {"NaN", 1700, 0, "NaN", "numeric", "text"},
        {"Infinity", 1700, 0, "Infinity", "numeric", "text"},
        {"-Infinity", 1700, 0, "-Infinity", "numeric", "text"},
        {"-12.50", 1700, 0, "-12.50", "numeric", "text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QueryRowInfo info = decoded(cellOf(c.bytes, c.type, c.format));
        ASSERT_TRUE(info.value());
        EXPECT_EQ(info.value()->description(), QString::fromLatin1(c.text));
        EXPECT_EQ(info.dataType(), QString::fromLatin1(c.dataType));
        EXPECT_EQ(info.format(), QString::fromLatin1(c.formatName));
    }
    PgCell null = cellOf({}, 16385, 1);
    null.data = nullptr;
    const QueryRowInfo nothing = decoded(null);
    EXPECT_FALSE(nothing.value());
    EXPECT_EQ(nothing.dataType(), "nil");
    EXPECT_FALSE(nothing.format());

    const struct {
        QByteArray bytes;
        quint32 type;
        int format;
    } failures[] = {
        {QByteArray::fromHex("02"), 3802, 1},      // jsonb version 2
        {QByteArray::fromHex("0102"), 16, 1},      // bool of two bytes
        {"x", 16, 0},                              // bool text other than t or f
        {"{1,2}", 1007, 0},                        // arrays only in binary form
        {QByteArray::fromHex("0000"), 23, 1},      // int4 of two bytes
        {QByteArray::fromHex("00000000"), 1083, 1}, // time needs 8 bytes
        {"not-a-uuid", 2950, 0},
        {QByteArray::fromHex("00000000e0000000"), 1700, 1}, // no numeric has this sign
    };
    for (const auto &f : failures)
        EXPECT_THROW(decoded(cellOf(f.bytes, f.type, f.format)), PgDecodingError) << f.bytes.toHex().constData();
}
