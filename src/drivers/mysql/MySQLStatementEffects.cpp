#include "drivers/mysql/MySQLStatementEffects.h"

#include "drivers/sql/SQLCodeReading.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace mysql {

namespace {

using sql::CodeToken;
using sql::wordSet;

// Lower-case names a read may write before "(" that call no stored code: the built-in functions
// that leave the session as it is, the grammar's words and the type names of CAST and JSON_TABLE.
const QSet<QString> &namesBeforeParentheses()
{
    static const QSet<QString> names = wordSet({
        // grammar
        "select", "from", "where", "and", "or", "not", "xor", "in", "exists", "any", "all", "some", "as", "on", "using", "join",
        "values", "value", "row", "union", "except", "intersect", "minus", "by", "over", "window", "partition", "interval",
        "like", "rlike", "regexp", "between", "is", "case", "when", "then", "else", "index", "key", "force", "ignore", "use",
        "for", "limit", "offset", "distinct", "lateral", "columns", "path", "nested", "escape", "against", "with", "having",
        "order", "group", "table", "explain", "describe", "desc", "show", "straight_join", "natural", "inner", "outer",
        "cross", "lock", "share", "of", "system_time", "to", "div",
        // types
        "char", "varchar", "nchar", "binary", "varbinary", "decimal", "dec", "numeric", "fixed", "float", "double", "real",
        "int", "integer", "bigint", "smallint", "tinyint", "mediumint", "signed", "unsigned", "bit", "json", "text", "blob",
        "datetime", "inet4", "inet6", "uuid", "bool", "boolean",
        // aggregate and window functions
        "count", "sum", "avg", "min", "max", "group_concat", "json_arrayagg", "json_objectagg", "std", "stddev",
        "stddev_pop", "stddev_samp", "variance", "var_pop", "var_samp", "bit_and", "bit_or", "bit_xor", "row_number", "rank",
        "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value", "nth_value", "median",
        "percentile_cont", "percentile_disc",
        // text
        "concat", "concat_ws", "lower", "upper", "lcase", "ucase", "length", "lengthb", "char_length", "character_length",
        "octet_length", "bit_length", "substring", "substr", "substring_index", "mid", "left", "right", "trim", "ltrim",
        "rtrim", "btrim", "replace", "reverse", "repeat", "lpad", "rpad", "locate", "instr", "position", "field",
        "find_in_set", "format", "hex", "unhex", "ascii", "ord", "chr", "space", "strcmp", "soundex", "quote", "insert", "elt",
        "make_set", "export_set", "regexp_replace", "regexp_substr", "regexp_instr", "to_base64", "from_base64", "md5",
        "sha", "sha1", "sha2", "crc32", "crc32c", "compress", "uncompress", "uncompressed_length", "weight_string",
        "natural_sort_key", "sformat", "conv", "bin", "oct", "collation", "charset", "coercibility", "convert", "cast",
        "column_get", "column_json", "column_list", "column_exists", "column_check",
        "column_create", "column_add", "column_delete", "to_char", "decode", "encode", "aes_encrypt",
        "aes_decrypt", "des_encrypt", "des_decrypt", "encrypt", "kdf", "password", "old_password", "random_bytes",
        // numbers
        "abs", "ceil", "ceiling", "floor", "round", "truncate", "mod", "pow", "power", "sqrt", "exp", "ln", "log", "log2",
        "log10", "sign", "pi", "rand", "degrees", "radians", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "cot",
        "greatest", "least", "oracle_sql",
        // conditions
        "if", "ifnull", "nullif", "coalesce", "isnull", "nvl", "nvl2", "decode_oracle",
        // dates and times
        "now", "curdate", "current_date", "curtime", "current_time", "current_timestamp", "localtime", "localtimestamp",
        "sysdate", "utc_date", "utc_time", "utc_timestamp", "date", "time", "timestamp", "year", "month", "day",
        "dayofmonth", "dayofweek", "dayofyear", "weekday", "week", "weekofyear", "yearweek", "hour", "minute", "second",
        "microsecond", "quarter", "monthname", "dayname", "date_add", "date_sub", "adddate", "subdate", "addtime", "subtime",
        "datediff", "timediff", "timestampdiff", "timestampadd", "date_format", "time_format", "str_to_date", "from_days",
        "to_days", "to_seconds", "from_unixtime", "unix_timestamp", "makedate", "maketime", "period_add", "period_diff",
        "sec_to_time", "time_to_sec", "last_day", "extract", "convert_tz", "get_format", "add_months", "months_between",
        "trunc",
        // JSON
        "json_extract", "json_value", "json_query", "json_unquote", "json_quote", "json_object", "json_array",
        "json_contains", "json_contains_path", "json_keys", "json_length", "json_depth", "json_type", "json_valid",
        "json_search", "json_set", "json_insert", "json_replace", "json_remove", "json_merge", "json_merge_patch",
        "json_merge_preserve", "json_array_append", "json_array_insert", "json_compact", "json_detailed", "json_loose",
        "json_pretty", "json_exists", "json_table", "json_overlaps", "json_normalize", "json_equals", "json_array_intersect",
        "json_object_filter_keys", "json_object_to_array", "json_schema_valid", "json_key_value",
        // the server and the session, read only
        "database", "schema", "user", "current_user", "session_user", "system_user", "current_role", "version",
        "connection_id", "found_rows", "row_count", "benchmark", "sleep", "uuid", "uuid_short", "sys_guid", "inet_aton",
        "inet_ntoa", "inet6_aton", "inet6_ntoa", "is_ipv4", "is_ipv6", "is_ipv4_compat", "is_ipv4_mapped", "is_free_lock",
        "is_used_lock", "default", "name_const", "last_insert_id",
        // geometry
        "point", "linestring", "polygon", "multipoint", "multilinestring", "multipolygon", "geometrycollection",
        "st_astext", "st_aswkt", "st_asbinary", "st_aswkb", "st_geomfromtext", "st_geomfromwkb", "st_pointfromtext",
        "st_x", "st_y", "st_distance", "st_contains", "st_within", "st_intersects", "st_area", "st_length", "st_srid",
        "st_asgeojson", "st_geomfromgeojson", "st_envelope", "st_buffer", "st_distance_sphere", "mbrcontains",
        "mbrwithin", "mbrintersects",
    });
    return names;
}

// The tokens of the statement in each reading the server may give it.
template <typename Test>
bool inAnyReading(const QString &statement, Test test)
{
    for (const sql::LexicalReading &reading : sql::readingsOf(sql::LexicalDialect::mysql))
        if (test(sql::codeTokens(statement, reading)))
            return true;
    return false;
}

bool isName(const CodeToken &token)
{
    return token.kind == CodeToken::Kind::word || token.kind == CodeToken::Kind::quotedName;
}

// Words after which a name before "(" is a table's or a common table expression's, with its columns:
// INSERT INTO t (a), CREATE TABLE IF NOT EXISTS t (a INT), WITH RECURSIVE c (n) AS ...
const QSet<QString> &wordsBeforeATableWithColumns()
{
    static const QSet<QString> words = wordSet({"INTO", "INSERT", "REPLACE", "TABLE", "EXISTS", "WITH", "RECURSIVE"});
    return words;
}

bool callsStoredCode(const QList<CodeToken> &tokens)
{
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const CodeToken &token = tokens.at(i);
        if (!isName(token) || !tokens.at(i + 1).isSymbol(u'('))
            continue;
        qsizetype chainStart = i;
        while (chainStart >= 2 && tokens.at(chainStart - 1).isSymbol(u'.') && isName(tokens.at(chainStart - 2)))
            chainStart -= 2;
        if (chainStart > 0 && tokens.at(chainStart - 1).kind == CodeToken::Kind::word
            && wordsBeforeATableWithColumns().contains(tokens.at(chainStart - 1).text.toUpper()))
            continue;
        // A quoted or qualified name before "(" is always a stored or loadable function.
        if (token.kind == CodeToken::Kind::quotedName || (i > 0 && tokens.at(i - 1).isSymbol(u'.')))
            return true;
        const QString name = token.text.toLower();
        if (name != QLatin1String("last_insert_id") && !namesBeforeParentheses().contains(name))
            return true;
    }
    return false;
}

