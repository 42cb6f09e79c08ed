/*
 * Declares the observable state of one tab: values are read through getters, altered through
 * setters and announced by signals, and a JSON form carries part of them. The progress of a query
 * travels as a QueryState value, which has no mutators and is therefore replaced whole through
 * setQueryState. The id has no setter, and both comparison and dragging rest on it. The table at
 * the end pairs each tab type with its text.
 */
#pragma once

#include "model/QueryResult.h"
#include "platform/RawValueEnum.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

// A document of a document tab, held in canonical Extended JSON.
using TabDocument = nlohmann::ordered_json;

// The state of one document tab of a connection window. Identity and equality by id.
// Setters emit their signal (and changed()) only when the value really changes.
class DatabaseTab : public QObject {
    Q_OBJECT
public:
    // A new enumerator gets no text by itself: it also needs a row in the EnumRawValues table at
    // the end of this header.
    enum class TabType { browse, aggregate, schema, indexes, sqlEditor, canvas, functionEditor };
    // The numbers are written out, so reordering the enumerators does not change their values.
    enum class ViewMode { content = 0, schema = 1, definition = 2 };

    // A kind with its payload. The message and the document list sit side by side, not in a union,
    // so reading the one that does not belong to the kind is defined.
    class QueryState {
    public:
        enum class Kind { idle, loading, error, results };

        // idle() and loading() set the kind alone; the message and the documents stay empty.
        static QueryState idle() { return QueryState(Kind::idle); }
        static QueryState loading() { return QueryState(Kind::loading); }
        static QueryState error(const QString &message);
        static QueryState results(const QList<TabDocument> &documents);

        Kind kind() const { return m_kind; }
        const QString &errorMessage() const { return m_message; }
        // The reference points into this object. DatabaseTab::queryState() returns a copy, so keep
        // that copy in a variable before looping over its documents, or the list may be gone while
        // it is being read.
        const QList<TabDocument> &documents() const { return m_documents; }

        // {"type":"idle"}, {"type":"error","error":...}, {"type":"results","results":[...]}.
        nlohmann::ordered_json toJson() const;
        static QueryState fromJson(const nlohmann::ordered_json &json, const QStringList &codingPath = {});

        // A friend, so that it can compare the private fields of both sides directly.
        friend bool operator==(const QueryState &a, const QueryState &b);
        friend bool operator!=(const QueryState &a, const QueryState &b) { return !(a == b); }

    private:
        // Private, which leaves the factories and fromJson as the ways to make a new state. There
        // is no default constructor, so a member of this type needs an initializer.
        explicit QueryState(Kind kind) : m_kind(kind) { }
        Kind m_kind;
        QString m_message;
        QList<TabDocument> m_documents;
    };

    // The optional values of creation; every field not given takes its default.
    struct Options {
        // The initializer is required for Options to be default-constructible, as QueryState
        // cannot be default-constructed.
        QueryState queryState = QueryState::idle();
        bool hasSchemaDeviation = false;
        // nullopt means that no value was given, which stays distinct from an empty text.
        std::optional<QString> filterColumn;
        std::optional<QString> filterValue;
        bool forceFetch = false;
        std::optional<QString> databaseSchema;
        std::optional<QString> initialQuery;
        bool autoRunInitialQuery = false; // kept only when an initialQuery is given
    };

    DatabaseTab(const QString &name, TabType type, QObject *parent = nullptr);
    DatabaseTab(const QString &name, TabType type, const Options &options, QObject *parent = nullptr);

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    TabType type() const { return m_type; }
    QueryState queryState() const { return m_queryState; }
    QList<TabDocument> documents() const { return m_documents; }
    bool hasSchemaDeviation() const { return m_hasSchemaDeviation; }
    std::optional<QString> filterColumn() const { return m_filterColumn; }
    std::optional<QString> filterValue() const { return m_filterValue; }
    bool forceFetch() const { return m_forceFetch; }
    std::optional<QString> databaseSchema() const { return m_databaseSchema; }
    ViewMode viewMode() const { return m_viewMode; }
    // This getter and the next return references, unlike the others, which avoids copying a row. A
    // later call of the matching setter can change what the reference shows.
    const std::optional<QueryRowMap> &selectedRowData() const { return m_selectedRowData; }
    const std::optional<QueryRawRowMap> &selectedRawRowData() const { return m_selectedRawRowData; }
    // nullopt means that there is no index, which leaves 0 free as a real one.
    std::optional<qint64> selectedRowIndex() const { return m_selectedRowIndex; }
    std::optional<QStringList> selectedColumnOrder() const { return m_selectedColumnOrder; }
    std::optional<QString> initialQuery() const { return m_initialQuery; }
    bool autoRunInitialQuery() const { return m_autoRunInitialQuery; }
    std::optional<QString> functionOid() const { return m_functionOid; }
    std::optional<QString> functionSchema() const { return m_functionSchema; }
    std::optional<QString> originalFunctionDefinition() const { return m_originalFunctionDefinition; }

