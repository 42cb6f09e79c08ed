#include "convex-client/sync/FunctionPath.h"

#include "convex-client/value/DebugText.h"

#include <QString>

#include <vector>

namespace convex {

namespace {

constexpr std::size_t maxComponentLength = 64;
constexpr std::size_t maxIdentifierLength = 64;

enum class ComponentKind { root, currentDirectory, parentDirectory, normal };

struct Component {
    ComponentKind kind;
    std::string_view text;
    std::size_t end; // offset just past the component in the path text
};

// The path model: "/" separates, a leading "/" is the root, empty pieces and inner "." are skipped.
std::vector<Component> components(std::string_view path)
{
    std::vector<Component> parts;
    std::size_t start = 0;
    if (!path.empty() && path.front() == '/') {
        parts.push_back({ComponentKind::root, path.substr(0, 1), 1});
        start = 1;
    }
    bool first = true;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view piece = path.substr(start, slash - start);
        if (piece == ".") {
            if (first && parts.empty())
                parts.push_back({ComponentKind::currentDirectory, piece, slash});
        } else if (piece == "..") {
            parts.push_back({ComponentKind::parentDirectory, piece, slash});
        } else if (!piece.empty()) {
            parts.push_back({ComponentKind::normal, piece, slash});
        }
        first = false;
        start = slash + 1;
    }
    return parts;
}

std::optional<std::string_view> extension(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return fileName.substr(dot + 1);
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isValidUtf8(std::string_view text)
{
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QByteArray back = decoded.toUtf8();
    return std::string_view(back.constData(), std::size_t(back.size())) == text;
}

// The whole UTF-8 character that starts at `offset`.
std::string_view characterAt(std::string_view text, std::size_t offset)
{
    std::size_t end = offset + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return text.substr(offset, end - offset);
}

std::string canonicalModuleText(std::string_view path)
{
    const std::vector<Component> parts = components(path);
    const Component &fileName = parts.back();
    if (extension(fileName.text))
        return std::string(path);
    return std::string(path.substr(0, fileName.end)) + ".js";
}

} // namespace

std::optional<std::string> checkValidPathComponent(std::string_view component)
{
    if (component.size() > maxComponentLength)
        return "Path component is too long (" + std::to_string(component.size()) + " > maximum "
            + std::to_string(maxComponentLength) + "): " + std::string(truncateUtf8(component, maxComponentLength)) + "...";
    bool hasAlphanumeric = false;
    for (const char c : component) {
        if (c == '.')
            continue;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            return "Path component " + std::string(component)
                + " can only contain alphanumeric characters, underscores, or periods.";
        hasAlphanumeric = hasAlphanumeric || c != '_';
    }
    if (!hasAlphanumeric)
        return "Path component " + std::string(component) + " must have at least one alphanumeric character.";
    return std::nullopt;
}

std::optional<std::string> checkValidIdentifier(std::string_view name)
{
    if (name.empty())
        return std::string("Identifier cannot be empty");
    const std::string text(name);
    if (!isAsciiLetter(name.front()) && name.front() != '_')
        return "Invalid first character '" + std::string(characterAt(name, 0)) + "' in " + text
            + ": Identifiers must start with an alphabetic character or underscore";
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            return "Identifier " + text + " has invalid character '" + std::string(characterAt(name, i))
                + "': Identifiers can only contain alphanumeric characters or underscores";
    }
    if (name.size() > maxIdentifierLength)
        return "Identifier is too long (" + std::to_string(name.size()) + " > maximum " + std::to_string(maxIdentifierLength)
            + ")";
    if (name.find_first_not_of('_') == std::string_view::npos)
        return "Identifier " + text + " cannot have exclusively underscores";
    return std::nullopt;
}

Result<ModulePath> ModulePath::fromString(std::string_view text)
{
    const std::string path(text);
    const std::vector<Component> parts = components(text);
    if (parts.empty() || parts.back().kind != ComponentKind::normal)
        return Result<ModulePath>::failure("Module path " + path + " doesn't have a filename.");
    if (auto ext = extension(parts.back().text); ext && *ext != "js")
        return Result<ModulePath>::failure("Module path (" + path + ") has an extension that isn't 'js'.");
    for (const Component &part : parts) {
        switch (part.kind) {
        case ComponentKind::root:
            return Result<ModulePath>::failure("Module paths must be relative (" + path + " is absolute).");
        case ComponentKind::currentDirectory:
            return Result<ModulePath>::failure("Invalid path component CurDir in " + path + ".");
        case ComponentKind::parentDirectory:
            return Result<ModulePath>::failure("Invalid path component ParentDir in " + path + ".");
        case ComponentKind::normal:
            if (!isValidUtf8(part.text))
                return Result<ModulePath>::failure("Path " + path + " contains an invalid Unicode character.");
            break;
        }
    }
    ModulePath module;
    module.m_text = path;
    module.m_isSystem = parts.front().text == "_system";
    module.m_isDeps = parts.front().text == "_deps" || (parts.front().text == "actions" && parts.size() > 1 && parts[1].text == "_deps");
    const std::string canonical = canonicalModuleText(text);
    for (const Component &part : components(canonical)) {
        if (auto failure = checkValidPathComponent(part.text))
            return Result<ModulePath>::failure(std::move(*failure));
    }
    module.m_isHttp = canonical == "http.js";
    module.m_isCron = canonical == "crons.js";
    return module;
}

std::string ModulePath::canonicalText() const
{
    return canonicalModuleText(m_text);
}

Result<UdfPath> UdfPath::fromString(std::string_view text)
{
    const std::size_t colon = text.rfind(':');
    UdfPath path;
    auto module = ModulePath::fromString(colon == std::string_view::npos ? text : text.substr(0, colon));
    if (!module.ok())
        return Result<UdfPath>::failure(module.error());
    path.m_module = std::move(module).value();
    if (colon != std::string_view::npos) {
        const std::string_view function = text.substr(colon + 1);
        if (auto failure = checkValidIdentifier(function))
            return Result<UdfPath>::failure(std::move(*failure));
        path.m_function = std::string(function);
    }
    return path;
}

UdfPath UdfPath::fromCanonical(const CanonicalizedUdfPath &canonical)
{
    UdfPath path;
    path.m_module = canonical.module();
    path.m_function = canonical.function();
    return path;
}

CanonicalizedUdfPath UdfPath::canonicalize() const
{
    CanonicalizedUdfPath canonical;
    canonical.m_module = m_module;
    canonical.m_module.m_text = m_module.canonicalText();
    canonical.m_function = m_function.value_or("default");
    return canonical;
}

std::string UdfPath::text() const
{
    return m_function ? m_module.text() + ":" + *m_function : m_module.text();
}

std::string UdfPath::debugText() const
{
    return "UdfPath { module: " + debugQuoted(m_module.text()) + ", function: " + debugOptional(m_function) + " }";
}

} // namespace convex
