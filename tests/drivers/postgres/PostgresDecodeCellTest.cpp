#include "support/QStringPrinting.h"

#include "drivers/postgres/PostgresCellDecoding.h"
#include "drivers/postgres/PostgresParameterBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// PostgreSQL's binary array: one {size, lower bound} per dimension, the elements in order (none
// for NULL).
QByteArray arrayBytes(quint32 elementType, const QList<std::pair<int, int>> &dimensions,
                      const QList<std::optional<QByteArray>> &elements)
{
    QByteArray out;
    PgWire::appendInt32(out, qint32(dimensions.size()));
    PgWire::appendInt32(out, std::any_of(elements.begin(), elements.end(), [](const auto &e) { return !e; }) ? 1 : 0);
    PgWire::appendInt32(out, qint32(elementType));
    for (const auto &[size, lowerBound] : dimensions) {
        PgWire::appendInt32(out, size);
        PgWire::appendInt32(out, lowerBound);
    }
    for (const std::optional<QByteArray> &element : elements) {
        PgWire::appendInt32(out, element ? qint32(element->size()) : -1);
        if (element)
            out.append(*element);
    }
    return out;
}

QByteArray int4(qint32 value)
{
    QByteArray out;
    PgWire::appendInt32(out, value);
    return out;
}

} // namespace

// Types this driver does not know (the database's own: enums, composites, domains, their arrays)
// show as arrays when their bytes are exactly one, as text when readable, else as hex; never as
// raw bytes. Arrays of known types read exactly or fail the cell.
TEST(PostgresDecodeCell, UnknownTypesAndArrayShapes)
{
    constexpr quint32 madeType = 16390, madeArrayType = 16391;
    const QByteArray labels = arrayBytes(madeType, {{3, 1}}, {QByteArray("sad"), QByteArray("so so"), std::nullopt});
    const struct {
        const char *what;
        QByteArray bytes;
        quint32 type;
        const char *text;
    } cases[] = {
        {"an enum label", "happy", madeType, "happy"},
        {"empty text", "", madeType, ""},
        {"text with a tab and a line break", "a\tb\nc", madeType, "a\tb\nc"},
        {"a number's binary form", int4(7), madeType, "\\x00000007"},
        {"invalid UTF-8", "\xff\xfe", madeType, "\\xfffe"},
        {"a control character", "a\x01" "b", madeType, "\\x610162"},
        {"an enum array", labels, madeArrayType, "{sad,\"so so\",NULL}"},
        {"an array of numbers of a domain", arrayBytes(madeType, {{1, 1}}, {int4(1)}), madeArrayType, "{\"\\\\x00000001\"}"},
        {"an array header and one byte more", labels + "x", madeArrayType, nullptr},
        {"an array header with an element too few", labels.left(labels.size() - 4), madeArrayType, nullptr},
        {"an empty array", arrayBytes(madeType, {}, {}), madeArrayType, "{}"},
        {"int4[] over two dimensions from 0", arrayBytes(23, {{2, 0}, {1, 1}}, {int4(1), std::nullopt}), 1007, "[0:1][1:1]={{1},{NULL}}"},
        {"box[] with its own delimiter", arrayBytes(603, {{2, 1}}, {QByteArray(32, 0), QByteArray(32, 0)}), 1020,
         "{(0,0),(0,0);(0,0),(0,0)}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QueryRowInfo info = decoded(cellOf(c.bytes, c.type, 1));
        ASSERT_TRUE(info.value());
        const QString expected = c.text ? QString::fromUtf8(c.text) : "\\x" + QString::fromLatin1(c.bytes.toHex());
        EXPECT_EQ(info.value()->description(), expected);
        EXPECT_EQ(info.value()->kind(), DatabaseValue::Kind::String);
    }

    const QByteArray numbers = arrayBytes(23, {{2, 1}}, {int4(1), int4(2)});
    QByteArray badFlag = numbers;
    badFlag[7] = 2;
    const struct {
        const char *what;
        QByteArray bytes;
        quint32 type;
    } failures[] = {
        {"one byte more", numbers + "x", 1007},
        {"an element too few", numbers.left(numbers.size() - 8), 1007},
        {"an int4 element of two bytes", arrayBytes(23, {{1, 1}}, {QByteArray(2, 0)}), 1007},
        {"a has-nulls flag of 2", badFlag, 1007},
        {"seven dimensions", arrayBytes(23, QList<std::pair<int, int>>(7, {1, 1}), {int4(1)}), 1007},
        {"a bool element of 2", arrayBytes(16, {{1, 1}}, {QByteArray(1, 2)}), 1000},
        {"a timetz zone beyond 16 hours", QByteArray(8, 0) + QByteArray::fromHex("80000000"), 1266},
        {"a numeric element with no numeric's sign", arrayBytes(1700, {{1, 1}}, {QByteArray::fromHex("00000000e0000000")}), 1231},
    };
    for (const auto &f : failures)
        EXPECT_THROW(decoded(cellOf(f.bytes, f.type, 1)), PgDecodingError) << f.what;
}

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
        {"$1.00", 790, 0, "1", "money", "text"},
        {"-$1,234.50", 790, 0, "-1234.5", "money", "text"},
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
        // text-format cells read as their binary form would
        {"-12.50", 1700, 0, "-12.5", "numeric", "text"},
        {"{1,2}", 1007, 0, "{1,2}", "INTEGER[]", "text"},
        {"{1.50,NULL}", 1231, 0, "{1.5,NULL}", "NUMERIC[]", "text"},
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
        {QByteArray::fromHex("0000"), 23, 1},      // int4 of two bytes
        {QByteArray::fromHex("00000000"), 1083, 1}, // time needs 8 bytes
        {"not-a-uuid", 2950, 0},
        {QByteArray::fromHex("00000000e0000000"), 1700, 1}, // no numeric has this sign
    };
    for (const auto &f : failures)
        EXPECT_THROW(decoded(cellOf(f.bytes, f.type, f.format)), PgDecodingError) << f.bytes.toHex().constData();
}
