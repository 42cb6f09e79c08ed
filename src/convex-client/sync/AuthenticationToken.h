#pragma once

#include "platform/JSONTree.h"

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace convex {

// Who an admin key acts as. Custom claims hold JSON text, ordered by claim name.
struct UserIdentityAttributes {
    std::string tokenIdentifier;
    std::optional<std::string> issuer;
    std::optional<std::string> subject;
    std::optional<std::string> name;
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;
    std::optional<std::string> nickname;
    std::optional<std::string> preferredUsername;
    std::optional<std::string> profileUrl;
    std::optional<std::string> pictureUrl;
    std::optional<std::string> websiteUrl;
    std::optional<std::string> email;
    std::optional<bool> emailVerified;
    std::optional<std::string> gender;
    std::optional<std::string> birthday;
    std::optional<std::string> timezone;
    std::optional<std::string> language;
    std::optional<std::string> phoneNumber;
    std::optional<bool> phoneNumberVerified;
    std::optional<std::string> address;
    std::optional<std::string> updatedAt;
    std::map<std::string, std::string> customClaims;

    bool operator==(const UserIdentityAttributes &) const = default;

    // The "acting_as" object; throws DecodeFailure when a custom claim is not JSON.
    JSONTreeValue toJson() const;
    std::string debugText() const;
};

// The credential a connection runs under. The key and token texts are secrets: the diagnostic
// text names only the kind and the acting identity.
class AuthenticationToken {
public:
    struct Admin {
        std::string key;
        std::optional<UserIdentityAttributes> actingAs;
        bool operator==(const Admin &) const = default;
    };
    struct User {
        std::string token;
        bool operator==(const User &) const = default;
    };
    struct None {
        bool operator==(const None &) const = default;
    };
    enum class Kind { admin, user, none };

    AuthenticationToken() = default;
    static AuthenticationToken admin(std::string key, std::optional<UserIdentityAttributes> actingAs = std::nullopt)
    {
        return AuthenticationToken(Storage(Admin{std::move(key), std::move(actingAs)}));
    }
    static AuthenticationToken user(std::string token) { return AuthenticationToken(Storage(User{std::move(token)})); }
    static AuthenticationToken none() { return AuthenticationToken(); }

    Kind kind() const { return Kind(m_storage.index()); }
    const Admin &asAdmin() const { return std::get<Admin>(m_storage); }
    const User &asUser() const { return std::get<User>(m_storage); }

    bool operator==(const AuthenticationToken &) const = default;

    // Appends "tokenType", "value" and "acting_as" to an Authenticate object under construction.
    void appendJson(JSONTreeValue::Object &members) const;
    // Admin, Admin { acting_as: ... }, User or None.
    std::string debugText() const;

private:
    using Storage = std::variant<Admin, User, None>;
    explicit AuthenticationToken(Storage storage) : m_storage(std::move(storage)) { }

    Storage m_storage = None{};
};

} // namespace convex
