#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

enum class MessageCategory { live, error, hole, warning, informational };

// One diagnostic; where it stands comes with the LocatedValue that carries it.
struct EditorMessage {
    QUuid id = QUuid::createUuid();
    MessageCategory category = MessageCategory::error;
    qint64 length = 0;
    QString summary;
    std::optional<QString> description;
    std::optional<qint64> telescope; // further lines the message covers

    bool operator==(const EditorMessage &) const = default;
};

// Zero-based line and column (UTF-16 units).
struct LineColumn {
    qint64 line = 0;
    qint64 column = 0;
    bool operator==(const LineColumn &) const = default;
};

template <typename Value>
struct LocatedValue {
    LineColumn location;
    Value value;
    bool operator==(const LocatedValue &) const = default;
};

using LocatedMessage = LocatedValue<EditorMessage>;
// Messages reach the editor as a set; the order is the order they were produced in.
using LocatedMessages = std::vector<LocatedMessage>;

// Two message sets are the same when each message of one has a partner with the same id in the other.
bool sameMessageSet(const LocatedMessages &a, const LocatedMessages &b);

// One entry per category present, in the order live, error, hole, warning, informational; each
// entry keeps its messages in the given order.
std::vector<std::pair<MessageCategory, std::vector<EditorMessage>>> groupMessagesByCategory(
    const std::vector<EditorMessage> &messages);
