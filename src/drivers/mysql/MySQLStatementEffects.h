#pragma once

#include <QString>

// What a MySQL statement may do to its session beyond its result, decided on its code in every
// reading the server may give it (comments and literals are no code, executable comments are).

namespace mysql {

// Whether a read may change what its session keeps: user variables, system variables, the insert id
// and named locks. Only an assignment (":="), LAST_INSERT_ID given a value, or a stored function
// (which may do all of it) can: built-in functions leave the session as it is. A called name that is
// neither a built-in function nor a word of the grammar counts as a stored function.
bool readMayChangeSession(const QString &statement);

// Whether the read calls stored code, which may also write tables: the calls readMayChangeSession
// counts as a stored function's.
bool readCallsStoredCode(const QString &statement);

// How running a statement may take a named lock, as its code tells.
enum class NamedLockReach {
    // It runs no code that could: a definition, a drop, USE, the beginning or end of a transaction.
    none,
    // Only through a view it names that reaches stored code.
    namedViews,
    // Also through the triggers of a table it names, which it may write (or of a view's table).
    namedTables,
    // GET_LOCK or a stored function in its code, CALL, EXECUTE, a block of statements, or a statement
    // these rules do not know.
    certain,
};
NamedLockReach namedLockReach(const QString &statement);

// Whether the statement only releases every named lock of its session: SELECT or DO of
// RELEASE_ALL_LOCKS() alone, under a name or not.
bool releasesAllNamedLocks(const QString &statement);

// Whether running the statement may create, replace, rename or drop a view: CREATE, ALTER or DROP
// naming VIEW, RENAME, and whatever may run such statements itself (CALL, EXECUTE, a block of
// statements) or is no statement these rules know. Queries, row writes, settings, transactions
// and the definitions of other objects change no view.
bool mayChangeViews(const QString &statement);

// Whether running the statement may change what a table's schema tells (its columns, keys and
// indexes) or drop the table: CREATE, ALTER or DROP naming TABLE, VIEW, INDEX, DATABASE or SCHEMA,
// RENAME, and whatever mayChangeViews counts for running statements it holds or being unknown.
bool mayChangeTableDefinitions(const QString &statement);

// Whether running the statement may change the session's current database: USE, DROP naming
// DATABASE or SCHEMA, and whatever mayChangeViews counts for running statements it holds or being
// unknown.
bool mayChangeDatabase(const QString &statement);

// Whether running the statement may give a table a trigger, or a new name to a table or view (whose
// triggers go with it): CREATE, ALTER or DROP naming TRIGGER, TABLE or VIEW, RENAME, and whatever
// mayChangeViews counts for running statements it holds or being unknown.
bool mayChangeTriggers(const QString &statement);

// Whether running the statement may commit the session's transaction, so that a session lost under
// it may have kept what the transaction did: COMMIT, and every statement but the queries, row
// writes, settings, savepoints and ROLLBACK, which never do (the others commit before they run, or
// may run statements that do).
bool mayCommit(const QString &statement);

// Whether running the statement inside a transaction commits it before the statement runs, so also
// where the statement then fails: COMMIT, BEGIN and START TRANSACTION (which go on in a new one), and
// what the server's list of implicit commits names: the definitions of objects other than TEMPORARY
// tables and loadable functions, privileges, table maintenance (ANALYZE, CHECK, OPTIMIZE and REPAIR
// TABLE), TRUNCATE, RENAME, LOCK TABLES, FLUSH, RESET, CACHE INDEX, LOAD INDEX, SET PASSWORD,
// replication's CHANGE, START and STOP, and SHUTDOWN.
bool commitsTransactionFirst(const QString &statement);

// Whether the statement ends the session's transaction: COMMIT, or ROLLBACK to no savepoint.
bool endsTransaction(const QString &statement);

// Whether the statement gives the session's client, connection or results another character set
// than utf8mb4, or one its text does not tell: SET NAMES, SET CHARACTER SET or CHARSET, and the
// session's character_set_client, character_set_connection, character_set_results or
// collation_connection in a SET (under SESSION, LOCAL or none) or a SET STATEMENT ... FOR. The
// server would read the program's UTF-8 text as other characters and send its own in other bytes.
// utf8 (utf8mb3) in a SET of its own is not another: utf8mb4 holds each of its characters in the
// same bytes, and the session is set back to utf8mb4 as such a statement ends.
bool setsCharacterSet(const QString &statement);

} // namespace mysql
