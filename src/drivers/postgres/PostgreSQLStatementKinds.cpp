/*
 * Sorts one statement of PostgreSQL text by what running it means for the session, each question
 * answered from the text alone with no state kept between calls. Most answers come from the first
 * two words, which LeadingWords reads past spaces and comments. Where the telling word may stand
 * further in, a cheap scan for letter runs or a substring comes first, and only a hit there pays
 * for splitting the whole statement into tokens. That split is done once for each way its quotes
 * may be read, and one reading that finds the thing is enough for a yes.
 */
#include "drivers/postgres/PostgreSQLStatementKinds.h"

#include "drivers/sql/SQLCodeReading.h"

#include <QLatin1StringView>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace postgres {

namespace {

using sql::CodeToken;

// Whether any reading of the statement's code holds what test finds in its tokens.
template <typename Test>
bool anyReading(const QString &statement, Test test)
{
    const QList<sql::LexicalReading> readings = sql::readingsOf(sql::LexicalDialect::postgres);
    // Stops at the first reading that passes the test, so where the readings disagree the answer
    // is yes. Callers must therefore ask for what calls for caution, not for what permits
    // something.
    return std::any_of(readings.begin(), readings.end(),
                       [&](const sql::LexicalReading &reading) { return test(sql::codeTokens(statement, reading)); });
}

// Whether a run of letters in the text, in code or not, is one of the upper-case words.
bool holdsAnyWord(const QString &text, std::initializer_list<const char *> words)
{
    // Letters past the sixteenth are counted but not stored, so a longer run matches nothing
    // instead of matching by its start. A word added to a caller's list must fit in 16 letters;
    // SUBSCRIPTION and CONCURRENTLY take 12.
    char run[16];
    qsizetype length = 0;
    const auto matches = [&] {
        return length > 0 && length <= qsizetype(sizeof run) && std::any_of(words.begin(), words.end(), [&](const char *word) {
                   return std::strlen(word) == size_t(length) && std::memcmp(word, run, size_t(length)) == 0;
               });
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            if (length < qsizetype(sizeof run))
                run[length] = char(u & ~0x20);
            // Digits, underscores and non-ASCII characters end a run: my_copy2 gives MY and COPY.
            // A hit is thus only a hint that the caller has to confirm, while a miss rules the
            // word out.
            ++length;
            continue;
        }
        if (matches())
            return true;
        length = 0;
    }
    // The last run has no character after it to trigger the check in the loop; without this, a
    // bare VACUUM would go unseen.
    return matches();
}

// The statement's first two words, upper-case: they come before any literal or quoted name, so
// they read alike in every reading, and only the comments and spaces before and between them are
// passed over. Most kinds are told by them alone, without reading the whole statement.
class LeadingWords {
public:
    explicit LeadingWords(const QString &statement)
    {
        const QChar *at = statement.constData();
        const QChar *const end = at + statement.size();
        while (m_count < maxWords) {
            skipSpaceAndComments(at, end);
            // An opening parenthesis, a quote, a digit or a semicolon ends the reading, so
            // "(SELECT 1)" yields no words at all, and a one-word statement leaves the count at 1.
            if (at == end || !startsWord(at->unicode()))
                return;
            Word &word = m_words[m_count++];
            for (; at != end && continuesWord(at->unicode()); ++at) {
                const char16_t c = at->unicode();
                // A non-ASCII character is stored as a byte that no keyword holds, so it can't
                // pass for a letter. The length grows past the 24 stored characters, which keeps a
                // long name from matching by its beginning.
                if (word.length < qsizetype(sizeof word.text))
                    word.text[word.length] = c < 0x80 ? char(c >= 'a' && c <= 'z' ? c & ~0x20 : c) : '\x01';
                ++word.length;
            }
        }
    }

    bool any() const { return m_count > 0; }
    // Matches a prefix: {"COMMIT"} also accepts COMMIT PREPARED, so a caller that means to tell
    // them apart must ask for both. More words than the statement has give false.
    bool are(std::initializer_list<const char *> words) const
    {
        qsizetype at = 0;
        for (const char *word : words) {
            if (at >= m_count || !m_words[at].is(word))
                return false;
            ++at;
        }
        return true;
    }
    bool firstIsAnyOf(std::initializer_list<const char *> words) const
    {
        return std::any_of(words.begin(), words.end(), [&](const char *word) { return are({word}); });
    }

private:
    struct Word {
        char text[24];
        qsizetype length = 0;
        bool is(const char *upper) const
        {
            return std::strlen(upper) == size_t(length) && length <= qsizetype(sizeof text) && std::memcmp(upper, text, size_t(length)) == 0;
        }
    };
    static constexpr qsizetype maxWords = 2;

