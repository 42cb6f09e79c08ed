/*
 * Decides whether a statement may run as a read by splitting it into code tokens under each
 * lexical reading and refusing it as soon as one reading shows something else. Within a reading
 * the shape is settled first (one statement, an accepted leading word), then each name is held
 * against the forbidden words and the dialect's function table. The name collector walks the same
 * tokens but judges nothing: it gathers what all readings name. The word sets and function tables
 * are built on first use and never change afterwards, so references to them stay valid.
 */
#include "drivers/sql/ReadStatementRule.h"

#include <QHash>
#include <QSet>

namespace sql {

namespace {

using Kind = CodeToken::Kind;

const QString kindRefusal =
    QStringLiteral("A read-only query must be a SELECT, WITH, VALUES, TABLE, SHOW, DESCRIBE or EXPLAIN statement");

// Entries are upper case because the leading token is upper-cased before the lookup.
const QSet<QString> &leadingReadWords()
{
    static const QSet<QString> words{QStringLiteral("SELECT"), QStringLiteral("WITH"),     QStringLiteral("VALUES"),
                                     QStringLiteral("TABLE"),  QStringLiteral("SHOW"),     QStringLiteral("DESCRIBE"),
                                     QStringLiteral("DESC"),   QStringLiteral("EXPLAIN")};
    return words;
}

// These are refused wherever they stand as bare words, not only at the start; a quoted "release"
// passes. END is not among them, since a CASE expression in a plain read closes with it.
const QSet<QString> &transactionWords()
{
    static const QSet<QString> words{QStringLiteral("BEGIN"),    QStringLiteral("COMMIT"),    QStringLiteral("ROLLBACK"),
                                     QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"),  QStringLiteral("ABORT"),
                                     QStringLiteral("TRANSACTION")};
    return words;
}

// Functions by lower-case name, each with what it does beyond the read.
using FunctionTable = QHash<QString, QString>;

// The effect completes the refusal "cannot call %1: it %2", so it must begin with a verb such as
// "resets". Names must be lower case to be found, and a name added twice keeps the later effect.
void addFunctions(FunctionTable &table, const QString &effect, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        table.insert(QString::fromLatin1(name), effect);
}

// Functions listed here are refused whatever their arguments. set_config and ts_rewrite depend on
// theirs, so refusalInReading handles them separately.
const FunctionTable &postgresFunctions()
{
    static const FunctionTable table = [] {
        FunctionTable t;
        addFunctions(t, QStringLiteral("creates, drops or advances a replication slot or origin"),
                     {"pg_create_physical_replication_slot", "pg_create_logical_replication_slot", "pg_drop_replication_slot",
                      "pg_copy_physical_replication_slot", "pg_copy_logical_replication_slot", "pg_replication_slot_advance",
                      "pg_logical_slot_get_changes", "pg_logical_slot_get_binary_changes", "pg_logical_emit_message",
                      "pg_replication_origin_create", "pg_replication_origin_drop", "pg_replication_origin_advance",
                      "pg_replication_origin_session_setup", "pg_replication_origin_session_reset",
                      "pg_replication_origin_xact_setup", "pg_replication_origin_xact_reset"});
        addFunctions(t, QStringLiteral("controls the write-ahead log, backups or recovery"),
                     {"pg_switch_wal", "pg_switch_xlog", "pg_create_restore_point", "pg_start_backup", "pg_stop_backup",
                      "pg_backup_start", "pg_backup_stop", "pg_wal_replay_pause", "pg_wal_replay_resume",
                      "pg_xlog_replay_pause", "pg_xlog_replay_resume", "pg_promote", "pg_log_standby_snapshot"});
        addFunctions(t, QStringLiteral("resets the server's statistics"),
                     {"pg_stat_reset", "pg_stat_reset_shared", "pg_stat_reset_single_table_counters",
                      "pg_stat_reset_single_function_counters", "pg_stat_reset_slru", "pg_stat_reset_replication_slot",
                      "pg_stat_reset_subscription_stats", "pg_stat_statements_reset"});
        // These are the session-level locks; the pg_advisory_xact_ functions are not listed
        // because their locks end with the transaction.
        addFunctions(t, QStringLiteral("takes or releases a lock that outlives the read"),
                     {"pg_advisory_lock", "pg_advisory_lock_shared", "pg_try_advisory_lock", "pg_try_advisory_lock_shared",
                      "pg_advisory_unlock", "pg_advisory_unlock_shared", "pg_advisory_unlock_all"});
        addFunctions(t, QStringLiteral("signals other server processes"),
                     {"pg_cancel_backend", "pg_terminate_backend", "pg_reload_conf", "pg_rotate_logfile",
                      "pg_log_backend_memory_contexts"});
        addFunctions(t, QStringLiteral("changes large objects or moves them to or from server files"),
                     {"lo_import", "lo_export", "lo_create", "lo_creat", "lo_from_bytea", "lo_put", "lo_unlink", "lo_open",
                      "lowrite", "lo_truncate", "lo_truncate64"});
        addFunctions(t, QStringLiteral("reads or writes files on the database server"),
                     {"pg_read_file", "pg_read_binary_file", "pg_ls_dir", "pg_stat_file", "pg_ls_logdir", "pg_ls_waldir",
                      "pg_ls_tmpdir", "pg_ls_archive_statusdir", "pg_ls_logicalsnapdir", "pg_ls_logicalmapdir",
                      "pg_ls_replslotdir", "pg_file_write", "pg_file_rename", "pg_file_unlink", "pg_file_sync",
                      "pg_logdir_ls"});
        addFunctions(t, QStringLiteral("writes an index in a way no rollback undoes"),
                     {"brin_summarize_new_values", "brin_summarize_range", "brin_desummarize_range", "gin_clean_pending_list"});
        // The other connection has its own session, so neither this transaction's read-only mode
        // nor its rollback reaches what runs there.
        addFunctions(t, QStringLiteral("runs statements over another connection"),
                     {"dblink", "dblink_exec", "dblink_connect", "dblink_connect_u", "dblink_disconnect", "dblink_open",
                      "dblink_fetch", "dblink_close", "dblink_send_query", "dblink_get_result", "dblink_cancel_query"});
        // The SQL arrives inside a string, which is a single literal token here, so none of its
        // words would be looked at.
        addFunctions(t, QStringLiteral("runs SQL given as text, which this check cannot read"),
                     {"query_to_xml", "query_to_xmlschema", "query_to_xml_and_xmlschema", "ts_stat"});
        return t;
    }();
    return table;
}

// The sequence functions cover the call form only; NEXT VALUE FOR has no such name and is matched
// by takesNextSequenceValue.
const FunctionTable &mysqlFunctions()
{
    static const FunctionTable table = [] {
        FunctionTable t;
        addFunctions(t, QStringLiteral("takes or releases a named lock that outlives the read"),
                     {"get_lock", "release_lock", "release_all_locks"});
        addFunctions(t, QStringLiteral("reads files on the database server"), {"load_file"});
        addFunctions(t, QStringLiteral("advances or sets a sequence, which no rollback undoes"), {"nextval", "setval"});
        return t;
    }();
    return table;
}

// Quoted names count because "pg_read_file"(...) calls the same function as the unquoted spelling.
bool isName(const CodeToken &token)
{
    return token.kind == Kind::word || token.kind == Kind::quotedName;
}

// set_config(name, value, true) lasts as long as the transaction; any other call outlives it.
bool setsConfigurationBeyondTheRead(const QList<CodeToken> &tokens, qsizetype at)
{
    // With no parenthesis right after the name there are no arguments to judge, so the answer is
    // the refusing one.
    if (at + 1 >= tokens.size() || !tokens.at(at + 1).isSymbol(u'('))
        return true;
    const QList<QList<CodeToken>> arguments = callArguments(tokens, at + 1);
    // Only the bare word TRUE as the whole third argument passes; 'true' in quotes or
    // true::boolean counts as outliving the read. Commas in nested calls do not split, so
    // set_config('a', coalesce(x, 'b'), true) still has three arguments.
    return arguments.size() != 3 || arguments.at(2).size() != 1 || !arguments.at(2).first().isWord(QLatin1StringView("TRUE"));
}

// ts_rewrite(query, select) runs its second argument as SQL; the three-argument form only rewrites.
bool runsRewriteRulesFromText(const QList<CodeToken> &tokens, qsizetype at)
{
    // ts_rewrite(q, 'SELECT t, s FROM aliases') has two arguments, since the commas inside the
    // literal are not tokens, and so it is refused.
    return at + 1 >= tokens.size() || !tokens.at(at + 1).isSymbol(u'(') || callArguments(tokens, at + 1).size() != 3;
}

// MariaDB's NEXT VALUE FOR s advances the sequence as NEXTVAL(s) does.
bool takesNextSequenceValue(const QList<CodeToken> &tokens, qsizetype at)
{
    return at + 2 < tokens.size() && tokens.at(at).isWord(QLatin1StringView("NEXT"))
           && tokens.at(at + 1).isWord(QLatin1StringView("VALUE")) && tokens.at(at + 2).isWord(QLatin1StringView("FOR"));
}

// Gives the first reason found under one reading. Later steps rely on earlier ones: the leading
// word is looked for only once the tokens are known to be a single, non-empty statement.
std::optional<QString> refusalInReading(const QString &statement, const LexicalReading &reading)
{
    QList<CodeToken> tokens = codeTokens(statement, reading);
    // "SELECT 1;" is one statement, so closing semicolons go first; any semicolon left after this
    // stands between statements, as in "SELECT 1; SELECT 2".
    while (!tokens.isEmpty() && tokens.last().isSymbol(u';'))
        tokens.removeLast();
    // Blank text, a lone comment and ";" all end up here.
    if (tokens.isEmpty())
        return QStringLiteral("The query holds no statement");
    for (const CodeToken &token : std::as_const(tokens))
        if (token.isSymbol(u';'))
            return QStringLiteral("Only one statement can run as a read-only query");
    // A parenthesised query such as (SELECT 1) UNION (SELECT 2) is a read too, so the leading word
    // is sought behind its opening parentheses.
    qsizetype first = 0;
    while (first < tokens.size() && tokens.at(first).isSymbol(u'('))
        ++first;
    // The size test must come first: a statement of parentheses alone leaves no token to look at.
    if (first == tokens.size() || tokens.at(first).kind != Kind::word
        || !leadingReadWords().contains(tokens.at(first).text.toUpper()))
        return kindRefusal;
    const QString leading = tokens.at(first).text.toUpper();
    // MySQL takes DESCRIBE and DESC as synonyms of EXPLAIN, so the ANALYZE check below must cover
    // them as well.
    const bool explains = leading == QLatin1String("EXPLAIN") || leading.startsWith(QLatin1String("DESC"));
    const FunctionTable &functions = functionsActingBeyondTheRead(reading.dialect);
    for (qsizetype i = first; i < tokens.size(); ++i) {
        const CodeToken &token = tokens.at(i);
        // This comes before any comparison because the token's text keeps its escapes undecoded:
        // U&"pg_read_fil\0065" means pg_read_file but would match no table entry.
        if (token.escapedName)
            return QStringLiteral("A read-only query cannot hold names written with Unicode escapes (U&\"...\")");
        if (!isName(token))
            continue;
        const QString upper = token.text.toUpper();
        // Keywords count only unquoted, so a column written "into" passes; the function checks
        // further down apply to quoted names too.
        if (token.kind == Kind::word) {
            if (upper == QLatin1String("INTO"))
                return QStringLiteral("A read-only query cannot write its rows INTO a file, a table or a variable");
            if (upper == QLatin1String("COPY"))
                return QStringLiteral("A read-only query cannot COPY");
            if (transactionWords().contains(upper))
                return QStringLiteral("A read-only query cannot begin, end or change a transaction (%1)").arg(upper);
            if (reading.dialect == LexicalDialect::mysql && takesNextSequenceValue(tokens, i))
                return QStringLiteral("A read-only query cannot take a sequence's NEXT VALUE: no rollback undoes it");
            // Both EXPLAIN ANALYZE and EXPLAIN (ANALYZE, BUFFERS) are caught, as the word may
            // stand anywhere after the leading one. Outside an EXPLAIN it is an ordinary name.
            if (explains && (upper == QLatin1String("ANALYZE") || upper == QLatin1String("ANALYSE")))
                return QStringLiteral("A read-only query can only be a plain EXPLAIN: EXPLAIN ANALYZE runs what it explains");
        }
        const QString lower = token.text.toLower();
        // The lookup asks for no parenthesis and ignores any schema: pg_catalog.pg_read_file
        // matches on its last part, and a column called dblink is refused as well.
        if (const auto effect = functions.constFind(lower); effect != functions.cend())
            return QStringLiteral("A read-only query cannot call %1: it %2").arg(lower, *effect);
        if (reading.dialect == LexicalDialect::postgres && lower == QLatin1String("set_config")
            && setsConfigurationBeyondTheRead(tokens, i))
            return QStringLiteral("A read-only query can call set_config only for its own transaction (its third argument true)");
        if (reading.dialect == LexicalDialect::postgres && lower == QLatin1String("ts_rewrite")
            && runsRewriteRulesFromText(tokens, i))
            return QStringLiteral("A read-only query cannot call ts_rewrite with a query: it runs SQL given as text, which this "
                                  "check cannot read");
    }
    return std::nullopt;
}

// The name as the engine stores it: PostgreSQL folds unquoted names to lower case.
QString foldedName(const CodeToken &token, LexicalDialect dialect)
{
    // In PostgreSQL Orders becomes orders while "Orders" keeps its capital; the other dialects
    // keep names as written.
    return token.kind == Kind::word && dialect == LexicalDialect::postgres ? token.text.toLower() : token.text;
}

} // namespace

const QHash<QString, QString> &functionsActingBeyondTheRead(LexicalDialect dialect)
{
    // SQLite has no listed functions, so only the word and shape rules apply to it.
    static const FunctionTable none;
    switch (dialect) {
    case LexicalDialect::postgres: return postgresFunctions();
    case LexicalDialect::mysql: return mysqlFunctions();
    case LexicalDialect::sqlite: return none;
    }
    return none;
}

QList<StatementName> statementNames(const QString &statement, LexicalDialect dialect)
{
    using Use = StatementName::Use;
    QList<StatementName> names;
    // Equality includes schema and use, so a name both called and merely named is kept twice,
    // while readings that agree add it once.
    const auto add = [&](const StatementName &name) {
        if (!names.contains(name))
            names.append(name);
    };
    // Readings may disagree on whether "x" is a string or a name in MySQL; taking them all keeps
    // the name if any reading sees one.
    for (const LexicalReading &reading : readingsOf(dialect)) {
        const QList<CodeToken> tokens = codeTokens(statement, reading);
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (!isName(tokens.at(i)))
                continue;
            // a.b.c names c in b; only the last two parts of a chain matter to the server.
            qsizetype last = i;
            while (last + 2 < tokens.size() && tokens.at(last + 1).isSymbol(u'.') && isName(tokens.at(last + 2)))
                last += 2;
            const bool called = last + 1 < tokens.size() && tokens.at(last + 1).isSymbol(u'(');
            StatementName name{std::nullopt, foldedName(tokens.at(last), dialect), called ? Use::called : Use::named};
            // The part before the last dot is the schema: a.b.c gives c with schema b, and a is
            // dropped.
            if (last > i)
                name.schema = foldedName(tokens.at(last - 2), dialect);
            add(name);
            // x.f may be f(x), and (x).f too; a call written s.f(...) is no such call.
            for (qsizetype part = i > 0 && tokens.at(i - 1).isSymbol(u'.') ? i : i + 2; part <= last; part += 2) {
                // a.b.c adds b and c as attributes, while a.b.c(...) adds only b, because c is
                // already recorded as called.
                if (part < last || !called)
                    add({std::nullopt, foldedName(tokens.at(part), dialect), Use::attribute});
            }
            // The whole chain is consumed, so its later parts are not collected again as names of
            // their own.
            i = last;
        }
    }
    return names;
}

std::optional<QString> readStatementRefusal(const QString &statement, LexicalDialect dialect)
{
    return readStatementRefusal(statement, readingsOf(dialect));
}

std::optional<QString> readStatementRefusal(const QString &statement, const QList<LexicalReading> &readings)
{
    // One refusing reading is enough. In PostgreSQL, SELECT 'a\'; DROP TABLE t; --' is a single
    // string where backslashes escape, but two statements where they do not, so it is refused. The
    // list must hold at least one reading, for with none nothing is checked.
    for (const LexicalReading &reading : readings)
        if (std::optional<QString> refusal = refusalInReading(statement, reading))
            return refusal;
    return std::nullopt;
}

} // namespace sql
