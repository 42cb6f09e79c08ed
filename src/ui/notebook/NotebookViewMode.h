#pragma once

#include "platform/RawValueEnum.h"

#include <array>
#include <string_view>

// How a notebook tab presents its notebook: the document of blocks, or the dashboard grid of the
// blocks not hidden from it.
enum class NotebookViewMode { notebook, dashboard };

template <>
struct EnumRawValues<NotebookViewMode> {
    static constexpr std::array table{
        std::pair{NotebookViewMode::notebook, std::string_view{"notebook"}},
        std::pair{NotebookViewMode::dashboard, std::string_view{"dashboard"}},
    };
};
