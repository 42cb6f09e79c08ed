/*
 * Prepares a language definition for scanning and cuts text into tokens in one forward pass. make
 * compiles the patterns and builds tables keyed by first character; tokenise only reads them and
 * takes the comment depth as an argument, so no scan state stays behind between calls. Each loop
 * step either adds a token and moves past it or skips text, so whitespace, comment bodies and
 * unmatched characters appear as gaps between tokens. The order of the checks in the loop decides
 * which kind wins.
 */
#include "ui/editor/language/EditorTokeniser.h"

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// These characters end both a single-line comment and the matching window in tokenise.
// QChar::isSpace is true for each of them, so the scan steps over a terminator as whitespace.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

std::optional<EditorTokeniser> EditorTokeniser::make(const EditorLanguage &language)
{
    EditorTokeniser tokeniser;
    tokeniser.m_language = language;
    // tokenise tries the patterns in this order and takes the first non-empty match, even where a
    // later pattern would match more text.
    const std::pair<const std::optional<QString> *, TokenKind::Case> sources[] = {
        {&language.stringPattern, TokenKind::Case::string},
        {&language.characterPattern, TokenKind::Case::character},
        {&language.numberPattern, TokenKind::Case::number},
        {&language.identifierPattern, TokenKind::Case::identifier},
        {&language.operatorPattern, TokenKind::Case::operatorToken},
    };
    for (const auto &[source, kind] : sources) {
        if (!source->has_value())
            continue;
        Pattern pattern{QRegularExpression(**source), kind, {}};
        if (!pattern.expression.isValid())
            return std::nullopt;
        pattern.expression.optimize();
        // A partial match of one character tells whether a match can begin with it, which spares
        // most anchored attempts.
        for (int c = 0; c < 128; ++c) {
            // A pattern [0-9]+ runs into the end of "7" and reports a partial match, so that slot
            // becomes true; for "x" it reports nothing and the slot is false.
            const QRegularExpressionMatch match = pattern.expression.match(
                QString(QChar(c)), 0, QRegularExpression::PartialPreferFirstMatch,
                QRegularExpression::AnchorAtOffsetMatchOption);
            pattern.canStartWith[c] = match.hasMatch() || match.hasPartialMatch();
        }
        tokeniser.m_patterns.push_back(std::move(pattern));
    }
    // The folding has to agree with isReservedIdentifier, which lower-cases the word before it
    // looks here.
    for (const QString &word : language.reservedIdentifiers)
        tokeniser.m_reservedIdentifiers.insert(language.caseInsensitiveReservedIdentifiers ? word.toLower() : word);
    tokeniser.m_reservedOperators = language.reservedOperators;
    tokeniser.m_reservedOperators.removeDuplicates();
    // With the longest first, the first hit in a bucket is the longest one. The operators <, <=, =
    // become <=, <, =, so '<' gets the indices 0 and 1 and '=' gets 2.
    std::stable_sort(tokeniser.m_reservedOperators.begin(), tokeniser.m_reservedOperators.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Empty entries must go before the loop below, which calls front() on each operator and stores
    // indices that a later removal would shift.
    tokeniser.m_reservedOperators.removeAll(QString());
    for (qsizetype i = 0; i < tokeniser.m_reservedOperators.size(); ++i) {
        const char16_t first = tokeniser.m_reservedOperators[i].front().unicode();
        (first < 128 ? tokeniser.m_operatorsByFirstCharacter[first] : tokeniser.m_otherOperators).push_back(i);
    }
    return tokeniser;
}

// An empty literal never matches, which is how a language without nested comments switches those
// checks off.
bool EditorTokeniser::matchesAt(QStringView text, qsizetype position, const QString &literal)
{
    return !literal.isEmpty() && position < text.size() && text[position] == literal.front()
           && text.mid(position).startsWith(literal);
}

bool EditorTokeniser::isReservedIdentifier(QStringView word) const
{
    // The set is asked through a QString over the characters themselves (or over an ASCII
    // lower-case copy on the stack): a heap copy per identifier is most of a line's tokenising.
    if (!m_language.caseInsensitiveReservedIdentifiers)
        return m_reservedIdentifiers.contains(QString::fromRawData(word.data(), word.size()));
    QVarLengthArray<QChar, 64> lower(word.size());
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t u = word[i].unicode();
        // One character outside ASCII sends the whole word through toLower(), the same folding
        // make used for the set.
        if (u >= 128)
            return m_reservedIdentifiers.contains(word.toString().toLower());
        lower[i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
    }
    // The string borrows the buffer of lower, so it is good for this lookup only and must not be
    // kept.
    return m_reservedIdentifiers.contains(QString::fromRawData(lower.constData(), lower.size()));
}

std::vector<EditorToken> EditorTokeniser::tokenise(QStringView text, TokeniserState state) const
{
    std::vector<EditorToken> tokens;
    // A negative depth counts as code.
    qint64 depth = std::max<qint64>(state.commentDepth, 0);
    const qsizetype n = text.size();
    const std::optional<QString> &lineComment = m_language.singleLineComment;
    static const QString none;
    const QString &nestedOpen = m_language.nestedComment ? m_language.nestedComment->first : none;
    const QString &nestedClose = m_language.nestedComment ? m_language.nestedComment->second : none;
    auto add = [&](TokenKind kind, qsizetype start, qsizetype length) {
        tokens.push_back(EditorToken{kind, CharacterRange{start, length}});
    };

    qsizetype p = 0;
    qsizetype lineEnd = 0; // end of the line holding p, terminator included
    while (p < n) {
        const QChar c = text.at(p);
        if (depth > 0) {
            // Closing is tried before opening here, and the other way round in code. If a language
            // used the same text for both, the first would open the comment and the next would
            // close it.
            if (matchesAt(text, p, nestedClose)) {
                add(TokenKind::Case::nestedCommentClose, p, nestedClose.size());
                p += nestedClose.size();
                --depth;
            } else if (matchesAt(text, p, nestedOpen)) {
                add(TokenKind::Case::nestedCommentOpen, p, nestedOpen.size());
                p += nestedOpen.size();
                ++depth;
            } else {
                ++p;
            }
            continue;
        }
        if (c.isSpace()) {
            ++p;
            continue;
        }
        if (lineComment && matchesAt(text, p, *lineComment)) {
            qsizetype end = p + lineComment->size();
            // The terminator stays outside the token: for "--a\nb" with "--" as delimiter the
            // comment has length 3, and the scan goes on at the line feed.
            while (end < n && !isLineTerminator(text.at(end)))
                ++end;
            add(TokenKind::Case::singleLineComment, p, end - p);
            p = end;
            continue;
        }
        if (matchesAt(text, p, nestedOpen)) {
            add(TokenKind::Case::nestedCommentOpen, p, nestedOpen.size());
            p += nestedOpen.size();
            depth = 1;
            continue;
        }
        // A closing delimiter met in code still gives a token, but the depth stays at 0.
        if (matchesAt(text, p, nestedClose)) {
            add(TokenKind::Case::nestedCommentClose, p, nestedClose.size());
            p += nestedClose.size();
            continue;
        }
        // Round brackets are recognised in every language. A square or curly bracket the language
        // does not support falls through to the patterns and reserved operators.
        std::optional<TokenKind::Case> bracket;
        switch (c.unicode()) {
        case u'(': bracket = TokenKind::Case::roundBracketOpen; break;
        case u')': bracket = TokenKind::Case::roundBracketClose; break;
        case u'[': if (m_language.supportsSquareBrackets) bracket = TokenKind::Case::squareBracketOpen; break;
        case u']': if (m_language.supportsSquareBrackets) bracket = TokenKind::Case::squareBracketClose; break;
        case u'{': if (m_language.supportsCurlyBrackets) bracket = TokenKind::Case::curlyBracketOpen; break;
        case u'}': if (m_language.supportsCurlyBrackets) bracket = TokenKind::Case::curlyBracketClose; break;
        default: break;
        }
        if (bracket) {
            add(*bracket, p, 1);
            ++p;
            continue;
        }
        bool matched = false;
        // Matching runs on the rest of the line: a match over the whole text would check all of it
        // on every attempt. Only a match that might go on past the line is tried on the rest of the text.
        while (lineEnd <= p) {
            lineEnd = p;
            while (lineEnd < n && !isLineTerminator(text.at(lineEnd)))
                ++lineEnd;
            // CR LF counts as one terminator: in "ab\r\ncd" the scan stops at 2 and lineEnd
            // becomes 4. On a last line without a terminator, min() brings the value back to n.
            lineEnd = std::min(n, lineEnd + (lineEnd + 1 < n && text.at(lineEnd) == u'\r' && text.at(lineEnd + 1) == u'\n' ? 2 : 1));
        }
        for (const Pattern &pattern : m_patterns) {
            if (c.unicode() < 128 && !pattern.canStartWith[c.unicode()])
                continue;
            const QStringView window = text.mid(p, lineEnd - p);
            QRegularExpressionMatch match = pattern.expression.match(
                window, 0, QRegularExpression::PartialPreferFirstMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            // A string pattern that allows line breaks sees only "'a\n" of "'a\nb'" in the window
            // and matches partially; the second attempt on the remaining text finds all 5
            // characters. A match that fills the window is repeated too, as it might continue on
            // the next line.
            if (match.hasPartialMatch() || (match.hasMatch() && match.capturedLength() == window.size()))
                match = pattern.expression.match(text.mid(p), 0, QRegularExpression::NormalMatch,
                                                 QRegularExpression::AnchorAtOffsetMatchOption);
            // An empty match must be passed over, since p would not advance and the loop would
            // never end.
            if (!match.hasMatch() || match.capturedLength() == 0)
                continue;
            const qsizetype length = match.capturedLength();
            const QStringView lexeme = text.mid(p, length);
            TokenKind::Case kind = pattern.kind;
            // The whole lexeme has to be reserved: an identifier that merely begins with a
            // reserved word stays an identifier.
            if (kind == TokenKind::Case::identifier && isReservedIdentifier(lexeme))
                kind = TokenKind::Case::keyword;
            else if (kind == TokenKind::Case::operatorToken && m_reservedOperators.contains(lexeme))
                kind = TokenKind::Case::symbol;
            add(kind, p, length);
            p += length;
            matched = true;
            break;
        }
        if (matched)
            continue;
        // Reached only when no pattern matched, so reserved operators are found even in a language
        // without an operator pattern.
        for (const qsizetype index : c.unicode() < 128 ? m_operatorsByFirstCharacter[c.unicode()] : m_otherOperators) {
            const QString &op = m_reservedOperators[index];
            if (matchesAt(text, p, op)) {
                add(TokenKind::Case::symbol, p, op.size());
                p += op.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // A surrogate pair is skipped as a whole, so that no later attempt starts in the middle of
        // a character.
        p += (c.isHighSurrogate() && p + 1 < n && text.at(p + 1).isLowSurrogate()) ? 2 : 1;
    }
    return tokens;
}
