#pragma once

#include "convex-client/value/Value.h"

#include <string>
#include <variant>

namespace convex {

// An application error with data, as a Convex function throws it. Not the Convex driver's error type.
struct ConvexError {
    std::string message;
    Value data;

    bool operator==(const ConvexError &other) const { return message == other.message && data == other.data; }
    // The message only, quoted; the data is not shown.
    std::string debugText() const;
};

// The outcome of one query, mutation or action run: a value, an error message, or a ConvexError.
class FunctionResult {
public:
    enum class Kind { value, errorMessage, convexError };

    static FunctionResult value(Value value) { return FunctionResult(Storage(std::in_place_index<0>, std::move(value))); }
    static FunctionResult errorMessage(std::string message)
    {
        return FunctionResult(Storage(std::in_place_index<1>, std::move(message)));
    }
    static FunctionResult convexError(ConvexError error) { return FunctionResult(Storage(std::in_place_index<2>, std::move(error))); }

    Kind kind() const { return Kind(m_storage.index()); }
    const Value &asValue() const { return std::get<0>(m_storage); }
    const std::string &asErrorMessage() const { return std::get<1>(m_storage); }
    const ConvexError &asConvexError() const { return std::get<2>(m_storage); }

    // Same case and equal contents (values by Value::compare).
    bool operator==(const FunctionResult &other) const { return m_storage == other.m_storage; }

    // Value(<debug text>), the bare message, or ConvexError(<quoted message>).
    std::string debugText() const;

private:
    using Storage = std::variant<Value, std::string, ConvexError>;
    explicit FunctionResult(Storage storage) : m_storage(std::move(storage)) { }

    Storage m_storage;
};

} // namespace convex
