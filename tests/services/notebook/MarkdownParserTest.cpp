/*
 * Checks the styled ranges the Markdown parser reports for a text, how it splits text into lines,
 * and how fences are paired into code blocks. Most cases are tables of a text and its expected
 * ranges, which one helper compares in order. Positions count UTF-16 units from the start of the
 * whole text, not of the line. The code block tracker is tested apart, since it works with line
 * numbers instead of positions.
 */
#include "services/notebook/MarkdownParser.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using Font = MarkdownStyle::Font;
using Colour = MarkdownStyle::Colour;

// A range written short: where, how long, whether a marker, and its font or colour.
struct Expected {
    qsizetype location;
    qsizetype length;
    bool isMarker;
    // An empty font or colour means that the case does not check it, not that the range must have
    // none.
    std::optional<Font> font = std::nullopt;
    std::optional<Colour> colour = std::nullopt;
};

// The order of the ranges is part of what is checked. A wrong number of ranges ends only this
// call, before the loop could index past the shorter list, and the caller goes on with its next
// text.
void expectRanges(const QString &text, const QList<Expected> &expected)
{
    const QList<MarkdownStyledRange> ranges = markdown_styling::parse(text);
    ASSERT_EQ(ranges.size(), expected.size()) << text.toStdString();
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        SCOPED_TRACE(text.toStdString() + " range " + std::to_string(i));
        EXPECT_EQ(ranges[i].location, expected[i].location);
        EXPECT_EQ(ranges[i].length, expected[i].length);
        EXPECT_EQ(ranges[i].isMarker, expected[i].isMarker);
        if (expected[i].font) {
            EXPECT_EQ(ranges[i].style.font, expected[i].font);
        }
        if (expected[i].colour) {
            EXPECT_EQ(ranges[i].style.colour, expected[i].colour);
        }
    }
}

TEST(MarkdownParser, BlockRules)
{
    const Colour tertiary = Colour::tertiaryLabel;
    // A line's own range comes before its marker: "  ## Two" gives all 8 positions, then the 3 of
    // "## " from position 2. Headings and table rows get no inline styles, so the stars in "# *not
    // bold*" and "| a | **b** |" add nothing. An empty "[]" is no checkbox, and "- [] odd" falls
    // back to a plain list item with a marker of 2.
    struct Case {
        QString text;
        QList<Expected> ranges;
    } cases[] = {
        {"", {}},
        {"plain words", {}},
        {"  ## Two", {{0, 8, false, Font::heading2}, {2, 3, true, std::nullopt, tertiary}}},
        {"#### four", {}},
        {"#tag", {}},
        {"# *not bold*", {{0, 12, false, Font::heading1}, {0, 2, true}}},
        {"- - -", {{0, 5, false, std::nullopt, tertiary}}},
        {"***", {{0, 3, false, std::nullopt, tertiary}}},
        {"--", {}},
        {"-*-", {}},
        {"> quoted", {{0, 8, false, Font::italic, Colour::secondaryLabel}, {0, 2, true}}},
        {">tight", {{0, 6, false, Font::italic}, {0, 1, true}}},
        {"```sql", {{0, 6, true, Font::fence, tertiary}}},
        {"- [x] done", {{0, 6, false, std::nullopt, Colour::accent}}},
        {"- [ ] open", {{0, 6, false, std::nullopt, tertiary}}},
        {"- [] odd", {{0, 2, false, std::nullopt, Colour::secondaryLabel}}},
        {"12) next", {{0, 4, false, std::nullopt, Colour::secondaryLabel}}},
        {"3.x", {}},
        {"| a | **b** |", {{0, 13, false, Font::code}, {0, 1, false}, {4, 1, false}, {12, 1, false}}},
    };
    for (const Case &c : cases)
        expectRanges(c.text, c.ranges);
}

TEST(MarkdownParser, InlineRules)
{
    struct Case {
        QString text;
        QList<Expected> ranges;
    } cases[] = {
        {"a ***b*** c", {{2, 7, false, Font::boldItalic}, {2, 3, true}, {6, 3, true},
                         // The bold and italic rules match inside the bold-italic run too.
                         {2, 6, false, Font::bold}, {2, 2, true}, {6, 2, true}}},
        {"**b** and *i*", {{0, 5, false, Font::bold}, {0, 2, true}, {3, 2, true}, {10, 3, false, Font::italic},
                           {10, 1, true}, {12, 1, true}}},
        {"~~gone~~", {{0, 8, false}, {0, 2, true}, {6, 2, true}}},
        {"run `ls`", {{4, 4, false, Font::code, Colour::codeText}, {4, 1, true}, {7, 1, true}}},
        {"[site](http://x)", {{1, 4, false, std::nullopt, Colour::accent}, {0, 1, true}, {5, 2, true}, {7, 8, true},
                              {15, 1, true}}},
        {"[](http://x)", {}},
        {"![alt](p.png)", {{2, 3, false, std::nullopt, Colour::accent}, {1, 1, true}, {5, 2, true}, {7, 5, true},
                           {12, 1, true}, {0, 13, false, std::nullopt, Colour::image}}},
    };
    for (const Case &c : cases)
        expectRanges(c.text, c.ranges);
    // The helper does not compare these style flags, so they are read here from the first range,
    // the one for the content.
    EXPECT_TRUE(markdown_styling::parse("a ~~b~~").at(0).style.strikethrough);
    EXPECT_TRUE(markdown_styling::parse("[a](b)").at(0).style.underline);
    EXPECT_TRUE(markdown_styling::parse("# a").at(0).style.headingSpacing);
}

