#pragma once

#include "model/SchemaTypes.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

// The values of the tables outline: one Row per line, the key that names a table across
// schemas, and the column-loading state of a table.
class Row {
public:
    struct Table {
        QString name;
        std::optional<QString> schema;
        QString type;
        bool operator==(const Table &) const = default;
    };
    struct Column {
        QString tableKey;
        QString name;
        QString type;
        QString icon;
        bool operator==(const Column &) const = default;
    };
    struct ColumnStatus {
        QString tableKey;
        QString title;
        bool operator==(const ColumnStatus &) const = default;
    };
    struct Function {
        QString name;
        std::optional<QString> schema;
        QString type;
        bool operator==(const Function &) const = default;
    };
    struct FunctionsGroup {
        bool operator==(const FunctionsGroup &) const = default;
    };

    enum class Kind { table, column, columnStatus, function, functionsGroup };

    Row() : m_value(FunctionsGroup{}) { }
    static Row table(const QString &name, const std::optional<QString> &schema, const QString &type)
    {
        return Row(Table{name, schema, type});
    }
    static Row column(const QString &tableKey, const QString &name, const QString &type, const QString &icon)
    {
        return Row(Column{tableKey, name, type, icon});
    }
    static Row columnStatus(const QString &tableKey, const QString &title) { return Row(ColumnStatus{tableKey, title}); }
    static Row function(const QString &name, const std::optional<QString> &schema, const QString &type)
    {
        return Row(Function{name, schema, type});
    }
    static Row functionsGroup() { return Row(FunctionsGroup{}); }

    Kind kind() const { return Kind(m_value.index()); }
    template <typename T>
    const T *as() const { return std::get_if<T>(&m_value); }

    // The name of a table, column or function row; empty otherwise.
    QString name() const;
    // The schema of a table or function row.
    std::optional<QString> schema() const;
    // The driver's kind text of a table or function row.
    QString type() const;
    // A table row's own key; a column or status row's table key; empty otherwise.
    QString tableKey() const;

    friend bool operator==(const Row &a, const Row &b) { return a.m_value == b.m_value; }
    friend bool operator!=(const Row &a, const Row &b) { return !(a == b); }

private:
    explicit Row(std::variant<Table, Column, ColumnStatus, Function, FunctionsGroup> value) : m_value(std::move(value)) { }

    std::variant<Table, Column, ColumnStatus, Function, FunctionsGroup> m_value;
};

size_t qHash(const Row &row, size_t seed = 0);

Q_DECLARE_METATYPE(Row)

// Schema (empty when absent), a colon, then the name.
QString tableKey(const std::optional<QString> &schema, const QString &name);

// The columns of one table: loaded (possibly none), failed with the error's text, or loading.
class SchemaLoadState {
public:
    enum class Kind { loaded, failed, loading };

    static SchemaLoadState loaded(QList<DatabaseSchemaInfo> columns) { return SchemaLoadState(Kind::loaded, std::move(columns), {}); }
    static SchemaLoadState failed(const QString &message) { return SchemaLoadState(Kind::failed, {}, message); }
    static SchemaLoadState loading() { return SchemaLoadState(Kind::loading, {}, {}); }

    Kind kind() const { return m_kind; }
    const QList<DatabaseSchemaInfo> &columns() const { return m_columns; }
    QString message() const { return m_message; }

private:
    SchemaLoadState(Kind kind, QList<DatabaseSchemaInfo> columns, QString message)
        : m_kind(kind), m_columns(std::move(columns)), m_message(std::move(message))
    {
    }

    Kind m_kind;
    QList<DatabaseSchemaInfo> m_columns;
    QString m_message;
};
