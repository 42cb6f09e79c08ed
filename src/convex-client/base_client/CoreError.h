#pragma once

#include <stdexcept>
#include <string>

namespace convex {

// Why a call of the sync client core did not produce a FunctionResult. Delivered through the
// call's future; a function that failed on the deployment is a FunctionResult, not this.
class CoreError : public std::runtime_error {
public:
    enum class Kind {
        invalidArgument,   // a function path or deployment URL the core refuses; nothing was sent
        internalError,     // the core stopped on a broken invariant; the text says which
        clientClosed,      // the client was shut down before the call finished
        actionInterrupted, // the connection was lost while an action ran; it is not sent again
    };

    CoreError(Kind kind, const std::string &message) : std::runtime_error(message), m_kind(kind) { }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace convex
