#include "ui/agent/markdown/MarkdownInlineRenderer.h"

#include "ui/agent/markdown/InlineCodeChip.h"
#include "ui/kit/SystemColors.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace MarkdownInlineRenderer {
namespace {

enum class Rule { link, boldItalic, bold, italic, strikethrough, code };

struct Pattern {
    Rule rule;
    QRegularExpression expression;
    // Text every match holds: a text without it is not searched, as most answer text is plain.
    QLatin1String marker;
};

// Applied in this order; an earlier rule's span wins over a later one that intersects it.
const std::vector<Pattern> &patterns()
{
    static const std::vector<Pattern> all = [] {
        std::vector<Pattern> list{
            {Rule::link, QRegularExpression(QStringLiteral(R"(\[([^\]]+)\]\(([^)]+)\))")), QLatin1String("](")},
            {Rule::boldItalic, QRegularExpression(QStringLiteral(R"(\*{3}(.+?)\*{3})")), QLatin1String("***")},
            {Rule::bold, QRegularExpression(QStringLiteral(R"(\*{2}(.+?)\*{2})")), QLatin1String("**")},
            {Rule::italic, QRegularExpression(QStringLiteral(R"((?<!\*)\*(?!\*)(.+?)(?<!\*)\*(?!\*))")),
             QLatin1String("*")},
            {Rule::strikethrough, QRegularExpression(QStringLiteral("~~(.+?)~~")), QLatin1String("~~")},
            {Rule::code, QRegularExpression(QStringLiteral("`([^`]+)`")), QLatin1String("`")},
        };
        for (const Pattern &pattern : list)
            Q_ASSERT(pattern.expression.isValid());
        return list;
    }();
    return all;
}

struct InlineMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    Rule rule = Rule::link;
    QString content;
    QString target;
};

// The accepted spans never overlap and are kept in order, so only the last one starting before a
// span ends can overlap it; asking every earlier span made a long answer quadratic.
std::vector<InlineMatch> acceptedMatches(const QString &text)
{
    std::vector<InlineMatch> accepted;
    for (const Pattern &pattern : patterns()) {
        if (!text.contains(pattern.marker))
            continue;
        auto it = pattern.expression.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch found = it.next();
            const qsizetype start = found.capturedStart();
            const qsizetype end = found.capturedEnd();
            const auto next = std::lower_bound(accepted.begin(), accepted.end(), end,
                                               [](const InlineMatch &span, qsizetype at) { return span.start < at; });
            const bool blocked = pattern.rule != Rule::link && next != accepted.begin()
                && std::prev(next)->start + std::prev(next)->length > start;
            if (!blocked)
                accepted.insert(next,
                                InlineMatch{start, end - start, pattern.rule, found.captured(1), found.captured(2)});
        }
    }
    return accepted;
}

// A line feed, a carriage return or a paragraph separator would start a new block; inside one
// answer block each is a line break (a carriage return and line feed together, one).
QString withLineBreaks(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QChar(QChar::LineSeparator))
        .replace(u'\n', QChar::LineSeparator)
        .replace(u'\r', QChar::LineSeparator)
        .replace(QChar::ParagraphSeparator, QChar::LineSeparator);
}

void insertMatch(QTextCursor &cursor, const InlineMatch &match, const QTextCharFormat &base, bool dark)
{
    QTextCharFormat format = base;
    switch (match.rule) {
    case Rule::link: {
        format.setForeground(SystemColors::color(SystemColor::controlAccent, dark));
        format.setFontUnderline(true);
        const QUrl url(match.target, QUrl::StrictMode);
        if (isOpenableLink(url)) {
            format.setAnchor(true);
            format.setAnchorHref(url.toString(QUrl::FullyEncoded));
            format.setToolTip(match.target);
        }
        break;
    }
    case Rule::boldItalic:
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(true);
        break;
    case Rule::bold:
        format.setFontWeight(QFont::Bold);
        break;
    case Rule::italic:
        format.setFontItalic(true);
        break;
    case Rule::strikethrough:
        format.setFontStrikeOut(true);
        break;
    case Rule::code: {
        QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        codeFont.setPixelSize(std::max(1, base.font().pixelSize() - 1));
        codeFont.setWeight(QFont::Normal);
        InlineCodeChip::install(cursor.document());
        cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                          InlineCodeChip::format(match.content, codeFont, base));
        return;
    }
    }
    cursor.insertText(withLineBreaks(match.content), format);
}

// The plain text's format. Labels are filled one after another in a few fonts and colours, and
// setting a font sets a score of properties: the last format made is kept for the next text.
QTextCharFormat baseFormat(const QFont &font, const QColor &color)
{
    struct Made {
        QFont font;
        QColor color;
        QTextCharFormat format;
    };
    // Never destroyed: a font let go after the application is gone would reach for its font caches.
    static auto *const last = new std::optional<Made>;
    if (!*last || (*last)->font != font || (*last)->color != color) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(color);
        *last = Made{font, color, format};
    }
    return (*last)->format;
}

} // namespace

QTextBlockFormat blockFormat()
{
    QTextBlockFormat format;
    format.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);
    return format;
}

bool isOpenableLink(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QStringLiteral("mailto"))
        return !url.path().isEmpty();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

void renderInlineMarkdown(QTextCursor &cursor, const QString &text, const QFont &font, const QColor &color, bool dark)
{
    const QTextCharFormat base = baseFormat(font, color);
    // One edit: a document with a layout lays the paragraph out once, not again after every piece.
    cursor.beginEditBlock();
    qsizetype done = 0;
    for (const InlineMatch &match : acceptedMatches(text)) {
        if (match.start > done)
            cursor.insertText(withLineBreaks(text.mid(done, match.start - done)), base);
        insertMatch(cursor, match, base, dark);
        done = match.start + match.length;
    }
    if (done < text.size())
        cursor.insertText(withLineBreaks(text.mid(done)), base);
    cursor.endEditBlock();
}

} // namespace MarkdownInlineRenderer
