/*
 * Keeps the state of one tab, announces changes to it and converts it to and from JSON. Setters
 * store a value through assignIfChanged, often with one of the comparison helpers here, and emit
 * the field's own signal followed by changed() when the value really differs. toJson() and
 * fromJson() must agree on keys and on which of them may be absent. The selected row, the initial
 * query and the function fields aren't written, so a restored tab starts with their defaults.
 */
#include "model/DatabaseTab.h"

#include "model/JsonCoding.h"
#include "model/RecordSetter.h"
#include "model/TextEquality.h"
#include "model/UuidText.h"

using namespace json_coding;

namespace {

bool sameText(const QString &a, const QString &b) { return canonicallyEqual(a, b); }
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b) { return canonicallyEqual(a, b); }

// Type and format names go through sameText, while the value and metadata use their own ==.
bool sameCell(const QueryRowInfo &a, const QueryRowInfo &b)
{
    return a.value() == b.value() && sameText(a.dataType(), b.dataType()) && sameText(a.format(), b.format())
        && a.metadata() == b.metadata();
}

// Decides whether setSelectedRowData sees a change. Two absent rows are equal, and an absent row
// differs from an empty one. With the sizes equal, finding each key of a in b is enough, so b
// isn't walked as well. Cells are matched by key, so the order of columns makes no difference.
bool sameRow(const std::optional<QueryRowMap> &a, const std::optional<QueryRowMap> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (const QString &key : a->keys()) {
        // A cell stored the same is the same, told without reading a large value twice.
        if (a->holdsSameCell(key, *b))
            continue;
        const std::optional<QueryRowInfo> other = b->find(key);
        if (!other || !sameCell(*a->find(key), *other))
            return false;
    }
    return true;
}

// A row of its own: keeping the selection must not keep the whole page it came from.
template <typename Row>
std::optional<Row> ownRow(const std::optional<Row> &row)
{
    return row ? std::optional<Row>(row->detached()) : std::nullopt;
}

// Unlike sameRow, this compares by position: the lists "id, name" and "name, id" differ, so
// reordering the columns counts as a change.
bool sameList(const std::optional<QStringList> &a, const std::optional<QStringList> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        if (!sameText(a->at(i), b->at(i)))
            return false;
    }
    return true;
}

Json documentsToJson(const QList<TabDocument> &documents)
{
    // Starting from array() makes an empty list save as [], which documentsFromJson accepts as a
    // list without documents.
    Json list = Json::array();
    for (const TabDocument &document : documents)
        list.push_back(document);
    return list;
}

QList<TabDocument> documentsFromJson(const Json &json, const QStringList &path)
{
    if (!json.is_array())
        throwTypeMismatch(QStringLiteral("Array<Any>"), json, path);
    QList<TabDocument> documents;
    qsizetype index = 0;
    for (const Json &document : json) {
        // The index goes into the path so that an error points at the element at fault: a bad
        // second document is reported under "Index 1".
        requireObject(document, appended(path, QStringLiteral("Index %1").arg(index++)));
        documents.append(document);
    }
    return documents;
}

} // namespace

DatabaseTab::QueryState DatabaseTab::QueryState::error(const QString &message)
{
    QueryState state(Kind::error);
    state.m_message = message;
    return state;
}

DatabaseTab::QueryState DatabaseTab::QueryState::results(const QList<TabDocument> &documents)
{
    QueryState state(Kind::results);
    state.m_documents = documents;
    return state;
}

// The "type" tag names the kind, and a payload sits under a key spelled like the tag, as in
// {"type": "error", "error": "..."}. Idle and loading carry the tag alone. These strings must
// match the ones fromJson() compares with.
Json DatabaseTab::QueryState::toJson() const
{
    Json json = Json::object();
    switch (m_kind) {
    case Kind::idle: json["type"] = "idle"; break;
    case Kind::loading: json["type"] = "loading"; break;
    case Kind::error:
        json["type"] = "error";
        json["error"] = toStd(m_message);
        break;
    case Kind::results:
        json["type"] = "results";
        json["results"] = documentsToJson(m_documents);
        break;
    }
    return json;
}

