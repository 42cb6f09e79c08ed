#pragma once

#include "platform/RawValueEnum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string_view>

enum class ConstraintType { foreignKey, primaryKey, unique, check, exclusion, trigger };

template <>
struct EnumRawValues<ConstraintType> {
    static constexpr std::array table{
        std::pair{ConstraintType::foreignKey, std::string_view{"f"}},
        std::pair{ConstraintType::primaryKey, std::string_view{"p"}},
        std::pair{ConstraintType::unique, std::string_view{"u"}},
        std::pair{ConstraintType::check, std::string_view{"c"}},
        std::pair{ConstraintType::exclusion, std::string_view{"x"}},
        std::pair{ConstraintType::trigger, std::string_view{"t"}},
    };
};

enum class IndexType { btree, hash, gin, gist, spgist, brin, fulltext, spatial, other };

template <>
struct EnumRawValues<IndexType> {
    static constexpr std::array table{
        std::pair{IndexType::btree, std::string_view{"btree"}},
        std::pair{IndexType::hash, std::string_view{"hash"}},
        std::pair{IndexType::gin, std::string_view{"gin"}},
        std::pair{IndexType::gist, std::string_view{"gist"}},
        std::pair{IndexType::spgist, std::string_view{"spgist"}},
        std::pair{IndexType::brin, std::string_view{"brin"}},
        std::pair{IndexType::fulltext, std::string_view{"fulltext"}},
        std::pair{IndexType::spatial, std::string_view{"spatial"}},
        std::pair{IndexType::other, std::string_view{"other"}},
    };
};

inline size_t qHash(ConstraintType type, size_t seed = 0) { return qHash(rawValue(type), seed); }
inline size_t qHash(IndexType type, size_t seed = 0) { return qHash(rawValue(type), seed); }

struct ConstraintInfo {
    qint64 oid = 0;
    QString name{};
    ConstraintType type = ConstraintType::check;
    QStringList columns{};
    bool isDeferrable = false;
    bool isDeferred = false;
    std::optional<QString> definition = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> referencedSchema = std::nullopt;
    std::optional<QString> referencedTable = std::nullopt;
    std::optional<QStringList> referencedColumns = std::nullopt;
    // "no action", "restrict", "cascade", "set null", "set default"
    std::optional<QString> onUpdate = std::nullopt;
    std::optional<QString> onDelete = std::nullopt;
    std::optional<QString> extensionName = std::nullopt;

    friend bool operator==(const ConstraintInfo &a, const ConstraintInfo &b);
    friend bool operator!=(const ConstraintInfo &a, const ConstraintInfo &b) { return !(a == b); }
};

// A primary key as a column's schema lists it.
ConstraintInfo primaryKeyConstraint(const QString &name, const QString &column);

// One column of a table.
struct DatabaseSchemaInfo {
    std::optional<qint64> ordinalPosition = std::nullopt;
    QString columnName{};
    QString dataType{};
    QString formatType{};
    qint64 typeOid = 0;
    std::optional<qint64> numericPrecision = std::nullopt;
    std::optional<qint64> datetimePrecision = std::nullopt;
    std::optional<qint64> numericScale = std::nullopt;
    std::optional<qint64> dataLength = std::nullopt;
    QString isNullable = QStringLiteral("YES"); // "YES" or "NO"
    QString check{};
    QString checkConstraint{};
    std::optional<QString> columnDefault = std::nullopt;
    QString foreignKey{};
    QList<ConstraintInfo> constraints{};
    std::optional<QString> comment = std::nullopt;
    bool isReadOnly = false;
    std::optional<QStringList> enumValues = std::nullopt;
    // The engine computes the column's values from other columns: a row written names no value
    // for it.
    bool isGenerated = false;
    // PostgreSQL numbers the column itself (GENERATED ALWAYS AS IDENTITY): it refuses an update
    // of it, and a row that names a value for it unless the INSERT says OVERRIDING SYSTEM VALUE.
    bool isAlwaysIdentity = false;

    // Whether an edit or a new row may name a value for the column.
    bool isWritable() const { return !isReadOnly && !isGenerated && !isAlwaysIdentity; }

    QList<ConstraintInfo> foreignKeyConstraints() const;
    QList<ConstraintInfo> primaryKeyConstraints() const;
    QList<ConstraintInfo> uniqueConstraints() const;

    // The first description named exactly name (case-sensitive), or nullptr.
    static const DatabaseSchemaInfo *column(const QString &name, const QList<DatabaseSchemaInfo> &columns);

    friend bool operator==(const DatabaseSchemaInfo &a, const DatabaseSchemaInfo &b);
    friend bool operator!=(const DatabaseSchemaInfo &a, const DatabaseSchemaInfo &b) { return !(a == b); }
};

// One table.
struct DatabaseSchemaResult {
    QString tableName{};
    QString schemaName{};
    QList<DatabaseSchemaInfo> columns{};
    qint64 totalCount = 0;
    // The server writes none of the relation's rows (a materialized view): no row is inserted,
    // changed or deleted.
    bool isReadOnly = false;

    // The columns of the table's primary key, in column order.
    QStringList primaryKeyColumns() const;

    friend bool operator==(const DatabaseSchemaResult &a, const DatabaseSchemaResult &b);
    friend bool operator!=(const DatabaseSchemaResult &a, const DatabaseSchemaResult &b) { return !(a == b); }
};

struct DatabaseIndexInfo {
    QString name{};
    QString tableName{};
    QString schemaName{};
    QStringList columns{};
    IndexType indexType = IndexType::btree;
    bool isUnique = false;
    bool isPrimaryKey = false;
    std::optional<QString> definition = std::nullopt;
    std::optional<QString> condition = std::nullopt;
    std::optional<QStringList> includeColumns = std::nullopt;
    std::optional<QString> comment = std::nullopt;

    friend bool operator==(const DatabaseIndexInfo &a, const DatabaseIndexInfo &b);
    friend bool operator!=(const DatabaseIndexInfo &a, const DatabaseIndexInfo &b) { return !(a == b); }
};

// A schema (namespace) as a driver lists it.
struct InformationSchema {
    QString name{};

    friend bool operator==(const InformationSchema &a, const InformationSchema &b);
    friend bool operator!=(const InformationSchema &a, const InformationSchema &b) { return !(a == b); }
};
