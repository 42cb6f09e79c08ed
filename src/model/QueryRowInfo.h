#pragma once

#include "model/DatabaseValue.h"
#include "platform/RawValueEnum.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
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
// Results keep their cells in a column store and make these on demand; the type part is
// shared between the cells of a column.
class QueryRowInfo {
public:
    // A type part to share: made once per column, passed to every cell of it.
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
    // NULL in any engine's form (isNullValue).
    bool isNull() const { return isNullValue(m_value); }
    const QString &dataType() const { return m_type->dataType; }
    const std::optional<QString> &format() const { return m_type->format; }
    const std::optional<QueryRowMetadata> &metadata() const { return m_type->metadata; }
    const QueryCellTypeRef &type() const { return m_type; }

private:
    std::optional<DatabaseValue> m_value;
    QExplicitlySharedDataPointer<QueryCellType> m_type;
};

Q_DECLARE_TYPEINFO(QueryRowInfo, Q_RELOCATABLE_TYPE);

inline size_t qHash(const QueryRowMetadata &metadata, size_t seed = 0) { return metadata.hash(seed); }
