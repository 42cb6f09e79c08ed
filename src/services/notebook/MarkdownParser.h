#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

// How a stretch of markdown looks, in the kit's terms: the view turns the roles into fonts and
// colours of the current appearance. Empty roles leave what is under them.
struct MarkdownStyle {
    enum class Font { heading1, heading2, heading3, italic, bold, boldItalic, code, fence };
    enum class Colour { tertiaryLabel, secondaryLabel, accent, codeText, image };
    enum class Background { codeBackground };

    std::optional<Font> font = std::nullopt;
    std::optional<Colour> colour = std::nullopt;
    std::optional<Background> background = std::nullopt;
    bool headingSpacing = false; // line spacing 6, paragraph spacing 8
    bool strikethrough = false;
    bool underline = false;

    bool operator==(const MarkdownStyle &) const = default;
};

// One styled stretch of the text: UTF-16 position and length in the whole text; markers are the
// syntax characters a view hides off the caret's line.
struct MarkdownStyledRange {
    qsizetype location = 0;
    qsizetype length = 0;
    MarkdownStyle style;
    bool isMarker = false;

    bool operator==(const MarkdownStyledRange &) const = default;
};

// One line of a text: where it starts, its contents without the line end, where the next begins.
struct MarkdownLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype next = 0;
};

namespace markdown_styling {

// Lines end at LF, CR, CR LF, U+0085, U+2028 and U+2029; a line end at the very end opens no
// further line, and an empty text has none.
QList<MarkdownLine> lines(const QString &text);
// The line from its first character that is not Unicode white space.
QString trimmingLeadingWhitespace(const QString &line);
bool isHorizontalRule(const QString &trimmedLine);

// The ranges of every line, in text order; within a line the block rule's ranges come first.
QList<MarkdownStyledRange> parse(const QString &text);
// The ranges of the lines that begin in [from, to) only, for restyling what an edit touched.
QList<MarkdownStyledRange> parseLines(const QString &text, const QList<MarkdownLine> &lines, qsizetype firstLine,
                                      qsizetype lastLine);

} // namespace markdown_styling

// The fenced code blocks of a text: every fence line, and the pairs of fence lines that close.
class MarkdownCodeBlockTracker {
public:
    void update(const QString &text);
    const QSet<qsizetype> &fenceLineIndices() const { return m_fenceLineIndices; }
    const QList<QPair<qsizetype, qsizetype>> &codeBlockRanges() const { return m_codeBlockRanges; }
    // Strictly between a pair's fence lines.
    bool isInsideCodeBlock(qsizetype line) const;

private:
    QSet<qsizetype> m_fenceLineIndices;
    QList<QPair<qsizetype, qsizetype>> m_codeBlockRanges;
};
