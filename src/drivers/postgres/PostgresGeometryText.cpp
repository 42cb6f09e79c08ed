/*
 * Writes the binary form of a geometric value as text. appendGeometry picks the layout by type
 * number, checks the length before it writes anything, so that false leaves the output as it was,
 * and then sets the brackets. appendPoints writes the coordinate pairs inside them, each number
 * through appendFloatText.
 */
#include "drivers/postgres/PostgresGeometryText.h"

#include "drivers/postgres/PostgresNumberText.h"
#include "drivers/postgres/PostgresWire.h"

using postgres::appendFloatText;
using postgres::PgValueText;

namespace {

// count points of two float8s each, "(x,y)" joined by commas.
void appendPoints(PgValueText &out, const char *data, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        if (i)
            out.append(',');
        out.append('(');
        appendFloatText(out, PgWire::readFloat8(data + 16 * i));
        out.append(',');
        appendFloatText(out, PgWire::readFloat8(data + 16 * i + 8));
        out.append(')');
    }
}

} // namespace

namespace postgres {

bool appendGeometry(PgValueText &out, quint32 oid, const char *data, int length)
{
    switch (oid) {
    case 600:
        if (length != 16)
            return false;
        appendPoints(out, data, 1);
        return true;
    case 601:
        if (length != 32)
            return false;
        out.append('[');
        appendPoints(out, data, 2);
        out.append(']');
        return true;
    case 603:
        if (length != 32)
            return false;
        appendPoints(out, data, 2);
        return true;
    case 628:
        if (length != 24)
            return false;
        for (int i = 0; i < 3; ++i) {
            // The first number gets the opening brace, later ones a comma, which gives {1,2,3}.
            out.append(i ? ',' : '{');
            appendFloatText(out, PgWire::readFloat8(data + 8 * i));
        }
        out.append('}');
        return true;
    case 718:
        if (length != 24)
            return false;
        out.append('<');
        appendPoints(out, data, 1);
        out.append(',');
        appendFloatText(out, PgWire::readFloat8(data + 16));
        out.append('>');
        return true;
    case 602: {
        if (length < 5)
            return false;
        const bool closed = data[0] != 0;
        const qint32 count = PgWire::readInt32(data + 1);
        // The product is taken in 64 bits: in 32 bits a count of 268435456 would wrap to 0 and
        // pass with a length of 5. Two points need 5 + 32 = 37 bytes; a count of 0 is accepted and
        // gives empty brackets.
        if (count < 0 || length != 5 + 16 * qint64(count))
            return false;
        // The flag byte in front of the count shows only in the brackets: round when it is set,
        // square when it is not.
        out.append(closed ? '(' : '[');
        appendPoints(out, data + 5, count);
        out.append(closed ? ')' : ']');
        return true;
    }
    case 604: {
        if (length < 4)
            return false;
        const qint32 count = PgWire::readInt32(data);
        if (count < 0 || length != 4 + 16 * qint64(count))
            return false;
        out.append('(');
        appendPoints(out, data + 4, count);
        out.append(')');
        return true;
    }
    default: return false;
    }
}

} // namespace postgres