bool changesSession(const QList<CodeToken> &tokens)
{
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const CodeToken &token = tokens.at(i);
        const CodeToken &next = tokens.at(i + 1);
        if (token.isSymbol(u':') && next.isSymbol(u'='))
            return true;
        // LAST_INSERT_ID given a value sets the insert id.
        if (token.isWord(QLatin1StringView("LAST_INSERT_ID")) && next.isSymbol(u'(') && i + 2 < tokens.size()
            && !tokens.at(i + 2).isSymbol(u')'))
            return true;
    }
    return callsStoredCode(tokens);
}

// The kinds of object whose definition a CREATE or ALTER stores without running it, and the other
// kinds, whose statements run nothing but a query they hold.
const QSet<QString> &storedCodeKinds()
{
    static const QSet<QString> kinds = wordSet({"FUNCTION", "PROCEDURE", "TRIGGER", "EVENT", "VIEW", "PACKAGE"});
    return kinds;
}
const QSet<QString> &otherObjectKinds()
{
    static const QSet<QString> kinds = wordSet({"TABLE", "INDEX", "DATABASE", "SCHEMA", "SEQUENCE", "USER", "ROLE",
                                                "SERVER", "TABLESPACE"});
    return kinds;
}

const QSet<QString> &statementsWithoutExpressions()
{
    static const QSet<QString> words = wordSet({"DROP", "RENAME", "TRUNCATE", "USE", "COMMIT", "ROLLBACK", "SAVEPOINT",
                                                "RELEASE", "START", "GRANT", "REVOKE"});
    return words;
}