    static bool startsWord(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
    static bool continuesWord(char16_t c) { return startsWord(c) || (c >= '0' && c <= '9') || c == '$'; }
    static void skipSpaceAndComments(const QChar *&at, const QChar *end)
    {
        while (at != end) {
            const char16_t c = at->unicode();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at;
            } else if (c == '-' && end - at > 1 && at[1] == u'-') {
                // Stops on the line break itself, which the outer loop then passes over as a
                // space.
                while (at != end && *at != u'\n')
                    ++at;
            } else if (c == '/' && end - at > 1 && at[1] == u'*') {
                // Block comments nest.
                at += 2;
                for (int depth = 1; at != end && depth > 0;) {
                    if (*at == u'/' && end - at > 1 && at[1] == u'*') {
                        ++depth;
                        at += 2;
                    } else if (*at == u'*' && end - at > 1 && at[1] == u'/') {
                        --depth;
                        at += 2;
                    } else {
                        ++at;
                    }
                }
            } else {
                return;
            }
        }
    }

    Word m_words[maxWords];
    qsizetype m_count = 0;
};

bool startsWithAny(const LeadingWords &leading, std::initializer_list<const char *> first, std::initializer_list<const char *> second)
{
    for (const char *word : first) {
        for (const char *next : second) {
            if (leading.are({word, next}))
                return true;
        }
    }
    return false;
}

} // namespace

bool runsOnItsOwn(const QString &statement)
{
    // Each kind has a word of its own, which its text holds somewhere; most statements hold none.
    if (!holdsAnyWord(statement, {"VACUUM", "CLUSTER", "REINDEX", "DISCARD", "COPY", "DATABASE", "TABLESPACE", "SUBSCRIPTION",
                                  "SYSTEM", "PREPARED", "CONCURRENTLY"}))
        return false;
    const LeadingWords leading(statement);
    if (leading.firstIsAnyOf({"VACUUM", "CLUSTER", "REINDEX", "DISCARD", "COPY"}))
        return true;
    // Each first word is paired with each second one, so ALTER DATABASE and ALTER SUBSCRIPTION
    // answer yes as well.
    if (startsWithAny(leading, {"CREATE", "DROP", "ALTER"}, {"DATABASE", "TABLESPACE", "SUBSCRIPTION", "SYSTEM"})
        || startsWithAny(leading, {"COMMIT", "ROLLBACK"}, {"PREPARED"}))
        return true;
    // Spares the token split for statements that passed the first scan by chance: SELECT 'copy'
    // gets this far and ends here.
    if (!statement.contains(QLatin1StringView("CONCURRENTLY"), Qt::CaseInsensitive))
        return false;
    // CONCURRENTLY stands at no fixed place (CREATE UNIQUE INDEX CONCURRENTLY has it fourth), so
    // the leading words can't tell. Tokens are needed to leave out the word inside a literal or a
    // comment.
    return anyReading(statement, [](const QList<CodeToken> &all) {
        return std::any_of(all.begin(), all.end(), [](const CodeToken &token) { return token.isWord(QLatin1StringView("CONCURRENTLY")); });
    });
}

bool isCopy(const QString &statement)
{
    return LeadingWords(statement).are({"COPY"});
}

bool copiesFromClient(const QString &statement)
{
    if (!isCopy(statement) || !statement.contains(QLatin1StringView("STDIN"), Qt::CaseInsensitive))
        return false;
    return anyReading(statement, [](const QList<CodeToken> &all) {
        // The two words must be neighbours, so STDIN elsewhere in the statement doesn't count. The
        // bound i + 1 also covers an empty token list.
        for (qsizetype i = 0; i + 1 < all.size(); ++i) {
            if (all.at(i).isWord(QLatin1StringView("FROM")) && all.at(i + 1).isWord(QLatin1StringView("STDIN")))
                return true;
        }
        return false;
    });
}

bool beginsTransactionBlock(const QString &statement)
{
    const LeadingWords leading(statement);
    return leading.are({"BEGIN"}) || leading.are({"START", "TRANSACTION"});
}

bool commitsTransactionBlock(const QString &statement)
{
    const LeadingWords leading(statement);
    // COMMIT AND CHAIN passes, its second word being AND; the second test takes out just COMMIT
    // PREPARED.
    return leading.are({"END"}) || (leading.are({"COMMIT"}) && !leading.are({"COMMIT", "PREPARED"}));
}

bool mayChangeTableDefinitions(const QString &statement)
{
    const LeadingWords leading(statement);
    // A query in parentheses, or no statement at all.
    if (!leading.any())
        return false;
    // Lists what is known to leave definitions alone, so an unlisted word, CALL and DO among them,
    // counts as a possible change. A word belongs here only if no form of it needs the table
    // descriptions read again.
    return !leading.firstIsAnyOf({"SELECT", "WITH", "VALUES", "TABLE", "INSERT", "UPDATE", "DELETE", "MERGE", "SET", "SHOW", "RESET",
                                  "BEGIN", "START", "COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE", "PREPARE", "EXECUTE",
                                  "DEALLOCATE", "EXPLAIN", "COPY", "FETCH", "MOVE", "CLOSE", "DECLARE", "LISTEN", "NOTIFY", "UNLISTEN",
                                  "LOCK", "VACUUM", "ANALYZE", "CHECKPOINT", "DISCARD", "GRANT", "REVOKE", "TRUNCATE", "CLUSTER", "REINDEX"});
}

