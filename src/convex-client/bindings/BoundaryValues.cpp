/*
 * Translates between Convex values and the JSON text that crosses the bindings: arguments come in
 * through convertJsonArgs, results go out through handleDirectFunctionResult. Failures are
 * returned as a failed Result or a ClientError, not thrown.
 */
#include "convex-client/bindings/BoundaryValues.h"

#include "convex-client/value/JsonReading.h"

namespace convex {

std::string valueJsonText(const Value &value)
{
    return compactJSON(Value::toJson(value));
}

std::variant<std::string, ClientError> handleDirectFunctionResult(const FunctionResult &result)
{
    switch (result.kind()) {
    case FunctionResult::Kind::value: return valueJsonText(result.asValue());
    case FunctionResult::Kind::errorMessage: return ClientError::serverError(result.asErrorMessage());
    case FunctionResult::Kind::convexError: return ClientError::convexError(valueJsonText(result.asConvexError().data));
    }
    // Reached only if kind() is none of the three cases. The switch has no default, so a compiler
    // can warn when a kind is added.
    return ClientError::internalError("unknown function result");
}

Result<ValueObject> convertJsonArgs(const ArgumentTexts &arguments)
{
    std::vector<ValueObject::Entry> entries;
    entries.reserve(arguments.size());
    // The map iterates in name order: if "a" and "b" are both malformed, only "a" is reported.
    for (const auto &[name, text] : arguments) {
        auto tree = readJsonText(text);
        if (!tree.ok())
            return Result<ValueObject>::failure("Invalid JSON data from FFI: " + tree.error());
        auto value = Value::fromJson(std::move(tree).value());
        if (!value.ok())
            return Result<ValueObject>::failure("Invalid Convex data from FFI: " + value.error());
        entries.emplace_back(name, std::move(value).value());
    }
    return ValueObject::fromEntries(std::move(entries));
}

} // namespace convex
