#include "drivers/postgres/PostgresValueText.h"

#include "drivers/postgres/PostgresArrayText.h"
#include "drivers/postgres/PostgresDateTimeText.h"
#include "drivers/postgres/PostgresGeometryText.h"
#include "drivers/postgres/PostgresNetworkText.h"
#include "drivers/postgres/PostgresNumberText.h"
#include "drivers/postgres/PostgresRangeText.h"
#include "drivers/postgres/PostgresRecordText.h"
#include "drivers/postgres/PostgresWire.h"

#include <QByteArrayView>

using postgres::appendArray;
using postgres::appendRecord;
using postgres::ArrayNotation;
using postgres::PgValueText;

namespace {

// The 36 characters of a binary UUID, lower case.
void uuidText(char *out, const char *data)
{
    static const char hex[] = "0123456789abcdef";
    char *p = out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *p++ = '-';
        const quint8 byte = quint8(data[i]);
        *p++ = hex[byte >> 4];
        *p++ = hex[byte & 15];
    }
}

// bytea's hex output: \x and two lower-case digits a byte.
void appendHex(PgValueText &out, const char *data, int length)
{
    static const char hex[] = "0123456789abcdef";
    out.reserve(out.size() + 2 + 2 * qsizetype(length));
    out.append("\\x", 2);
    for (int i = 0; i < length; ++i) {
        out.append(hex[quint8(data[i]) >> 4]);
        out.append(hex[quint8(data[i]) & 15]);
    }
}

// Valid UTF-8 without control characters other than tab and line breaks: no binary form of a
// number, date or address would pass (they hold zero bytes or stray high bytes).
bool isReadableText(const char *data, int length)
{
    for (int i = 0; i < length; ++i) {
        const quint8 byte = quint8(data[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f)
            return false;
    }
    return QByteArrayView(data, length).isValidUtf8();
}

// A binary value of a type this decoder does not know (one the database created: an enum, a
// composite, an array of either). An array's header and a composite's field count start with
// zero bytes no text holds, and each names the types of what it holds; an enum's or a text
// domain's binary form is its text; anything else is shown as bytes.
void appendUnknown(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets)
{
    if (appendArray(out, data, length, offsets, ArrayNotation::braces))
        return;
    if (appendRecord(out, data, length, offsets))
        return;
    if (isReadableText(data, length))
        out.append(data, length);
    else
        appendHex(out, data, length);
}

} // namespace

namespace postgres {

bool appendValueText(PgValueText &out, quint32 oid, const char *data, int length, PgLocalOffsets *offsets)
{
    switch (oid) {
    case 16:
        if (length != 1 || quint8(data[0]) > 1)
            return false;
        out.append(data[0] ? 't' : 'f');
        return true;
    case 21:
        if (length != 2)
            return false;
        appendInteger(out, PgWire::readInt16(data));
        return true;
    case 23:
        if (length != 4)
            return false;
        appendInteger(out, PgWire::readInt32(data));
        return true;
    case 20:
        if (length != 8)
            return false;
        appendInteger(out, PgWire::readInt64(data));
        return true;
    // The oid types, the reg* names of objects among them, xid and cid: unsigned 32-bit numbers.
    case 26: case 24: case 28: case 29: case 2202: case 2203: case 2204: case 2205: case 2206: case 3734:
    case 3769: case 4089: case 4096: case 4191:
        if (length != 4)
            return false;
        appendInteger(out, quint32(PgWire::readInt32(data)));
        return true;
    case 5069:
        if (length != 8)
            return false;
        appendInteger(out, quint64(PgWire::readInt64(data)));
        return true;
    case 27:
        if (length != 6)
            return false;
        out.append('(');
        appendInteger(out, quint32(PgWire::readInt32(data)));
        out.append(',');
        appendInteger(out, quint16(PgWire::readInt16(data + 4)));
        out.append(')');
        return true;
    case 700:
        if (length != 4)
            return false;
        appendFloatText(out, PgWire::readFloat4(data));
        return true;
    case 701:
        if (length != 8)
            return false;
        appendFloatText(out, PgWire::readFloat8(data));
        return true;
    case 1700: return appendNumeric(out, data, length);
    case 790: return appendMoney(out, data, length);
    case 2950:
        if (length != 16)
            return false;
        out.resize(out.size() + 36);
        uuidText(out.end() - 36, data);
        return true;
    case 1082: return appendDate(out, data, length);
    case 1114:
    case 1184: return appendTimestamp(out, oid, data, length, offsets);
    case 1083: return appendTimeOfDay(out, data, length);
    case 1266: return appendTimeWithZone(out, data, length);
    case 1186: return appendInterval(out, data, length);
    case 869:
    case 650: return appendInet(out, data, length);
    case 3802:
    case 4072:
        // jsonb and jsonpath: a version byte, then the text.
        if (length < 1 || data[0] != 1)
            return false;
        out.append(data + 1, length - 1);
        return true;
    case 17: appendHex(out, data, length); return true;
    case 829:
    case 774:
        if (length != (oid == 829 ? 6 : 8))
            return false;
        appendMacAddress(out, data, length);
        return true;
    case 2249: return appendRecord(out, data, length, offsets);
    case 18:
        // "char", one byte: charout writes the zero byte as the empty text and a byte past ASCII
        // as its octal escape (\303), which charin reads back.
        if (length != 1)
            return false;
        if (const quint8 byte = quint8(data[0]); byte >= 0x80) {
            out.append('\\');
            for (int shift : {6, 3, 0})
                out.append(char('0' + ((byte >> shift) & 7)));
        } else if (byte) {
            out.append(char(byte));
        }
        return true;
    case 25: case 1043: case 1042: case 19: case 114: case 142: case 705: case 1790: case 2275:
        out.append(data, length);
        return true;
    case 600: case 601: case 602: case 603: case 604: case 628: case 718:
        return appendGeometry(out, oid, data, length);
    case 22:
    case 30: return appendArray(out, data, length, offsets, ArrayNotation::vector);
    default: break;
    }
    if (const auto boundType = rangeBoundType(oid))
        return appendRange(out, *boundType, data, length, offsets);
    if (const auto rangeType = multirangeRangeType(oid))
        return appendMultirange(out, *rangeType, data, length, offsets);
    if (isBuiltInArrayType(oid))
        return appendArray(out, data, length, offsets, ArrayNotation::braces);
    appendUnknown(out, data, length, offsets);
    return true;
}

} // namespace postgres
