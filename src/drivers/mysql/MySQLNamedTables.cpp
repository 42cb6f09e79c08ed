#include "drivers/mysql/MySQLNamedTables.h"

#include "drivers/sql/SQLCodeReading.h"

#include <QSet>

#include <optional>
#include <utility>

namespace mysql {

namespace {

using sql::CodeToken;
using sql::wordSet;
using sql::StatementName;

// The kinds of statement whose table names these rules find.
const QSet<QString> &statementsRead()
{
    static const QSet<QString> words = wordSet({"SELECT", "WITH", "VALUES", "TABLE", "INSERT", "REPLACE", "UPDATE", "DELETE",
                                                "DO", "SET", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "ANALYZE", "HANDLER",
                                                "LOAD", "CREATE"});
    return words;
}

// The words after a table list: the clauses that follow FROM, UPDATE's SET, and a query that
// follows a target (INSERT INTO t SELECT ...). After FOR they belong to an index hint
// (USE INDEX FOR ORDER BY (i)), which the list goes on after.
const QSet<QString> &wordsEndingATableList()
{
    static const QSet<QString> words = wordSet({"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "WINDOW", "UNION", "EXCEPT",
                                                "INTERSECT", "MINUS", "SET", "PROCEDURE", "RETURNING", "SELECT", "VALUES",
                                                "LOCK"});
    return words;
}

// The words between a verb and the table it writes: INSERT LOW_PRIORITY IGNORE INTO t, LOAD DATA
// ... INTO TABLE t. All are reserved, so none names a table unquoted.
const QSet<QString> &wordsBeforeATarget()
{
    static const QSet<QString> words = wordSet({"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE", "INTO", "TABLE"});
    return words;
}

// After these, TABLE names a table being defined or a listing: CREATE TABLE t, SHOW TABLE STATUS.
const QSet<QString> &wordsBeforeATableNamingNone()
{
    static const QSet<QString> words = wordSet({"SHOW", "CREATE", "TEMPORARY", "ALTER", "DROP", "REPLACE"});
    return words;
}

// After these, INSERT, REPLACE and UPDATE are events or privileges: BEFORE INSERT ON t, CREATE OR
// REPLACE VIEW, ON DUPLICATE KEY UPDATE, FOR UPDATE.
const QSet<QString> &wordsBeforeAVerbWritingNone()
{
    static const QSet<QString> words = wordSet({"BEFORE", "AFTER", "OR", "KEY", "FOR"});
    return words;
}

// DESCRIBE and EXPLAIN name a table unless a statement or an option follows them.
const QSet<QString> &wordsAfterExplainNamingNone()
{
    static const QSet<QString> words = wordSet({"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "WITH", "TABLE", "VALUES",
                                                "EXTENDED", "PARTITIONS", "FORMAT", "ANALYZE", "FOR"});
    return words;
}

// Functions whose arguments may hold FROM: EXTRACT(YEAR FROM d), TRIM(' ' FROM s).
const QSet<QString> &functionsWithFrom()
{
    static const QSet<QString> words = wordSet({"EXTRACT", "TRIM", "SUBSTRING", "SUBSTR"});
    return words;
}

const QSet<QString> &queryWords()
{
    static const QSet<QString> words = wordSet({"SELECT", "WITH", "VALUES", "TABLE"});
    return words;
}

bool isName(const CodeToken &token)
{
    return token.kind == CodeToken::Kind::word || token.kind == CodeToken::Kind::quotedName;
}

class TableNameReader {
public:
    TableNameReader(const QList<CodeToken> &tokens, QList<StatementName> &names) : m_tokens(tokens), m_names(names) {}

    // False when a statement is of a kind these rules do not read.
    bool read()
    {
        if (!startStatement(0))
            return false;
        for (qsizetype i = 0; i < m_tokens.size(); ++i) {
            const CodeToken &token = m_tokens.at(i);
            if (token.isSymbol(u';')) {
                if (!startStatement(i + 1))
                    return false;
            } else if (token.kind == CodeToken::Kind::symbol) {
                readSymbol(i);
            } else if (m_expecting != Expecting::nothing) {
                i = readExpectedName(i);
            } else if (token.kind == CodeToken::Kind::word) {
                i = readWord(i);
            }
        }
        return true;
    }

private:
    enum class Expecting {
        nothing,
        listedTable, // after FROM, JOIN or a comma of a table list
        target,      // after INSERT, INTO, UPDATE, TABLE, ...: reserved words may come first
    };
    struct Frame {
        // A comma here begins another table reference.
        bool tableList = false;
        // The arguments of EXTRACT and its kind, whose FROM is no clause.
        bool functionWithFrom = false;
    };

