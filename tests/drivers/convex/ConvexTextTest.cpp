/*
 * The driver's text handling is checked here with plain calls, without a deployment or a
 * connection. Tokens are split into key, metadata and target; filter conditions become clause
 * JSON, typed by the declared fields; and function errors are cut down to one readable message.
 * Conditions that cannot be expressed come back through the same return value as clauses, as JSON
 * holding a reason, so the tests read both from one helper. Expected texts are compared literally,
 * which also fixes key order and escaping.
 */
#include "drivers/convex/ConvexConnectionText.h"
#include "drivers/convex/ConvexDriver.h"
#include "drivers/convex/ConvexFilterClauses.h"

#include "convex-client/bindings/ClientError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Encodes metadata in the standard base64 alphabet or, with url set, in the URL alphabet without
// padding, so that the parser can be tried with both.
QString metaText(const QByteArray &json, bool url = false)
{
    QByteArray encoded = json.toBase64(url ? QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals : QByteArray::Base64Encoding);
    return QString::fromLatin1(encoded);
}

// An absent filter is shown as the word none, which no JSON object can equal, so absent and empty
// stay distinguishable.
QString filterText(const QList<FilterCondition> &conditions, const QHash<QString, QString> &types = {})
{
    return ConvexQueryText::convexFilterText(conditions, types).value_or("none");
}

FilterCondition condition(const QString &field, FilterOperator op, const QString &value,
                          FilterConjunction conjunction = FilterConjunction::and_)
{
    return FilterCondition::make(conjunction, field, op, value);
}

} // namespace

TEST(ConvexConnectionText, SplitsKeyMetadataAndTarget)
{
    const QByteArray meta = R"({"projectId":7,"teamName":"T","deployments":[{"name":"a","deploymentType":"dev","projectId":7,"deploymentId":"x-1"}]})";
    // The marker |m= occurs twice. The split happens at the last one, so the key keeps its own
    // "|m=1" and the metadata is what follows.
    const ConvexAccessToken twice = ConvexConnectionText::parseAccessToken("k|m=1|m=" + metaText(meta));
    EXPECT_EQ(twice.deployKey, "k|m=1");
    ASSERT_TRUE(twice.metadata);
    EXPECT_EQ(twice.metadata->deployments->first().deploymentId, "x-1");
    // With nothing before the marker the key is empty, while the metadata, here in the URL
    // alphabet, is still read.
    EXPECT_EQ(ConvexConnectionText::parseAccessToken("|m=" + metaText(meta, true)).deployKey, "");
    EXPECT_TRUE(ConvexConnectionText::parseAccessToken("|m=" + metaText(meta, true)).metadata);
    // A deployment entry that has just a name makes the whole metadata absent, not partly filled.
    EXPECT_FALSE(ConvexConnectionText::parseAccessToken("k|m=" + metaText(R"({"projectId":7,"deployments":[{"name":"a"}]})")).metadata);
    // Text that is not base64 means no metadata; parsing does not fail.
    EXPECT_FALSE(ConvexConnectionText::parseAccessToken("k|m=%%%").metadata);
    // The target ends at the next "&", and an empty one counts as no target.
    EXPECT_EQ(ConvexConnectionText::parseTarget("k#target=prod&x"), QStringLiteral("prod"));
    EXPECT_EQ(ConvexConnectionText::parseTarget("k#target=&x"), std::nullopt);
    EXPECT_EQ(ConvexConnectionText::parseTarget("k#target="), std::nullopt);
    // An empty last text is shown as Unknown.
    EXPECT_EQ(ConvexConnectionText::deploymentTitle({"n", 0, "preview", 1, QString()}), "Preview: Unknown");
    // The type is capitalised here and the last text is missing; the title is then empty.
    EXPECT_EQ(ConvexConnectionText::deploymentTitle({"n", 0, "Prod", 1, std::nullopt}), "");
}

