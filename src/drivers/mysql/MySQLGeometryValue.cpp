/*
 * Decodes the server's stored geometries into text and splits such text back into WKT and SRID.
 * geometryText reads the SRID, then hands the rest to a WKBToWKT, a cursor that moves forward
 * through the bytes and appends to one string as it goes. A failed read ends the whole conversion,
 * and the half-written text is dropped. Each header sets the byte order of the numbers after it,
 * so it has to be read before them.
 */
#include "drivers/mysql/MySQLGeometryValue.h"

#include <QtEndian>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

const QString sridPrefix = QStringLiteral("SRID=");

// The WKB geometry types the server stores (two dimensions only).
enum class WKBType : quint32 {
    // The values run from 1 to 7 without a gap; header() relies on that when it checks a code
    // against the first and last and casts it.
    point = 1, lineString, polygon, multiPoint, multiLineString, multiPolygon, geometryCollection
};

// Reads one WKB geometry into WKT; every read checks what is left, so any malformed input
// fails instead of reading past the end.
class WKBToWKT {
public:
    // Keeps pointers into the caller's bytes, which must outlive the reader.
    WKBToWKT(const char *bytes, size_t length) : m_at(bytes), m_end(bytes + length) { }

    // Appends to out as it reads, so after a false result out holds a partial text. Only a
    // collection recurses; the other kinds are read flat.
    bool geometry(QString &out, int depth = 0)
    {
        WKBType type{};
        if (depth > maximumDepth || !header(type))
            return false;
        switch (type) {
        case WKBType::point:
            out += QLatin1String("POINT(");
            return point(out) && close(out);
        case WKBType::lineString:
            out += QLatin1String("LINESTRING(");
            return pointList(out) && close(out);
        case WKBType::polygon:
            out += QLatin1String("POLYGON(");
            return ringList(out) && close(out);
        case WKBType::multiPoint:
            out += QLatin1String("MULTIPOINT(");
            return parts(out, WKBType::multiPoint) && close(out);
        case WKBType::multiLineString:
            out += QLatin1String("MULTILINESTRING(");
            return parts(out, WKBType::multiLineString) && close(out);
        case WKBType::multiPolygon:
            out += QLatin1String("MULTIPOLYGON(");
            return parts(out, WKBType::multiPolygon) && close(out);
        case WKBType::geometryCollection: {
            // Read with integer() and not count(), which refuses 0: an empty collection is valid.
            // A count too large for the input fails at the first member whose header is missing.
            quint32 count = 0;
            if (!integer(count))
                return false;
            if (count == 0) {
                out += QLatin1String("GEOMETRYCOLLECTION EMPTY");
                return true;
            }
            out += QLatin1String("GEOMETRYCOLLECTION(");
            for (quint32 i = 0; i < count; ++i) {
                if (i > 0)
                    out += QLatin1Char(',');
                if (!geometry(out, depth + 1))
                    return false;
            }
            return close(out);
        }
        }
        return false;
    }

    bool atEnd() const { return m_at == m_end; }

private:
    // Bounds the recursion, and so the stack, on nested collections; the outermost geometry has
    // depth 0.
    static constexpr int maximumDepth = 32;
    // The smallest WKB a part can take: a header and one point.
    static constexpr size_t smallestPart = 5 + 16;

    // Returns true so that it can end a chain of && after the part it closes.
    static bool close(QString &out)
    {
        out += QLatin1Char(')');
        return true;
    }
    size_t left() const { return size_t(m_end - m_at); }

    bool header(WKBType &type)
    {
        if (left() < 1)
            return false;
        const char order = *m_at++;
        if (order != 0 && order != 1)
            return false;
        // A nested geometry may change the order for good: its parent has read its own count by
        // then and reads no more numbers itself.
        m_littleEndian = order == 1;
        quint32 code = 0;
        // Codes outside 1 to 7 fail here, such as 1001, a point with a Z coordinate.
        if (!integer(code) || code < quint32(WKBType::point) || code > quint32(WKBType::geometryCollection))
            return false;
        type = WKBType(code);
        return true;
    }
    bool integer(quint32 &value)
    {
        if (left() < 4)
            return false;
        value = m_littleEndian ? qFromLittleEndian<quint32>(m_at) : qFromBigEndian<quint32>(m_at);
        m_at += 4;
        return true;
    }
    // A count of items of at least itemSize bytes each that the rest of the input can hold.
    bool count(quint32 &value, size_t itemSize)
    {
        // left() is taken after the count's own four bytes. With 40 bytes left and 16 a point, at
        // most 2 points pass; dividing avoids the overflow a product could have.
        return integer(value) && value > 0 && value <= left() / itemSize;
    }
    bool coordinate(QString &out)
    {
        if (left() < 8)
            return false;
        const quint64 bits = m_littleEndian ? qFromLittleEndian<quint64>(m_at) : qFromBigEndian<quint64>(m_at);
        m_at += 8;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // Infinity and NaN have no WKT form, and coordinateText needs the exponent that their text
        // lacks.
        if (!std::isfinite(value))
            return false;
        out += mysql::coordinateText(value);
        return true;
    }
    bool point(QString &out)
    {
        if (!coordinate(out))
            return false;
        out += QLatin1Char(' ');
        return coordinate(out);
    }
    bool pointList(QString &out)
    {
        quint32 points = 0;
        if (!count(points, 16))
            return false;
        for (quint32 i = 0; i < points; ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            if (!point(out))
                return false;
        }
        return true;
    }
    bool ringList(QString &out)
    {
        quint32 rings = 0;
        // The smallest ring is its point count and one point.
        if (!count(rings, 4 + 16))
            return false;
        for (quint32 i = 0; i < rings; ++i) {
            out += i > 0 ? QLatin1String(",(") : QLatin1String("(");
            if (!pointList(out))
                return false;
            out += QLatin1Char(')');
        }
        return true;
    }
    // The parts of a multi-geometry, each a whole WKB geometry of the single kind.
    bool parts(QString &out, WKBType multiType)
    {
        quint32 partCount = 0;
        if (!count(partCount, smallestPart))
            return false;
        for (quint32 i = 0; i < partCount; ++i) {
            if (i > 0)
                out += QLatin1Char(',');
            WKBType type{};
            // The part's header gives its kind and byte order, but its name is not written:
            // MULTIPOINT(1 2,3 4).
            if (!header(type))
                return false;
            switch (multiType) {
            case WKBType::multiPoint:
                if (type != WKBType::point || !point(out))
                    return false;
                break;
            case WKBType::multiLineString:
                if (type != WKBType::lineString)
                    return false;
                out += QLatin1Char('(');
                if (!pointList(out))
                    return false;
                out += QLatin1Char(')');
                break;
            // Only multiPolygon is left here, as geometry() passes no other kind. A polygon gets
            // its own parentheses around those of its rings.
            default:
                if (type != WKBType::polygon)
                    return false;
                out += QLatin1Char('(');
                if (!ringList(out))
                    return false;
                out += QLatin1Char(')');
                break;
            }
        }
        return true;
    }

