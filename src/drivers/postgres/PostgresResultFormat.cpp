#include "drivers/postgres/PostgresResultFormat.h"

#include "drivers/postgres/PostgresRangeText.h"

#include <QLatin1StringView>

#include <algorithm>
#include <iterator>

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

bool mayReturnRows(const QString &statement)
{
    // The first word after white space, -- comments and (nested) /* */ comments.
    qsizetype at = 0;
    const qsizetype size = statement.size();
    while (at < size) {
        if (statement.at(at).isSpace()) {
            ++at;
        } else if (statement.mid(at, 2) == QLatin1String("--")) {
            while (at < size && statement.at(at) != QLatin1Char('\n'))
                ++at;
        } else if (statement.mid(at, 2) == QLatin1String("/*")) {
            int depth = 0;
            do {
                if (statement.mid(at, 2) == QLatin1String("/*")) {
                    ++depth;
                    at += 2;
                } else if (statement.mid(at, 2) == QLatin1String("*/")) {
                    --depth;
                    at += 2;
                } else {
                    ++at;
                }
            } while (depth > 0 && at < size);
        } else {
            break;
        }
    }
    qsizetype end = at;
    while (end < size && (statement.at(end).isLetter() || statement.at(end) == QLatin1Char('_')))
        ++end;
    const QString word = statement.mid(at, end - at).toUpper();
    static const QLatin1StringView withoutRows[] = {
        QLatin1StringView("ABORT"), QLatin1StringView("ALTER"), QLatin1StringView("ANALYZE"), QLatin1StringView("BEGIN"),
        QLatin1StringView("CHECKPOINT"), QLatin1StringView("CLOSE"), QLatin1StringView("CLUSTER"), QLatin1StringView("COMMENT"),
        QLatin1StringView("COMMIT"), QLatin1StringView("CREATE"), QLatin1StringView("DEALLOCATE"), QLatin1StringView("DECLARE"),
        QLatin1StringView("DISCARD"), QLatin1StringView("DO"), QLatin1StringView("DROP"), QLatin1StringView("END"),
        QLatin1StringView("GRANT"), QLatin1StringView("IMPORT"), QLatin1StringView("LISTEN"), QLatin1StringView("LOAD"),
        QLatin1StringView("LOCK"), QLatin1StringView("NOTIFY"), QLatin1StringView("PREPARE"), QLatin1StringView("REASSIGN"),
        QLatin1StringView("REFRESH"), QLatin1StringView("REINDEX"), QLatin1StringView("RELEASE"), QLatin1StringView("RESET"),
        QLatin1StringView("REVOKE"), QLatin1StringView("ROLLBACK"), QLatin1StringView("SAVEPOINT"), QLatin1StringView("SECURITY"),
        QLatin1StringView("SET"), QLatin1StringView("START"), QLatin1StringView("TRUNCATE"), QLatin1StringView("UNLISTEN"),
        QLatin1StringView("VACUUM"),
    };
    return std::find(std::begin(withoutRows), std::end(withoutRows), word) == std::end(withoutRows);
}

PgResultFormat describedResultFormat(PgConnection &connection, const QString &sql, const QList<PgParam> &params,
                                     std::optional<std::chrono::seconds> limit)
{
    return resultFormatFor(connection.describeResultTypes(sql, params, limit));
}

} // namespace postgres