    QString wordAt(qsizetype at) const
    {
        if (at < 0 || at >= m_tokens.size() || m_tokens.at(at).kind != CodeToken::Kind::word)
            return {};
        return m_tokens.at(at).text.toUpper();
    }
    bool symbolAt(qsizetype at, QChar symbol) const { return at >= 0 && at < m_tokens.size() && m_tokens.at(at).isSymbol(symbol); }

    void add(const StatementName &name)
    {
        if (!m_names.contains(name))
            m_names.append(name);
    }

    bool startStatement(qsizetype at)
    {
        m_frames = {Frame{}};
        m_expecting = Expecting::nothing;
        m_showing = false;
        m_lead = at;
        // Digits may be an executable comment's version: /*!50000 SELECT ... */.
        while (m_lead < m_tokens.size()
               && (m_tokens.at(m_lead).isSymbol(u'(') || m_tokens.at(m_lead).kind == CodeToken::Kind::number))
            ++m_lead;
        return m_lead >= m_tokens.size() || m_tokens.at(m_lead).isSymbol(u';') || statementsRead().contains(wordAt(m_lead));
    }

    void readSymbol(qsizetype i)
    {
        const CodeToken &token = m_tokens.at(i);
        if (token.isSymbol(u'(')) {
            // In a table list, "(" opens a derived table's query or a nested list of tables.
            Frame opened;
            const bool nestedList = m_expecting == Expecting::listedTable && !queryWords().contains(wordAt(i + 1));
            opened.tableList = nestedList;
            opened.functionWithFrom = functionsWithFrom().contains(wordAt(i - 1));
            m_frames.append(opened);
            m_expecting = nestedList ? Expecting::listedTable : Expecting::nothing;
        } else if (token.isSymbol(u')')) {
            if (m_frames.size() > 1)
                m_frames.removeLast();
            m_expecting = Expecting::nothing;
        } else if (token.isSymbol(u',')) {
            m_expecting = m_frames.last().tableList ? Expecting::listedTable : Expecting::nothing;
        } else if (!(m_expecting == Expecting::listedTable && token.isSymbol(u'{'))) {
            // ODBC's { OJ t1 LEFT OUTER JOIN t2 ON ... } holds a table list.
            m_expecting = Expecting::nothing;
        }
    }

    // One part of a name: a name, or digits the name begins with (1abc), whose word alone is read as
    // well, as the digits may be an executable comment's version (/*!50000v*/).
    struct Part {
        QStringList texts;
        qsizetype end = 0;
    };
    std::optional<Part> partAt(qsizetype at) const
    {
        if (at >= m_tokens.size())
            return std::nullopt;
        const CodeToken &token = m_tokens.at(at);
        if (isName(token))
            return Part{{token.text}, at + 1};
        if (token.kind == CodeToken::Kind::number && at + 1 < m_tokens.size()
            && m_tokens.at(at + 1).kind == CodeToken::Kind::word && m_tokens.at(at + 1).adjoinsPrevious)
            return Part{{token.text + m_tokens.at(at + 1).text, m_tokens.at(at + 1).text}, at + 2};
        return std::nullopt;
    }

    // The name at i, which the statement's code expects to name a table; gives where it ends.
    qsizetype readExpectedName(qsizetype i)
    {
        const CodeToken &token = m_tokens.at(i);
        const QString word = wordAt(i);
        // SELECT ... INTO OUTFILE 'f' writes a file.
        const bool literalFollows = i + 1 < m_tokens.size() && m_tokens.at(i + 1).kind == CodeToken::Kind::literal;
        if (m_expecting == Expecting::target && literalFollows
            && (word == QLatin1String("OUTFILE") || word == QLatin1String("DUMPFILE"))) {
            m_expecting = Expecting::nothing;
            return i;
        }
        // { OJ t1 LEFT OUTER JOIN t2 ON ... }, FROM t, LATERAL (SELECT ...): not names there.
        const bool joinsOrLateral = (word == QLatin1String("OJ") && symbolAt(i - 1, u'{'))
            || (word == QLatin1String("LATERAL") && symbolAt(i + 1, u'('));
        if ((m_expecting == Expecting::target && wordsBeforeATarget().contains(word))
            || (m_expecting == Expecting::listedTable && joinsOrLateral))
            return i;
        std::optional<Part> last = partAt(i);
        if (!last) {
            // Digits alone may be an executable comment's version; a literal names nothing.
            if (token.kind != CodeToken::Kind::number)
                m_expecting = Expecting::nothing;
            return i;
        }
        std::optional<Part> schema;
        while (symbolAt(last->end, u'.')) {
            std::optional<Part> next = partAt(last->end + 1);
            if (!next)
                break;
            schema = std::move(last);
            last = std::move(next);
        }
        const Expecting expected = std::exchange(m_expecting, Expecting::nothing);
        // A function in a table list gives rows of its own: JSON_TABLE(...).
        if (expected == Expecting::listedTable && symbolAt(last->end, u'('))
            return last->end - 1;
        if (word == QLatin1String("DUAL") && !schema)
            return i;
        for (const QString &name : std::as_const(last->texts)) {
            if (schema) {
                for (const QString &database : std::as_const(schema->texts))
                    add({database, name, StatementName::Use::named});
            } else {
                add({std::nullopt, name, StatementName::Use::named});
            }
        }
        return last->end - 1;
    }