    // m_at never passes m_end; left() casts the difference to an unsigned size and would turn a
    // negative one into a huge number.
    const char *m_at;
    const char *m_end;
    bool m_littleEndian = true;
};

} // namespace

bool mysql::isSpatialType(const QString &columnType)
{
    static const std::array<QLatin1String, 8> names{
        QLatin1String("geometry"),   QLatin1String("point"),           QLatin1String("linestring"),
        QLatin1String("polygon"),    QLatin1String("multipoint"),      QLatin1String("multilinestring"),
        QLatin1String("multipolygon"), QLatin1String("geometrycollection"),
    };
    for (QLatin1String name : names) {
        if (columnType.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QString> mysql::geometryText(const char *bytes, size_t length)
{
    if (length < 4)
        return std::nullopt;
    // Little-endian whatever byte order the WKB after it declares.
    const quint32 srid = qFromLittleEndian<quint32>(bytes);
    QString text;
    if (srid != 0)
        text = sridPrefix + QString::number(srid) + QLatin1Char(';');
    WKBToWKT reader(bytes + 4, length - 4);
    // Bytes left over after a complete geometry also make the value unreadable.
    if (!reader.geometry(text) || !reader.atEnd())
        return std::nullopt;
    return text;
}

mysql::GeometryText mysql::splitGeometryText(const QString &text)
{
    if (text.startsWith(sridPrefix, Qt::CaseInsensitive)) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
        bool ok = false;
        // "SRID=4326;POINT(1 2)" gives 4326 and "POINT(1 2)". Without a semicolon, or with a
        // number that does not parse or fit 32 bits, the whole text is returned as WKT with SRID
        // 0.
        const quint32 srid = semicolon > 0 ? text.mid(sridPrefix.size(), semicolon - sridPrefix.size()).toUInt(&ok) : 0;
        if (ok)
            return {text.mid(semicolon + 1), srid};
    }
    return {text, 0};
}

// Takes finite values only. The number is split into its digits and the place of its point, then
// put together again: 123.45 becomes 12345 with point 3.
QString mysql::coordinateText(double value)
{
    // The shortest digits, as d.ddde±x; the server chooses between plain and exponent forms from
    // the digit count and the decimal point's place.
    std::array<char, 32> buffer{};
    // The longest result, with sign, 17 digits, point and a three-digit exponent, takes 24
    // characters, so the buffer suffices.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), size_t(written.ptr - buffer.data()));
    const size_t exponentAt = scientific.find('e');
    const bool negative = scientific.front() == '-';
    QString digits;
    for (char c : scientific.substr(negative ? 1 : 0, exponentAt - (negative ? 1 : 0))) {
        if (c != '.')
            digits += QLatin1Char(c);
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over.
    std::from_chars(scientific.data() + exponentAt + 1 + (scientific[exponentAt + 1] == '+'),
                    scientific.data() + scientific.size(), exponent);
    // The place of the decimal point after the first digit's: 0.ddd × 10^point.
    const int point = exponent + 1;
    const auto length = int(digits.size());
    constexpr int doubleDigits = 15;
    QString text = negative ? QStringLiteral("-") : QString();
    // 1e14 has point 15 and is written out in full; 1e15 has point 16 and one digit, and takes the
    // exponent. 1234567890123456.5 also has point 16, but its 17 digits reach past the point, so
    // it stays plain. On the small side 1e-15 is the last plain power of ten.
    if (point >= -doubleDigits + 1 && (point <= doubleDigits || length > point)) {
        // 0.05 has point -1: one zero goes between "0." and the 5. Zero itself has the digit 0 and
        // point 1, and comes out as "0" through the last branch.
        if (point <= 0)
            text += QLatin1String("0.") + QString(-point, QLatin1Char('0')) + digits;
        else if (point < length)
            text += digits.left(point) + QLatin1Char('.') + digits.mid(point);
        else
            text += digits + QString(point - length, QLatin1Char('0'));
    } else {
        text += digits.left(1);
        if (length > 1)
            text += QLatin1Char('.') + digits.mid(1);
        // Back to the exponent after the first digit; a positive one gets no plus, as in 1.5e300.
        text += QLatin1Char('e') + QString::number(point - 1);
    }
    return text;
}
