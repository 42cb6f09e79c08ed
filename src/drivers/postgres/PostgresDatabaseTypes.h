#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class PgResult;

// What the driver read of the database's types from its catalog, by type OID: the name the server
// gives a type the database made (an extension's, an enum, a domain, a range, their arrays), and
// for a column's type what an empty text is for it. The types the database made are read with the
// first statement after connect whose rows the driver does not know beforehand (not its catalog
// reads); each table's schema read adds its columns' types, so a type made later is known once a
// table holding it is read. Outside both, a type is known by its OID alone.
class PostgresDatabaseTypes {
public:
    struct Type {
        // format_type's: "hstore", "mood[]", "other.mood" for a type outside the search path.
        QString name;
        // The type under its domains; the type itself when it is no domain.
        quint32 baseOid = 0;
        // pg_type.typcategory ('S' string, 'U' user-defined, 'N' numeric...); a domain has its base's.
        char category = 0;
        // pg_type.typlen: the size of a fixed-size type, -1 or -2 for one of variable size.
        int length = 0;
        // A composite's field types in the order record_out writes them; empty for other types.
        QList<quint32> fieldOids;
    };

    // The statement reading every type the database made, in the columns remember reads.
    static const QString &statement();
    // Keeps the types of rows whose columns from the first on are: OID, name, category, size, base
    // OID and a composite's field type OIDs joined by commas (as statement gives them).
    void remember(const PgResult &rows, int firstColumn = 0);
    // Keeps the rows of statement: every type the database made is known from here on.
    void rememberDatabaseTypes(const PgResult &rows)
    {
        remember(rows);
        m_databaseTypesRead = true;
    }
    bool databaseTypesRead() const { return m_databaseTypesRead; }
    // Whether the type is named without the database's types: a built-in one, or one read already.
    bool knows(quint32 oid) const;
    void clear()
    {
        m_types.clear();
        m_databaseTypesRead = false;
    }

    // The name a type shows: the built-in one of postgresTypeDisplayName, else the catalog's, else
    // "UNKNOWN" and the OID.
    QString displayName(quint32 oid) const;
    // Whether an empty text written into a column of the type is the type's empty value, to go as
    // it is, rather than NULL: by the catalog's facts where they were read, else by the OID.
    bool emptyTextIsValue(quint32 oid) const;
    // The rule on a type's facts: the string types, and the types of variable size whose text may
    // be empty (xml, hstore, ltree, text search, bytes, bit varying), save JSON, whose empty text is
    // no document. Numbers, dates and times, booleans, addresses, shapes, ranges, enums, arrays,
    // records and every type of fixed size (uuid...) have no empty value.
    static bool emptyTextIsValue(const Type &type);
    // The field types of a composite type, or of a domain over one, as read; none when the type is
    // none or was not read.
    const QList<quint32> *compositeFields(quint32 oid) const;
    // The expression of statement's last column for the type alias t.
    static QString compositeFieldsColumn(const QString &typeAlias);

private:
    void remember(quint32 oid, Type type);

    QHash<quint32, Type> m_types;
    bool m_databaseTypesRead = false;
};
