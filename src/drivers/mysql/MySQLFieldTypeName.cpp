/*
 * Turns a result field's metadata into an SQL type name, trying the most specific source first. A
 * name sent by the server wins; failing that come the ENUM and SET flags, then the protocol's type
 * code. Character set, length and the unsigned flag settle what the code leaves open: bytes or
 * text, a BLOB's size, a number's sign.
 */
#include "drivers/mysql/MySQLFieldTypeName.h"

#include <mysql.h>

namespace {

// Fields with this charsetnr hold bytes: it is what parts BINARY from CHAR and BLOB from TEXT
// below.
constexpr unsigned binaryCharacterSet = 63;

// MariaDB's own name of the field's type (INET6, UUID, POINT) or its format (JSON, which it keeps
// as LONGTEXT), upper-cased; empty where the server sends neither.
QString extendedName(const MYSQL_FIELD &field)
{
    // The format is asked for first, so a field with both attributes is named by its format.
    for (const mariadb_field_attr_t attribute : {MARIADB_FIELD_ATTR_FORMAT_NAME, MARIADB_FIELD_ATTR_DATA_TYPE_NAME}) {
        MARIADB_CONST_STRING name{nullptr, 0};
        if (mariadb_field_attr(&name, &field, attribute) == 0 && name.str && name.length)
            return QString::fromUtf8(name.str, qsizetype(name.length)).toUpper();
    }
    return {};
}

// The text or byte family member of a BLOB-typed field: the server gives the largest size in
// bytes of a character, times the bytes a character may take.
QString sizedName(const MYSQL_FIELD &field, bool bytes)
{
    // A TEXT column in a four-byte character set arrives as 262140; divided by 4 that is 65535 and
    // stays TEXT, where the raw number would read as MEDIUMTEXT. A character set the library does
    // not know leaves the length undivided.
    unsigned long length = field.length;
    if (!bytes)
        if (const MARIADB_CHARSET_INFO *characters = mariadb_get_charset_by_nr(field.charsetnr);
            characters && characters->char_maxlen > 1)
            length /= characters->char_maxlen;
    // Each limit belongs to the smaller size: 255 is TINY, 256 has no prefix.
    const char *size = length <= 0xff ? "TINY" : length <= 0xffff ? "" : length <= 0xffffff ? "MEDIUM" : "LONG";
    return QLatin1String(size) + (bytes ? QLatin1String("BLOB") : QLatin1String("TEXT"));
}

QString numberName(const char *name, const MYSQL_FIELD &field)
{
    return QLatin1String(name) + ((field.flags & UNSIGNED_FLAG) ? QLatin1String(" UNSIGNED") : QLatin1String(""));
}

} // namespace

namespace mysql {

QString fieldTypeName(const MYSQL_FIELD &field)
{
    if (const QString name = extendedName(field); !name.isEmpty())
        return name;
    // The flags must be tested before the switch: the server sends ENUM and SET columns with the
    // type code of a string, which would give CHAR.
    if (field.flags & ENUM_FLAG)
        return QStringLiteral("ENUM");
    if (field.flags & SET_FLAG)
        return QStringLiteral("SET");
    const bool bytes = field.charsetnr == binaryCharacterSet;
    switch (field.type) {
    case MYSQL_TYPE_TINY: return numberName("TINYINT", field);
    case MYSQL_TYPE_SHORT: return numberName("SMALLINT", field);
    case MYSQL_TYPE_INT24: return numberName("MEDIUMINT", field);
    case MYSQL_TYPE_LONG: return numberName("INT", field);
    case MYSQL_TYPE_LONGLONG: return numberName("BIGINT", field);
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return numberName("DECIMAL", field);
    case MYSQL_TYPE_FLOAT: return numberName("FLOAT", field);
    case MYSQL_TYPE_DOUBLE: return numberName("DOUBLE", field);
    case MYSQL_TYPE_NULL: return QStringLiteral("NULL");
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2: return QStringLiteral("TIMESTAMP");
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return QStringLiteral("DATE");
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2: return QStringLiteral("TIME");
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2: return QStringLiteral("DATETIME");
    case MYSQL_TYPE_YEAR: return QStringLiteral("YEAR");
    case MYSQL_TYPE_BIT: return QStringLiteral("BIT");
    case MYSQL_TYPE_JSON: return QStringLiteral("JSON");
    case MYSQL_TYPE_ENUM: return QStringLiteral("ENUM");
    case MYSQL_TYPE_SET: return QStringLiteral("SET");
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING: return bytes ? QStringLiteral("VARBINARY") : QStringLiteral("VARCHAR");
    case MYSQL_TYPE_STRING: return bytes ? QStringLiteral("BINARY") : QStringLiteral("CHAR");
    case MYSQL_TYPE_TINY_BLOB: return bytes ? QStringLiteral("TINYBLOB") : QStringLiteral("TINYTEXT");
    case MYSQL_TYPE_MEDIUM_BLOB: return bytes ? QStringLiteral("MEDIUMBLOB") : QStringLiteral("MEDIUMTEXT");
    case MYSQL_TYPE_LONG_BLOB: return bytes ? QStringLiteral("LONGBLOB") : QStringLiteral("LONGTEXT");
    // This one code can stand for any of the four sizes, so the length has to decide.
    case MYSQL_TYPE_BLOB: return sizedName(field, bytes);
    case MYSQL_TYPE_GEOMETRY: return QStringLiteral("GEOMETRY");
    // A code with no case keeps its number in the name, so the result is never empty.
    default: return QStringLiteral("UNKNOWN ") + QString::number(int(field.type));
    }
}

} // namespace mysql
