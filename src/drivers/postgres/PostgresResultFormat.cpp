#include "drivers/postgres/PostgresResultFormat.h"

#include "drivers/postgres/PostgresRangeText.h"

#include <algorithm>

namespace postgres {

bool readsBinaryForm(quint32 typeOid)
{
    switch (typeOid) {
    // bool, bytea, char, name, int8, int2, int2vector, int4, text, oid, tid, xid, cid, oidvector
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 25: case 26: case 27: case 28:
    case 29: case 30:
    // json, xml, the geometric types, cidr, float4, float8, unknown, circle, macaddr8, money, macaddr, inet
    case 114: case 142: case 600: case 601: case 602: case 603: case 604: case 628: case 650: case 700: case 701:
    case 705: case 718: case 774: case 790: case 829: case 869:
    // bpchar, varchar, date, time, timestamp, timestamptz, interval, timetz, numeric, refcursor, cstring,
    // uuid, jsonb, jsonpath, xid8
    case 1042: case 1043: case 1082: case 1083: case 1114: case 1184: case 1186: case 1266: case 1700: case 1790:
    case 2275: case 2950: case 3802: case 4072: case 5069:
        return true;
    default: break;
    }
    if (rangeBoundType(typeOid) || multirangeRangeType(typeOid))
        return true;
    if (const std::optional<quint32> element = builtInArrayElementType(typeOid))
        return readsBinaryForm(*element);
    return false;
}

PgResultFormat resultFormatFor(const std::vector<quint32> &columnTypes)
{
    return std::all_of(columnTypes.begin(), columnTypes.end(), readsBinaryForm) ? PgResultFormat::binary : PgResultFormat::text;
}

} // namespace postgres

