/*
 * Compares two streamed parts, first by kind and then by content, with text under Unicode
 * canonical equivalence.
 */
#include "model/StreamingPart.h"

#include "model/TextEquality.h"

bool operator==(const StreamingPart &a, const StreamingPart &b)
{
    // Equal indices make the accessors used on b below non-null, and keep a Thinking "x" apart
    // from a Text "x".
    if (a.m_storage.index() != b.m_storage.index())
        return false;
    if (const auto *left = a.asThinking())
        return canonicallyEqual(left->text, b.asThinking()->text);
    if (const auto *left = a.asText())
        return canonicallyEqual(left->text, b.asText()->text);
    // Only ToolCall is left here. A further alternative in Storage needs its own branch above, or
    // both pointers would be null.
    const auto *left = a.asToolCall();
    const auto *right = b.asToolCall();
    return canonicallyEqual(left->id, right->id) && canonicallyEqual(left->name, right->name)
        && canonicallyEqual(left->displayText, right->displayText) && canonicallyEqual(left->iconName, right->iconName)
        && left->isComplete == right->isComplete && left->round == right->round;
}
