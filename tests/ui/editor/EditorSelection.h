#pragma once

#include "ui/editor/CodeEditorTypes.h"

// An editor position whose one selection starts at location and spans length characters.
inline CodeEditorTypes::Position selection(qint64 location, qint64 length)
{
    CodeEditorTypes::Position position;
    position.selections = {CharacterRange{location, length}};
    return position;
}