// The statement's first word after its opening parentheses, upper case, and where it stands:
// none for a statement without tokens (which does nothing), an empty word for one that starts with
// another token (which may do anything).
struct LeadingWord {
    QString word;
    qsizetype at = 0;
};
std::optional<LeadingWord> leadingWord(const QList<CodeToken> &tokens)
{
    qsizetype first = 0;
    while (first < tokens.size() && tokens.at(first).isSymbol(u'('))
        ++first;
    if (first == tokens.size())
        return std::nullopt;
    const CodeToken &leading = tokens.at(first);
    return LeadingWord{leading.kind == CodeToken::Kind::word ? leading.text.toUpper() : QString(), first};
}

// BEGIN NOT ATOMIC opens a block of statements; BEGIN alone a transaction.
bool opensBlock(const QList<CodeToken> &tokens, const LeadingWord &leading)
{
    return leading.word == QLatin1String("BEGIN") && leading.at + 1 < tokens.size()
        && tokens.at(leading.at + 1).isWord(QLatin1StringView("NOT"));
}

// The statements that evaluate expressions and write no rows, and those that may write rows (and so
// fire the triggers of the tables they write).
const QSet<QString> &statementsWritingNoRows()
{
    static const QSet<QString> words = wordSet({"SELECT", "VALUES", "TABLE", "DO", "SET", "SHOW", "HELP", "HANDLER", "LOCK",
                                                "UNLOCK", "KILL", "FLUSH", "CHECK", "CHECKSUM", "OPTIMIZE", "REPAIR",
                                                "PREPARE", "DEALLOCATE", "SIGNAL", "RESIGNAL", "GET", "XA", "PURGE", "RESET",
                                                "CACHE", "EXPLAIN", "DESCRIBE", "DESC"});
    return words;
}
const QSet<QString> &statementsWritingRows()
{
    // WITH may lead an UPDATE or a DELETE.
    static const QSet<QString> words = wordSet({"INSERT", "UPDATE", "DELETE", "REPLACE", "LOAD", "WITH"});
    return words;
}

