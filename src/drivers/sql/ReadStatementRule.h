#pragma once

#include "drivers/sql/SQLCodeReading.h"

#include <QHash>
#include <QString>

#include <optional>

// What may run as a read on a SQL engine, decided on the statement's code as every reading of the
// engine sees it (comments and literals are no code, MySQL's executable comments are): one
// SELECT, WITH, VALUES, TABLE, SHOW, DESCRIBE or plain EXPLAIN statement, holding no INTO, COPY or
// transaction-control word and calling none of the functions whose effects outlive the read's
// transaction (replication slots, the write-ahead log, statistics, session and named locks,
// signals to other server processes, large objects, server files, index maintenance, dblink, SQL
// given as text, set_config beyond the transaction). The engine's own read-only transaction is
// the other half: it refuses what writes within the transaction, data-changing WITH queries among
// it.

namespace sql {

// Why the statement may not run as a read, or nothing when it may.
std::optional<QString> readStatementRefusal(const QString &statement, LexicalDialect dialect);
// The same in the readings given alone: those the session may use, where it told them.
std::optional<QString> readStatementRefusal(const QString &statement, const QList<LexicalReading> &readings);

// Functions whose effects outlive the read's transaction, by lower-case name, each with what it
// does beyond the read ("reads or writes files on the database server").
const QHash<QString, QString> &functionsActingBeyondTheRead(LexicalDialect dialect);

// A name the statement's code writes, as the engine folds it, with the schema written before it.
struct StatementName {
    enum class Use {
        named,     // a relation, a type, a column or a word of the statement
        called,    // a function's name: "(" follows it
        attribute, // written after a ".", so PostgreSQL may call a function of that name on what comes before
    };
    std::optional<QString> schema;
    QString name;
    Use use = Use::named;
    bool operator==(const StatementName &) const = default;
};

// Every name of the statement's code in every reading of the dialect, each once per use: what
// the server is asked about the functions, relations and types a read names.
QList<StatementName> statementNames(const QString &statement, LexicalDialect dialect);

} // namespace sql
