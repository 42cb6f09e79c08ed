#pragma once

#include "drivers/postgres/PostgresPipeline.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a statement of the editor, or a read in text, runs under: the picked schema in front of the
// session's own search path, and the program's own output forms (ISO dates in the session's field
// order, floats in full), whatever the session, its role or its database set; only what the session
// does not hold already is set. The statement's own transaction ends what the frame set, so nothing of it stays on
// the server connection, which a transaction pooler may hand to anyone next.
namespace postgres {

// How long the frame's settings last: until the end of the transaction they are set in, or on the
// session until the frame's put-back.
enum class FrameScope { transaction, session };

// The statement that sets the frame up on the session; with keep, it keeps what it replaced for the
// put-back.
PgPipeline::Statement frameOpening(const std::optional<QString> &schema, FrameScope scope, bool keep, const PgConnection &session);

// The statement that puts back what the frame opened with keep replaced, where the statement in the
// frame left the setting as the frame set it; nothing where the frame is already gone.
PgPipeline::Statement framePutBack(FrameScope scope);

// The schema picked for a run of statements, and the session's own search path, which goes behind
// it, once a statement of the run has read it.
struct PickedSchema {
    QString name;
    std::optional<QStringList> sessionPath = std::nullopt; // the path's names, unquoted
};

// A statement with the settings of its frame in front, to travel in one Query message.
struct FramedText {
    QString text;
    qsizetype statementStart = 0; // where the statement starts in the text
    int settings = 0;             // the statements in front of it
    // The first of them answers with one row, the session's own search path, before the
    // statement's rows; none of the others answers with rows.
    bool readsSessionPath = false;
};

// The statement in a frame of the picked schema, if any, and the output forms the session does not hold,
// set for the transaction the Query message runs in; for a statement outside a block. The schema
// goes in front of the session's path as the run has read it, or, until then, as the server holds
// it, the frame then reading it.
FramedText framedInOneQuery(const QString &statement, const PickedSchema *picked, const PgConnection &session);

// The session's path as the frame that reads it answered; nothing where it cannot be read.
std::optional<QStringList> sessionPathRead(const PgResult &answer);

// A server's error about the framed text as the statement's own: its position moved into the
// statement's text, and a session ended before the statement answered told as leaving it
// uncommitted.
void placeInStatement(PostgresWireError &failure, const FramedText &framed);

// The output forms the session does not hold as items of a select list, each set for the
// transaction it runs in.
QStringList outputFormSettings(const PgConnection &session);

} // namespace postgres