// Where the statement another one runs begins: after the FOR of SET STATEMENT ... FOR, after the
// ANALYZE of ANALYZE or EXPLAIN ANALYZE (which run the statement they explain); none when the
// statement runs no other.
std::optional<qsizetype> statementItRuns(const QList<CodeToken> &tokens, const LeadingWord &leading)
{
    const auto wordAt = [&](qsizetype at, const char *word) {
        return at < tokens.size() && tokens.at(at).isWord(QLatin1StringView(word));
    };
    const qsizetype next = leading.at + 1;
    if (leading.word == QLatin1String("SET") && wordAt(next, "STATEMENT")) {
        for (qsizetype i = next + 1; i < tokens.size(); ++i)
            if (tokens.at(i).isWord(QLatin1StringView("FOR")))
                return i + 1;
        return tokens.size();
    }
    const bool explains = leading.word == QLatin1String("EXPLAIN") || leading.word == QLatin1String("DESCRIBE")
        || leading.word == QLatin1String("DESC");
    if (explains && wordAt(next, "ANALYZE"))
        return next + 1;
    // ANALYZE TABLE gathers statistics.
    if (leading.word == QLatin1String("ANALYZE") && !wordAt(next, "TABLE") && !wordAt(next, "LOCAL")
        && !wordAt(next, "NO_WRITE_TO_BINLOG"))
        return next;
    return std::nullopt;
}

NamedLockReach lockReach(const QList<CodeToken> &tokens)
{
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    if (!leading)
        return NamedLockReach::none;
    if (leading->word.isEmpty())
        return NamedLockReach::certain;
    const QString &word = leading->word;
    if (const std::optional<qsizetype> run = statementItRuns(tokens, *leading))
        return lockReach(tokens.mid(*run));
    if (statementsWithoutExpressions().contains(word) || word == QLatin1String("ANALYZE"))
        return NamedLockReach::none;
    if (word == QLatin1String("BEGIN"))
        return opensBlock(tokens, *leading) ? NamedLockReach::certain : NamedLockReach::none;
    NamedLockReach reach = NamedLockReach::certain;
    if (word == QLatin1String("CREATE") || word == QLatin1String("ALTER")) {
        for (qsizetype i = leading->at + 1; i < tokens.size(); ++i) {
            if (tokens.at(i).kind != CodeToken::Kind::word)
                continue;
            const QString kind = tokens.at(i).text.toUpper();
            if (storedCodeKinds().contains(kind))
                return NamedLockReach::none;
            if (otherObjectKinds().contains(kind))
                break;
        }
        // CREATE TABLE ... SELECT fills the table, which has no triggers yet, by a query.
        if (std::none_of(tokens.cbegin(), tokens.cend(), [](const CodeToken &token) { return token.isWord(QLatin1StringView("SELECT")); }))
            return NamedLockReach::none;
        reach = NamedLockReach::namedViews;
    } else if (statementsWritingNoRows().contains(word)) {
        reach = NamedLockReach::namedViews;
    } else if (statementsWritingRows().contains(word)) {
        reach = NamedLockReach::namedTables;
    }
    return reach != NamedLockReach::certain && callsStoredCode(tokens) ? NamedLockReach::certain : reach;
}

