#pragma once

#include "platform/RawValueEnum.h"

// The change a document card waits for the user to confirm.
enum class DocumentAction { delete_, update };

template <>
struct EnumRawValues<DocumentAction> {
    static constexpr std::array table{
        std::pair{DocumentAction::delete_, std::string_view{"delete"}},
        std::pair{DocumentAction::update, std::string_view{"update"}},
    };
};
