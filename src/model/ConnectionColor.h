/*
 * Pairs each connection colour with its text in a compile-time table, supplied as the
 * EnumRawValues specialization for the enum; no code here converts in either direction.
 */
#pragma once

#include "platform/RawValueEnum.h"

#include <array>
#include <string_view>

// The colour tag of a connection; raw values equal the case names.
enum class ConnectionColor {
    // A new case needs a row in the table below too, as nothing in this header ties the two
    // together.
    magenta, turquoise, darkGray, blue, mint, lightBlue, lime, emerald, indigo,
    mauve, purple, pink, red, coral, salmon, orange, yellow, teal
};

// Must be visible before any code instantiates EnumRawValues for this enum.
template <>
struct EnumRawValues<ConnectionColor> {
    // Size and element type are deduced from the rows, 18 now, so adding one changes no count.
    // Deduction needs all rows to share one type: a bare literal would pair with const char* and
    // not compile.
    static constexpr std::array table{
        std::pair{ConnectionColor::magenta, std::string_view{"magenta"}},
        std::pair{ConnectionColor::turquoise, std::string_view{"turquoise"}},
        std::pair{ConnectionColor::darkGray, std::string_view{"darkGray"}},
        std::pair{ConnectionColor::blue, std::string_view{"blue"}},
        std::pair{ConnectionColor::mint, std::string_view{"mint"}},
        std::pair{ConnectionColor::lightBlue, std::string_view{"lightBlue"}},
        std::pair{ConnectionColor::lime, std::string_view{"lime"}},
        std::pair{ConnectionColor::emerald, std::string_view{"emerald"}},
        std::pair{ConnectionColor::indigo, std::string_view{"indigo"}},
        std::pair{ConnectionColor::mauve, std::string_view{"mauve"}},
        std::pair{ConnectionColor::purple, std::string_view{"purple"}},
        std::pair{ConnectionColor::pink, std::string_view{"pink"}},
        std::pair{ConnectionColor::red, std::string_view{"red"}},
        std::pair{ConnectionColor::coral, std::string_view{"coral"}},
        std::pair{ConnectionColor::salmon, std::string_view{"salmon"}},
        std::pair{ConnectionColor::orange, std::string_view{"orange"}},
        std::pair{ConnectionColor::yellow, std::string_view{"yellow"}},
        std::pair{ConnectionColor::teal, std::string_view{"teal"}},
    };
};