bool onlyReleasesAllLocks(QList<CodeToken> tokens)
{
    while (!tokens.isEmpty() && tokens.last().isSymbol(u';'))
        tokens.removeLast();
    const bool selects = !tokens.isEmpty() && tokens.first().isWord(QLatin1StringView("SELECT"));
    if (tokens.size() < 4 || (!selects && !tokens.first().isWord(QLatin1StringView("DO")))
        || !tokens.at(1).isWord(QLatin1StringView("RELEASE_ALL_LOCKS")) || !tokens.at(2).isSymbol(u'(')
        || !tokens.at(3).isSymbol(u')'))
        return false;
    qsizetype end = 4;
    if (selects && end < tokens.size() && tokens.at(end).isWord(QLatin1StringView("AS")))
        ++end;
    if (selects && end < tokens.size() && (isName(tokens.at(end)) || tokens.at(end).kind == CodeToken::Kind::literal))
        ++end;
    return end == tokens.size();
}

// The statements that define no object, and run no statement that could (stored functions and
// triggers may not define one).
const QSet<QString> &statementsDefiningNothing()
{
    static const QSet<QString> words = wordSet(
        {"SELECT", "WITH", "VALUES", "TABLE", "INSERT", "UPDATE", "DELETE", "REPLACE", "SET", "SHOW", "DESC", "DESCRIBE",
         "EXPLAIN", "USE", "DO", "START", "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "LOCK", "UNLOCK", "HANDLER",
         "LOAD", "GRANT", "REVOKE", "ANALYZE", "CHECK", "CHECKSUM", "OPTIMIZE", "REPAIR", "KILL", "FLUSH", "PREPARE",
         "DEALLOCATE", "TRUNCATE", "XA", "HELP", "PURGE", "RESET", "CACHE", "SIGNAL", "RESIGNAL", "GET"});
    return words;
}

// Whether running the statement may create, replace, rename or drop an object of the kinds (upper
// case).
bool mayDefine(const QString &statement, const QSet<QString> &kinds)
{
    // The readings differ in their quotes only, and no quote stands before a statement's first two
    // words: one reading tells what they are.
    const QList<CodeToken> tokens = sql::codeTokens(statement, sql::readingsOf(sql::LexicalDialect::mysql).first());
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    if (!leading || leading->word.isEmpty())
        return leading.has_value();
    const QString &word = leading->word;
    if (word == QLatin1String("CREATE") || word == QLatin1String("ALTER") || word == QLatin1String("DROP")) {
        return inAnyReading(statement, [&](const QList<CodeToken> &reading) {
            return std::any_of(reading.cbegin(), reading.cend(), [&](const CodeToken &token) {
                return token.kind == CodeToken::Kind::word && kinds.contains(token.text.toUpper());
            });
        });
    }
    // SET STATEMENT ... FOR runs the statement after FOR.
    const bool setsForAStatement = word == QLatin1String("SET") && leading->at + 1 < tokens.size()
        && tokens.at(leading->at + 1).isWord(QLatin1StringView("STATEMENT"));
    if (opensBlock(tokens, *leading) || setsForAStatement)
        return true;
    return !statementsDefiningNothing().contains(word);
}

// The text of a word, a quoted name or a quoted string, without its quotes.
std::optional<QString> plainText(const CodeToken &token)
{
    if (isName(token))
        return token.text;
    const QString &text = token.text;
    if (token.kind == CodeToken::Kind::literal && text.size() >= 2 && (text.front() == u'\'' || text.front() == u'"')
        && text.back() == text.front())
        return text.mid(1, text.size() - 2);
    return std::nullopt;
}

// Whether the value, one token, names utf8mb4, or for a collation one of utf8mb4's. withSubset: utf8
// (utf8mb3) counts too, whose every character utf8mb4 reads and writes alike: a SET of it runs and
// the session is set back to utf8mb4 as the statement ends, before any text goes either way.
bool namesUtf8mb4(const QList<CodeToken> &value, bool withSubset, bool collation = false)
{
    const std::optional<QString> text = value.size() == 1 ? plainText(value.first()) : std::nullopt;
    if (!text)
        return false;
    const QString name = text->toLower();
    const QStringList names = withSubset ? QStringList{QStringLiteral("utf8mb4"), QStringLiteral("utf8mb3"), QStringLiteral("utf8")}
                                         : QStringList{QStringLiteral("utf8mb4")};
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &set) {
        return collation ? name.startsWith(set + QLatin1Char('_')) : name == set;
    });
}

