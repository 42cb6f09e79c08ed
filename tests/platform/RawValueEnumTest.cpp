/*
 * Checks the mapping between enum values and their strings in both directions, through a table
 * supplied for a small test enum.
 */
#include "platform/RawValueEnum.h"

#include <gtest/gtest.h>

namespace {
enum class Fruit { apple, pearTree };
}

// This stands outside the unnamed namespace because a specialisation must be declared in a scope
// that encloses its primary template.
template <>
struct EnumRawValues<Fruit> {
    static constexpr std::array table{std::pair{Fruit::apple, std::string_view{"apple"}},
                                      std::pair{Fruit::pearTree, std::string_view{"PEAR_TREE"}}};
};

TEST(RawValueEnum, RoundTripsAndMatchesExactly)
{
    EXPECT_EQ(rawValue(Fruit::pearTree), "PEAR_TREE");
    EXPECT_EQ(fromRawValue<Fruit>("apple"), Fruit::apple);
    EXPECT_EQ(fromRawValue<Fruit>("PEAR_TREE"), Fruit::pearTree);
    // Case counts, and text absent from the table gives nullopt.
    EXPECT_EQ(fromRawValue<Fruit>("Apple"), std::nullopt);
    EXPECT_EQ(fromRawValue<Fruit>(""), std::nullopt);
    EXPECT_EQ(allCases<Fruit>(), (std::vector{Fruit::apple, Fruit::pearTree}));
}
