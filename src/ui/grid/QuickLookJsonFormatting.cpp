/*
 * Reformats JSON objects and arrays for reading and for saving, and finds the tokens to colour.
 * Both formatters go the same way: a quick look at the outer brackets, a strict parse into a tree
 * of Nodes, then a writer that copies the tokens back out. Text that fails either check is
 * returned unchanged, so a half-typed value is not lost. Colouring does not use the parser; it
 * scans the raw text and therefore also works while the text is incomplete. The number and literal
 * scanners serve both sides.
 */
#include "ui/grid/QuickLookJsonFormatting.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace QuickLookJsonFormatting {

namespace {

bool isDelimiter(QChar c)
{
    return c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('[') || c == QLatin1Char(']')
           || c == QLatin1Char(':') || c == QLatin1Char(',');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A parsed value that keeps its scalar tokens exactly as written.
struct Node {
    enum class Kind { object, array, scalar } kind = Kind::scalar;
    QString token;
    std::vector<std::pair<QString, std::unique_ptr<Node>>> members; // raw key tokens
    std::vector<std::unique_ptr<Node>> items;
};

// Recursive descent over m_text, with m_pos as the one shared cursor. A failure returns null and
// leaves the cursor where it stood, so a parser is good for a single document. It holds the text
// by reference, so the text must outlive it.
class Parser {
public:
    explicit Parser(const QString &text) : m_text(text) { }

    std::unique_ptr<Node> parseDocument()
    {
        skipWhitespace();
        // A bare scalar is refused at the top level, although parseValue would accept it.
        if (m_pos >= m_text.size() || (m_text[m_pos] != QLatin1Char('{') && m_text[m_pos] != QLatin1Char('[')))
            return nullptr;
        std::unique_ptr<Node> node = parseValue(0);
        skipWhitespace();
        // The whole text must be used up: {"a":1} x parses a value but still gives null.
        return node && m_pos == m_text.size() ? std::move(node) : nullptr;
    }

private:
    void skipWhitespace()
    {
        while (m_pos < m_text.size()
               && (m_text[m_pos] == QLatin1Char(' ') || m_text[m_pos] == QLatin1Char('\t')
                   || m_text[m_pos] == QLatin1Char('\n') || m_text[m_pos] == QLatin1Char('\r')))
            ++m_pos;
    }

    std::optional<QString> parseString()
    {
        // The token is returned with its quotes and escapes as written, so that writing it back
        // changes nothing.
        const qsizetype start = m_pos;
        if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('"'))
            return std::nullopt;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == QLatin1Char('"')) {
                ++m_pos;
                return m_text.mid(start, m_pos - start);
            }
            // JSON allows no raw control characters inside a string; a line break has to be
            // written as an escape.
            if (c.unicode() < 0x20)
                return std::nullopt;
            // The cursor moves onto the escaped character and the ++m_pos below steps over it, so
            // an escaped quote is never taken for the closing one.
            if (c == QLatin1Char('\\')) {
                ++m_pos;
                if (m_pos >= m_text.size())
                    return std::nullopt;
                const QChar e = m_text[m_pos];
                if (e == QLatin1Char('u')) {
                    for (int i = 1; i <= 4; ++i)
                        if (m_pos + i >= m_text.size() || !isxdigit(m_text[m_pos + i].toLatin1()))
                            return std::nullopt;
                    // m_pos stands on the u; adding 4 reaches the last hex digit, and the step
                    // below leaves it.
                    m_pos += 4;
                } else if (!QStringLiteral("\"\\/bfnrt").contains(e)) {
                    return std::nullopt;
                }
            }
            ++m_pos;
        }
        return std::nullopt;
    }

    std::unique_ptr<Node> parseValue(int depth)
    {
        // Bounds the recursion here and with it that of the writers and of the tree's destruction.
        // The root has depth 0, so a value at depth 512 is still read and one at 513 makes the
        // whole parse fail.
        if (depth > 512)
            return nullptr;
        skipWhitespace();
        if (m_pos >= m_text.size())
            return nullptr;
        auto node = std::make_unique<Node>();
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('{')) {
            node->kind = Node::Kind::object;
            ++m_pos;
            skipWhitespace();
            // The empty object is handled before the loop because each round demands a key. This
            // is also why {"a":1,} is refused: after the comma a closing brace is no key.
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('}')) {
                ++m_pos;
                return node;
            }
            while (true) {
                skipWhitespace();
                const std::optional<QString> key = parseString();
                if (!key)
                    return nullptr;
                skipWhitespace();
                if (m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char(':'))
                    return nullptr;
                ++m_pos;
                std::unique_ptr<Node> value = parseValue(depth + 1);
                if (!value)
                    return nullptr;
                node->members.emplace_back(*key, std::move(value));
                skipWhitespace();
                if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(',')) {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('}')) {
                    ++m_pos;
                    return node;
                }
                return nullptr;
            }
        }
        if (c == QLatin1Char('[')) {
            node->kind = Node::Kind::array;
            ++m_pos;
            skipWhitespace();
            // As with objects, only an array without items may close here; in [1,] the bracket
            // after the comma reaches parseValue and fails.
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(']')) {
                ++m_pos;
                return node;
            }
            while (true) {
                std::unique_ptr<Node> value = parseValue(depth + 1);
                if (!value)
                    return nullptr;
                node->items.push_back(std::move(value));
                skipWhitespace();
                if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(',')) {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(']')) {
                    ++m_pos;
                    return node;
                }
                return nullptr;
            }
        }
        if (c == QLatin1Char('"')) {
            const std::optional<QString> token = parseString();
            if (!token)
                return nullptr;
            node->token = *token;
            return node;
        }
        // Both scanners return the position just past the token and leave m_pos alone, so it is
        // moved here.
        if (const std::optional<qsizetype> end = scanJSONNumber(m_text, m_pos)) {
            node->token = m_text.mid(m_pos, *end - m_pos);
            m_pos = *end;
            return node;
        }
        if (const std::optional<qsizetype> end = scanJSONLiteral(m_text, m_pos)) {
            node->token = m_text.mid(m_pos, *end - m_pos);
            m_pos = *end;
            return node;
        }
        return nullptr;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

