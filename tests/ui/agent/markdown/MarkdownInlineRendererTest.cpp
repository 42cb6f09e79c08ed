/*
 * Checks the inline renderer on the document it builds, without drawing anything. Most cases go
 * through a helper that renders a text into a fresh document and turns its fragments into a short
 * string, so that text, formatting, links and code chips can be compared in one step. The other
 * tests read formats, sizes and block counts straight from the document. They share one base font
 * and one base colour, and the colour also decides what the string marks as accented.
 */
#include "ui/agent/markdown/InlineCodeChip.h"
#include "ui/agent/markdown/MarkdownInlineRenderer.h"

#include "ui/kit/SystemColors.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QFont baseFont()
{
    // The pixel size is fixed so that results don't depend on the system's default font size; the
    // chip test expects a 12 pixel code font from these 13 pixels.
    QFont font;
    font.setPixelSize(13);
    return font;
}

// An arbitrary colour that serves as a reference: a run drawn in anything else is reported as
// accented.
const QColor baseColor(10, 20, 30);

// Each run of equal formatting as "text" followed by its marks: b bold, i italic, s struck,
// u underlined, a accent colour, ->href for an openable link, chip(code) for a code chip.
std::string describe(const QTextDocument &document)
{
    std::string out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == InlineCodeChip::objectType) {
                // Neighbouring characters with equal formats share one fragment, so two equal
                // chips side by side may arrive as one fragment of length 2; writing one chip per
                // character keeps the count right.
                for (int i = 0; i < fragment.length(); ++i)
                    out += "chip(" + format.property(InlineCodeChip::codeTextProperty).toString().toStdString() + ")";
                continue;
            }
            QString text = fragment.text();
            // Breaks are stored as line separators inside the block; turning them back into
            // newlines lets the expected strings be written plainly.
            text.replace(QChar::LineSeparator, u'\n');
            out += "[" + text.toStdString() + "]";
            if (format.fontWeight() == QFont::Bold)
                out += "b";
            if (format.fontItalic())
                out += "i";
            if (format.fontStrikeOut())
                out += "s";
            if (format.fontUnderline())
                out += "u";
            // Tests only for a difference from the base colour, not for the accent colour itself;
            // the tooltip test compares the exact accent.
            if (format.foreground().color() != baseColor)
                out += "a";
            if (format.isAnchor())
                out += "->" + format.anchorHref().toStdString();
        }
    }
    return out;
}

// Starts each text on an empty document, so nothing from an earlier case can show up in the runs.
// The last argument selects light mode.
std::string rendered(const QString &text)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    MarkdownInlineRenderer::renderInlineMarkdown(cursor, text, baseFont(), baseColor, false);
    return describe(document);
}

