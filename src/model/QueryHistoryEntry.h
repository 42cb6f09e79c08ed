#pragma once

#include "platform/ObjectStore.h"
#include "platform/RawValueEnum.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <string_view>

// The kind of a recorded statement.
enum class QueryType { select, insert, update, delete_, ddl, raw };

template <>
struct EnumRawValues<QueryType> {
    static constexpr std::array table{
        std::pair{QueryType::select, std::string_view{"SELECT"}},
        std::pair{QueryType::insert, std::string_view{"INSERT"}},
        std::pair{QueryType::update, std::string_view{"UPDATE"}},
        std::pair{QueryType::delete_, std::string_view{"DELETE"}},
        std::pair{QueryType::ddl, std::string_view{"DDL"}},
        std::pair{QueryType::raw, std::string_view{"RAW"}},
    };
};

// Where a recorded statement came from.
enum class QuerySource { sqlEditor, documentUpdate, documentCreate, documentDelete, schemaOperation, filterQuery };

template <>
struct EnumRawValues<QuerySource> {
    static constexpr std::array table{
        std::pair{QuerySource::sqlEditor, std::string_view{"sql_editor"}},
        std::pair{QuerySource::documentUpdate, std::string_view{"document_update"}},
        std::pair{QuerySource::documentCreate, std::string_view{"document_create"}},
        std::pair{QuerySource::documentDelete, std::string_view{"document_delete"}},
        std::pair{QuerySource::schemaOperation, std::string_view{"schema_operation"}},
        std::pair{QuerySource::filterQuery, std::string_view{"filter_query"}},
    };
};

inline size_t qHash(QueryType type, size_t seed = 0) { return qHash(int(type), seed); }
inline size_t qHash(QuerySource source, size_t seed = 0) { return qHash(int(source), seed); }

// One executed statement or row operation of a connection. The statement is kept only sealed.
struct QueryHistoryEntry {
    QUuid id; // the store's record id
    QString entryId;
    QString connectionKeychainId;
    std::optional<QString> encryptedQuery;
    QString queryType;
    QString querySource;
    QString databaseType;
    std::optional<QString> databaseName;
    std::optional<QString> schemaName;
    std::optional<QString> tableName;
    QDateTime executedAt;
    std::optional<qint64> executionDurationMs;
    std::optional<qint64> rowsAffected;
    bool wasSuccessful = true;
    std::optional<QString> errorMessage;
    bool wasSanitized = false;

    // A new record: fresh ids and the current time.
    static QueryHistoryEntry make(const QString &connectionKeychainId, const std::optional<QString> &encryptedQuery,
                                  QueryType queryType, QuerySource querySource, const QString &databaseType,
                                  const std::optional<QString> &databaseName, const std::optional<QString> &schemaName,
                                  const std::optional<QString> &tableName,
                                  std::optional<qint64> executionDurationMs, std::optional<qint64> rowsAffected,
                                  bool wasSuccessful, const std::optional<QString> &errorMessage, bool wasSanitized);

    // "999ms", or seconds with two decimals in the user's locale ("1.50s"); none without a duration.
    std::optional<QString> formattedDuration() const;
    // Unknown stored texts read as raw and sqlEditor.
    QueryType kind() const { return fromRawValue<QueryType>(queryType).value_or(QueryType::raw); }
    QuerySource source() const { return fromRawValue<QuerySource>(querySource).value_or(QuerySource::sqlEditor); }

    static inline const QString storeModelName = QStringLiteral("QueryHistoryEntry");
    static const StoreModel &storeModel();
    StoreRecord toStoreRecord() const;
    // None when a required field is missing.
    static std::optional<QueryHistoryEntry> fromStoreRecord(const StoreRecord &record);
};