// Whether one assignment of a SET gives the session's client, connection or results another
// character set than utf8mb4. sessionScope: whether the assignments without a scope of their own
// set the session's value, as the last scope word before them says; one here changes it.
// forAStatement: the assignment holds while a statement runs (SET STATEMENT ... FOR), whose text
// and rows would go in the set named.
bool assignsOtherCharacterSet(const QList<CodeToken> &assignment, bool &sessionScope, bool forAStatement)
{
    const qsizetype size = assignment.size();
    const auto wordAt = [&](qsizetype at, const char *word) { return at < size && assignment.at(at).isWord(QLatin1StringView(word)); };
    qsizetype at = 0;
    if (wordAt(0, "GLOBAL") || wordAt(0, "PERSIST") || wordAt(0, "PERSIST_ONLY")) {
        sessionScope = false;
        ++at;
    } else if (wordAt(0, "SESSION") || wordAt(0, "LOCAL")) {
        sessionScope = true;
        ++at;
    }
    bool session = sessionScope;
    if (at + 1 < size && assignment.at(at).isSymbol(u'@') && assignment.at(at + 1).isSymbol(u'@')) {
        at += 2;
        session = true;
        if (at + 1 < size && assignment.at(at + 1).isSymbol(u'.')) {
            session = wordAt(at, "SESSION") || wordAt(at, "LOCAL");
            at += 2;
        }
    } else if (at < size && assignment.at(at).isSymbol(u'@')) {
        return false; // a user variable
    }
    if (!session)
        return false;
    if (wordAt(at, "NAMES") || wordAt(at, "CHARSET"))
        return !namesUtf8mb4(assignment.mid(at + 1, 1), !forAStatement);
    if (wordAt(at, "CHARACTER") && wordAt(at + 1, "SET"))
        return !namesUtf8mb4(assignment.mid(at + 2, 1), !forAStatement);
    static const QSet<QString> characterSets = {QStringLiteral("character_set_client"), QStringLiteral("character_set_connection"),
                                                QStringLiteral("character_set_results")};
    const QString name = at < size ? plainText(assignment.at(at)).value_or(QString()).toLower() : QString();
    const bool collation = name == QLatin1String("collation_connection");
    if (!collation && !characterSets.contains(name))
        return false;
    ++at;
    if (at < size && assignment.at(at).isSymbol(u':'))
        ++at;
    if (!(at < size && assignment.at(at).isSymbol(u'=')))
        return true;
    // A user variable's value is not in the text: a dump puts back the character set it saved
    // (@saved_cs_client), the program's own. Another one the server reports, and it is set back.
    const QList<CodeToken> value = assignment.mid(at + 1);
    if (value.size() == 2 && value.at(0).isSymbol(u'@') && plainText(value.at(1)) && value.at(1).adjoinsPrevious)
        return false;
    return !namesUtf8mb4(value, !forAStatement, collation);
}

// The tokens without the marks of an executable comment around a statement: its version
// ("/*!40101 SET ... */") and its closing.
QList<CodeToken> withoutExecutableCommentMarks(const QList<CodeToken> &tokens)
{
    QList<CodeToken> code;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (i == 0 && tokens.at(i).kind == CodeToken::Kind::number)
            continue;
        if (tokens.at(i).isSymbol(u'*') && i + 1 < tokens.size() && tokens.at(i + 1).isSymbol(u'/') && tokens.at(i + 1).adjoinsPrevious) {
            ++i;
            continue;
        }
        code.append(tokens.at(i));
    }
    return code;
}

