/*
 * Reads just enough SQL around the cursor to tell completion what to offer. The text helpers work
 * on UTF-16 offsets: prefixRange finds the word being typed, and its start is the position that
 * statementBefore and qualifierBeforeDot expect. The statement text then goes through
 * statementFacts, which tokenizes it once, collects table references in a forward pass and finds
 * the nearest keywords in a backward pass. The functions keep no state besides constant word sets
 * built on first use.
 */
#include "ui/sqleditor/completion/SQLCompletionParsing.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace SQLCompletionParsing {

const QSet<QString> &tableContextKeywords()
{
    static const QSet<QString> words{QStringLiteral("from"), QStringLiteral("join"), QStringLiteral("update"),
                                     QStringLiteral("into")};
    return words;
}

// Besides marking clauses, these words can't be taken as an alias by tableReferences: in "from
// users where", "where" ends the reference.
const QSet<QString> &sqlClauseKeywords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"select", "from", "join", "update", "into", "where", "group", "order", "having",
                                 "limit", "offset", "on", "union", "left", "right", "inner", "outer", "cross", "with",
                                 "values", "set"})
            set.insert(QLatin1String(word));
        return set;
    }();
    return words;
}

namespace {

// Adds "by", "and" and "or" to what can govern the cursor, so "where a = 1 and" is governed by
// "and". They are left out of sqlClauseKeywords, which also decides what may be an alias.
const QSet<QString> &preferenceWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"select", "where", "having", "on", "set", "order", "group", "by", "and", "or"})
            set.insert(QLatin1String(word));
        return set;
    }();
    return words;
}

// Digits count, so a number such as 42 becomes a word token too.
bool isWordCharacter(char32_t c)
{
    return c == U'_' || c == U'$' || QChar::isLetterOrNumber(c);
}

char32_t closingQuote(char32_t c)
{
    return c == U'[' ? U']' : c;
}

// The grapheme clusters of the text as [start, end) pairs; ASCII text is one unit per character.
QList<std::pair<qsizetype, qsizetype>> graphemes(const QString &text)
{
    QList<std::pair<qsizetype, qsizetype>> clusters;
    clusters.reserve(text.size());
    // A carriage return rules out the fast path because "\r\n" is a single grapheme cluster, which
    // one unit per character would split.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
    if (ascii) {
        for (qsizetype i = 0; i < text.size(); ++i)
            clusters.append({i, i + 1});
        return clusters;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        clusters.append({start, end});
        start = end;
    }
    return clusters;
}

// A cluster is judged by its first scalar, so a letter with combining marks counts as that letter.
// An unpaired surrogate is returned as its own unit value.
char32_t firstScalar(const QString &text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

} // namespace

// For example, "from public.users" gives the words "from" and "public", the token ".", and the
// word "users". Each branch moves i forward by at least one cluster, so the loop ends.
QList<SQLToken> tokenize(const QString &text)
{
    QList<SQLToken> tokens;
    const QList<std::pair<qsizetype, qsizetype>> clusters = graphemes(text);
    qsizetype i = 0;
    while (i < clusters.size()) {
        const auto [start, end] = clusters[i];
        const char32_t c = firstScalar(text, start);
        if (QChar::isSpace(c) || c == U'\n' || c == U'\r') {
            ++i;
            continue;
        }
        if (c == U'.') {
            tokens.append({QStringLiteral("."), QStringLiteral("."), false});
            ++i;
            continue;
        }
        if (c == U'"' || c == U'`' || c == U'[') {
            const char32_t close = closingQuote(c);
            qsizetype j = i + 1;
            while (j < clusters.size() && firstScalar(text, clusters[j].first) != close)
                ++j;
            // Without a closing character the token runs to the end of the text, as happens while
            // a quoted name is still being typed. A lone quote at the very end becomes a token by
            // itself.
            const qsizetype last = j < clusters.size() ? j : clusters.size() - 1;
            const QString raw = text.mid(start, clusters[last].second - start);
            tokens.append({raw, unquote(raw).trimmed().toLower(), true});
            i = last + 1;
            continue;
        }
        if (isWordCharacter(c)) {
            qsizetype j = i + 1;
            while (j < clusters.size() && isWordCharacter(firstScalar(text, clusters[j].first)))
                ++j;
            const QString raw = text.mid(start, clusters[j - 1].second - start);
            tokens.append({raw, raw.trimmed().toLower(), true});
            i = j;
            continue;
        }
        // Whatever is left, such as "(", "," or "=", becomes a one-cluster token that is not a
        // word, which keeps it from being read as a name or alias.
        const QString raw = text.mid(start, end - start);
        tokens.append({raw, raw, false});
        ++i;
    }
    return tokens;
}

QString unquote(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The length check keeps a lone quote from counting as both opening and closing. A mismatched
    // pair stays as it is, and spaces inside the quotes are kept.
    if (trimmed.size() >= 2) {
        const QChar first = trimmed.front();
        const QChar last = trimmed.back();
        if ((first == u'"' && last == u'"') || (first == u'`' && last == u'`') || (first == u'[' && last == u']'))
            return trimmed.mid(1, trimmed.size() - 2);
    }
    return trimmed;
}

