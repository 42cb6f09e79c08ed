#pragma once

#include "platform/RawValueEnum.h"

#include <QHashFunctions>

#include <array>
#include <string_view>

// The review status of a notebook; the raw value is also its label.
enum class NotebookStatus { exploratory, inProgress, approved, endorsed };

template <>
struct EnumRawValues<NotebookStatus> {
    static constexpr std::array table{
        std::pair{NotebookStatus::exploratory, std::string_view{"Exploratory"}},
        std::pair{NotebookStatus::inProgress, std::string_view{"In Progress"}},
        std::pair{NotebookStatus::approved, std::string_view{"Approved"}},
        std::pair{NotebookStatus::endorsed, std::string_view{"Endorsed"}},
    };
};

// The kinds of notebook block, in the order the agent's block tools follow. The single-value
// kind is stored and exchanged as "metric".
enum class NotebookBlockKind { chart, text, singleValue, query };

template <>
struct EnumRawValues<NotebookBlockKind> {
    static constexpr std::array table{
        std::pair{NotebookBlockKind::chart, std::string_view{"chart"}},
        std::pair{NotebookBlockKind::text, std::string_view{"text"}},
        std::pair{NotebookBlockKind::singleValue, std::string_view{"metric"}},
        std::pair{NotebookBlockKind::query, std::string_view{"query"}},
    };
};

inline size_t qHash(NotebookStatus status, size_t seed = 0) { return qHash(rawValue(status), seed); }
inline size_t qHash(NotebookBlockKind kind, size_t seed = 0) { return qHash(rawValue(kind), seed); }
