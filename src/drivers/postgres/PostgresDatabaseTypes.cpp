#include "drivers/postgres/PostgresDatabaseTypes.h"

#include "drivers/postgres/PostgresResultCells.h"
#include "drivers/postgres/PostgresWire.h"

namespace {

// Types the database made have OIDs from here on; below are the server's own.
constexpr quint32 firstMadeOid = 16384;

} // namespace

const QString &PostgresDatabaseTypes::statement()
{
    // Leaves out the row types of tables, views and sequences and their arrays: a table's type is
    // rarely a column's, and a database holds many. They are told by one pass over pg_class (its
    // reltype), not a look-up for each of the database's types, which costs many times more.
    static const QString text = QStringLiteral(
        "WITH row_types AS MATERIALIZED (SELECT c.reltype FROM pg_catalog.pg_class c "
        "WHERE c.relkind <> 'c' AND c.reltype <> 0) "
        "SELECT t.oid::bigint, format_type(t.oid, NULL), t.typcategory::text, t.typlen::int, "
        "(WITH RECURSIVE under(oid, base) AS (SELECT t.oid, t.typbasetype UNION ALL "
        "SELECT b.oid, b.typbasetype FROM under JOIN pg_catalog.pg_type b ON b.oid = under.base) "
        "SELECT oid FROM under WHERE base = 0)::bigint, ")
        + compositeFieldsColumn(QStringLiteral("t")) + QStringLiteral(" "
        "FROM pg_catalog.pg_type t WHERE t.oid >= %1 AND t.oid NOT IN (SELECT reltype FROM row_types) "
        "AND t.typelem NOT IN (SELECT reltype FROM row_types)")
                                     .arg(firstMadeOid);
    return text;
}

QString PostgresDatabaseTypes::compositeFieldsColumn(const QString &typeAlias)
{
    // record_out leaves dropped columns out.
    return QStringLiteral("(SELECT string_agg(a.atttypid::text, ',' ORDER BY a.attnum) FROM pg_catalog.pg_attribute a "
                          "WHERE a.attrelid = %1.typrelid AND a.attnum > 0 AND NOT a.attisdropped AND %1.typtype = 'c')")
        .arg(typeAlias);
}

void PostgresDatabaseTypes::remember(const PgResult &rows, int firstColumn)
{
    using postgres::integerAt;
    using postgres::textAt;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString category = textAt(rows, r, firstColumn + 2);
        QList<quint32> fields;
        for (const QString &field : textAt(rows, r, firstColumn + 5).split(QLatin1Char(','), Qt::SkipEmptyParts))
            fields.append(field.toUInt());
        remember(quint32(integerAt(rows, r, firstColumn)),
                 Type{textAt(rows, r, firstColumn + 1), quint32(integerAt(rows, r, firstColumn + 4)),
                      category.isEmpty() ? char(0) : category.at(0).toLatin1(), int(integerAt(rows, r, firstColumn + 3)),
                      std::move(fields)});
    }
}

const QList<quint32> *PostgresDatabaseTypes::compositeFields(quint32 oid) const
{
    const auto found = m_types.constFind(oid);
    if (found == m_types.cend())
        return nullptr;
    if (!found->fieldOids.isEmpty())
        return &found->fieldOids;
    if (found->baseOid != oid && found->baseOid != 0)
        if (const auto base = m_types.constFind(found->baseOid); base != m_types.cend() && !base->fieldOids.isEmpty())
            return &base->fieldOids;
    return nullptr;
}

void PostgresDatabaseTypes::remember(quint32 oid, Type type)
{
    if (oid != 0)
        m_types.insert(oid, std::move(type));
}

bool PostgresDatabaseTypes::knows(quint32 oid) const
{
    return oid < firstMadeOid || m_types.contains(oid);
}

QString PostgresDatabaseTypes::displayName(quint32 oid) const
{
    if (oid >= firstMadeOid)
        if (const auto found = m_types.constFind(oid); found != m_types.cend() && !found->name.isEmpty())
            return found->name;
    return postgres::postgresTypeDisplayName(oid);
}

bool PostgresDatabaseTypes::emptyTextIsValue(quint32 oid) const
{
    if (const auto found = m_types.constFind(oid); found != m_types.cend())
        return emptyTextIsValue(*found);
    // Unread: the text types, bit varying and the text search vector.
    return oid == 25 || oid == 1043 || oid == 1042 || oid == 1562 || oid == 3614;
}

bool PostgresDatabaseTypes::emptyTextIsValue(const Type &type)
{
    switch (type.baseOid) {
    case 114:  // json
    case 3802: // jsonb
    case 4072: // jsonpath
    case 1560: // bit(n) holds n bits, at least one
        return false;
    default: break;
    }
    switch (type.category) {
    case 'S': return true;
    case 'U':
    case 'V': return type.length < 0;
    default: return false;
    }
}
