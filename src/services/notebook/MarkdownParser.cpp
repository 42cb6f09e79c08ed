/*
 * Turns markdown text into styled ranges whose positions count from the start of the whole text.
 * lines() splits the text, parseLines() passes the wanted lines to styleLine(), and that applies
 * the first block rule that fits, followed for some rules by the inline ones. Ranges may overlap,
 * and a rule's content range is appended before its marker ranges. Parsing takes each line by
 * itself and does not know whether it lies in a fenced block; MarkdownCodeBlockTracker answers
 * that from its last update().
 */
#include "services/notebook/MarkdownParser.h"

#include <QRegularExpression>

namespace markdown_styling {

namespace {

using Font = MarkdownStyle::Font;
using Colour = MarkdownStyle::Colour;

// Unicode properties make \s and \d the Unicode classes the markdown rules are written for.
QRegularExpression pattern(const char *text)
{
    QRegularExpression expression(QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(expression.isValid());
    return expression;
}

// Group 2 holds the character between the brackets, from which styleLine() tells a ticked task
// from an open one.
const QRegularExpression &taskItem()
{
    static const QRegularExpression expression = pattern(R"(^(\s*)- \[([ xX])\] )");
    return expression;
}
const QRegularExpression &bullet()
{
    static const QRegularExpression expression = pattern(R"(^(\s*)[-*+] )");
    return expression;
}
const QRegularExpression &orderedItem()
{
    static const QRegularExpression expression = pattern(R"(^(\s*)\d+[.)]\s)");
    return expression;
}

// One inline form. For the link, group 1 of the expression is the text and group 2 the address.
struct InlineRule {
    QRegularExpression expression;
    MarkdownStyle content;
    qsizetype markerLength; // at each end of the match; 0: none, -1: the link's four markers
};

const QList<InlineRule> &inlineRules()
{
    // Every rule runs over the whole line, so one stretch can match several. An image also matches
    // the link rule from its bracket on; the image rule comes later, so its range is appended
    // after the link's. The lookarounds of the italic rule keep it from taking a star that belongs
    // to a double or triple one.
    static const QList<InlineRule> rules{
        {pattern(R"(\*{3}(.+?)\*{3})"), MarkdownStyle{.font = Font::boldItalic}, 3},
        {pattern(R"(\*{2}(.+?)\*{2})"), MarkdownStyle{.font = Font::bold}, 2},
        {pattern(R"((?<!\*)\*(?!\*)(.+?)(?<!\*)\*(?!\*))"), MarkdownStyle{.font = Font::italic}, 1},
        {pattern(R"(~~(.+?)~~)"), MarkdownStyle{.strikethrough = true}, 2},
        {pattern(R"(`([^`]+)`)"), MarkdownStyle{.font = Font::code, .colour = Colour::codeText, .background = MarkdownStyle::Background::codeBackground},
         1},
        {pattern(R"(\[([^\]]+)\]\(([^)]+)\))"), MarkdownStyle{.colour = Colour::accent, .underline = true}, -1},
        {pattern(R"(!\[([^\]]*)\]\(([^)]+)\))"), MarkdownStyle{.colour = Colour::image}, 0},
    };
    return rules;
}

MarkdownStyle colour(Colour value)
{
    MarkdownStyle style;
    style.colour = value;
    return style;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029);
}

// Matches are relative to the line, so lineStart is added to each position before it is stored.
void styleInline(const QString &line, qsizetype lineStart, QList<MarkdownStyledRange> &result)
{
    const MarkdownStyle marker = colour(Colour::tertiaryLabel);
    for (const InlineRule &rule : inlineRules()) {
        QRegularExpressionMatchIterator matches = rule.expression.globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype start = lineStart + match.capturedStart();
            const qsizetype length = match.capturedLength();
            if (rule.markerLength < 0) {
                const qsizetype text = lineStart + match.capturedStart(1);
                const qsizetype textLength = match.capturedLength(1);
                // For "[ab](cd)" at position 0 the text is 1 to 2, and the markers are the bracket
                // at 0, the two characters at 3, the address at 5 to 6 and the closing one at 7.
                result.append({text, textLength, rule.content, false});
                result.append({start, 1, marker, true});
                result.append({text + textLength, 2, marker, true});
                result.append({lineStart + match.capturedStart(2), match.capturedLength(2), marker, true});
                result.append({start + length - 1, 1, marker, true});
                continue;
            }
            result.append({start, length, rule.content, false});
            if (rule.markerLength > 0) {
                result.append({start, rule.markerLength, marker, true});
                // For "**ab**" at position 10 the whole range is 10 with length 6, and the markers
                // of length 2 start at 10 and 14.
                result.append({start + length - rule.markerLength, rule.markerLength, marker, true});
            }
        }
    }
}

// The order of the checks decides what a line is, since each block rule returns once it applies.
// The trimmed copy serves the tests only; stored positions come from the full line, with the
// indentation added where a marker follows it.
void styleLine(const QString &line, qsizetype lineStart, QList<MarkdownStyledRange> &result)
{
    const QString trimmed = trimmingLeadingWhitespace(line);
    const qsizetype indentation = line.size() - trimmed.size();
    const qsizetype length = line.size();
    const MarkdownStyle marker = colour(Colour::tertiaryLabel);

    // Each prefix ends in a space, so "#tag" and "#### x" match none of them and go on to the
    // checks below.
    if (trimmed.startsWith(u'#')) {
        struct Level {
            const char16_t *prefix;
            Font font;
        };
        for (const Level &level : {Level{u"### ", Font::heading3}, Level{u"## ", Font::heading2}, Level{u"# ", Font::heading1}}) {
            const QString prefix = QString::fromUtf16(level.prefix);
            if (trimmed.startsWith(prefix)) {
                MarkdownStyle heading;
                heading.font = level.font;
                heading.headingSpacing = true;
                result.append({lineStart, length, heading, false});
                result.append({lineStart + indentation, prefix.size(), marker, true});
                return;
            }
        }
    }
    // Has to come before the list items, because "- - -" and "* * *" also match the bullet
    // pattern.
    if (isHorizontalRule(trimmed)) {
        result.append({lineStart, length, marker, false});
        return;
    }
    if (trimmed.startsWith(u'>')) {
        MarkdownStyle quote = colour(Colour::secondaryLabel);
        quote.font = Font::italic;
        result.append({lineStart, length, quote, false});
        // For "  > a" the marker starts at 2 and takes 2 characters, the space included; for ">a"
        // it takes 1.
        result.append({lineStart + indentation, trimmed.startsWith(u"> ") ? 2 : 1, marker, true});
        styleInline(line, lineStart, result);
        return;
    }
    if (trimmed.startsWith(u"```")) {
        MarkdownStyle fence = marker;
        fence.font = Font::fence;
        result.append({lineStart, length, fence, true});
        return;
    }
    // Has to come before the bullets, because "- [x] " also begins like one.
    if (const QRegularExpressionMatch task = taskItem().match(line); task.hasMatch()) {
        const bool ticked = task.captured(2).compare(u"x", Qt::CaseInsensitive) == 0;
        result.append({lineStart + task.capturedStart(), task.capturedLength(),
                       colour(ticked ? Colour::accent : Colour::tertiaryLabel), false});
        styleInline(line, lineStart, result);
        return;
    }
    for (const QRegularExpression *item : {&bullet(), &orderedItem()}) {
        if (const QRegularExpressionMatch match = item->match(line); match.hasMatch()) {
            // The match starts at the line start, so the range takes in the indentation: "  12. a"
            // gives a length of 6.
            result.append({lineStart + match.capturedStart(), match.capturedLength(), colour(Colour::secondaryLabel), false});
            styleInline(line, lineStart, result);
            return;
        }
    }
    if (trimmed.startsWith(u'|')) {
        MarkdownStyle row;
        row.font = Font::code;
        result.append({lineStart, length, row, false});
        // The row keeps one code-font range and each bar gets a colour on top. Inline rules are
        // not applied to a row.
        for (qsizetype i = 0; i < line.size(); ++i)
            if (line.at(i) == u'|')
                result.append({lineStart + i, 1, marker, false});
        return;
    }
    styleInline(line, lineStart, result);
}

} // namespace