// Reads the tag first, since it decides which other key is required: "error" needs a string,
// "results" an array of documents, and the other two need nothing more. An unknown tag is reported
// at the path of "type" itself.
DatabaseTab::QueryState DatabaseTab::QueryState::fromJson(const Json &json, const QStringList &path)
{
    const QStringList typePath = appended(path, QStringLiteral("type"));
    const QString type = decodeString(requireKey(json, QStringLiteral("type"), path), typePath);
    if (type == QStringLiteral("idle"))
        return idle();
    if (type == QStringLiteral("loading"))
        return loading();
    if (type == QStringLiteral("error"))
        return error(decodeString(requireKey(json, QStringLiteral("error"), path), appended(path, QStringLiteral("error"))));
    if (type == QStringLiteral("results"))
        return results(documentsFromJson(requireKey(json, QStringLiteral("results"), path),
                                         appended(path, QStringLiteral("results"))));
    throwDataCorrupted(QStringLiteral("Unknown type"), typePath);
}

// The payload counts only for the kind that uses it, so two idle or two loading states are equal
// whatever else they hold.
bool operator==(const DatabaseTab::QueryState &a, const DatabaseTab::QueryState &b)
{
    using Kind = DatabaseTab::QueryState::Kind;
    if (a.m_kind != b.m_kind)
        return false;
    if (a.m_kind == Kind::error)
        return canonicallyEqual(a.m_message, b.m_message);
    if (a.m_kind == Kind::results)
        return a.m_documents == b.m_documents;
    return true;
}

