#pragma once

#include "convex-client/bindings/ConvexEncodable.h"
#include "model/DatabaseValue.h"
#include "model/QueryResult.h"
#include "model/notebook/AggregationFunction.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <variant>

class ConvexResultBuilder;

// Function results reach the driver as QVariant trees: null, bool, double (and qint64 where the
// driver reads JSON itself), QString, QByteArray, QVariantList, QVariantMap.

// The kind of a Convex value as the driver classifies it, with its payload.
class ConvexValue {
public:
    enum class Kind { id, int64, float64, boolean, string, bytes, array, object, record, null };

    // fieldName only for the top-level fields of a document.
    static ConvexValue classify(const QVariant &value, const std::optional<QString> &fieldName = std::nullopt);

    Kind kind() const { return m_kind; }
    QString typeName() const { return typeName(m_kind); }
    static QString typeName(Kind kind);
    // QString for id and string, qint64, double, bool, QByteArray; the value itself for the others.
    const QVariant &payload() const { return m_payload; }

private:
    ConvexValue(Kind kind, QVariant payload) : m_kind(kind), m_payload(std::move(payload)) { }

    Kind m_kind = Kind::null;
    QVariant m_payload;
};

// One field's type as a schema validator describes it.
struct ConvexFieldType {
    QString type;
    QVariant value;
    bool optional = false;
    std::optional<QString> referencedTableName;
    bool isForeignKey = false;

    // Throws ConvexError decodingError "Invalid field type structure".
    static ConvexFieldType fromFieldDefinition(const QVariantMap &definition);
    // The first member type of a union that is not "null", else "union".
    QString unionMemberType() const;
    // The type name columns show: "number" as "float64", a union by its member type.
    QString mappedTypeName() const;
};

// One measure of an aggregation: a column and what is computed over it.
struct ConvexMeasure {
    QString column;
    AggregationFunction function = AggregationFunction::count;
};

// Rows for aggregation: raw values by column name (absent when the document lacks the field or holds null).
using ConvexRawRow = QHash<QString, std::optional<DatabaseValue>>;

namespace ConvexValues {

// Display conversion of one field (dates as text, special floats, booleans as text, nested values
// as JSON text, bytes as base64).
QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, const QString &typeName);
QueryRowInfo rowInfo(const QVariant &value, const std::optional<QString> &fieldName);
// The same cell, written into a result being built.
void writeFieldCell(ConvexResultBuilder &builder, qint64 row, qsizetype column, const QVariant &value,
                    const std::optional<QString> &fieldName);
QString formatTimestamp(qint64 milliseconds);
bool isDateLikeFieldName(const QString &name);
QString reformatDateString(const QString &text);

// Compact JSON, keys sorted, slashes not escaped; none when the value cannot be written (bytes, NaN,
// infinities).
std::optional<QString> jsonText(const QVariant &value);
// JSON text, or the value's plain description when it cannot be written as JSON.
QString jsonOrDescription(const QVariant &value);
// The plain description of a value (numbers in decimal, texts unchanged).
QString description(const QVariant &value);

// A function result as a query result: documents as rows, anything else in one "value" column.
QueryResult queryResult(const QVariant &value);
QueryColumnInfo columnInfo(qint64 index, const QString &name, const QVariantList &documents);
std::optional<DatabaseValue> rawDatabaseValue(const QVariant &value);

// Aggregation over raw values.
QList<QueryColumnInfo> aggregateColumns(const QStringList &groupBy, const QList<ConvexMeasure> &measures);
QueryResult aggregateResult(const QList<ConvexRawRow> &rows, const QStringList &groupBy, const QList<ConvexMeasure> &measures);
std::optional<double> aggregate(const QList<ConvexRawRow> &rows, const QString &column, AggregationFunction function);
std::optional<double> numericValue(const std::optional<DatabaseValue> &value);
QString measureColumnName(const ConvexMeasure &measure);

// A cell value as a function argument; null is sent as null.
convex::ConvexEncodable argumentValue(const DatabaseValue &value);

} // namespace ConvexValues