bool setsOtherCharacterSet(const QList<CodeToken> &statement)
{
    const QList<CodeToken> tokens = withoutExecutableCommentMarks(statement);
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    if (!leading || leading->word != QLatin1String("SET"))
        return false;
    qsizetype start = leading->at + 1;
    // SET STATEMENT assignments FOR statement: the assignments hold while the statement runs.
    const bool forAStatement = start < tokens.size() && tokens.at(start).isWord(QLatin1StringView("STATEMENT"));
    if (forAStatement)
        ++start;
    bool sessionScope = true;
    int depth = 0;
    for (qsizetype i = start; i <= tokens.size(); ++i) {
        const bool last = i == tokens.size() || (depth == 0 && forAStatement && tokens.at(i).isWord(QLatin1StringView("FOR")));
        if (!last && !(depth == 0 && (tokens.at(i).isSymbol(u',') || tokens.at(i).isSymbol(u';')))) {
            depth += tokens.at(i).isSymbol(u'(') ? 1 : tokens.at(i).isSymbol(u')') ? -1 : 0;
            continue;
        }
        if (assignsOtherCharacterSet(tokens.mid(start, i - start), sessionScope, forAStatement))
            return true;
        if (last)
            return i < tokens.size() && setsOtherCharacterSet(tokens.mid(i + 1));
        start = i + 1;
    }
    return false;
}

} // namespace

bool readMayChangeSession(const QString &statement)
{
    return inAnyReading(statement, changesSession);
}

bool readCallsStoredCode(const QString &statement)
{
    return inAnyReading(statement, callsStoredCode);
}

NamedLockReach namedLockReach(const QString &statement)
{
    NamedLockReach widest = NamedLockReach::none;
    for (const sql::LexicalReading &reading : sql::readingsOf(sql::LexicalDialect::mysql))
        widest = std::max(widest, lockReach(sql::codeTokens(statement, reading)));
    return widest;
}

bool releasesAllNamedLocks(const QString &statement)
{
    const QList<sql::LexicalReading> readings = sql::readingsOf(sql::LexicalDialect::mysql);
    return std::all_of(readings.cbegin(), readings.cend(), [&](const sql::LexicalReading &reading) {
        return onlyReleasesAllLocks(sql::codeTokens(statement, reading));
    });
}

bool mayChangeViews(const QString &statement)
{
    static const QSet<QString> views = wordSet({"VIEW"});
    return mayDefine(statement, views);
}

bool mayChangeTableDefinitions(const QString &statement)
{
    // An index may be the primary key; a database's tables go with it.
    static const QSet<QString> kinds = wordSet({"TABLE", "VIEW", "INDEX", "DATABASE", "SCHEMA"});
    return mayDefine(statement, kinds);
}

bool mayChangeDatabase(const QString &statement)
{
    const QList<CodeToken> tokens = sql::codeTokens(statement, sql::readingsOf(sql::LexicalDialect::mysql).first());
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    // Dropping the session's own database leaves it in none.
    static const QSet<QString> databases = wordSet({"DATABASE", "SCHEMA"});
    return (leading && leading->word == QLatin1String("USE"))
        || mayDefine(statement, leading && leading->word == QLatin1String("DROP") ? databases : QSet<QString>());
}

bool mayChangeTriggers(const QString &statement)
{
    // A table's triggers go with it when it is renamed.
    static const QSet<QString> kinds = wordSet({"TRIGGER", "TABLE", "VIEW"});
    return mayDefine(statement, kinds);
}

bool mayCommit(const QString &statement)
{
    static const QSet<QString> neverCommitting =
        wordSet({"SELECT", "WITH", "VALUES", "TABLE", "INSERT", "UPDATE", "DELETE", "REPLACE", "DO", "SHOW", "DESC", "DESCRIBE",
                 "EXPLAIN", "HANDLER", "SAVEPOINT", "RELEASE", "ROLLBACK", "SIGNAL", "RESIGNAL", "GET", "SET"});
    const QList<CodeToken> tokens = sql::codeTokens(statement, sql::readingsOf(sql::LexicalDialect::mysql).first());
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    if (!leading || !neverCommitting.contains(leading->word))
        return true;
    if (leading->word != QLatin1String("SET"))
        return false;
    // Turning autocommit on commits; SET STATEMENT ... FOR runs another statement.
    return std::any_of(tokens.cbegin(), tokens.cend(), [](const CodeToken &token) {
        return token.isWord(QLatin1StringView("AUTOCOMMIT")) || token.isWord(QLatin1StringView("STATEMENT"));
    });
}