QList<MarkdownLine> lines(const QString &text)
{
    QList<MarkdownLine> found;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && !isLineEnd(text.at(end)))
            ++end;
        qsizetype next = end;
        // CR LF counts as one line end. "a\r\nb" gives the lines {0, 1, 3} and {3, 1, 4}.
        if (next < size)
            next += (text.at(next) == u'\r' && next + 1 < size && text.at(next + 1) == u'\n') ? 2 : 1;
        found.append({start, end - start, next});
        start = next;
    }
    return found;
}

QString trimmingLeadingWhitespace(const QString &line)
{
    qsizetype first = 0;
    while (first < line.size() && line.at(first).isSpace())
        ++first;
    return line.mid(first);
}

// Wants at least three marks of one kind with nothing but spaces between them. Only spaces are
// removed, so a tab makes the answer false.
bool isHorizontalRule(const QString &trimmedLine)
{
    QString compact = trimmedLine;
    compact.remove(u' ');
    if (compact.size() < 3)
        return false;
    for (const QChar mark : {QChar(u'-'), QChar(u'*'), QChar(u'_')})
        if (compact.count(mark) == compact.size())
            return true;
    return false;
}

QList<MarkdownStyledRange> parseLines(const QString &text, const QList<MarkdownLine> &textLines, qsizetype firstLine,
                                      qsizetype lastLine)
{
    QList<MarkdownStyledRange> result;
    // Both bounds are inclusive and are clamped to the lines there are. textLines must come from
    // this same text, as its positions are used to cut it.
    for (qsizetype i = std::max<qsizetype>(firstLine, 0); i <= lastLine && i < textLines.size(); ++i)
        styleLine(text.mid(textLines[i].start, textLines[i].length), textLines[i].start, result);
    return result;
}

QList<MarkdownStyledRange> parse(const QString &text)
{
    const QList<MarkdownLine> textLines = lines(text);
    // An empty text has no lines, so the last index is -1 and the result is empty.
    return parseLines(text, textLines, 0, textLines.size() - 1);
}

} // namespace markdown_styling

void MarkdownCodeBlockTracker::update(const QString &text)
{
    m_fenceLineIndices.clear();
    m_codeBlockRanges.clear();
    std::optional<qsizetype> open;
    const QList<MarkdownLine> textLines = markdown_styling::lines(text);
    for (qsizetype i = 0; i < textLines.size(); ++i) {
        if (!markdown_styling::trimmingLeadingWhitespace(text.mid(textLines[i].start, textLines[i].length)).startsWith(u"```"))
            continue;
        m_fenceLineIndices.insert(i);
        if (open) {
            m_codeBlockRanges.append({*open, i});
            open.reset();
        } else {
            open = i;
        }
    }
}

bool MarkdownCodeBlockTracker::isInsideCodeBlock(qsizetype line) const
{
    for (const auto &[start, end] : m_codeBlockRanges)
        if (start < line && line < end)
            return true;
    return false;
}