// Makes a tab with a fresh id. Auto-run is kept only when an initial query is present: with
// autoRunInitialQuery true and no query, the member becomes false. The test is for presence, so an
// empty query still counts as one. The setters for these two fields assign each on its own,
// without this link.
DatabaseTab::DatabaseTab(const QString &name, TabType type, const Options &options, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_name(name), m_type(type), m_queryState(options.queryState),
      m_hasSchemaDeviation(options.hasSchemaDeviation), m_filterColumn(options.filterColumn),
      m_filterValue(options.filterValue), m_forceFetch(options.forceFetch), m_databaseSchema(options.databaseSchema),
      m_initialQuery(options.initialQuery), m_autoRunInitialQuery(options.autoRunInitialQuery && options.initialQuery)
{
}

DatabaseTab::DatabaseTab(const QString &name, TabType type, QObject *parent)
    : DatabaseTab(QUuid::createUuid(), name, type, parent)
{
}

// Takes the id from outside, which lets fromJson() bring a saved tab back under the identity it
// had. Members not listed here keep their default values.
DatabaseTab::DatabaseTab(const QUuid &id, const QString &name, TabType type, QObject *parent)
    : QObject(parent), m_id(id), m_name(name), m_type(type)
{
}

// Defines one setter. The member is assigned before either signal goes out, so a slot reads the
// new value, and setting an equal value emits nothing. The optional last argument is the
// comparison to use; __VA_OPT__ adds the comma only when there is one, so setForceFetch expands to
// assignIfChanged(m_forceFetch, value).
#define TAVO_TAB_SETTER(Setter, Type, member, signal, ...)                                                     \
    void DatabaseTab::Setter(Type value)                                                                         \
    {                                                                                                            \
        if (assignIfChanged(member, value __VA_OPT__(, ) __VA_ARGS__)) {                                                  \
            emit signal();                                                                                       \
            emit changed();                                                                                      \
        }                                                                                                        \
    }

namespace {
using OptionalText = std::optional<QString>;
// canonicallyEqual is called here with both plain and optional strings, so its bare name wouldn't
// tell a template which overload is meant. Each lambda fixes one signature.
const auto sameTextFn = [](const QString &a, const QString &b) { return canonicallyEqual(a, b); };
const auto sameOptionalTextFn = [](const OptionalText &a, const OptionalText &b) { return canonicallyEqual(a, b); };
} // namespace

TAVO_TAB_SETTER(setName, const QString &, m_name, nameChanged, sameTextFn)
TAVO_TAB_SETTER(setType, TabType, m_type, typeChanged)
TAVO_TAB_SETTER(setQueryState, const QueryState &, m_queryState, queryStateChanged)
TAVO_TAB_SETTER(setDocuments, const QList<TabDocument> &, m_documents, documentsChanged)
TAVO_TAB_SETTER(setHasSchemaDeviation, bool, m_hasSchemaDeviation, hasSchemaDeviationChanged)
TAVO_TAB_SETTER(setFilterColumn, const OptionalText &, m_filterColumn, filterColumnChanged, sameOptionalTextFn)
TAVO_TAB_SETTER(setFilterValue, const OptionalText &, m_filterValue, filterValueChanged, sameOptionalTextFn)
TAVO_TAB_SETTER(setForceFetch, bool, m_forceFetch, forceFetchChanged)
TAVO_TAB_SETTER(setDatabaseSchema, const OptionalText &, m_databaseSchema, databaseSchemaChanged, sameOptionalTextFn)
TAVO_TAB_SETTER(setViewMode, ViewMode, m_viewMode, viewModeChanged)

void DatabaseTab::setSelectedRowData(const std::optional<QueryRowMap> &value)
{
    // Written out by hand because the macro would store the argument as passed, and here the
    // detached copy has to be stored. That copy is made before the comparison, so it's built even
    // when the row turns out to be the same.
    if (assignIfChanged(m_selectedRowData, ownRow(value), sameRow)) {
        emit selectedRowDataChanged();
        emit changed();
    }
}

void DatabaseTab::setSelectedRawRowData(const std::optional<QueryRawRowMap> &value)
{
    // Detached as above, but no comparison is passed, so assignIfChanged falls back on its own.
    if (assignIfChanged(m_selectedRawRowData, ownRow(value))) {
        emit selectedRawRowDataChanged();
        emit changed();
    }
}

TAVO_TAB_SETTER(setSelectedRowIndex, std::optional<qint64>, m_selectedRowIndex, selectedRowIndexChanged)
TAVO_TAB_SETTER(setSelectedColumnOrder, const std::optional<QStringList> &, m_selectedColumnOrder,
                selectedColumnOrderChanged, sameList)
TAVO_TAB_SETTER(setInitialQuery, const OptionalText &, m_initialQuery, initialQueryChanged, sameOptionalTextFn)
TAVO_TAB_SETTER(setAutoRunInitialQuery, bool, m_autoRunInitialQuery, autoRunInitialQueryChanged)
TAVO_TAB_SETTER(setFunctionOid, const OptionalText &, m_functionOid, functionOidChanged, sameOptionalTextFn)
TAVO_TAB_SETTER(setFunctionSchema, const OptionalText &, m_functionSchema, functionSchemaChanged, sameOptionalTextFn)
TAVO_TAB_SETTER(setOriginalFunctionDefinition, const OptionalText &, m_originalFunctionDefinition,
                originalFunctionDefinitionChanged, sameOptionalTextFn)

#undef TAVO_TAB_SETTER

QString DatabaseTab::dragText() const
{
    // The same text serves as "id" in toJson(), so changing its form affects saved tabs as well as
    // dragging. Both readers insist on 36 characters.
    return upperCaseUuidText(m_id);
}

std::optional<QUuid> DatabaseTab::idFromDragText(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    // fromString gives a null id for text it can't parse. It also takes the form in braces, which
    // is 38 characters long; the length test leaves just the plain form of 32 hex digits and 4
    // hyphens.
    if (id.isNull() || text.size() != 36)
        return std::nullopt;
    return id;
}

// A type is written as an object whose single key is the raw value and whose content is an empty
// object, not as a plain string.
Json DatabaseTab::tabTypeToJson(TabType type)
{
    Json json = Json::object();
    json[toStd(rawValue(type))] = Json::object();
    return json;
}

DatabaseTab::TabType DatabaseTab::tabTypeFromJson(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    std::optional<TabType> found;
    int count = 0;
    // Looks up each known type name instead of walking the keys, so unknown keys don't count. An
    // empty object gives 0 and one with two known names gives 2, and both are refused.
    for (TabType candidate : allCases<TabType>()) {
        const auto it = json.find(toStd(rawValue(candidate)));
        if (it != json.end()) {
            found = candidate;
            ++count;
        }
    }
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            QStringLiteral("Invalid number of keys found, expected one."), path);
    const QString name = rawValue(*found);
    // The content under the name must be an object too, but nothing inside it is read.
    requireObject(json.at(toStd(name)), appended(path, name));
    return *found;
}