    qsizetype readWord(qsizetype i)
    {
        const QString word = wordAt(i);
        const QString previous = wordAt(i - 1);
        Frame &frame = m_frames.last();
        if (word == QLatin1String("FROM")) {
            if (!frame.functionWithFrom) {
                frame.tableList = true;
                m_expecting = Expecting::listedTable;
            }
        } else if (word == QLatin1String("JOIN") || (word == QLatin1String("STRAIGHT_JOIN") && frame.tableList)) {
            // USE INDEX FOR JOIN (i) is a hint; SELECT STRAIGHT_JOIN a an option.
            if (previous != QLatin1String("FOR")) {
                frame.tableList = true;
                m_expecting = Expecting::listedTable;
            }
        } else if (word == QLatin1String("USING")) {
            // DELETE FROM t USING t JOIN u ...; JOIN u USING (id) names columns.
            if (frame.tableList && !symbolAt(i + 1, u'('))
                m_expecting = Expecting::listedTable;
        } else if (word == QLatin1String("UPDATE")) {
            if (!wordsBeforeAVerbWritingNone().contains(previous)) {
                frame.tableList = true;
                m_expecting = Expecting::target;
            }
        } else if (word == QLatin1String("INSERT") || word == QLatin1String("REPLACE")) {
            // INSERT(s, ...) and REPLACE(s, ...) are functions.
            if (!wordsBeforeAVerbWritingNone().contains(previous) && !symbolAt(i + 1, u'('))
                m_expecting = Expecting::target;
        } else if (word == QLatin1String("INTO")) {
            frame.tableList = false;
            m_expecting = Expecting::target;
        } else if (word == QLatin1String("TABLE")) {
            if (!wordsBeforeATableNamingNone().contains(previous))
                m_expecting = Expecting::target;
        } else if (word == QLatin1String("IN") && m_showing) {
            m_expecting = Expecting::target;
        } else if (i == m_lead && (word == QLatin1String("DESCRIBE") || word == QLatin1String("DESC") || word == QLatin1String("EXPLAIN"))) {
            const bool namesATable = i + 1 < m_tokens.size() && isName(m_tokens.at(i + 1))
                && !wordsAfterExplainNamingNone().contains(wordAt(i + 1));
            if (namesATable)
                m_expecting = Expecting::target;
        } else if (i == m_lead && word == QLatin1String("HANDLER")) {
            m_expecting = Expecting::target;
        } else if (i == m_lead && word == QLatin1String("SHOW")) {
            m_showing = true;
            // SHOW CREATE TABLE t, SHOW CREATE VIEW v, ...
            if (wordAt(i + 1) == QLatin1String("CREATE")) {
                m_expecting = Expecting::target;
                return i + 2;
            }
        } else if (previous != QLatin1String("FOR")
                   && (wordsEndingATableList().contains(word)
                       || (word == QLatin1String("FOR")
                           && (wordAt(i + 1) == QLatin1String("UPDATE") || wordAt(i + 1) == QLatin1String("SHARE"))))) {
            frame.tableList = false;
        }
        return i;
    }

    const QList<CodeToken> &m_tokens;
    QList<StatementName> &m_names;
    QList<Frame> m_frames;
    Expecting m_expecting = Expecting::nothing;
    // The statement is a SHOW, whose IN names a table or a database.
    bool m_showing = false;
    // Where the statement's first word stands.
    qsizetype m_lead = 0;
};

} // namespace

QList<StatementName> tablesNamedIn(const QString &statement)
{
    QList<StatementName> names;
    for (const sql::LexicalReading &reading : sql::readingsOf(sql::LexicalDialect::mysql)) {
        const QList<CodeToken> tokens = sql::codeTokens(statement, reading);
        if (!TableNameReader(tokens, names).read())
            return sql::statementNames(statement, sql::LexicalDialect::mysql);
    }
    return names;
}

} // namespace mysql
