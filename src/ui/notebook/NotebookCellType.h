#pragma once

#include "platform/RawValueEnum.h"

#include <QHashFunctions>

#include <array>
#include <string_view>
#include <vector>

// The kinds of cell a notebook can offer for insertion; the raw value is the label shown. Nothing
// stores one: a block's kind is a NotebookBlockKind.
enum class NotebookCellType { query, python, text, chart, singleValue, parameter };

template <>
struct EnumRawValues<NotebookCellType> {
    static constexpr std::array table{
        std::pair{NotebookCellType::query, std::string_view{"Query"}},
        std::pair{NotebookCellType::python, std::string_view{"Python"}},
        std::pair{NotebookCellType::text, std::string_view{"Text"}},
        std::pair{NotebookCellType::chart, std::string_view{"Chart"}},
        std::pair{NotebookCellType::singleValue, std::string_view{"Single Value"}},
        std::pair{NotebookCellType::parameter, std::string_view{"Parameter"}},
    };
};

inline size_t qHash(NotebookCellType type, size_t seed = 0) { return qHash(rawValue(type), seed); }

// The cells the insert bar offers, in order: every case but the ones the notebook cannot run yet.
inline std::vector<NotebookCellType> insertableCellTypes()
{
    std::vector<NotebookCellType> offered;
    for (NotebookCellType type : allCases<NotebookCellType>())
        if (type != NotebookCellType::python && type != NotebookCellType::parameter)
            offered.push_back(type);
    return offered;
}