Json DatabaseTab::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(dragText());
    json["name"] = toStd(m_name);
    json["type"] = tabTypeToJson(m_type);
    json["queryState"] = m_queryState.toJson();
    json["documents"] = documentsToJson(m_documents);
    json["hasSchemaDeviation"] = m_hasSchemaDeviation;
    // An absent optional leaves its key out altogether, while an empty string is still written, so
    // the two stay distinct when read back. The same holds for filterValue and databaseSchema.
    if (m_filterColumn)
        json["filterColumn"] = toStd(*m_filterColumn);
    if (m_filterValue)
        json["filterValue"] = toStd(*m_filterValue);
    json["forceFetch"] = m_forceFetch;
    if (m_databaseSchema)
        json["databaseSchema"] = toStd(*m_databaseSchema);
    // Saved as a number, so renumbering the ViewMode values would change the meaning of tabs
    // already saved.
    json["viewMode"] = int(m_viewMode);
    return json;
}

std::unique_ptr<DatabaseTab> DatabaseTab::fromJson(const Json &json, QObject *parent)
{
    // The return type is spelled out so that the lambda hands back a reference into json; a
    // deduced one would copy the value, including the whole documents array.
    auto key = [&json](const char *name) -> const Json & { return requireKey(json, QString::fromLatin1(name), {}); };
    auto path = [](const char *name) { return QStringList{QString::fromLatin1(name)}; };

    const QString idText = decodeString(key("id"), path("id"));
    const QUuid id = QUuid::fromString(idText);
    if (id.isNull() || idText.size() != 36)
        throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."), path("id"));
    const QString name = decodeString(key("name"), path("name"));
    const TabType type = tabTypeFromJson(key("type"), path("type"));
    // From here on the members are written directly, not through the setters, so loading emits no
    // signals. If a later key fails to decode, the unique_ptr deletes the half-filled tab, which
    // also takes it off its parent.
    std::unique_ptr<DatabaseTab> tab(new DatabaseTab(id, name, type, parent));
    tab->m_queryState = QueryState::fromJson(key("queryState"), path("queryState"));
    tab->m_documents = documentsFromJson(key("documents"), path("documents"));
    tab->m_hasSchemaDeviation = decodeBool(key("hasSchemaDeviation"), path("hasSchemaDeviation"));
    tab->m_filterColumn = decodeOptionalString(json, QStringLiteral("filterColumn"), {});
    tab->m_filterValue = decodeOptionalString(json, QStringLiteral("filterValue"), {});
    tab->m_forceFetch = decodeBool(key("forceFetch"), path("forceFetch"));
    tab->m_databaseSchema = decodeOptionalString(json, QStringLiteral("databaseSchema"), {});
    const qint64 viewMode = decodeInt64(key("viewMode"), path("viewMode"));
    // Checked on the 64-bit number before the cast, so -1 or 3 throws instead of becoming a
    // ViewMode with no name.
    if (viewMode < 0 || viewMode > 2)
        throwDataCorrupted(QStringLiteral("Cannot initialize ViewMode from invalid Int value %1").arg(viewMode),
                           path("viewMode"));
    tab->m_viewMode = ViewMode(viewMode);
    return tab;
}
