/*
 * Turns a composite value's binary bytes into its parenthesised text by stepping an offset through
 * the fields. appendRecord has appendValueText write each field into a scratch buffer, and
 * appendRecordField then copies that buffer to the output, quoted where the text needs it.
 */
#include "drivers/postgres/PostgresRecordText.h"

#include "drivers/postgres/PostgresArrayText.h"
#include "drivers/postgres/PostgresWire.h"

#include <algorithm>

using postgres::isArraySpace;
using postgres::PgValueText;

namespace postgres {

void appendRecordField(PgValueText &out, const PgValueText &field)
{
    const bool quoted = field.isEmpty() || std::any_of(field.begin(), field.end(), [](char c) {
        return c == '"' || c == '\\' || c == '(' || c == ')' || c == ',' || isArraySpace(c);
    });
    if (!quoted) {
        out.append(field.constData(), field.size());
        return;
    }
    out.append('"');
    for (char c : field) {
        if (c == '"' || c == '\\')
            out.append(c);
        out.append(c);
    }
    out.append('"');
}

bool appendRecord(PgValueText &out, const char *data, int length, PgLocalOffsets *offsets)
{
    if (length < 4)
        return false;
    const qint32 fields = PgWire::readInt32(data);
    // Each field takes at least its type and size.
    if (fields < 0 || fields > (length - 4) / 8)
        return false;
    const qsizetype start = out.size();
    // Every failure from here on cuts out back to its length on entry, so text written before the
    // call survives and no half record is left behind.
    const auto fail = [&] {
        out.resize(start);
        return false;
    };
    out.append('(');
    qint64 offset = 4;
    PgValueText field;
    for (qint32 i = 0; i < fields; ++i) {
        if (offset + 8 > length)
            return fail();
        const quint32 type = quint32(PgWire::readInt32(data + offset));
        const qint32 size = PgWire::readInt32(data + offset + 4);
        offset += 8;
        if (type == 0)
            return fail();
        if (i)
            out.append(',');
        // A NULL has no bytes after its size, and its comma is already written, so 1 followed by
        // NULL gives "(1,)".
        if (size == -1)
            continue;
        if (size < 0 || offset + size > length)
            return fail();
        field.clear();
        if (!appendValueText(field, type, data + offset, size, offsets))
            return fail();
        appendRecordField(out, field);
        offset += size;
    }
    out.append(')');
    // Bytes left over after the last field make the whole value invalid.
    if (offset != length)
        return fail();
    return true;
}

} // namespace postgres
