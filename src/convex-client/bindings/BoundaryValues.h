#pragma once

#include "convex-client/bindings/ClientError.h"
#include "convex-client/value/FunctionResult.h"

#include <map>
#include <string>
#include <variant>

namespace convex {

// Argument name to the JSON text of its value, in the Convex value JSON form.
using ArgumentTexts = std::map<std::string, std::string>;

// A value as the compact JSON text of its Convex JSON form: object members in byte order of their
// names, Int64 always as "$integer", non-finite floats and negative zero as "$float".
std::string valueJsonText(const Value &value);

// The text of a value result, ServerError for an error message, ConvexError with the JSON text of
// the data (the thrown message is dropped).
std::variant<std::string, ClientError> handleDirectFunctionResult(const FunctionResult &result);

// Reads every argument text as one Convex value. Fails with "Invalid JSON data from FFI: <reason>"
// or "Invalid Convex data from FFI: <reason>" for the first bad one.
Result<ValueObject> convertJsonArgs(const ArgumentTexts &arguments);

} // namespace convex