// The decoded text of a key token, for sorting only.
QString decodedKey(const QString &token)
{
    QString out;
    // Runs from 1 to the last but one character to leave out the quotes. The token has passed
    // parseString, so a backslash is followed by a complete escape.
    for (qsizetype i = 1; i + 1 < token.size(); ++i) {
        if (token[i] != QLatin1Char('\\')) {
            out += token[i];
            continue;
        }
        const QChar e = token[++i];
        switch (e.unicode()) {
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        // The four digits make one UTF-16 unit, so a surrogate pair is rebuilt from two escapes in
        // turn. Adding 4 puts i on the last digit, and the loop steps on.
        case 'u': out += QChar(char16_t(token.mid(i + 1, 4).toUShort(nullptr, 16))); i += 4; break;
        // Quote, backslash and slash stand for themselves.
        default: out += e;
        }
    }
    return out;
}

void writePretty(const Node &node, int indent, QString &out)
{
    // The opening bracket goes where the caller has already written the indentation, so pad is
    // needed just for the closing one. At indent 1 the members get four spaces and the closing
    // bracket two.
    const QString pad(indent * 2, QLatin1Char(' '));
    const QString inner((indent + 1) * 2, QLatin1Char(' '));
    switch (node.kind) {
    case Node::Kind::scalar:
        out += node.token;
        return;
    case Node::Kind::object: {
        if (node.members.empty()) {
            out += QStringLiteral("{}");
            return;
        }
        // Pointers are sorted because the node is const and its members own their values, so they
        // can be neither moved nor copied.
        std::vector<const std::pair<QString, std::unique_ptr<Node>> *> sorted;
        for (const auto &member : node.members)
            sorted.push_back(&member);
        // Keys compare by their decoded text, so an escaped letter sorts like the plain one, and
        // capitals come before small letters. The sort is stable, which leaves repeated keys in
        // their written order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto *a, const auto *b) { return decodedKey(a->first) < decodedKey(b->first); });
        out += QStringLiteral("{\n");
        for (size_t i = 0; i < sorted.size(); ++i) {
            out += inner + sorted[i]->first + QStringLiteral(" : ");
            writePretty(*sorted[i]->second, indent + 1, out);
            out += i + 1 < sorted.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += pad + QLatin1Char('}');
        return;
    }
    case Node::Kind::array:
        if (node.items.empty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (size_t i = 0; i < node.items.size(); ++i) {
            out += inner;
            writePretty(*node.items[i], indent + 1, out);
            out += i + 1 < node.items.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += pad + QLatin1Char(']');
        return;
    }
}

// Unlike writePretty this keeps the members in the order of the text. Text that was first
// formatted for display is therefore saved with its keys sorted.
void writeCompact(const Node &node, QString &out)
{
    switch (node.kind) {
    case Node::Kind::scalar:
        out += node.token;
        return;
    case Node::Kind::object:
        out += QLatin1Char('{');
        for (size_t i = 0; i < node.members.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            out += node.members[i].first + QLatin1Char(':');
            writeCompact(*node.members[i].second, out);
        }
        out += QLatin1Char('}');
        return;
    case Node::Kind::array:
        out += QLatin1Char('[');
        for (size_t i = 0; i < node.items.size(); ++i) {
            if (i)
                out += QLatin1Char(',');
            writeCompact(*node.items[i], out);
        }
        out += QLatin1Char(']');
        return;
    }
}

} // namespace

bool looksLikeJSONContainer(const QString &text)
{
    // Looks at the outer characters alone, so {x} passes here and is turned down by the parser.
    // trimmed() also removes spaces that the parser does not skip, such as a no-break space; text
    // starting with one passes here but comes back unformatted.
    const QString trimmed = text.trimmed();
    return (trimmed.startsWith(QLatin1Char('{')) && trimmed.endsWith(QLatin1Char('}')))
           || (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')));
}

QString formatForDisplay(const QString &text)
{
    if (!looksLikeJSONContainer(text))
        return text;
    const std::unique_ptr<Node> root = Parser(text).parseDocument();
    if (!root)
        return text;
    QString out;
    writePretty(*root, 0, out);
    return out;
}

QString formatForSave(const QString &text)
{
    if (!looksLikeJSONContainer(text))
        return text;
    // Text that does not parse is saved exactly as typed, spaces and line breaks included.
    const std::unique_ptr<Node> root = Parser(text).parseDocument();
    if (!root)
        return text;
    QString out;
    writeCompact(*root, out);
    return out;
}

qsizetype scanJSONStringEnd(const QString &text, qsizetype start)
{
    // start is the opening quote, and the result is the position after the closing one. The flag
    // lets two backslashes cancel out, so the quote in "a\\" still ends the string. An unclosed
    // string runs to the end of the text.
    bool escaped = false;
    for (qsizetype q = start + 1; q < text.size(); ++q) {
        if (escaped)
            escaped = false;
        else if (text[q] == QLatin1Char('\\'))
            escaped = true;
        else if (text[q] == QLatin1Char('"'))
            return q + 1;
    }
    return text.size();
}

std::optional<QChar> nextNonWhitespaceCharacter(const QString &text, qsizetype start)
{
    for (qsizetype q = start; q < text.size(); ++q)
        if (!text[q].isSpace())
            return text[q];
    return std::nullopt;
}

std::optional<qsizetype> scanJSONNumber(const QString &text, qsizetype start)
{
    // Follows the JSON grammar and returns the position after the number: "12.5e3," from 0 gives
    // 6. A lone minus, "1." and "1e" give none.
    qsizetype q = start;
    const qsizetype end = text.size();
    if (q < end && text[q] == QLatin1Char('-')) {
        ++q;
        if (q >= end)
            return std::nullopt;
    }
    if (q >= end)
        return std::nullopt;
    // A leading zero stands alone, so in "01" the 1 is left over and the check at the end refuses
    // it.
    if (text[q] == QLatin1Char('0')) {
        ++q;
    } else if (text[q] >= QLatin1Char('1') && text[q] <= QLatin1Char('9')) {
        ++q;
        while (q < end && isDigit(text[q]))
            ++q;
    } else {
        return std::nullopt;
    }
    if (q < end && text[q] == QLatin1Char('.')) {
        ++q;
        if (q >= end || !isDigit(text[q]))
            return std::nullopt;
        while (q < end && isDigit(text[q]))
            ++q;
    }
    if (q < end && (text[q] == QLatin1Char('e') || text[q] == QLatin1Char('E'))) {
        ++q;
        if (q < end && (text[q] == QLatin1Char('+') || text[q] == QLatin1Char('-')))
            ++q;
        if (q >= end || !isDigit(text[q]))
            return std::nullopt;
        while (q < end && isDigit(text[q]))
            ++q;
    }
    // A number must be followed by the end, a space or a delimiter, so 12ab is not read as 12.
    if (q == end || text[q].isSpace() || isDelimiter(text[q]))
        return q;
    return std::nullopt;
}

std::optional<qsizetype> scanJSONLiteral(const QString &text, qsizetype start)
{
    for (const QLatin1String literal : {QLatin1String("true"), QLatin1String("false"), QLatin1String("null")}) {
        if (QStringView(text).mid(start).startsWith(literal)) {
            const qsizetype e = qMin(start + literal.size(), text.size());
            if (e == text.size() || text[e].isSpace() || isDelimiter(text[e]))
                return e;
            // No two of the words share a beginning, so once one has matched the others need no
            // try; "nullable" gives none.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QList<TokenRange> highlightJSON(const QString &text)
{
    QList<TokenRange> ranges;
    qsizetype p = 0;
    // Every branch moves p forward, so the loop ends on any input, and the ranges come out in
    // ascending order without overlap. For {"a": 1} they are punctuation at 0, a key at 1 of
    // length 3, a colon at 4, a number at 6 and punctuation at 7.
    while (p < text.size()) {
        const QChar c = text[p];
        // Strings are taken first and whole, so digits, words and brackets inside them get no
        // range of their own.
        if (c == QLatin1Char('"')) {
            const qsizetype e = scanJSONStringEnd(text, p);
            // A string is a key when a colon comes next, spaces aside. At the end of the text
            // there is no next character, which compares unequal and leaves a plain string.
            const bool key = nextNonWhitespaceCharacter(text, e) == QChar(QLatin1Char(':'));
            ranges.append({p, e - p, key ? TokenKind::key : TokenKind::string});
            p = e;
        } else if (const std::optional<qsizetype> number = scanJSONNumber(text, p)) {
            ranges.append({p, *number - p, TokenKind::number});
            p = *number;
        } else if (const std::optional<qsizetype> literal = scanJSONLiteral(text, p)) {
            ranges.append({p, *literal - p, TokenKind::literal});
            p = *literal;
        } else if (isDelimiter(c)) {
            ranges.append({p, 1, c == QLatin1Char(':') ? TokenKind::colon : TokenKind::punctuation});
            ++p;
        } else {
            ++p;
        }
    }
    return ranges;
}

} // namespace QuickLookJsonFormatting
