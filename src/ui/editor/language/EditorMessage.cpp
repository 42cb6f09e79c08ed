/*
 * Compares two batches of diagnostics by id and splits a batch into groups by category. Both
 * functions work on copies and leave the caller's lists unchanged.
 */
#include "ui/editor/language/EditorMessage.h"

#include <QSet>

// Only ids count, so a message whose text, category or position changed under the same id still
// compares as the same.
bool sameMessageSet(const LocatedMessages &a, const LocatedMessages &b)
{
    if (a.size() != b.size())
        return false;
    QSet<QUuid> ids;
    for (const LocatedMessage &message : b)
        ids.insert(message.value.id);
    for (const LocatedMessage &message : a) {
        if (!ids.contains(message.value.id))
            return false;
    }
    return true;
}

std::vector<std::pair<MessageCategory, std::vector<EditorMessage>>> groupMessagesByCategory(
    const std::vector<EditorMessage> &messages)
{
    std::vector<std::pair<MessageCategory, std::vector<EditorMessage>>> groups;
    // This list fixes the order of the groups. A category missing from it would have its messages
    // dropped.
    for (MessageCategory category : {MessageCategory::live, MessageCategory::error, MessageCategory::hole,
                                     MessageCategory::warning, MessageCategory::informational}) {
        std::vector<EditorMessage> members;
        for (const EditorMessage &message : messages) {
            if (message.category == category)
                members.push_back(message);
        }
        if (!members.empty())
            groups.emplace_back(category, std::move(members));
    }
    return groups;
}
