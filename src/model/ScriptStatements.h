#pragma once

#include <QString>

#include <optional>

// The statements of a script, each read once those before it ran, since what ran may change how
// the rest of the text reads (a session setting that decides how its quotes read).
class ScriptStatements {
public:
    virtual ~ScriptStatements() = default;
    // The next statement; none past the last.
    virtual std::optional<QString> next() = 0;
    // How many statements the script holds as read now: those read so far and the rest.
    virtual qsizetype count() const = 0;
    // Whether the statement next gave last, run inside a transaction, committed it, the session
    // perhaps inside a new one now (a commit that chains, a statement that commits first):
    // succeeded tells whether it ran without failing, openAfter whether a transaction is open now.
    // Default: false, for an engine whose every commit leaves the session outside any transaction.
    virtual bool committedTransaction(bool succeeded, bool openAfter) const;
};
