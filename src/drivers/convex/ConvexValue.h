#pragma once

#include "convex-client/bindings/ConvexEncodable.h"
#include "model/DatabaseValue.h"
#include "model/QueryResult.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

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

// Rows for aggregation: raw values by column name (absent when the document lacks the field or holds null).
using ConvexRawRow = QHash<QString, std::optional<DatabaseValue>>;

namespace convex {
class ConvexResultValue;
}

// The documents of a result, read field by field, so that a page is converted without first
// turning each whole document into a map.
class ConvexDocuments {
public:
    virtual ~ConvexDocuments() = default;
    virtual qsizetype count() const = 0;
    // The field names of one document, in ascending order.
    virtual QStringList keys(qsizetype document) const = 0;
    // Whether two documents have the same field names (pages mostly repeat one set).
    virtual bool sameKeys(qsizetype first, qsizetype second) const = 0;
    // Names of the fields read next by field(); a column is a position in this list.
    virtual void setColumns(const QStringList &names) = 0;
    // Whether the document has the column's field, and its value (invalid when absent).
    virtual bool contains(qsizetype document, qsizetype column) const = 0;
    virtual QVariant field(qsizetype document, qsizetype column) const = 0;
    // The field as the client decoded it (a null value when absent); none when the documents are
    // held otherwise.
    virtual const convex::ConvexResultValue *decodedField(qsizetype, qsizetype) const { return nullptr; }
};

// Documents held as QVariantMaps.
class ConvexVariantDocuments final : public ConvexDocuments {
public:
    explicit ConvexVariantDocuments(const QVariantList &documents);
    qsizetype count() const override { return m_documents.size(); }
    QStringList keys(qsizetype document) const override { return m_documents.at(document).keys(); }
    bool sameKeys(qsizetype first, qsizetype second) const override;
    void setColumns(const QStringList &names) override { m_columns = names; }
    bool contains(qsizetype document, qsizetype column) const override;
    QVariant field(qsizetype document, qsizetype column) const override;

private:
    QList<QVariantMap> m_documents;
    QStringList m_columns;
};

// Documents as the client decoded them: the objects of a result list.
class ConvexResultDocuments final : public ConvexDocuments {
public:
    explicit ConvexResultDocuments(std::vector<const convex::ConvexResultValue *> documents) : m_documents(std::move(documents)) { }
    qsizetype count() const override { return qsizetype(m_documents.size()); }
    QStringList keys(qsizetype document) const override;
    bool sameKeys(qsizetype first, qsizetype second) const override;
    void setColumns(const QStringList &names) override;
    bool contains(qsizetype document, qsizetype column) const override;
    QVariant field(qsizetype document, qsizetype column) const override;
    const convex::ConvexResultValue *decodedField(qsizetype document, qsizetype column) const override;

private:
    // The fields of one document by column, found in one pass over its sorted entries and kept
    // for the next calls on the same document.
    const std::vector<const convex::ConvexResultValue *> &fieldsOf(qsizetype document) const;

    std::vector<const convex::ConvexResultValue *> m_documents;
    std::vector<std::string> m_columns;
    // The columns in the byte order of their names, the order of a document's entries.
    std::vector<size_t> m_columnOrder;
    mutable qsizetype m_fieldsDocument = -1;
    mutable std::vector<const convex::ConvexResultValue *> m_fields;
};

namespace ConvexValues {

// Display conversion of one field (dates as text, special floats, booleans as text, nested values
// as JSON text, bytes as base64).
QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, const QString &typeName);
QueryRowInfo rowInfo(const QVariant &value, const std::optional<QString> &fieldName);
QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, const QString &typeName, bool dateLikeField);
// The display rule a type name selects, looked up once per column.
enum class DisplayKind { int64, float64, boolean, string, id, bytes, array, object, null, other };
DisplayKind displayKindOf(const QString &typeName);
QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, DisplayKind kind, bool dateLikeField);
// The display of one of the documents' fields, written into a result being built as cellValue
// makes it.
void writeDisplayCell(ConvexResultBuilder &builder, const ConvexDocuments &documents, qint64 row, qsizetype column,
                      const std::optional<QString> &fieldName, DisplayKind kind, bool dateLikeField, const QueryCellTypeRef &type);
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
// Documents as rows, their fields as columns.
QueryResult documentsResult(ConvexDocuments &documents);
QueryColumnInfo columnInfo(qint64 index, const QString &name, const QVariantList &documents);
std::optional<DatabaseValue> rawDatabaseValue(const QVariant &value);

std::optional<double> numericValue(const std::optional<DatabaseValue> &value);
// Raw rows as a result whose cells keep an absent value where the document holds null.
QueryResult rawRowsResult(const QList<ConvexRawRow> &rows);

// A cell value as a function argument; null is sent as null.
convex::ConvexEncodable argumentValue(const DatabaseValue &value);

} // namespace ConvexValues
