#pragma once

#include <string>
#include <utility>
#include <variant>

namespace convex {

// The outcome of a core operation that can fail: a value, or the failure's message text.
// Failures inside the core are values; nothing is thrown across its boundary.
template <typename T>
class Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) { }
    static Result failure(std::string message) { return Result(Failure{std::move(message)}); }

    bool ok() const { return m_state.index() == 0; }
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const std::string &error() const { return std::get<1>(m_state).message; }

private:
    struct Failure {
        std::string message;
    };
    explicit Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) { }

    std::variant<T, Failure> m_state;
};

// A failure inside a decoder, thrown from deep in the tree and turned into a Result at its entry point.
struct DecodeFailure {
    std::string message;
};

} // namespace convex
