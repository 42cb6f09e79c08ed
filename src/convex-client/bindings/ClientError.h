#pragma once

#include <stdexcept>
#include <string>

namespace convex {

// The one error of every Convex client call. InternalError: the call could not run or the client
// failed (its text says why); ConvexError: the function threw an application error, `data` holding
// the JSON text of its data (its message is not passed on); ServerError: the function failed on the
// deployment with that message. what() is the display text, such as "ServerError: <message>".
class ClientError : public std::runtime_error {
public:
    enum class Kind { internalError, convexError, serverError };

    static ClientError internalError(std::string message) { return ClientError(Kind::internalError, std::move(message)); }
    static ClientError convexError(std::string data) { return ClientError(Kind::convexError, std::move(data)); }
    static ClientError serverError(std::string message) { return ClientError(Kind::serverError, std::move(message)); }

    Kind kind() const { return m_kind; }
    // The message of InternalError and ServerError, the data text of ConvexError.
    const std::string &text() const { return m_text; }

    // "ClientError.InternalError(msg: \"...\")": the case and its labelled payload, for error texts
    // that wrap this error.
    std::string debugDescription() const;

    bool operator==(const ClientError &other) const { return m_kind == other.m_kind && m_text == other.m_text; }

private:
    ClientError(Kind kind, std::string text);

    Kind m_kind;
    std::string m_text;
};

} // namespace convex
