#include "model/CodingError.h"
#include "model/WorkOSUser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

TEST(WorkOSUserTest, CodingAndDisplayName)
{
    const WorkOSUser user = WorkOSUser::fromJson(
        Json::parse(R"({"id":"u1","email":"a@b.c","first_name":"Ada","last_name":null,"email_verified":true})"));
    EXPECT_EQ(user.firstName, QStringLiteral("Ada"));
    EXPECT_EQ(user.lastName, std::nullopt);
    EXPECT_EQ(user.displayName(), QStringLiteral("Ada"));
    EXPECT_EQ(user.toJson().dump(), R"({"id":"u1","email":"a@b.c","first_name":"Ada","email_verified":true})");
    EXPECT_EQ(WorkOSUser::fromJson(user.toJson()), user);
    EXPECT_THROW(WorkOSUser::fromJson(Json::parse(R"({"id":"u1","email":"a@b.c"})")), DecodingError);

    const struct {
        std::optional<QString> first;
        std::optional<QString> last;
        const char *shown;
    } names[] = {
        {std::nullopt, std::nullopt, "a@b.c"},
        {QString(), QString(), "a@b.c"},
        {QStringLiteral("Ada"), QStringLiteral("Lovelace"), "Ada Lovelace"},
        {std::nullopt, QStringLiteral("Lovelace"), "Lovelace"},
        // The parts are joined as given, untrimmed: the email stands in only when nothing but blanks is left.
        {QStringLiteral(" Ada"), QString(), " Ada "},
    };
    for (const auto &n : names) {
        WorkOSUser named = user;
        named.firstName = n.first;
        named.lastName = n.last;
        EXPECT_EQ(named.displayName(), QString::fromLatin1(n.shown));
    }
}
