#pragma once

#include "model/ColumnMap.h"
#include "model/DatabaseValue.h"
#include "platform/RawValueEnum.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QVariant>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

enum class MongoFormattedColorToken { primary, secondary, gray, orange, purple, cyan, green, blue, white };

template <>
struct EnumRawValues<MongoFormattedColorToken> {
    static constexpr std::array table{
        std::pair{MongoFormattedColorToken::primary, std::string_view{"primary"}},
        std::pair{MongoFormattedColorToken::secondary, std::string_view{"secondary"}},
        std::pair{MongoFormattedColorToken::gray, std::string_view{"gray"}},
        std::pair{MongoFormattedColorToken::orange, std::string_view{"orange"}},
        std::pair{MongoFormattedColorToken::purple, std::string_view{"purple"}},
        std::pair{MongoFormattedColorToken::cyan, std::string_view{"cyan"}},
        std::pair{MongoFormattedColorToken::green, std::string_view{"green"}},
        std::pair{MongoFormattedColorToken::blue, std::string_view{"blue"}},
        std::pair{MongoFormattedColorToken::white, std::string_view{"white"}},
    };
};

struct MongoFormattedPrimitivePayload {
    QString value{};
    MongoFormattedColorToken colorToken = MongoFormattedColorToken::primary;
    bool isExpandable = false;
    QString type{};

    friend bool operator==(const MongoFormattedPrimitivePayload &a, const MongoFormattedPrimitivePayload &b);
    size_t hash(size_t seed = 0) const;
};

struct MongoFormattedFieldPayload {
    QString key{};
    MongoFormattedPrimitivePayload formattedValue;
    std::optional<std::vector<MongoFormattedFieldPayload>> nestedFields = std::nullopt;

    friend bool operator==(const MongoFormattedFieldPayload &a, const MongoFormattedFieldPayload &b);
    size_t hash(size_t seed = 0) const;
};

struct MongoFormattedDocumentPayload {
    QString id{};
    QString jsonString{};
    std::vector<MongoFormattedFieldPayload> fields{};

    friend bool operator==(const MongoFormattedDocumentPayload &a, const MongoFormattedDocumentPayload &b);
    size_t hash(size_t seed = 0) const;
};

// Display data of document rows: case 0 a whole document, case 1 one field.
class QueryRowMetadata {
public:
    using Storage = std::variant<MongoFormattedDocumentPayload, MongoFormattedFieldPayload>;

    static QueryRowMetadata mongoDocument(MongoFormattedDocumentPayload payload) { return QueryRowMetadata(Storage(std::move(payload))); }
    static QueryRowMetadata mongoField(MongoFormattedFieldPayload payload) { return QueryRowMetadata(Storage(std::move(payload))); }

    explicit QueryRowMetadata(Storage storage) : m_storage(std::move(storage)) { }

    int caseIndex() const { return int(m_storage.index()); }
    const MongoFormattedDocumentPayload *documentPayload() const { return std::get_if<0>(&m_storage); }
    const MongoFormattedFieldPayload *fieldPayload() const { return std::get_if<1>(&m_storage); }
    const Storage &storage() const { return m_storage; }

    friend bool operator==(const QueryRowMetadata &a, const QueryRowMetadata &b);
    friend bool operator!=(const QueryRowMetadata &a, const QueryRowMetadata &b) { return !(a == b); }
    size_t hash(size_t seed = 0) const;

private:
    Storage m_storage;
};

// The type part of a cell (type name, format, metadata); cells of one column share one instance.
struct QueryCellType : QSharedData {
    QString dataType{};
    std::optional<QString> format = std::nullopt;
    std::optional<QueryRowMetadata> metadata = std::nullopt;
};

using QueryCellTypeRef = QExplicitlySharedDataPointer<QueryCellType>;

// One cell: its value (absent when the driver has none), type name, format and metadata.
// 48 bytes; the type part is shared between the cells of a column.
class QueryRowInfo {
public:
    // The type part for cells of one column: made once per column, passed to every cell of it.
    static QueryCellTypeRef sharedType(const QString &dataType, const std::optional<QString> &format = std::nullopt);
    QueryRowInfo(std::optional<DatabaseValue> &&value, const QueryCellTypeRef &type)
        : m_value(std::move(value)), m_type(type)
    {
    }
    QueryRowInfo(const std::optional<DatabaseValue> &value, const QueryCellTypeRef &type)
        : m_value(value), m_type(type)
    {
    }

