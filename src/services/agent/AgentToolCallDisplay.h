#pragma once

// How a tool call of the agent reads while it runs and in the stored answer.

#include <QString>

#include <optional>

struct ToolCallDisplayInfo {
    QString label;
    QString symbolName;

    friend bool operator==(const ToolCallDisplayInfo &, const ToolCallDisplayInfo &) = default;
};

// The label from the call's arguments (JSON text; unreadable or not an object reads as "{}").
ToolCallDisplayInfo toolCallDisplayInfo(const QString &toolName, const QString &argumentsJSON);
QString toolSymbolName(const QString &toolNameOrGroupKey);
// Block creations share "create_block", block updates "update_block"; any other tool is its own key.
QString toolGroupKey(const QString &toolName);
// The heading of a group of calls, by its key or one of its tools' names.
QString toolGroupTitle(const QString &toolNameOrGroupKey);
// What the Stop left of a write, once its tool has answered: how many of its statements ran, in the
// driver's words, that its one statement was stopped, or that none ran (the Stop came first, or
// ended the wait for approval or for its turn); and that the transaction its script opened was
// rolled back. None for any other answer: the write ran to its
// end, failed, or the user declined it.
std::optional<QString> stoppedOutcome(const QString &result);

// What a write left of its statements when it did not run to its end, in the driver's words: the
// Stop ended it (stoppedOutcome), or one of a script's statements failed, or its connection broke,
// after the ones before it ran ("... (after 4 of 20 statements: statement 5, INSERT ..., failed)"),
// with the rollback of the transaction the script opened; or the script ended inside that
// transaction, which was rolled back.
struct UnfinishedWrite {
    QString outcome;
    bool stopped = true;

    friend bool operator==(const UnfinishedWrite &, const UnfinishedWrite &) = default;
};
// None for a write that ran to its end, was declined, or failed as a whole (one statement).
std::optional<UnfinishedWrite> unfinishedWrite(const QString &result);
// How a call the Stop ended reads: its stopped outcome, or else the label.
QString stoppedToolCallLabel(const QString &label, const QString &result);
// A statement on one line, at most 60 characters; empty for blank text.
QString queryPreview(const QString &statement);