bool steersTheSession(const QString &statement)
{
    const LeadingWords leading(statement);
    // PREPARE counts only with TRANSACTION after it, since a plain PREPARE carries a statement of
    // its own.
    return leading.firstIsAnyOf({"COMMIT", "END", "ROLLBACK", "ABORT", "SAVEPOINT", "RELEASE", "SET", "RESET", "SHOW"})
           || leading.are({"BEGIN"}) || leading.are({"START", "TRANSACTION"}) || leading.are({"PREPARE", "TRANSACTION"});
}

bool needsTransactionBlock(const QString &statement)
{
    return LeadingWords(statement).firstIsAnyOf({"LOCK", "DECLARE"});
}

bool mayCommitInItsMidst(const QString &statement)
{
    // The body isn't looked into, so a DO block that commits nothing answers yes too.
    return LeadingWords(statement).firstIsAnyOf({"CALL", "DO"});
}

bool mayCommit(const QString &statement)
{
    const LeadingWords leading(statement);
    // Wider than commitsTransactionBlock: COMMIT PREPARED, VACUUM and CALL are included, as this
    // asks what may have been kept, not whether a block ended.
    return leading.firstIsAnyOf({"COMMIT", "END"}) || leading.are({"PREPARE", "TRANSACTION"}) || mayCommitInItsMidst(statement)
           || runsOnItsOwn(statement);
}

namespace {

// Whether the value a setting is given names UTF-8, as the server reads an encoding's name: case and
// every sign but letters and digits aside ('UTF-8', utf8, 'Unicode').
bool namesUtf8(const CodeToken &value)
{
    QStringView text = value.text;
    // The E of an escape string would otherwise join the name: E'UTF-8' would give eutf8 instead
    // of utf8. Escapes inside aren't resolved, so a name spelt with them counts as another
    // encoding.
    if (value.kind == CodeToken::Kind::literal && (text.startsWith(u'E') || text.startsWith(u'e')))
        text = text.sliced(1);
    if (value.kind == CodeToken::Kind::literal && !text.startsWith(u'\''))
        return false; // dollar quotes: read as another name
    QString name;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            name += c.toLower();
    }
    return name == QLatin1StringView("utf8") || name == QLatin1StringView("unicode");
}

bool setsOtherEncoding(const QList<CodeToken> &tokens)
{
    // SET [SESSION | LOCAL] client_encoding {TO | =} value, SET [SESSION | LOCAL] NAMES [value]
    qsizetype at = 1;
    if (!tokens.isEmpty() && tokens.first().isWord(QLatin1StringView("SET"))) {
        if (at < tokens.size() && (tokens.at(at).isWord(QLatin1StringView("SESSION")) || tokens.at(at).isWord(QLatin1StringView("LOCAL"))))
            ++at;
        const bool names = at < tokens.size() && tokens.at(at).isWord(QLatin1StringView("NAMES"));
        const bool encoding = at < tokens.size() && tokens.at(at).isWord(QLatin1StringView("CLIENT_ENCODING"));
        if (names || encoding) {
            ++at;
            if (encoding && at < tokens.size() && (tokens.at(at).isWord(QLatin1StringView("TO")) || tokens.at(at).isSymbol(u'=')))
                ++at;
            // No value, or DEFAULT: the session's own, which the program set at login.
            if (at >= tokens.size() || tokens.at(at).isWord(QLatin1StringView("DEFAULT")))
                return false;
            // The value must be the last token and name UTF-8; anything else counts as another
            // encoding. In SET client_encoding = 'LATIN1' the index goes from 1 over the name and
            // the sign to 3, the last token, and latin1 gives true.
            return !(at + 1 == tokens.size() && namesUtf8(tokens.at(at)));
        }
    }
    // set_config('client_encoding', value, ...) anywhere in the statement
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (!tokens.at(i).isWord(QLatin1StringView("SET_CONFIG")) || !tokens.at(i + 1).isSymbol(u'('))
            continue;
        const QList<QList<CodeToken>> arguments = sql::callArguments(tokens, i + 1);
        // A setting's name that is computed, not written as one literal, is passed over.
        if (arguments.size() < 2 || arguments.first().size() != 1 || arguments.first().first().kind != CodeToken::Kind::literal)
            continue;
        if (arguments.first().first().text.compare(QLatin1StringView("'client_encoding'"), Qt::CaseInsensitive) != 0)
            continue;
        // A value that isn't a single literal, such as a column or an expression, can't be known
        // here and counts as another encoding. A call that names UTF-8 doesn't end the search,
        // since a later call may still set something else.
        if (arguments.at(1).size() != 1 || arguments.at(1).first().kind != CodeToken::Kind::literal || !namesUtf8(arguments.at(1).first()))
            return true;
    }
    return false;
}

} // namespace

bool setsClientEncoding(const QString &statement)
{
    // "client_encoding" holds the letter runs CLIENT and ENCODING.
    if (!holdsAnyWord(statement, {"ENCODING", "NAMES"}))
        return false;
    return anyReading(statement, setsOtherEncoding);
}


} // namespace postgres
