#include "convex-client/sync/AuthenticationToken.h"

#include "convex-client/value/DebugText.h"
#include "convex-client/value/JsonReading.h"

namespace convex {

namespace {

using Storage = JSONTreeValue::Storage;

JSONTreeValue text(const std::string &value)
{
    return JSONTreeValue(Storage(value));
}

// Field name in the diagnostic text and in JSON, and its member.
template <typename Visit>
void forEachOptional(const UserIdentityAttributes &a, Visit &&visit)
{
    visit("issuer", "issuer", a.issuer);
    visit("subject", "subject", a.subject);
    visit("name", "name", a.name);
    visit("given_name", "givenName", a.givenName);
    visit("family_name", "familyName", a.familyName);
    visit("nickname", "nickname", a.nickname);
    visit("preferred_username", "preferredUsername", a.preferredUsername);
    visit("profile_url", "profileUrl", a.profileUrl);
    visit("picture_url", "pictureUrl", a.pictureUrl);
    visit("website_url", "websiteUrl", a.websiteUrl);
    visit("email", "email", a.email);
    visit("email_verified", "emailVerified", a.emailVerified);
    visit("gender", "gender", a.gender);
    visit("birthday", "birthday", a.birthday);
    visit("timezone", "timezone", a.timezone);
    visit("language", "language", a.language);
    visit("phone_number", "phoneNumber", a.phoneNumber);
    visit("phone_number_verified", "phoneNumberVerified", a.phoneNumberVerified);
    visit("address", "address", a.address);
    visit("updated_at", "updatedAt", a.updatedAt);
}

JSONTreeValue jsonOf(const std::string &value)
{
    return text(value);
}
JSONTreeValue jsonOf(bool value)
{
    return JSONTreeValue(Storage(value));
}
std::string debugOf(const std::string &value)
{
    return debugQuoted(value);
}
std::string debugOf(bool value)
{
    return value ? "true" : "false";
}

} // namespace

JSONTreeValue UserIdentityAttributes::toJson() const
{
    // Claims are read first, so a bad one fails before anything is built.
    std::vector<std::pair<std::string, JSONTreeValue>> claims;
    for (const auto &[claim, claimText] : customClaims) {
        auto parsed = readJsonText(claimText);
        if (!parsed.ok())
            throw DecodeFailure{parsed.error()};
        claims.emplace_back(claim, std::move(parsed).value());
    }
    JSONTreeValue::Object members;
    members.emplace_back("tokenIdentifier", text(tokenIdentifier));
    forEachOptional(*this, [&members](const char *, const char *key, const auto &field) {
        if (field)
            members.emplace_back(key, jsonOf(*field));
    });
    for (auto &claim : claims)
        members.push_back(std::move(claim));
    return JSONTreeValue(Storage(std::move(members)));
}

std::string UserIdentityAttributes::debugText() const
{
    std::string out = "UserIdentityAttributes { token_identifier: " + debugQuoted(tokenIdentifier);
    forEachOptional(*this, [&out](const char *name, const char *, const auto &field) {
        out += ", ";
        out += name;
        out += ": ";
        out += field ? "Some(" + debugOf(*field) + ")" : std::string("None");
    });
    out += ", custom_claims: {";
    bool first = true;
    for (const auto &[claim, claimText] : customClaims) {
        out += first ? "" : ", ";
        first = false;
        out += debugQuoted(claim) + ": " + debugQuoted(claimText);
    }
    out += "} }";
    return out;
}

void AuthenticationToken::appendJson(JSONTreeValue::Object &members) const
{
    switch (kind()) {
    case Kind::admin:
        members.emplace_back("tokenType", text("Admin"));
        members.emplace_back("value", text(asAdmin().key));
        if (asAdmin().actingAs)
            members.emplace_back("acting_as", asAdmin().actingAs->toJson());
        break;
    case Kind::user:
        members.emplace_back("tokenType", text("User"));
        members.emplace_back("value", text(asUser().token));
        break;
    case Kind::none: members.emplace_back("tokenType", text("None")); break;
    }
}

std::string AuthenticationToken::debugText() const
{
    switch (kind()) {
    case Kind::admin:
        if (asAdmin().actingAs)
            return "Admin { acting_as: " + asAdmin().actingAs->debugText() + " }";
        return "Admin";
    case Kind::user: return "User";
    case Kind::none: return "None";
    }
    return {};
}

} // namespace convex
