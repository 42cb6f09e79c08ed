// Row writes of ConvexDriver: documents added, patched and deleted through the deployment's
// system mutations, with edited values in the fields' declared types.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"

#include <cmath>

using namespace convex_driver_detail;
using convex::ConvexArguments;
using convex::ConvexResultValue;

namespace {

const QString addDocument = QStringLiteral("_system/frontend/addDocument");
const QString patchDocumentsFields = QStringLiteral("_system/frontend/patchDocumentsFields");
const QString deleteDocuments = QStringLiteral("_system/frontend/deleteDocuments");

} // namespace

// The inserts, patches and deletes below all go through here. It hands back the deployment's
// answer as a plain QVariant and does not look at "success"; the caller has to judge that.
QVariant ConvexDriver::mutate(const QString &function, ConvexArguments arguments)
{
    const auto client = requireClient(notConnectedOrNoClient);
    return waitFor(client->mutation(function.toStdString(), std::move(arguments)), function, true).anyValue();
}

// An edited value as the field's declared type wants it; the value's own kind for undeclared fields.
DatabaseValue ConvexDriver::declaredValue(const DatabaseValue &value, const std::optional<QString> &declaredType, const QString &field) const
{
    using Kind = DatabaseValue::Kind;
    // A null stays null whatever the declared type, so clearing a field is never refused here.
    if (!declaredType || value.isNull())
        return value;
    const QString &type = *declaredType;
    const bool isText = value.kind() == Kind::String || value.kind() == Kind::DecimalString;
    // Builds the error without throwing it; the branches below throw what it returns.
    auto unfit = [&](const char *kind) {
        return operationFailed(QStringLiteral("The value '%1' is not %2, the type of field '%3'").arg(value.description(), QLatin1String(kind), field));
    };
    if (type == QLatin1String("float64")) {
        // Convex keeps float64 and int64 apart, so an integer 5 has to go out as 5.0 for a float64
        // field. Integers beyond 2^53 may be rounded by the conversion.
        if (value.kind() == Kind::Int || value.kind() == Kind::Int64)
            return DatabaseValue::makeDouble(double(value.toInteger()));
        if (isText) {
            const std::optional<double> number = ConvexValues::numericValue(value);
            if (!number)
                throw unfit("a number");
            return DatabaseValue::makeDouble(*number);
        }
        return value;
    }
    if (type == QLatin1String("int64")) {
        if (value.kind() == Kind::Int)
            return DatabaseValue::makeInt64(value.toInteger());
        // Whole doubles are converted, so 3.0 becomes 3, while 3.5 falls through and is returned
        // unchanged. The bound lies just below 2^63 (about 9.223e18), since casting a double
        // outside the qint64 range is undefined. NaN fails the comparison with its own truncation,
        // and infinity fails the bound.
        if (value.kind() == Kind::Double && value.toDouble() == std::trunc(value.toDouble()) && std::abs(value.toDouble()) < 9.2e18)
            return DatabaseValue::makeInt64(qint64(value.toDouble()));
        if (isText) {
            bool ok = false;
            // Text must be a whole decimal number after trimming: " 42 " gives 42, while "4.0" and
            // 9223372036854775808, one above the largest qint64, clear ok and are refused.
            const qint64 number = value.text().trimmed().toLongLong(&ok);
            if (!ok)
                throw unfit("a 64-bit integer");
            return DatabaseValue::makeInt64(number);
        }
        return value;
    }
    if (type == QLatin1String("boolean") && isText) {
        // Case and outer spaces do not matter, so " TRUE " is true. Other words and digits such as
        // "1" are refused rather than guessed at.
        const QString lowered = value.text().trimmed().toLower();
        if (lowered != QLatin1String("true") && lowered != QLatin1String("false"))
            throw unfit("true or false");
        return DatabaseValue::makeBool(lowered == QLatin1String("true"));
    }
    // The reverse of the cases above: a number or bool bound for a text field is sent as its
    // description. Text needs no conversion and reaches the final return.
    if ((type == QLatin1String("string") || type == QLatin1String("id"))
        && (value.kind() == Kind::Int || value.kind() == Kind::Int64 || value.kind() == Kind::Double || value.kind() == Kind::Bool))
        return DatabaseValue::makeString(value.description());
    // Edited containers arrive as JSON text. When it parses and converts, the structured value is
    // sent; otherwise the text itself goes on to the final return.
    if ((type == QLatin1String("array") || type == QLatin1String("object") || type == QLatin1String("record")) && isText) {
        const std::optional<QVariant> parsed = parseJsonContainer(value.text());
        if (parsed)
            if (const std::optional<DatabaseValue> converted = DatabaseValue::fromAny(*parsed))
                return *converted;
    }
    return value;
}

