/*
 * Renders a function's outcome as text by its active case, leaving values and application errors
 * to their own debugText.
 */
#include "convex-client/value/FunctionResult.h"

#include "convex-client/value/DebugText.h"

namespace convex {

std::string ConvexError::debugText() const
{
    return debugQuoted(message);
}

std::string FunctionResult::debugText() const
{
    switch (kind()) {
    case Kind::value: return "Value(" + asValue().debugText() + ")";
    // Goes out unquoted and without a case name, unlike the other two.
    case Kind::errorMessage: return asErrorMessage();
    case Kind::convexError: return "ConvexError(" + asConvexError().debugText() + ")";
    }
    return {};
}

} // namespace convex
