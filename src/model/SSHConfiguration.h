#pragma once

#include "model/DatabaseType.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>

// The SSH tunnel settings derived from a connection.
struct SSHConfiguration {
    bool enabled = true;
    QString host{};
    std::optional<int> port = std::nullopt;
    QString username{};
    SSHAuthMethod authMethod = SSHAuthMethod::sshAgent;
    QString privateKeyPath{};

    // Keys "enabled", "host", "port" (only when present), "username", "authMethod", "privateKeyPath".
    // fromJson throws DecodingError.
    nlohmann::ordered_json toJson() const;
    static SSHConfiguration fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const SSHConfiguration &a, const SSHConfiguration &b);
    friend bool operator!=(const SSHConfiguration &a, const SSHConfiguration &b) { return !(a == b); }
    size_t hash(size_t seed = 0) const;
};

inline size_t qHash(const SSHConfiguration &configuration, size_t seed = 0) { return configuration.hash(seed); }