namespace {

// A "success": false answer is a failure, whatever the mutation.
void requireSuccess(const QVariant &result, const QString &message)
{
    // An answer that is no map, or has no boolean "success", passes: toMap() is then empty or the
    // value has another type. Insert and delete use this lenient check, while updateDocument
    // demands an explicit true.
    const QVariant success = result.toMap().value(QStringLiteral("success"));
    if (success.typeId() == QMetaType::Bool && !success.toBool())
        throw operationFailed(message);
}

QString recordIdText(const DatabaseRecordID &id)
{
    // Prefers the id's own string and falls back to its description for kinds that have none.
    return id.value.stringValue().value_or(id.value.description());
}

} // namespace

void ConvexDriver::insertDocument(const QString &table, const std::optional<QString> &schema, const DatabaseValueMap &values)
{
    // The returned client is dropped on purpose: the call is there to fail before the component
    // and field types are looked up. mutate() fetches the client again for the write.
    requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    // Looked up once for the whole document, then consulted per field in the loop.
    const QHash<QString, QString> types = declaredFieldTypes(table, schema);
    convex::ConvexEncodable::Map document;
    for (const auto &entry : values) {
        // A field missing from the declared types is passed on with nullopt, which makes
        // declaredValue return it unchanged. A value that does not fit throws here, before
        // anything is sent.
        const auto type = types.constFind(entry.key);
        document.emplace(entry.key.toStdString(),
                         ConvexValues::argumentValue(declaredValue(entry.value, type == types.cend() ? std::nullopt : std::optional(*type), entry.key)));
    }
    ConvexArguments arguments = componentArguments(componentId);
    arguments.emplace("table", table.toStdString());
    // The mutation takes a list of documents, so the single one is wrapped. The map is moved and
    // must not be used afterwards.
    arguments.emplace("documents", convex::ConvexEncodable::List{convex::ConvexEncodable(std::move(document))});
    requireSuccess(mutate(addDocument, std::move(arguments)),
                   QStringLiteral("Insert reported failure for table '%1'").arg(table));
}

void ConvexDriver::updateDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id,
                                  const DatabaseValueMap &changes)
{
    requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const QHash<QString, QString> types = declaredFieldTypes(table, schema);
    convex::ConvexEncodable::Map fields;
    // Only the entries of changes are sent, each converted as in insertDocument, so a value that
    // does not fit stops the whole patch.
    for (const auto &entry : changes) {
        const auto type = types.constFind(entry.key);
        fields.emplace(entry.key.toStdString(),
                       ConvexValues::argumentValue(declaredValue(entry.value, type == types.cend() ? std::nullopt : std::optional(*type), entry.key)));
    }
    const QString idText = recordIdText(id);
    ConvexArguments arguments = componentArguments(componentId);
    arguments.emplace("table", table.toStdString());
    // The same fields would apply to each id in this list; it holds one, so a single document is
    // patched.
    arguments.emplace("ids", convex::ConvexEncodable::List{convex::ConvexEncodable(idText.toStdString())});
    arguments.emplace("fields", convex::ConvexEncodable(std::move(fields)));
    const QVariant result = mutate(patchDocumentsFields, std::move(arguments));
    // Stricter than requireSuccess: a missing or non-boolean "success" also counts as failure, so
    // an unclear answer is not taken for a saved edit.
    const QVariant success = result.toMap().value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool())
        throw operationFailed(QStringLiteral("Patch operation reported failure for document '") + idText + QStringLiteral("' in table '")
                              + table + u'\'');
}

void ConvexDriver::deleteDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id)
{
    requireClient(notConnectedOrNoClient);
    const std::optional<QString> componentId = resolveComponent(schema);
    const QString idText = recordIdText(id);
    ConvexArguments arguments = componentArguments(componentId);
    // Each target names its own table beside the id, so there is no separate "table" argument as
    // in the other two writes. Field types are not needed, as no values are sent.
    convex::ConvexEncodable::Map target{{"id", idText.toStdString()}, {"tableName", table.toStdString()}};
    arguments.emplace("toDelete", convex::ConvexEncodable::List{convex::ConvexEncodable(std::move(target))});
    requireSuccess(mutate(deleteDocuments, std::move(arguments)),
                   QStringLiteral("Delete reported failure for document '%1' in table '%2'").arg(idText, table));
}
