/*
 * Checks how a database tab is written to JSON, read back, compared and watched. The cases build a
 * tab, encode it with toJson, alter or reparse the document and pass it to fromJson, which returns
 * a new tab through a pointer. Tabs compare by id alone, so the round trip also compares field by
 * field. The failure cases each start from the same valid document and damage one key, which ties
 * a refusal to that key.
 */
#include "model/CodingError.h"
#include "model/DatabaseTab.h"

#include "support/SignalCounter.h"
#include "support/Caught.h"

#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;
using TabType = DatabaseTab::TabType;
using QueryState = DatabaseTab::QueryState;

namespace {

// Pass a null description where only the refusal matters; otherwise the error's text must match
// exactly.
void expectDecodingFailure(const Json &json, const char *description)
{
    const std::optional<DecodingError> error = caught<DecodingError>([&] { DatabaseTab::fromJson(json); });
    // A fatal assertion leaves only this helper, before the empty optional is dereferenced; the
    // calling test goes on to its next case.
    ASSERT_TRUE(error) << json.dump() << " decoded";
    if (description) {
        EXPECT_EQ(error->description(), QString::fromLatin1(description)) << json.dump();
    }
}

} // namespace

TEST(DatabaseTabTest, EncodingANewBrowseTab)
{
    DatabaseTab tab(QStringLiteral("users"), TabType::browse);
    const Json coded = tab.toJson();
    std::vector<std::string> keys;
    // An ordered_json iterates in insertion order, so the comparison below pins the order of the
    // keys as well as their names. Filter and schema have no value in a new tab and leave no key.
    for (auto it = coded.begin(); it != coded.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "type", "queryState", "documents", "hasSchemaDeviation",
                                              "forceFetch", "viewMode"}));
    EXPECT_EQ(coded["type"].dump(), R"({"browse":{}})");
    EXPECT_EQ(coded["queryState"].dump(), R"({"type":"idle"})");
    EXPECT_EQ(coded["documents"].dump(), "[]");
    EXPECT_EQ(coded["viewMode"], 0);
    // The drag text is the same text as the coded id.
    EXPECT_EQ(QString::fromStdString(coded["id"].get<std::string>()), tab.dragText());
}

TEST(DatabaseTabTest, RoundTripKeepsCodedFieldsOnly)
{
    DatabaseTab::Options options;
    options.queryState = QueryState::results({Json::parse(R"({"_id":{"$oid":"65f1a2b3c4d5e6f708192a3b"},"n":1})")});
    options.filterColumn = QStringLiteral("owner_id");
    options.filterValue = QStringLiteral("7");
    options.databaseSchema = QStringLiteral("sales");
    options.forceFetch = true;
    // The initial query, its auto-run flag, the selected row and the function oid are set so that
    // their absence after decoding shows they were dropped, not merely never filled.
    options.initialQuery = QStringLiteral("SELECT 1");
    options.autoRunInitialQuery = true;
    DatabaseTab tab(QStringLiteral("orders"), TabType::functionEditor, options);
    tab.setViewMode(DatabaseTab::ViewMode::definition);
    tab.setDocuments({Json::parse(R"({"a":[1,2]})")});
    tab.setSelectedRowIndex(3);
    tab.setFunctionOid(QStringLiteral("1234"));

    // Going through dumped text means that nothing can survive merely as an in-memory JSON value.
    const auto decoded = DatabaseTab::fromJson(Json::parse(tab.toJson().dump()));
    // Holds as soon as the ids match, so the field checks below carry the real weight.
    EXPECT_EQ(*decoded, tab);
    EXPECT_EQ(decoded->name(), QStringLiteral("orders"));
    EXPECT_EQ(decoded->type(), TabType::functionEditor);
    EXPECT_EQ(decoded->queryState(), tab.queryState());
    EXPECT_EQ(decoded->documents(), tab.documents());
    EXPECT_EQ(decoded->filterColumn(), QStringLiteral("owner_id"));
    EXPECT_EQ(decoded->filterValue(), QStringLiteral("7"));
    EXPECT_EQ(decoded->databaseSchema(), QStringLiteral("sales"));
    EXPECT_TRUE(decoded->forceFetch());
    EXPECT_EQ(decoded->viewMode(), DatabaseTab::ViewMode::definition);
    EXPECT_EQ(decoded->selectedRowIndex(), std::nullopt);
    EXPECT_EQ(decoded->initialQuery(), std::nullopt);
    EXPECT_FALSE(decoded->autoRunInitialQuery());
    EXPECT_EQ(decoded->functionOid(), std::nullopt);
}

