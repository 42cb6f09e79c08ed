/*
 * Checks the text forms of the editor's value types and the summary made from a selection.
 * Well-formed values must give exact strings, and a position must survive the trip through JSON.
 * Malformed text is either mended with defaults, part by part, or refused as a whole, depending on
 * the type. The selection checks go through a line map, which supplies the line starts that the
 * expected lines and columns rest on.
 */
#include "ui/editor/CodeEditorTypes.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace CodeEditorTypes;

TEST(CodeEditorTypes, PositionTextForm)
{
    EXPECT_EQ(Position{}.rawValue(), QStringLiteral("0:0|0.0"));
    EXPECT_EQ((Position{{{12, 0}}, 240.5}).rawValue(), QStringLiteral("12:0|240.5"));
    EXPECT_EQ((Position{{}, 0}).rawValue(), QStringLiteral("|0.0"));
    EXPECT_EQ((Position{{{1, 2}}, 1e-05}).rawValue(), QStringLiteral("1:2|1e-05"));
    EXPECT_EQ((Position{{{1, 2}}, 1e16}).rawValue(), QStringLiteral("1:2|1e+16"));
    EXPECT_EQ((Position{{{1, 2}}, 123456.0}).rawValue(), QStringLiteral("1:2|123456.0"));
    struct Case {
        const char *text;
        std::vector<CharacterRange> selections;
        double scroll;
    };
    const Case cases[] = {
        {"", {{0, 0}}, 0},
        {"abc", {{0, 0}}, 0},
        {"1:2|3|4", {{0, 0}}, 0},
        {"1:2;x:3;4:5;6|7.5", {{1, 2}, {4, 5}}, 7.5},
        {"1:2| 7", {{1, 2}}, 0},
        {"-3:+4|0.0", {{-3, 4}}, 0},
        {"12345678901234567890:1|0.0", {}, 0},
        {"|5.0", {}, 5},
    };
    for (const Case &c : cases) {
        // Without exactly one bar the whole text gives way to the default position. With one bar
        // the two halves stand alone: "1:2;x:3;4:5;6|7.5" loses the entries x:3 and 6 but keeps
        // the others, and "1:2| 7" loses just its scroll. A number too large for a signed 64-bit
        // integer drops its entry, which can leave no selections.
        const Position position = Position::fromRawValue(QString::fromLatin1(c.text));
        EXPECT_EQ(position.selections, c.selections) << c.text;
        EXPECT_EQ(position.verticalScrollPosition, c.scroll) << c.text;
    }
    // Plain double comparison would call 0.0 and -0.0 equal, so the type's own equality has to
    // tell them apart.
    EXPECT_FALSE((Position{{{0, 0}}, 0.0}) == (Position{{{0, 0}}, -0.0}));
    const Position original{{{3, 4}, {9, 0}}, 88.25};
    EXPECT_EQ(Position::fromJson(original.toJson()), original);
    EXPECT_EQ(Position::fromJson(nlohmann::ordered_json("garbage")), Position{});
    EXPECT_THROW(Position::fromJson(nlohmann::ordered_json(3)), nlohmann::json::type_error);
}

TEST(CodeEditorTypes, ConfigurationTextForms)
{
    EXPECT_EQ((LayoutConfiguration{true, false}).rawValue(), QStringLiteral("tf"));
    EXPECT_EQ(LayoutConfiguration::fromRawValue(QStringLiteral("t")), (LayoutConfiguration{true, false}));
    EXPECT_EQ(LayoutConfiguration::fromRawValue(QStringLiteral("ft")), (LayoutConfiguration{false, true}));
    EXPECT_EQ(LayoutConfiguration::fromRawValue(QStringLiteral("xyz")), (LayoutConfiguration{false, false}));
    EXPECT_FALSE(LayoutConfiguration::fromRawValue(QString()));

    EXPECT_EQ(IndentationConfiguration{}.rawValue(), QStringLiteral("s,2,2,w,t"));
    // The empty piece between the two commas is skipped before the fields are counted, so five
    // remain and the text is accepted.
    EXPECT_EQ(IndentationConfiguration::fromRawValue(QStringLiteral("s,,2,2,w,t")), IndentationConfiguration{});
    EXPECT_FALSE(IndentationConfiguration::fromRawValue(QStringLiteral("s,2,2,w")));
    // Five fields are enough for a value: the unreadable x falls back to 2, while -1 is a readable
    // number and is kept as it stands.
    const std::optional<IndentationConfiguration> odd = IndentationConfiguration::fromRawValue("q,x,-1,z,yes");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->tabWidth, 2);
    EXPECT_EQ(odd->indentWidth, -1);
    EXPECT_FALSE(odd->indentOnReturn);
    EXPECT_EQ(odd->indentationLevel(), QString()); // a negative width counts as 0
    IndentationConfiguration tabs;
    tabs.preference = IndentationConfiguration::Preference::preferTabs;
    tabs.tabWidth = 0; // counts as 1
    EXPECT_EQ(tabs.indentationString(2), QStringLiteral("\t\t"));
}

TEST(CodeEditorTypes, SelectionSummary)
{
    const LineMap map(QStringLiteral("abc\ndefgh\nij"));
    using S = Info::SelectionSummary;
    EXPECT_EQ(S::make({{10, 0}}, map).value, (S::Value(S::InsertionPoint{3, 1})));
    EXPECT_EQ(S::make({{5, 3}}, map).value, (S::Value(S::Characters{3})));
    EXPECT_EQ(S::make({{0, 4}}, map).value, (S::Value(S::Lines{2})));
    EXPECT_EQ(S::make({{0, 12}}, map).value, (S::Value(S::Lines{3})));
    EXPECT_EQ(S::make({{0, 0}, {5, 0}}, map).value, (S::Value(S::Ranges{2})));
    EXPECT_EQ(S::make({}, map).value, (S::Value(S::InsertionPoint{1, 1})));
}

} // namespace
