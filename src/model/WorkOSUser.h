#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The signed-in user as the sign-in provider describes it.
struct WorkOSUser {
    QString id{};
    QString email{};
    std::optional<QString> firstName = std::nullopt;
    std::optional<QString> lastName = std::nullopt;
    std::optional<QString> profilePictureURL = std::nullopt;
    bool emailVerified = false;

    // Keys "id", "email", "first_name", "last_name", "profile_picture_url", "email_verified".
    nlohmann::ordered_json toJson() const;
    // Throws DecodingError.
    static WorkOSUser fromJson(const nlohmann::ordered_json &json);
    QString displayName() const;

    friend bool operator==(const WorkOSUser &a, const WorkOSUser &b) = default;
};
