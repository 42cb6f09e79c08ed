#pragma once

#include "convex-client/value/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace convex {

// The module part of a function path, exactly as the caller wrote it, with flags read off it once.
class ModulePath {
public:
    static Result<ModulePath> fromString(std::string_view text);

    const std::string &text() const { return m_text; }
    bool isSystem() const { return m_isSystem; }
    bool isDeps() const { return m_isDeps; }
    bool isHttp() const { return m_isHttp; }
    bool isCron() const { return m_isCron; }

    // The text with ".js" added when the file name has no extension (whatever follows the file name dropped).
    std::string canonicalText() const;

    bool operator==(const ModulePath &) const = default;

private:
    friend class UdfPath;
    std::string m_text;
    bool m_isSystem = false;
    bool m_isDeps = false;
    bool m_isHttp = false;
    bool m_isCron = false;
};

// A function path as parsed: a module path and an optional function name.
class UdfPath;

// The canonical form that identifies a query: module text with ".js", function name always present.
class CanonicalizedUdfPath {
public:
    const ModulePath &module() const { return m_module; }
    const std::string &function() const { return m_function; }
    // "<canonical module>:<function>"
    std::string text() const { return m_module.text() + ":" + m_function; }

    bool operator==(const CanonicalizedUdfPath &) const = default;

private:
    friend class UdfPath;
    ModulePath m_module;
    std::string m_function;
};

class UdfPath {
public:
    static Result<UdfPath> fromString(std::string_view text);
    // The canonical form as a path of its own, as sent when a query is announced again.
    static UdfPath fromCanonical(const CanonicalizedUdfPath &canonical);

    const ModulePath &module() const { return m_module; }
    const std::optional<std::string> &function() const { return m_function; }
    CanonicalizedUdfPath canonicalize() const;

    // "<module>:<function>", or the module text alone without a function name.
    std::string text() const;
    // UdfPath { module: "...", function: Some("...") }
    std::string debugText() const;

    bool operator==(const UdfPath &) const = default;

private:
    ModulePath m_module;
    std::optional<std::string> m_function;
};

// The rules of one component of a canonical module path and of a function name; empty when valid,
// the message otherwise.
std::optional<std::string> checkValidPathComponent(std::string_view component);
std::optional<std::string> checkValidIdentifier(std::string_view name);

} // namespace convex