    void setName(const QString &value);
    void setType(TabType value);
    void setQueryState(const QueryState &value);
    void setDocuments(const QList<TabDocument> &value);
    void setHasSchemaDeviation(bool value);
    void setFilterColumn(const std::optional<QString> &value);
    void setFilterValue(const std::optional<QString> &value);
    void setForceFetch(bool value);
    void setDatabaseSchema(const std::optional<QString> &value);
    void setViewMode(ViewMode value);
    void setSelectedRowData(const std::optional<QueryRowMap> &value);
    void setSelectedRawRowData(const std::optional<QueryRawRowMap> &value);
    void setSelectedRowIndex(std::optional<qint64> value);
    void setSelectedColumnOrder(const std::optional<QStringList> &value);
    void setInitialQuery(const std::optional<QString> &value);
    void setAutoRunInitialQuery(bool value);
    void setFunctionOid(const std::optional<QString> &value);
    void setFunctionSchema(const std::optional<QString> &value);
    void setOriginalFunctionDefinition(const std::optional<QString> &value);

    // The drag payload: the id in upper-case hyphenated form.
    QString dragText() const;
    // nullopt stands for a text that yields no id, so the caller must test the result before
    // looking for a tab.
    static std::optional<QUuid> idFromDragText(const QString &text);

    // Keyed coded form of 11 fields; fromJson throws DecodingError.
    nlohmann::ordered_json toJson() const;
    // The caller owns the tab through the unique_ptr. A QObject parent also deletes its children,
    // so a tab that has a parent must be released from the pointer before that parent is
    // destroyed.
    static std::unique_ptr<DatabaseTab> fromJson(const nlohmann::ordered_json &json, QObject *parent = nullptr);

    static nlohmann::ordered_json tabTypeToJson(TabType type);
    static TabType tabTypeFromJson(const nlohmann::ordered_json &json, const QStringList &codingPath = {});

    bool isSameTab(const DatabaseTab &other) const { return m_id == other.m_id; }

signals:
    // Neither this signal nor the specific ones carry a value; a slot reads the current one
    // through the getter.
    void changed();
    void nameChanged();
    void typeChanged();
    void queryStateChanged();
    void documentsChanged();
    void hasSchemaDeviationChanged();
    void filterColumnChanged();
    void filterValueChanged();
    void forceFetchChanged();
    void databaseSchemaChanged();
    void viewModeChanged();
    void selectedRowDataChanged();
    void selectedRawRowDataChanged();
    void selectedRowIndexChanged();
    void selectedColumnOrderChanged();
    void initialQueryChanged();
    void autoRunInitialQueryChanged();
    void functionOidChanged();
    void functionSchemaChanged();
    void originalFunctionDefinitionChanged();

private:
    // Takes a given id, which the public constructors do not offer. Being private, it can be
    // called from members such as fromJson but not through std::make_unique.
    DatabaseTab(const QUuid &id, const QString &name, TabType type, QObject *parent);

    QUuid m_id;
    QString m_name;
    // Has no default initializer, so each constructor must set it.
    TabType m_type;
    QueryState m_queryState = QueryState::idle();
    // Separate from the documents inside m_queryState: each has its own setter and its own signal.
    QList<TabDocument> m_documents;
    bool m_hasSchemaDeviation = false;
    std::optional<QString> m_filterColumn;
    std::optional<QString> m_filterValue;
    bool m_forceFetch = false;
    std::optional<QString> m_databaseSchema;
    // Not among the Options, like the selection and function fields below; callers supply these
    // through the setters.
    ViewMode m_viewMode = ViewMode::content;
    std::optional<QueryRowMap> m_selectedRowData;
    std::optional<QueryRawRowMap> m_selectedRawRowData;
    std::optional<qint64> m_selectedRowIndex;
    std::optional<QStringList> m_selectedColumnOrder;
    std::optional<QString> m_initialQuery;
    bool m_autoRunInitialQuery = false;
    std::optional<QString> m_functionOid;
    std::optional<QString> m_functionSchema;
    std::optional<QString> m_originalFunctionDefinition;
};

// Applies to objects. Comparing two DatabaseTab pointers compares addresses and does not come
// here.
inline bool operator==(const DatabaseTab &a, const DatabaseTab &b) { return a.isSameTab(b); }

// Has to follow the class, because TabType is nested in it and must be declared first.
template <>
struct EnumRawValues<DatabaseTab::TabType> {
    // The array size is deduced from the rows, so adding one needs no count to be adjusted.
    static constexpr std::array table{
        std::pair{DatabaseTab::TabType::browse, std::string_view{"browse"}},
        std::pair{DatabaseTab::TabType::aggregate, std::string_view{"aggregate"}},
        std::pair{DatabaseTab::TabType::schema, std::string_view{"schema"}},
        std::pair{DatabaseTab::TabType::indexes, std::string_view{"indexes"}},
        std::pair{DatabaseTab::TabType::sqlEditor, std::string_view{"sqlEditor"}},
        std::pair{DatabaseTab::TabType::canvas, std::string_view{"canvas"}},
        std::pair{DatabaseTab::TabType::functionEditor, std::string_view{"functionEditor"}},
    };
};