bool commitsTransactionFirst(const QString &statement)
{
    static const QSet<QString> committing = wordSet({"COMMIT", "GRANT", "REVOKE", "TRUNCATE", "RENAME", "FLUSH", "RESET",
                                                     "SHUTDOWN", "CHANGE", "CACHE"});
    static const QSet<QString> definitions = wordSet({"CREATE", "ALTER", "DROP"});
    static const QSet<QString> maintenance = wordSet({"ANALYZE", "CHECK", "OPTIMIZE", "REPAIR"});
    const QList<CodeToken> tokens = sql::codeTokens(statement, sql::readingsOf(sql::LexicalDialect::mysql).first());
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    if (!leading || leading->at != 0)
        return false;
    const QString &word = leading->word;
    const auto wordAt = [&](qsizetype at, const char *expected) {
        return at < tokens.size() && tokens.at(at).isWord(QLatin1StringView(expected));
    };
    const auto holds = [&](const char *expected) {
        return std::any_of(tokens.cbegin(), tokens.cend(), [&](const CodeToken &token) { return token.isWord(QLatin1StringView(expected)); });
    };
    if (committing.contains(word))
        return true;
    if (word == QLatin1String("BEGIN"))
        return !opensBlock(tokens, *leading);
    if (word == QLatin1String("START"))
        return wordAt(1, "TRANSACTION") || wordAt(1, "SLAVE") || wordAt(1, "REPLICA") || wordAt(1, "ALL");
    if (word == QLatin1String("STOP"))
        return wordAt(1, "SLAVE") || wordAt(1, "REPLICA") || wordAt(1, "ALL");
    if (word == QLatin1String("LOCK"))
        return wordAt(1, "TABLES") || wordAt(1, "TABLE");
    if (word == QLatin1String("LOAD"))
        return wordAt(1, "INDEX");
    if (word == QLatin1String("SET"))
        return wordAt(1, "PASSWORD");
    if (maintenance.contains(word))
        return wordAt(1, "TABLE") || wordAt(1, "TABLES") || wordAt(2, "TABLE") || wordAt(2, "TABLES");
    // A TEMPORARY table's definition, and a loadable function's (SONAME), commit nothing.
    if (definitions.contains(word)) {
        const qsizetype kind = wordAt(1, "OR") ? 3 : 1;
        return !wordAt(kind, "TEMPORARY") && !holds("SONAME");
    }
    return false;
}

bool endsTransaction(const QString &statement)
{
    const QList<CodeToken> tokens = sql::codeTokens(statement, sql::readingsOf(sql::LexicalDialect::mysql).first());
    const std::optional<LeadingWord> leading = leadingWord(tokens);
    if (!leading || leading->at != 0)
        return false;
    if (leading->word == QLatin1String("COMMIT"))
        return true;
    const auto toSavepoint = [](const CodeToken &token) { return token.isWord(QLatin1StringView("TO")); };
    return leading->word == QLatin1String("ROLLBACK") && std::none_of(tokens.cbegin(), tokens.cend(), toSavepoint);
}

bool setsCharacterSet(const QString &statement)
{
    if (!statement.contains(QLatin1StringView("NAMES"), Qt::CaseInsensitive)
        && !statement.contains(QLatin1StringView("CHAR"), Qt::CaseInsensitive)
        && !statement.contains(QLatin1StringView("COLLATION_CONNECTION"), Qt::CaseInsensitive))
        return false;
    return inAnyReading(statement, setsOtherCharacterSet);
}

} // namespace mysql