TEST(MarkdownInlineRenderer, RendersSpansAndResolvesOverlaps)
{
    struct Case {
        QString text;
        std::string runs;
    };
    // Markers that form no span stay in the text as typed. Spans don't nest: in "*a **b** c*" only
    // the bold part is formatted and the outer stars remain, and a link inside bold leaves the
    // stars around it. Emphasis even wins over code, so "`a*b*c`" gives an italic b between two
    // literal backticks. A backslash doesn't escape a star, and "2 * 3 * 4" turns " 3 " italic.
    const Case cases[] = {
        {QString(), ""},
        {QStringLiteral("plain words"), "[plain words]"},
        {QStringLiteral("a ***w*** b"), "[a ][w]bi[ b]"},
        {QStringLiteral("**w**"), "[w]b"},
        {QStringLiteral("*w*"), "[w]i"},
        {QStringLiteral("~~w~~"), "[w]s"},
        {QStringLiteral("`w`"), "chip(w)"},
        {QStringLiteral("**a** and **b**"), "[a]b[ and ][b]b"},
        {QStringLiteral("see [docs](https://example.com/a?b=1) now"), "[see ][docs]ua->https://example.com/a?b=1[ now]"},
        {QStringLiteral("[**x**](https://e.com)"), "[**x**]ua->https://e.com"},
        {QStringLiteral("**[x](https://e.com)**"), "[**][x]ua->https://e.com[**]"},
        {QStringLiteral("`a*b*c`"), "[`a][b]i[c`]"},
        {QStringLiteral("*a **b** c*"), "[*a ][b]b[ c*]"},
        {QStringLiteral("**a *b** c*"), "[a *b]b[ c*]"},
        {QStringLiteral("`x` *a **b** c **d** e* `y`"), "chip(x)[ *a ][b]b[ c ][d]b[ e* ]chip(y)"},
        {QStringLiteral("2 * 3 * 4"), "[2 ][ 3 ]i[ 4]"},
        {QStringLiteral("\\*x\\*"), "[\\][x\\]i"},
        {QStringLiteral("*a\nb*"), "[*a\nb*]"},
        {QStringLiteral("`a\nb`"), "chip(a\nb)"},
        {QStringLiteral("``"), "[``]"},
        {QStringLiteral("[]()"), "[[]()]"},
        {QStringLiteral("~~~~"), "[~~~~]"},
        {QStringLiteral("😀😀 **b** `c`"), "[😀😀 ][b]b[ ]chip(c)"},
        {QStringLiteral("<img src=\"x.png\"> ![pic](https://e.com/p.png) <b>x</b>"),
         "[<img src=\"x.png\"> !][pic]ua->https://e.com/p.png[ <b>x</b>]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rendered(c.text), c.runs) << c.text.toStdString();
}

TEST(MarkdownInlineRenderer, OnlyWebAndMailLinksBecomeLinks)
{
    struct Case {
        const char *target;
        bool link;
    };
    const Case cases[] = {
        {"https://example.com", true},
        {"http://example.com/x", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert%281%29", false},
        {"tavo://open?x=1", false},
        {"data:text/html,hi", false},
        {"relative/page.html", false},
        {"https://", false},
        {"mailto:", false},
        {"not a url at all", false},
    };
    for (const Case &c : cases) {
        const QString target = QString::fromUtf8(c.target);
        const std::string runs = rendered("[go](" + target + ")");
        // The anchor holds the fully encoded form of the URL, so the expected value is built the
        // same way; a refused link ends after "ua" with no arrow.
        const std::string expected = c.link ? "[go]ua->" + QUrl(target).toString(QUrl::FullyEncoded).toStdString() : "[go]ua";
        EXPECT_EQ(runs, expected) << c.target;
        // Asks the predicate directly as well, so that it and the rendered result can't drift
        // apart.
        EXPECT_EQ(MarkdownInlineRenderer::isOpenableLink(QUrl(target)), c.link) << c.target;
    }
}

TEST(MarkdownInlineRenderer, LinksShowTheirTargetAsTooltip)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    MarkdownInlineRenderer::renderInlineMarkdown(cursor, QStringLiteral("[a](https://e.com/x)"), baseFont(), baseColor,
                                                 false);
    // The label is the whole text, so the first fragment of the first block is the link.
    const QTextCharFormat format = document.begin().begin().fragment().charFormat();
    EXPECT_EQ(format.toolTip(), QStringLiteral("https://e.com/x"));
    EXPECT_EQ(format.foreground().color(), SystemColors::color(SystemColor::controlAccent, false));
}

// Renders the same word with changing fonts and colours, each time into a new document. A format
// kept from an earlier call and reused for the wrong font or colour would show here, including on
// the return to the first pair.
TEST(MarkdownInlineRenderer, EachTextTakesItsOwnFontAndColour)
{
    QFont larger = baseFont();
    larger.setPixelSize(20);
    const QColor other(200, 100, 50);
    struct Case {
        QFont font;
        QColor color;
    };
    // Back to the first font and colour at the end, after two others in between.
    for (const Case &c :
         {Case{baseFont(), baseColor}, Case{larger, baseColor}, Case{larger, other}, Case{baseFont(), baseColor}}) {
        QTextDocument document;
        QTextCursor cursor(&document);
        MarkdownInlineRenderer::renderInlineMarkdown(cursor, QStringLiteral("plain"), c.font, c.color, false);
        const QTextCharFormat format = document.begin().begin().fragment().charFormat();
        EXPECT_EQ(format.font().pixelSize(), c.font.pixelSize());
        EXPECT_EQ(format.foreground().color(), c.color);
    }
}

TEST(MarkdownInlineRenderer, ChipIsOneCharacterSizedByItsCodeAndLineFont)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    MarkdownInlineRenderer::renderInlineMarkdown(cursor, QStringLiteral("x `ab` y"), baseFont(), baseColor, false);
    EXPECT_EQ(document.characterCount(), 6); // "x ", one chip, " y" and the closing paragraph mark
    QTextCursor chip(&document);
    // A cursor reports the format of the character before it, so position 3 reads the chip, which
    // is the character at index 2.
    chip.setPosition(3);
    const QTextCharFormat format = chip.charFormat();
    // Stops the test here if the format isn't a chip's, since the font property read next would
    // mean nothing.
    ASSERT_EQ(format.objectType(), InlineCodeChip::objectType);
    const QFont codeFont = format.property(InlineCodeChip::codeFontProperty).value<QFont>();
    EXPECT_EQ(codeFont.pixelSize(), 12);
    // The layout knows the handler only if rendering has registered it for this object type;
    // without one the chip would have no size of its own.
    auto *handler = document.documentLayout()->handlerForObject(InlineCodeChip::objectType);
    ASSERT_NE(handler, nullptr);
    // Takes the chip's own index, 2, and not the cursor position 3 used above.
    const QSizeF size = handler->intrinsicSize(&document, 2, format);
    const QFontMetricsF code(codeFont);
    const QFontMetricsF line(baseFont());
    // The text width is rounded up before the 10 points of padding are added: an advance of 14.2
    // gives 15 + 10 = 25.
    EXPECT_DOUBLE_EQ(size.width(), std::ceil(code.horizontalAdvance(QStringLiteral("ab"))) + 10);
    // The height follows the font of the surrounding line and not the smaller code font. Here the
    // 3 extra points are added before rounding: 12.1 + 3.2 + 3 = 18.3 gives 19.
    EXPECT_DOUBLE_EQ(size.height(), std::ceil(line.ascent() + line.descent() + 3));
}

TEST(MarkdownInlineRenderer, LineBreaksOfEveryKindStayInsideOneBlock)
{
    const QString separator(QChar::LineSeparator);
    // The shown text is compared only as a prefix, so a case can stop before a part that isn't its
    // subject, as the third one does after "two ". The first case also shows that bold doesn't
    // reach across a line break: its stars stay in the text.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("one\ntwo **three\nfour**"), "one" + separator + "two **three" + separator + "four**"},
        // Windows line ends are one break; a lone carriage return or paragraph separator is one too.
        {QStringLiteral("one\r\ntwo"), "one" + separator + "two"},
        {QStringLiteral("one\rtwo **x\r\ny**"), "one" + separator + "two "},
        {QStringLiteral("one") + QChar(QChar::ParagraphSeparator) + QStringLiteral("two"), "one" + separator + "two"},
    };
    for (const auto &c : cases) {
        QTextDocument document;
        QTextCursor cursor(&document);
        MarkdownInlineRenderer::renderInlineMarkdown(cursor, c.text, baseFont(), baseColor, false);
        // A paragraph break would start a second block, so a count of one proves that the breaks
        // were stored as line separators.
        EXPECT_EQ(document.blockCount(), 1) << c.text.toStdString();
        EXPECT_TRUE(document.begin().text().startsWith(c.shown)) << document.begin().text().toStdString();
    }
}

} // namespace
