/*
 * Pins the JSON form of a canvas document and the edits made on it. The helpers node and sample
 * build a document with three nodes and two edges; the tests write it with toJson, alter the JSON
 * or the document, and check what fromJson or the edit yields. Reading is lenient about optional
 * and unknown keys but throws DecodingError when a required part is missing or has the wrong type.
 * Ids are random, so tests take them from the document they built and never spell them out.
 */
#include "model/canvas/CanvasDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Json = json_coding::Json;

// Gives a fresh random id on each call, so two nodes built with the same arguments still differ.
// Without a schema the table has none, which is how the tests get a node whose JSON lacks
// schemaName.
CanvasNode node(qint64 zIndex = 0, std::optional<QString> schema = std::nullopt)
{
    ERDColumnInfo id{"id", "int4", true, false, false, std::nullopt};
    ERDColumnInfo owner{"owner_id", "uuid", false, true, true, ForeignKeyRef{"auth", "users", "id"}};
    return CanvasNode{QUuid::createUuid(), {10, 20}, {280, 112},
                      NodeKind::erdTable({std::move(schema), "orders", {id, owner}}), zIndex};
}

// The stacking values 0, 4 and 2 are out of list order on purpose of the edit test: the highest is
// in the middle. One edge has no label and a zero offset, the other has both set, so a round trip
// covers either form.
CanvasDocument sample()
{
    CanvasDocument document;
    document.nodes = {node(0, QStringLiteral("public")), node(4), node(2)};
    document.edges = {CanvasEdge{QUuid::createUuid(), document.nodes[0].id, "owner_id", document.nodes[1].id, "id",
                                 EdgeKind::foreignKey, std::nullopt, 0},
                      CanvasEdge{QUuid::createUuid(), document.nodes[1].id, "a", document.nodes[2].id, "b",
                                 EdgeKind::foreignKey, QStringLiteral("owns"), -12.5}};
    document.viewport = {{3, -4}, 0.5};
    return document;
}