// Reads one table after each table keyword. In "from public.users as u join orders" the first pass
// takes schema "public", table "users" and alias "u" and stops at "join". The second takes
// "orders" with the default schema and no alias.
QList<TableReference> tableReferences(const QList<SQLToken> &tokens, const std::optional<QString> &defaultSchema)
{
    QList<TableReference> references;
    qsizetype index = 0;
    while (index < tokens.size()) {
        const SQLToken &token = tokens[index];
        if (!token.isWord || !tableContextKeywords().contains(token.normalizedText)) {
            ++index;
            continue;
        }
        qsizetype i = index + 1;
        if (i >= tokens.size() || !tokens[i].isWord) {
            // Steps past the keyword alone, so for "from (select id from users" the inner "from"
            // is still found.
            index = index + 1;
            continue;
        }
        TableReference reference;
        // Needs a word after the dot. With "from public." still being typed, the other branch
        // records "public" as the table.
        if (i + 2 < tokens.size() && tokens[i + 1].rawText == QLatin1String(".") && tokens[i + 2].isWord) {
            reference.schemaName = unquote(tokens[i].rawText);
            reference.tableName = unquote(tokens[i + 2].rawText);
            i += 3;
        } else {
            reference.tableName = unquote(tokens[i].rawText);
            i += 1;
        }
        if (i < tokens.size() && tokens[i].normalizedText == QLatin1String("as"))
            ++i;
        if (i < tokens.size() && tokens[i].isWord && !sqlClauseKeywords().contains(tokens[i].normalizedText)) {
            reference.alias = unquote(tokens[i].rawText);
            ++i;
        }
        if (!reference.schemaName)
            reference.schemaName = defaultSchema;
        references.append(reference);
        // Resumes at the first token not consumed, because that may be the next table keyword.
        index = i;
    }
    return references;
}

StatementFacts statementFacts(const QString &statement, const std::optional<QString> &defaultSchema)
{
    const QList<SQLToken> tokens = tokenize(statement);
    StatementFacts facts;
    facts.references = tableReferences(tokens, defaultSchema);
    // Walks back from the cursor, so the first match is the nearest. For "select id from users
    // where" the governing word is "where" and the table keyword is "from". The table keywords are
    // clause words as well, so the governing word is never found later than the table keyword.
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
        if (!it->isWord)
            continue;
        if (!facts.lastTableKeyword && tableContextKeywords().contains(it->normalizedText))
            facts.lastTableKeyword = it->normalizedText;
        // The clause word nearest before the cursor governs it.
        if (!facts.governingClauseWord &&
            (sqlClauseKeywords().contains(it->normalizedText) || preferenceWords().contains(it->normalizedText)))
            facts.governingClauseWord = it->normalizedText;
        if (facts.lastTableKeyword && facts.governingClauseWord)
            break;
    }
    return facts;
}

bool isIdentifierUnit(QChar unit)
{
    if (unit.isSurrogate())
        return false;
    return unit == u'$' || unit == u'_' || unit.isLetter() || unit.isMark() || unit.isDigit();
}

// The location is clamped into the text. For "select us" at 9 the result is {7, 2}; with no
// identifier before the location the length is 0.
std::pair<qint64, qint64> prefixRange(const QString &text, qint64 location)
{
    const qint64 end = std::clamp<qint64>(location, 0, text.size());
    qint64 start = end;
    while (start > 0 && isIdentifierUnit(text.at(start - 1)))
        --start;
    return {start, end - start};
}

QString statementBefore(const QString &text, qint64 prefixStart)
{
    const qint64 s = std::clamp<qint64>(prefixStart, 0, text.size());
    const qsizetype semicolon = text.lastIndexOf(QLatin1Char(';'), s - 1);
    // Position 0 is answered separately because lastIndexOf takes a start of -1 as the last
    // character. For "a; select us" with the prefix at 10, the ";" is at 1 and the result is "
    // select ".
    return s == 0 ? QString() : text.mid(semicolon + 1, s - semicolon - 1);
}

// In "where u.na" with the prefix at 8, the dot is at 7 and the result is "u". Just the name next
// to the dot is read, so "a.b." gives "b". A dot preceded by anything but an identifier, such as a
// closing quote, gives none.
std::optional<QString> qualifierBeforeDot(const QString &text, qint64 prefixStart)
{
    const qint64 s = prefixStart;
    if (s <= 1 || s > text.size() || text.at(s - 1) != u'.')
        return std::nullopt;
    qint64 end = s - 1; // the dot
    while (end > 0) {
        const QChar unit = text.at(end - 1);
        if (unit.isSurrogate() || !(unit.isSpace() || unit == u'\n' || unit == u'\r'))
            break;
        --end;
    }
    if (end == 0)
        return std::nullopt;
    qint64 start = end;
    while (start > 0 && isIdentifierUnit(text.at(start - 1)))
        --start;
    if (start == end)
        return std::nullopt;
    return unquote(text.mid(start, end - start));
}

} // namespace SQLCompletionParsing
