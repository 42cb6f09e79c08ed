#include "support/QStringPrinting.h"
#include "support/ScopedSetUp.h"

#include "drivers/postgres/PostgresCellDecoding.h"
#include "drivers/postgres/PostgresTextFormatValues.h"
#include "drivers/postgres/PostgresParameterBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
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

QByteArray int8(qint64 value)
{
    QByteArray out;
    PgWire::appendInt64(out, value);
    return out;
}

// PostgreSQL's binary range: the flags byte, then each bound present as its size and bytes.
QByteArray rangeBytes(quint8 flags, const QList<QByteArray> &bounds)
{
    QByteArray out(1, char(flags));
    for (const QByteArray &bound : bounds) {
        PgWire::appendInt32(out, qint32(bound.size()));
        out.append(bound);
    }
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
    EXPECT_EQ(nothing.dataType(), "UNKNOWN 16385") << "a NULL is typed as its column";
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

// "char" holds one byte, which charout writes as the empty text (the zero byte), as itself (ASCII)
// or as a backslash and three octal digits: each byte reads so in binary, in text, inside an array,
// and each such text goes back as that byte.
TEST(PostgresDecodeCell, CharReadsAndGoesBackAsTheServerWritesIt)
{
    const struct {
        char byte;
        const char *written;
    } cases[] = {
        {'\0', ""}, {'a', "a"}, {'\\', "\\"}, {'"', "\""}, {'\x7f', "\x7f"},
        {'\x80', "\\200"}, {'\xc3', "\\303"}, {'\xff', "\\377"},
    };
    QList<std::optional<QByteArray>> elements;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        const QString written = QString::fromLatin1(c.written);
        const QueryRowInfo binary = decoded(cellOf(QByteArray(1, c.byte), 18, 1));
        ASSERT_TRUE(binary.value());
        EXPECT_EQ(binary.value()->text(), written);
        const QueryRowInfo text = decoded(cellOf(QByteArray(c.written), 18, 0));
        ASSERT_TRUE(text.value());
        EXPECT_EQ(text.value()->text(), written);
        const std::optional<PgParam> bound = postgres::bindValue(*binary.value(), QStringLiteral("c"), 18);
        ASSERT_TRUE(bound);
        EXPECT_TRUE(bound->binary);
        EXPECT_EQ(bound->bytes, QByteArray(1, c.byte));
        elements.append(QByteArray(1, c.byte));
    }
    elements.append(std::nullopt);
    // As array_out writes the same elements.
    const QString array = QStringLiteral("{\"\",a,\"\\\\\",\"\\\"\",\x7f,\"\\\\200\",\"\\\\303\",\"\\\\377\",NULL}");
    EXPECT_EQ(decoded(cellOf(arrayBytes(18, {{int(elements.size()), 1}}, elements), 1002, 1)).value()->text(), array);
    EXPECT_EQ(decoded(cellOf(array.toLatin1(), 1002, 0)).value()->text(), array);
    // The server's own reading of other texts: a longer text gives its first byte, é its first UTF-8 byte.
    for (const auto &[typed, byte] : {std::pair{"ab", 'a'}, std::pair{"\xc3\xa9", '\xc3'}, std::pair{"\\30", '\\'}})
        EXPECT_EQ(postgres::bindValueFromText(QVariant(QString::fromUtf8(typed)), QStringLiteral("c"), 18)->bytes, QByteArray(1, byte))
            << typed;
    EXPECT_THROW(decoded(cellOf(QByteArray("ab"), 18, 1)), PgDecodingError) << "a binary \"char\" is one byte";
}

