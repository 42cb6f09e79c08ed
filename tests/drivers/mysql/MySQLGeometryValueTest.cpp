#include "drivers/mysql/MySQLGeometryValue.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <limits>

using mysql::coordinateText;
using mysql::geometryText;
using mysql::splitGeometryText;

namespace {

std::optional<QString> textOfHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return geometryText(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// Each expected text is what MariaDB's ST_AsText wrote for the same double.
TEST(MySQLGeometryValue, CoordinatesReadAsTheServerWritesThem)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {1.5, "1.5"},
        {-2, "-2"},
        {0, "0"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e14, "100000000000000"},
        {1e15, "1e15"},
        {1e16, "1e16"},
        {123456789012345678.0, "1.2345678901234568e17"},
        {1234567890123456.7, "1234567890123456.8"},
        {123456.7890123, "123456.7890123"},
        {1e-5, "0.00001"},
        {-0.000123, "-0.000123"},
        {1e-15, "0.000000000000001"},
        {1e-16, "1e-16"},
        {2.0 / 3 * 1e-10, "0.00000000006666666666666667"},
        {1.2345678901234567e-14, "0.000000000000012345678901234567"},
        {1.5e22, "1.5e22"},
        {2.5e-300, "2.5e-300"},
        {5e-324, "5e-324"},
        {-1.7976931348623157e308, "-1.7976931348623157e308"},
        // The server writes 0; the sign stays so that the text writes the same bytes back.
        {-0.0, "-0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(coordinateText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(MySQLGeometryValue, StoredGeometriesReadAsWKT)
{
    const struct {
        const char *hex;
        std::optional<QString> text;
    } cases[] = {
        {"000000000101000000000000000000F83F00000000000000C0", QString("POINT(1.5 -2)")},
        // Big-endian WKB, as a client may send it.
        {"00000000" "00000000013FF80000000000004000000000000000", QString("POINT(1.5 2)")},
        {"E6100000" "0103000000010000000400000000000000000000000000000000000000000000000000F03F0000000000000000"
         "000000000000F03F000000000000F03F00000000000000000000000000000000",
         QString("SRID=4326;POLYGON((0 0,1 0,1 1,0 0))")},
        {"0000000001020000000200000000000000000000000000000000000000000000000000F03F000000000000F03F",
         QString("LINESTRING(0 0,1 1)")},
        {"00000000" "0104000000020000000101000000000000000000F03F0000000000000040"
         "010100000000000000000008400000000000001040",
         QString("MULTIPOINT(1 2,3 4)")},
        {"00000000" "010700000000000000", QString("GEOMETRYCOLLECTION EMPTY")},
        {"00000000" "0107000000010000000101000000000000000000F03F0000000000000040", QString("GEOMETRYCOLLECTION(POINT(1 2))")},
        // Not a geometry the server writes: the cell keeps the bytes.
        {"000000", std::nullopt},
        {"00000000" "0101000000000000000000F83F", std::nullopt},
        {"00000000" "0101000000000000000000F83F00000000000000C000", std::nullopt},
        {"00000000" "0108000000", std::nullopt},
        {"00000000" "010200000000000000", std::nullopt},
        {"00000000" "010400000000000000", std::nullopt},
        {"00000000" "0101000000000000000000F87F0000000000000000", std::nullopt},
        {"00000000" "0102000000FFFFFFFF", std::nullopt},
        {"00000000" "0104000000010000000102000000010000000000000000000000000000000000000000", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textOfHex(c.hex), c.text) << c.hex;
}

TEST(MySQLGeometryValue, ShownTextsSplitIntoWKTAndSRID)
{
    const struct {
        const char *text;
        const char *wkt;
        quint32 srid;
    } cases[] = {
        {"POINT(1.5 -2)", "POINT(1.5 -2)", 0},
        {"SRID=4326;POINT(1 2)", "POINT(1 2)", 4326},
        {"srid=3857;POINT(1 2)", "POINT(1 2)", 3857},
        {"SRID=x;POINT(1 2)", "SRID=x;POINT(1 2)", 0},
        {"SRID=4326POINT(1 2)", "SRID=4326POINT(1 2)", 0},
    };
    for (const auto &c : cases) {
        const mysql::GeometryText split = splitGeometryText(QString::fromLatin1(c.text));
        EXPECT_EQ(split.wkt, QString::fromLatin1(c.wkt)) << c.text;
        EXPECT_EQ(split.srid, c.srid) << c.text;
    }
}
