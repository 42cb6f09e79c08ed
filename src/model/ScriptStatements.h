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
};
