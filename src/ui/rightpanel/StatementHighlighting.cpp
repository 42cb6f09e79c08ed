/*
 * Cuts a statement into coloured ranges by giving every UTF-16 unit a token and then merging equal
 * neighbours. Later passes overwrite earlier ones, keywords first, then numbers, then strings and
 * comments, so a keyword inside a quoted string ends as string. highlightStatement pairs the
 * ranges with formats made once per call for the chosen theme.
 */
#include "ui/rightpanel/StatementHighlighting.h"

#include "ui/editor/Theme.h"

#include <QFontDatabase>
#include <QRegularExpression>

namespace StatementHighlighting {

namespace {

// The closing word boundary makes list order harmless: in INDEX the earlier entry IN matches
// first, the boundary after it fails, and the search goes on to INDEX. An underscore counts as
// part of a word, so order_by holds no keyword.
const QRegularExpression &keywordPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(SELECT|FROM|WHERE|UPDATE|SET|INSERT|INTO|VALUES|DELETE|CREATE|TABLE|ALTER|DROP|TRUNCATE|"
                       "JOIN|LEFT|RIGHT|INNER|OUTER|FULL|CROSS|ON|AND|OR|NOT|NULL|IN|IS|LIKE|ORDER|BY|GROUP|HAVING|"
                       "LIMIT|OFFSET|AS|DISTINCT|COUNT|SUM|AVG|MIN|MAX|BETWEEN|CASE|WHEN|THEN|ELSE|END|EXISTS|UNION|"
                       "ALL|PRIMARY|KEY|FOREIGN|REFERENCES|DEFAULT|INDEX|IF|ADD|COLUMN|RETURNING|CASCADE|CONSTRAINT)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &numberPattern()
{
    // 12.5 is one number. The digit in t1 is none, as no word boundary lies between t and 1.
    static const QRegularExpression pattern(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    return pattern;
}

// The caller must keep start + length within the list; nothing is clipped here.
void paint(QList<Token> &tokens, int start, int length, Token token)
{
    for (int i = start; i < start + length; ++i)
        tokens[i] = token;
}

} // namespace

QList<TokenRange> tokenRanges(const QString &text)
{
    QList<Token> tokens(text.size(), Token::text);
    for (const QRegularExpression *pattern : {&keywordPattern(), &numberPattern()}) {
        // Compared by address, which works because each function returns the same static object on
        // every call.
        const Token token = pattern == &keywordPattern() ? Token::keyword : Token::number;
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            paint(tokens, int(match.capturedStart()), int(match.capturedLength()), token);
        }
    }
    // Strings and comments in one scan: whichever opens first owns the text up to its end.
    const int size = int(text.size());
    // The header has no step: each branch must move i on itself, or the loop would not end.
    for (int i = 0; i < size;) {
        if (text[i] == QLatin1Char('\'')) {
            int end = -1;
            for (int j = i + 1; j < size; ++j) {
                if (text[j] != QLatin1Char('\''))
                    continue;
                // In 'it''s' the quotes at 3 and 4 are skipped as a pair, the one at 6 closes, and
                // end becomes 7.
                if (j + 1 < size && text[j + 1] == QLatin1Char('\'')) {
                    ++j; // a doubled quote stands for one inside the string
                    continue;
                }
                end = j + 1;
                break;
            }
            if (end < 0) { // a quote that is never closed starts no string
                ++i;
                continue;
            }
            paint(tokens, i, end - i, Token::string);
            i = end;
        } else if (text[i] == QLatin1Char('-') && i + 1 < size && text[i + 1] == QLatin1Char('-')) {
            // For "-- a" followed by \r\n the line feed is at 5, and end steps back to 4, leaving
            // both break characters as text.
            int end = int(text.indexOf(QLatin1Char('\n'), i));
            if (end < 0)
                end = size;
            // A Windows line break stays whole, for the document to take it for one.
            else if (text[end - 1] == QLatin1Char('\r'))
                --end;
            paint(tokens, i, end - i, Token::comment);
            i = end;
        } else {
            ++i;
        }
    }
    // "SELECT 1" gives keyword (0, 6), text (6, 1) and number (7, 1). An empty text gives no
    // ranges.
    QList<TokenRange> ranges;
    for (int i = 0; i < size; ++i) {
        if (!ranges.isEmpty() && ranges.last().token == tokens[i])
            ++ranges.last().length;
        else
            ranges.append({i, 1, tokens[i]});
    }
    return ranges;
}

QFont statementFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

TokenFormats::TokenFormats(bool dark)
{
    const Theme &theme = dark ? Theme::standardDark() : Theme::standardLight();
    const QFont font = statementFont();
    const std::pair<Token, QColor> colours[] = {{Token::text, theme.textColour()},
                                                {Token::keyword, theme.keywordColour()},
                                                {Token::number, theme.numberColour()},
                                                {Token::string, theme.stringColour()},
                                                {Token::comment, theme.commentColour()}};
    // Tokens serve as array indexes, so this list and m_formats must be of one length; lengthening
    // just one of them stops the build.
    static_assert(std::size(colours) == std::tuple_size_v<decltype(m_formats)>);
    for (const auto &[token, colour] : colours) {
        QTextCharFormat &format = m_formats[size_t(token)];
        format.setFont(font);
        format.setForeground(colour);
    }
}

QList<QTextLayout::FormatRange> highlightStatement(const QString &text, bool dark)
{
    // A long script repeats five formats many times.
    const TokenFormats formats(dark);
    const QList<TokenRange> ranges = tokenRanges(text);
    QList<QTextLayout::FormatRange> highlighted;
    highlighted.reserve(ranges.size());
    for (const TokenRange &range : ranges)
        highlighted.append({range.start, range.length, formats.of(range.token)});
    return highlighted;
}

} // namespace StatementHighlighting