TEST(CanvasDocument, JsonFormRoundTrips)
{
    CanvasDocument empty;
    // Reading a missing key through operator[] gives null, which differs from an empty array. This
    // therefore proves that an empty document still writes both lists.
    EXPECT_EQ(empty.toJson()["nodes"], Json::array());
    EXPECT_EQ(empty.toJson()["edges"], Json::array());
    EXPECT_EQ(CanvasDocument::fromJson(empty.toJson()), empty);

    const CanvasDocument document = sample();
    const Json json = document.toJson();
    // Goes through text and a new parse, so the numbers and strings must survive serialising, not
    // just the in-memory tree.
    EXPECT_EQ(CanvasDocument::fromJson(Json::parse(json.dump())), document);
    const Json &first = json["nodes"][0];
    EXPECT_EQ(first["position"], Json::array({10.0, 20.0}));
    EXPECT_EQ(first["id"], document.nodes[0].id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    EXPECT_EQ(first["kind"]["erdTable"]["_0"]["schemaName"], "public");
    EXPECT_FALSE(json["nodes"][1]["kind"]["erdTable"]["_0"].contains("schemaName"));
    EXPECT_FALSE(first["kind"]["erdTable"]["_0"]["columns"][0].contains("foreignKeyTarget"));
    EXPECT_EQ(json["edges"][0]["kind"], Json({{"foreignKey", Json::object()}}));
    EXPECT_FALSE(json["edges"][0].contains("label"));

    // Nulls for optional keys, lower-case UUIDs, unknown keys and a second kind key read fine.
    Json loose = json;
    loose["nodes"][1]["kind"]["erdTable"]["_0"]["schemaName"] = nullptr;
    loose["nodes"][1]["kind"]["other"] = Json::object();
    loose["nodes"][0]["kind"]["erdTable"]["_0"]["columns"][0]["foreignKeyTarget"] = nullptr;
    loose["edges"][0]["label"] = nullptr;
    loose["edges"][0]["id"] = document.edges[0].id.toString(QUuid::WithoutBraces).toLower().toStdString();
    loose["viewport"]["extra"] = 1;
    EXPECT_EQ(CanvasDocument::fromJson(loose), document);
}

TEST(CanvasDocument, MalformedFormsFail)
{
    const Json good = sample().toJson();
    // Returns the error's description, or an empty string when decoding succeeds. An exception of
    // another type is not caught here and fails the test.
    const auto failure = [](const Json &json) -> QString {
        try {
            CanvasDocument::fromJson(json);
        } catch (const DecodingError &error) {
            return error.description();
        }
        return {};
    };
    Json noKind = good;
    noKind["nodes"][0]["kind"] = Json::object();
    EXPECT_EQ(failure(noKind), "Invalid number of keys found, expected one.");
    Json edgeKind = good;
    // An unknown key counts as no key at all: this object has one member, yet the message is the
    // same as for the empty kind above.
    edgeKind["edges"][0]["kind"] = Json({{"primaryKey", Json::object()}});
    EXPECT_EQ(failure(edgeKind), "Invalid number of keys found, expected one.");

    std::vector<std::function<void(Json &)>> breakers = {
        [](Json &j) { j["nodes"][0].erase("zIndex"); },
        [](Json &j) { j["nodes"][0]["zIndex"] = 1.5; },
        [](Json &j) { j["nodes"][0]["zIndex"] = "1"; },
        [](Json &j) { j["nodes"][0]["position"] = Json::array({1.0}); },
        [](Json &j) { j["nodes"][0]["size"] = Json::object(); },
        [](Json &j) { j["nodes"][0]["id"] = "not-a-uuid"; },
        [](Json &j) { j["edges"][0]["midXOffset"] = nullptr; },
        [](Json &j) { j.erase("edges"); },
        [](Json &j) { j["nodes"][0]["kind"]["erdTable"].erase("_0"); },
    };
    // Each breaker damages a new copy of the good form, so one fault cannot hide another. The
    // index in the message is the position in the list, counted from 0.
    for (size_t i = 0; i < breakers.size(); ++i) {
        Json broken = good;
        breakers[i](broken);
        EXPECT_FALSE(failure(broken).isEmpty()) << "case " << i;
    }
}

TEST(CanvasDocument, EditsChangeTheFirstMatchOnly)
{
    CanvasDocument document = sample();
    const CanvasDocument before = document;
    // Three edits with ids the document does not hold must leave it equal to its copy, without
    // throwing or adding anything.
    document.bringToFront(QUuid::createUuid());
    document.moveNode(QUuid::createUuid(), {1, 1});
    document.setEdgeMidXOffset(QUuid::createUuid(), 9);
    EXPECT_EQ(document, before);

    // The highest value is 4, so the node gets 4 + 1 = 5. The second call finds the node already
    // on top and still raises it, to 6.
    document.bringToFront(document.nodes[0].id);
    EXPECT_EQ(document.nodes[0].zIndex, 5);
    document.bringToFront(document.nodes[0].id);
    EXPECT_EQ(document.nodes[0].zIndex, 6);
    document.moveNode(document.nodes[1].id, {-5, 7.25});
    EXPECT_EQ(document.nodes[1].position, (CanvasPoint{-5, 7.25}));
    document.setEdgeMidXOffset(document.edges[1].id, 40);
    EXPECT_EQ(document.edges[1].midXOffset, 40);

    CanvasNode other = document.nodes[0];
    other.zIndex += 1;
    EXPECT_NE(other, document.nodes[0]);
    CanvasEdge labelled = document.edges[0];
    labelled.label = QStringLiteral("x");
    EXPECT_NE(labelled, document.edges[0]);
    // NaN is unequal to itself, so a viewport holding one does not even equal itself.
    CanvasViewport notANumber{{0, 0}, std::nan("")};
    EXPECT_NE(notANumber, notANumber);
}

TEST(CanvasDocument, RaisingAtTheTopOfTheRangeRenumbersInsteadOfOverflowing)
{
    CanvasDocument document;
    // The top value has no successor in qint64, so max + 1 is impossible. The nodes are numbered
    // 0, 1, 2, 3 in drawing order instead, and the raised node then moves from 1 to 3 + 1 = 4,
    // leaving 1 unused.
    document.nodes = {node(std::numeric_limits<qint64>::max()), node(-3), node(-3), node(7)};
    document.bringToFront(document.nodes[2].id);
    // Drawing order before: [1], [2] (equal, list order), [3], [0]; [2] now lies above all.
    EXPECT_EQ(document.nodes[1].zIndex, 0);
    EXPECT_EQ(document.nodes[3].zIndex, 2);
    EXPECT_EQ(document.nodes[0].zIndex, 3);
    EXPECT_EQ(document.nodes[2].zIndex, 4);
}

} // namespace