// Ranges, dates before Christ and fractions of a second read as the server writes them, in a
// cell, an array and a range bound alike.
TEST(PostgresDecodeCell, RangesEraAndFractionsAsTheServerWritesThem)
{
    const ScopedTimeZone utc("UTC");
    // Flags: 0x01 empty, 0x02 lower bound inclusive, 0x04 upper inclusive, 0x08 no lower, 0x10 no upper.
    const QByteArray caesar = QByteArray::fromHex("ff1af9e8fb46d000");        // 0044-03-15 12:00:00 BC
    const QByteArray leapEnd = QByteArray::fromHex("0002b58cd363bfff");       // 2024-02-29 23:59:59.999999
    const QByteArray lowest = int8(std::numeric_limits<qint64>::min() + 1);
    const struct {
        const char *what;
        quint32 type;
        QByteArray bytes;
        const char *text;
    } cases[] = {
        {"int4range bounded", 3904, rangeBytes(0x02, {int4(1), int4(10)}), "[1,10)"},
        {"int4range empty", 3904, rangeBytes(0x01, {}), "empty"},
        {"int4range without lower bound", 3904, rangeBytes(0x08, {int4(5)}), "(,5)"},
        {"int4range without upper bound", 3904, rangeBytes(0x12, {int4(3)}), "[3,)"},
        {"int4range unbounded", 3904, rangeBytes(0x18, {}), "(,)"},
        {"int8range bounded", 3926, rangeBytes(0x02, {int8(-9000000000), int8(9000000000)}), "[-9000000000,9000000000)"},
        {"int8range empty", 3926, rangeBytes(0x01, {}), "empty"},
        {"int8range without upper bound", 3926, rangeBytes(0x12, {int8(3)}), "[3,)"},
        {"int4range[] of the three shapes", 3905,
         arrayBytes(3904, {{3, 1}}, {rangeBytes(0x02, {int4(1), int4(10)}), rangeBytes(0x01, {}), rangeBytes(0x08, {int4(5)})}),
         "{\"[1,10)\",empty,\"(,5)\"}"},
        {"date 44 BC", 1082, QByteArray::fromHex("fff49d7b"), "0044-03-15 BC"},
        {"date 1 BC", 1082, QByteArray::fromHex("fff4da8b"), "0001-01-01 BC"},
        {"date 1 AD", 1082, QByteArray::fromHex("fff4dbf9"), "0001-01-01"},
        {"the first date", 1082, QByteArray::fromHex("ffda97a7"), "4714-11-24 BC"},
        {"date[] before and after Christ", 1182, arrayBytes(1082, {{2, 1}}, {QByteArray::fromHex("fff49d7b"), int4(0)}),
         "{\"0044-03-15 BC\",2000-01-01}"},
        {"timestamp 44 BC", 1114, caesar, "0044-03-15 12:00:00 BC"},
        {"the first timestamp", 1114, QByteArray::fromHex("fd0f7cc1411fa000"), "4714-11-24 00:00:00 BC"},
        {"timestamp with six fraction digits", 1114, leapEnd, "2024-02-29 23:59:59.999999"},
        {"timestamp with half a second before 1970", 1114, QByteArray::fromHex("fffca2fec4c07ee0"), "1969-12-31 23:59:59.5"},
        {"timestamp of whole seconds", 1114, int8(0), "2000-01-01 00:00:00"},
        // Far before the server's range, a microsecond above -infinity: its seconds round down.
        {"the lowest timestamp short of -infinity", 1114, lowest, "290279-12-22 19:59:05.224193 BC"},
        {"timestamptz short of -infinity", 1184, lowest, "290279-12-22 19:59:05.224193Z BC"},
        {"timestamp[] holding it", 1115, arrayBytes(1114, {{1, 1}}, {lowest}), "{\"290279-12-22 19:59:05.224193 BC\"}"},
        {"timestamptz 44 BC", 1184, caesar, "0044-03-15 12:00:00Z BC"},
        {"timestamptz with a fraction", 1184, leapEnd, "2024-02-29 23:59:59.999999Z"},
        {"timestamp[] of both", 1115, arrayBytes(1114, {{2, 1}}, {caesar, leapEnd}),
         "{\"0044-03-15 12:00:00 BC\",\"2024-02-29 23:59:59.999999\"}"},
        {"tsrange of both", 3908, rangeBytes(0x02, {caesar, leapEnd}), "[\"0044-03-15 12:00:00 BC\",\"2024-02-29 23:59:59.999999\")"},
        {"tstzrange without upper bound", 3910, rangeBytes(0x12, {leapEnd}), "[\"2024-02-29 23:59:59.999999Z\",)"},
        {"daterange before Christ", 3912, rangeBytes(0x02, {QByteArray::fromHex("fff49d7b"), int4(0)}),
         "[\"0044-03-15 BC\",2000-01-01)"},
        // Seconds west of UTC: -1172 is local mean time in Amsterdam, the longest offset text.
        {"timetz whose offset holds seconds", 1266, int8(43200LL * 1000000) + int4(-1172), "12:00:00+00:19:32"},
        {"timetz at the widest offset", 1266, int8(0) + int4(-(15 * 3600 + 59 * 60 + 59)), "00:00:00+15:59:59"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QueryRowInfo info = decoded(cellOf(c.bytes, c.type, 1));
        ASSERT_TRUE(info.value());
        EXPECT_EQ(info.value()->description(), QString::fromUtf8(c.text));
    }
    const ScopedTimeZone kolkata("Asia/Kolkata");
    EXPECT_EQ(decoded(cellOf(QByteArray::fromHex("0000000000000001"), 1184, 1)).value()->description(),
              "2000-01-01 05:30:00.000001+0530");
    EXPECT_EQ(decoded(cellOf(rangeBytes(0x02, {int4(1), int4(10)}), 3904, 1)).dataType(), "INT4RANGE");
    // Before standard time a zone's offset may hold seconds, which the shown time holds too.
    const ScopedTimeZone amsterdam("Europe/Amsterdam");
    EXPECT_EQ(decoded(cellOf(int8(-3155673600LL * 1000000), 1184, 1)).value()->description(), "1900-01-01 00:19:32+00:19:32");

    // A range of bytes that are no range still fails the cell.
    const struct {
        const char *what;
        QByteArray bytes;
    } failures[] = {
        {"an empty range with a bound", rangeBytes(0x01, {int4(1)})},
        {"a bound of two bytes", rangeBytes(0x02, {QByteArray(2, 0), int4(1)})},
        {"a bound missing", rangeBytes(0x02, {int4(1)})},
    };
    for (const auto &f : failures)
        EXPECT_THROW(decoded(cellOf(f.bytes, 3904, 1)), PgDecodingError) << f.what;
}

// A text naming a date or time past what the server holds is none of the server's, and is kept as
// it came; the last the server holds still converts.
TEST(PostgresDecodeCell, TextsPastTheServersRangeAreNotConverted)
{
    const struct {
        quint32 type;
        const char *text;
        bool converts;
    } cases[] = {
        {1114, "294276-12-31 23:59:59.999999", true},
        {1114, "999999999-01-01 00:00:00", false},
        {1184, "999999999-01-01 00:00:00+00", false},
        {1082, "5874897-12-31", true},
        {1082, "999999999-01-01", false},
        {3908, "[\"999999999-01-01 00:00:00\",)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QByteArray binary;
        EXPECT_EQ(postgres::binaryFormOfText(c.type, c.text, binary), c.converts);
    }
}