    // No value, data type "", no format, no metadata.
    QueryRowInfo();
    QueryRowInfo(std::optional<DatabaseValue> &&value, const QString &dataType,
                 const std::optional<QString> &format = std::nullopt,
                 const std::optional<QueryRowMetadata> &metadata = std::nullopt);
    QueryRowInfo(const std::optional<DatabaseValue> &value, const QString &dataType,
                 const std::optional<QString> &format = std::nullopt,
                 const std::optional<QueryRowMetadata> &metadata = std::nullopt);

    // value = DatabaseValue::fromAny(input); when that gives nothing and the input is present
    // and has a text form of its own, a string of that text; otherwise absent.
    static QueryRowInfo fromAny(const QVariant &input, const QString &dataType,
                                const std::optional<QString> &format = std::nullopt,
                                const std::optional<QueryRowMetadata> &metadata = std::nullopt);

    const std::optional<DatabaseValue> &value() const { return m_value; }
    const QString &dataType() const { return m_type->dataType; }
    const std::optional<QString> &format() const { return m_type->format; }
    const std::optional<QueryRowMetadata> &metadata() const { return m_type->metadata; }

private:
    std::optional<DatabaseValue> m_value;
    QExplicitlySharedDataPointer<QueryCellType> m_type;
};

Q_DECLARE_TYPEINFO(QueryRowInfo, Q_RELOCATABLE_TYPE);

struct QueryColumnInfo {
    QString name{};
    QString dataType{};
    std::optional<QString> format = std::nullopt;
    qint64 index = 0;
};

// A row: column name -> cell. A column absent from the map has no cell in that row.
using QueryRowMap = ColumnMap<QueryRowInfo>;
// A bare row: column name -> value (absent when the driver had none).
using QueryRawRowMap = ColumnMap<std::optional<DatabaseValue>>;

// Column name -> value: filters (key "rawQuery" carries a whole statement), inserted rows, changes.
using DatabaseValueMap = ColumnMap<DatabaseValue>;

struct QueryResult {
    QList<QueryColumnInfo> columns{};
    QList<QueryRowMap> rows{};
    qint64 totalCount = 0;
    QList<QueryRawRowMap> rawRows{};

    // The names of columns, in order: pass it to QueryRowMap/QueryRawRowMap so rows share it.
    QStringList columnNames() const;
    // nullptr when the row index is outside rows or the row has no such column.
    const QueryRowInfo *cell(qint64 rowIndex, const QString &columnName) const;
    // The first column of that name, or nullptr.
    const QueryColumnInfo *column(const QString &name) const;
};

// Copies of what the cells of a result share (column names, type parts) for one building
// thread: each thread then counts references on blocks of its own, not on one contended block.
inline QStringList threadOwnKeys(const QStringList &keys)
{
    QStringList copy = keys;
    copy.detach();
    return copy;
}
inline QueryCellTypeRef threadOwnType(const QueryCellTypeRef &type)
{
    QueryCellTypeRef copy = type;
    copy.detach();
    return copy;
}

// Builds the rows [0, rowCount) of a result and appends them to result.rows and result.rawRows
// in order. build(first, last, rows, rawRows) appends the rows of one stretch to the two lists;
// large results (cellCount cells) are built by a few threads, one stretch each, so build must
// only read shared state. An exception of any stretch is rethrown once all have ended.
void appendRowsInStretches(QueryResult &result, qint64 rowCount, qint64 cellCount,
                           const std::function<void(qint64 first, qint64 last, QList<QueryRowMap> &rows,
                                                    QList<QueryRawRowMap> &rawRows)> &build);

// A row named to the driver by one column and the value that identifies it.
struct DatabaseRecordID {
    QString columnName{};
    DatabaseValue value{};

    // "_id", then "id", then the first column, each when the row has a cell with a value there.
    static std::optional<DatabaseRecordID> forRow(qint64 rowIndex, const QueryResult &result);

    // {"columnName": text, "value": coded DatabaseValue}; fromJson throws DecodingError.
    nlohmann::ordered_json toJson() const;
    static DatabaseRecordID fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const DatabaseRecordID &a, const DatabaseRecordID &b);
    friend bool operator!=(const DatabaseRecordID &a, const DatabaseRecordID &b) { return !(a == b); }
    size_t hash(size_t seed = 0) const;
};

inline size_t qHash(const DatabaseRecordID &id, size_t seed = 0) { return id.hash(seed); }
inline size_t qHash(const QueryRowMetadata &metadata, size_t seed = 0) { return metadata.hash(seed); }

template <>
struct std::hash<DatabaseRecordID> {
    size_t operator()(const DatabaseRecordID &id) const noexcept { return id.hash(); }
};