// Where ICU, which the rules were written for, and PCRE2 read the same pattern differently:
// Unicode blanks and digits, surrogate pairs counted as two positions, and every line end.
TEST(MarkdownParser, UnicodeTextReadsAsTheRulesMean)
{
    const QString ideographicSpace = QString(QChar(0x3000));
    const QString noBreakSpace = QString(QChar(0x00A0));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units
    // In the last text the two characters of "\r\n" take positions 7 and 8, so "> r" starts at 9;
    // the single "\r" at 12 puts the heading at 13.
    struct Case {
        QString text;
        QList<Expected> ranges;
    } cases[] = {
        {ideographicSpace + "## Wide", {{0, 8, false, Font::heading2}, {1, 3, true}}},
        {noBreakSpace + "- item", {{0, 3, false, std::nullopt, Colour::secondaryLabel}}},
        {"1." + noBreakSpace + "first", {{0, 3, false, std::nullopt, Colour::secondaryLabel}}},
        {QString::fromUtf8("\xD9\xA3) third"), {{0, 3, false, std::nullopt, Colour::secondaryLabel}}},
        {"**" + emoji + "** *x*", {{0, 6, false, Font::bold}, {0, 2, true}, {4, 2, true}, {7, 3, false, Font::italic},
                                   {7, 1, true}, {9, 1, true}}},
        {"*" + emoji + "*", {{0, 4, false, Font::italic}, {0, 1, true}, {3, 1, true}}},
        {"**not italic*", {}},
        {"# a" + QString(QChar(0x2028)) + "**b**",
         {{0, 3, false, Font::heading1}, {0, 2, true}, {4, 5, false, Font::bold}, {4, 2, true}, {7, 2, true}}},
        {"`a`" + QString(QChar(0x0085)) + "> q\r\n> r\r# s",
         {{0, 3, false, Font::code}, {0, 1, true}, {2, 1, true}, {4, 3, false, Font::italic}, {4, 2, true},
          {9, 3, false, Font::italic}, {9, 2, true}, {13, 3, false, Font::heading1}, {13, 2, true}}},
    };
    for (const Case &c : cases)
        expectRanges(c.text, c.ranges);
}

TEST(MarkdownParser, LinesEndAtEveryTerminatorAndNotAfterTheLast)
{
    // The lines start at 0, 3, 5 and 7, as "\r\n" is one line end of two characters. The last
    // "\n", at 8, closes the fourth line without opening an empty fifth.
    const QString text = "a\r\nb\rc" + QString(QChar(0x2029)) + "d\n";
    const QList<MarkdownLine> found = markdown_styling::lines(text);
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].start, 0);
    EXPECT_EQ(found[0].next, 3);
    EXPECT_EQ(found[1].start, 3);
    EXPECT_EQ(found[2].start, 5);
    EXPECT_EQ(found[3].start, 7);
    EXPECT_EQ(found[3].next, text.size());
    EXPECT_TRUE(markdown_styling::lines("").isEmpty());
}

TEST(MarkdownParser, CodeBlocksPairTheirFences)
{
    MarkdownCodeBlockTracker tracker;
    tracker.update("intro\n```\none\ntwo\nthree\n  ```\nafter\n```\nnever closed");
    EXPECT_EQ(tracker.fenceLineIndices(), (QSet<qsizetype>{1, 5, 7}));
    ASSERT_EQ(tracker.codeBlockRanges().size(), 1);
    EXPECT_EQ(tracker.codeBlockRanges()[0], (QPair<qsizetype, qsizetype>{1, 5}));
    for (qsizetype line = 0; line < 9; ++line)
        EXPECT_EQ(tracker.isInsideCodeBlock(line), line >= 2 && line <= 4) << line;
    // An update replaces what the tracker knew; no fence of the earlier text may remain.
    tracker.update("plain");
    EXPECT_TRUE(tracker.fenceLineIndices().isEmpty());
    EXPECT_TRUE(tracker.codeBlockRanges().isEmpty());
}

} // namespace
