/*
 * Builds the two texts of a ClientError, the display text fixed at construction and the labelled
 * form made on request; both take the case's name from caseName.
 */
#include "convex-client/bindings/ClientError.h"

#include "convex-client/value/DebugText.h"

namespace convex {

namespace {

const char *caseName(ClientError::Kind kind)
{
    switch (kind) {
    case ClientError::Kind::internalError: return "InternalError";
    case ClientError::Kind::convexError: return "ConvexError";
    case ClientError::Kind::serverError: return "ServerError";
    }
    return "InternalError";
}

std::string displayText(ClientError::Kind kind, const std::string &text)
{
    return std::string(caseName(kind)) + ": " + text;
}

} // namespace

// The base is built before the members, so displayText reads the parameter `text` before it is
// moved into m_text. serverError("boom") gives what() as "ServerError: boom".
ClientError::ClientError(Kind kind, std::string text)
    : std::runtime_error(displayText(kind, text)), m_kind(kind), m_text(std::move(text))
{
}

std::string ClientError::debugDescription() const
{
    const char *label = m_kind == Kind::convexError ? "data" : "msg";
    return std::string("ClientError.") + caseName(m_kind) + "(" + label + ": " + debugQuoted(m_text) + ")";
}

} // namespace convex