TEST(DatabaseTabTest, DecodingFailures)
{
    DatabaseTab tab(QStringLiteral("t"), TabType::sqlEditor);
    const Json valid = tab.toJson();

    Json twoTypes = valid;
    twoTypes["type"] = Json::parse(R"({"browse":{},"canvas":{}})");
    expectDecodingFailure(twoTypes, "Invalid number of keys found, expected one.");
    // Only known type names count: an unknown one alone makes zero and gives the same message as
    // two known ones. In the next case "other" is skipped, "canvas" is the one key left, and
    // decoding succeeds.
    Json noType = valid;
    noType["type"] = Json::parse(R"({"unknown":{}})");
    expectDecodingFailure(noType, "Invalid number of keys found, expected one.");
    Json extraKey = valid;
    extraKey["type"] = Json::parse(R"({"other":1,"canvas":{}})");
    EXPECT_EQ(DatabaseTab::fromJson(extraKey)->type(), TabType::canvas);

    // State names are matched with their case, so "Idle" is not "idle".
    Json badState = valid;
    badState["queryState"] = Json::parse(R"({"type":"Idle"})");
    expectDecodingFailure(badState, "Unknown type");
    Json errorState = valid;
    errorState["queryState"] = Json::parse(R"({"type":"error","error":"boom"})");
    EXPECT_EQ(DatabaseTab::fromJson(errorState)->queryState(), QueryState::error(QStringLiteral("boom")));

    // A number that stands for no view mode is refused instead of falling back to a default.
    Json badViewMode = valid;
    badViewMode["viewMode"] = 3;
    expectDecodingFailure(badViewMode, nullptr);
    // These are the keys a new tab writes, and leaving out any one of them must fail.
    for (const char *required : {"id", "name", "type", "queryState", "documents", "hasSchemaDeviation", "forceFetch",
                                 "viewMode"}) {
        Json missing = valid;
        missing.erase(required);
        expectDecodingFailure(missing, nullptr);
    }
}

TEST(DatabaseTabTest, IdentityCreationAndNotifications)
{
    DatabaseTab a(QStringLiteral("a"), TabType::browse);
    DatabaseTab b(QStringLiteral("a"), TabType::browse);
    // Same name and type, yet two tabs, because each gets its own id. The decoded copy keeps the
    // id and stays equal even after a rename.
    EXPECT_NE(a, b);
    const auto copy = DatabaseTab::fromJson(a.toJson());
    copy->setName(QStringLiteral("renamed"));
    EXPECT_EQ(*copy, a);
    EXPECT_EQ(DatabaseTab::idFromDragText(a.dragText()), a.id());
    EXPECT_EQ(DatabaseTab::idFromDragText(QStringLiteral("nonsense")), std::nullopt);

    DatabaseTab::Options autoRunWithoutQuery;
    // The constructor drops the auto-run flag when there is no query to run.
    autoRunWithoutQuery.autoRunInitialQuery = true;
    EXPECT_FALSE(DatabaseTab(QStringLiteral("Query Editor"), TabType::sqlEditor, autoRunWithoutQuery).autoRunInitialQuery());

    SignalCounter name(&a, &DatabaseTab::nameChanged);
    SignalCounter state(&a, &DatabaseTab::queryStateChanged);
    SignalCounter selection(&a, &DatabaseTab::selectedRowDataChanged);
    // Setters signal only on a change: "a" is already the name, "b" changes it, the second "b"
    // does not, which makes one signal.
    a.setName(QStringLiteral("a"));
    a.setName(QStringLiteral("b"));
    a.setName(QStringLiteral("b"));
    // A new tab is already idle, so only the first error state counts; the second is equal to it.
    a.setQueryState(QueryState::idle());
    a.setQueryState(QueryState::error(QStringLiteral("x")));
    a.setQueryState(QueryState::error(QStringLiteral("x")));
    QueryRowCells cells;
    cells.insert(QStringLiteral("id"), QueryRowInfo(DatabaseValue::makeInt(1), QStringLiteral("int4")));
    const QueryRowMap row = QueryRowMap::fromCells(cells);
    a.setSelectedRowData(row);
    a.setSelectedRowData(row);
    // A row rebuilt from the same cells is equal in content and must not signal again.
    a.setSelectedRowData(QueryRowMap::fromCells(cells));
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(selection.count(), 1);
}