TEST(ConvexFilterClauses, BuildsDashboardClausesTypedByTheDeclaredFields)
{
    // No conditions give no filter text at all, not a text with an empty clause list.
    EXPECT_EQ(filterText({}), "none");
    // Conditions without a field name or with a blank value are dropped, and when none remain the
    // result is the same as for an empty list.
    EXPECT_EQ(filterText({condition("", FilterOperator::equals, "x"), condition("a", FilterOperator::equals, "  ")}), "none");
    EXPECT_EQ(filterText({condition("status", FilterOperator::equals, "active", FilterConjunction::whereClause)}),
              R"({"clauses":[{"enabled":true,"field":"status","id":"filter_0","op":"eq","value":"active"}]})");
    // Without a declared type the text decides; with one, the type does.
    EXPECT_EQ(filterText({condition("age", FilterOperator::greaterThan, " 42 ", FilterConjunction::whereClause)}),
              R"({"clauses":[{"enabled":true,"field":"age","id":"filter_0","op":"gt","value":42}]})");
    // The declared type string keeps 42 as a text; a number would not match a stored "42".
    EXPECT_EQ(filterText({condition("code", FilterOperator::equals, "42", FilterConjunction::whereClause)}, {{"code", "string"}}),
              R"({"clauses":[{"enabled":true,"field":"code","id":"filter_0","op":"eq","value":"42"}]})");
    // The list is split at commas, each part trimmed, empty parts dropped and each remaining part
    // typed by itself: "a, b,,3" gives two texts and the number 3.
    EXPECT_EQ(filterText({condition("n", FilterOperator::isIn, "a, b,,3", FilterConjunction::whereClause)}),
              R"({"clauses":[{"enabled":true,"field":"n","id":"filter_0","op":"anyOf","value":["a","b",3]}]})");
    // An empty value does not drop this condition, because the null test needs none; it becomes a
    // check of the field's type.
    EXPECT_EQ(filterText({condition("n", FilterOperator::isNull, "", FilterConjunction::whereClause)}),
              R"({"clauses":[{"enabled":true,"field":"n","id":"filter_0","op":"type","value":"null"}]})");
    // A JSON number is read as a floating-point value, so a declared int64 is sent as its eight
    // bytes, lowest first, in base64: 7 is the byte 07 followed by seven zero bytes.
    EXPECT_EQ(filterText({condition("n", FilterOperator::equals, "7", FilterConjunction::whereClause)}, {{"n", "int64"}}),
              R"({"clauses":[{"enabled":true,"field":"n","id":"filter_0","op":"eq","value":{"$integer":"BwAAAAAAAAA="}}]})");
    // The slash must stay as it is; some JSON writers would put a backslash before it.
    EXPECT_EQ(filterText({condition("url", FilterOperator::equals, "a/b", FilterConjunction::whereClause)}),
              R"({"clauses":[{"enabled":true,"field":"url","id":"filter_0","op":"eq","value":"a/b"}]})");
    // This is 2 to the power 63, one more than the largest 64-bit signed integer, so it becomes a
    // double instead of overflowing.
    const QVariant typed = ConvexFilterClauses::typedValue("9223372036854775808", std::nullopt, "f");
    EXPECT_EQ(typed.typeId(), QMetaType::Double);
    // True is recognised in capitals too.
    EXPECT_EQ(ConvexFilterClauses::typedValue("TRUE", std::nullopt, "f"), QVariant(true));
    // The whole text has to be a number; digits at the start do not turn it into 12.
    EXPECT_EQ(ConvexFilterClauses::typedValue("12abc", std::nullopt, "f"), QVariant("12abc"));
}

