#pragma once

#include <QString>

// What a statement of the user's text is to the session, known from its code (comments and
// literals are no code), in every way the server may read its quotes.
namespace postgres {

// The server refuses it after another statement of one transaction or pipeline (VACUUM, CLUSTER,
// REINDEX, CREATE or DROP DATABASE, TABLESPACE or SUBSCRIPTION, ALTER SYSTEM, DISCARD, COMMIT or
// ROLLBACK PREPARED, and what is done CONCURRENTLY), or it exchanges COPY data with the client,
// which a pipeline cannot carry: it travels alone, as the only statement of its round trip.
bool runsOnItsOwn(const QString &statement);

// A COPY, which a pipeline cannot carry at all.
bool isCopy(const QString &statement);

// A COPY ... FROM STDIN, whose rows psql sends from the lines after it.
bool copiesFromClient(const QString &statement);

// It opens a transaction block of the session's (BEGIN, START TRANSACTION).
bool beginsTransactionBlock(const QString &statement);

// Running it may change what a table's description tells (its columns, their types, its keys) or
// drop the table: any statement but the queries, row writes, settings and transaction control
// that define nothing.
bool mayChangeTableDefinitions(const QString &statement);

// It only steers the session (a transaction's start or end, a savepoint, SET, RESET, SHOW): it
// names no table and reads no value. Some of them must come first in their transaction.
bool steersTheSession(const QString &statement);

// Having run without failing inside a transaction block, it committed the block: COMMIT or END,
// AND CHAIN among them, which leaves the session in a new block (COMMIT PREPARED is another's).
bool commitsTransactionBlock(const QString &statement);

// The server refuses it outside a transaction block (LOCK, DECLARE of a cursor without HOLD), and
// so finds it in one where several statements travel in one Query message. A DECLARE WITH HOLD,
// which runs either way, is told by its first word alike.
bool needsTransactionBlock(const QString &statement);

// It may commit in its midst, a procedure or a DO block ending the transaction it began in.
bool mayCommitInItsMidst(const QString &statement);

// Running it may commit what it or its transaction did, all or part of it, so that a session ended
// under it may have kept that: COMMIT, END, PREPARE TRANSACTION, what may commit in its midst, and
// what runs on its own (some of it commits as it goes).
bool mayCommit(const QString &statement);

// It gives the session's client_encoding another value than UTF-8 (SET, SET SESSION or SET LOCAL
// client_encoding or NAMES, set_config('client_encoding', ...)), under which the server would read
// the program's UTF-8 text as other characters and send its own in other bytes.
bool setsClientEncoding(const QString &statement);

} // namespace postgres