TEST(ConvexFilterClauses, RefusesWhatTheDeploymentCannotExpress)
{
    // Pulls the reason out of the JSON. For an accepted filter the key is missing and the result
    // is empty, so the checks below would fail.
    auto refusal = [](const QString &text) {
        return QJsonDocument::fromJson(text.toUtf8()).object().value("unsupportedFilter").toString();
    };
    EXPECT_TRUE(refusal(filterText({condition("a", FilterOperator::like, "%x%", FilterConjunction::whereClause)})).startsWith("Convex filters cannot test 'like'"));
    EXPECT_TRUE(refusal(filterText({condition("a", FilterOperator::startsWith, "x", FilterConjunction::whereClause)})).contains("'starts with'"));
    // One condition joined by OR refuses the whole filter; applying just the first would show
    // different rows than were asked for.
    EXPECT_EQ(refusal(filterText({condition("a", FilterOperator::equals, "1", FilterConjunction::whereClause), condition("b", FilterOperator::equals, "2", FilterConjunction::or_)})),
              "Convex filters combine every condition with AND: 'or' cannot be applied");
    // A value that does not fit the declared type is refused with its reason, since comparing a
    // text with numbers would quietly match nothing.
    EXPECT_EQ(refusal(filterText({condition("likes", FilterOperator::equals, "many", FilterConjunction::whereClause)}, {{"likes", "float64"}})),
              "The filter value 'many' is not a number, the type of field 'likes'");
    // Digits do not stand for booleans: a boolean field takes true or false.
    EXPECT_EQ(refusal(filterText({condition("done", FilterOperator::equals, "1", FilterConjunction::whereClause)}, {{"done", "boolean"}})),
              "The filter value '1' is not true or false, the type of field 'done'");
}

TEST(ConvexFilterClauses, FiltersArgumentSetsTheOrderAndEncodes)
{
    // Undoes the base64 in which the argument is sent, so the JSON can be compared as text.
    auto decoded = [](const QString &argument) { return QString::fromUtf8(QByteArray::fromBase64(argument.toLatin1())); };
    EXPECT_EQ(decoded(ConvexFilterClauses::filtersArgument(std::nullopt, std::nullopt, std::nullopt)), R"({"clauses":[]})");
    // The order in the second argument replaces the one inside the text.
    EXPECT_EQ(decoded(ConvexFilterClauses::filtersArgument(QStringLiteral(R"({"order":"asc"})"), QStringLiteral("desc"), std::nullopt)),
              R"({"order":"desc"})");
    // The order in the third argument is weaker: the one already in the text stays.
    EXPECT_EQ(decoded(ConvexFilterClauses::filtersArgument(QStringLiteral(R"({"order":"asc"})"), std::nullopt, QStringLiteral("desc"))),
              R"({"order":"asc"})");
    // Text that is not JSON is passed on unchanged, leading space included, and no order is added
    // to it.
    EXPECT_EQ(decoded(ConvexFilterClauses::filtersArgument(QStringLiteral(" not json"), QStringLiteral("asc"), std::nullopt)), " not json");
    // Valid JSON that is not an object cannot hold clauses, so an empty clause list takes its
    // place.
    EXPECT_EQ(decoded(ConvexFilterClauses::filtersArgument(QStringLiteral("[1]"), std::nullopt, std::nullopt)), R"({"clauses":[]})");
}

TEST(ConvexFunctionErrors, KeepTheFirstLineWithoutTheUncaughtPrefix)
{
    using convex::ClientError;
    EXPECT_EQ(ConvexDriver::functionErrorMessage(ClientError::serverError("Uncaught Error: bad\n  at f (x.js:1)")), "bad");
    // Without the prefix the message is left alone, even its outer spaces.
    EXPECT_EQ(ConvexDriver::functionErrorMessage(ClientError::serverError(" spaced ")), " spaced ");
    // The payload of this kind of error is JSON: a plain string loses its quotes, anything else is
    // shown as the JSON it is.
    EXPECT_EQ(ConvexDriver::functionErrorMessage(ClientError::convexError(R"("quoted")")), "quoted");
    EXPECT_EQ(ConvexDriver::functionErrorMessage(ClientError::convexError(R"({"code":1})")), R"({"code":1})");
}
