#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace convex {

// A function argument value, written as its own JSON text in the Convex value JSON form: 64-bit and
// 32-bit integers in the "$integer" wrapper, finite floats as plain numbers (NaN, the infinities and
// negative zero in the "$float" wrapper), flags, texts, lists and maps as JSON. A default-made value
// is absent and written as null.
class ConvexEncodable {
public:
    using List = std::vector<ConvexEncodable>;
    using Map = std::map<std::string, ConvexEncodable>;

    ConvexEncodable() = default;
    ConvexEncodable(std::nullptr_t) { }
    ConvexEncodable(long number) : m_storage(std::int64_t(number)) { }
    ConvexEncodable(long long number) : m_storage(std::int64_t(number)) { }
    ConvexEncodable(int number) : m_storage(std::int32_t(number)) { }
    ConvexEncodable(double number) : m_storage(number) { }
    ConvexEncodable(float number) : m_storage(number) { }
    ConvexEncodable(bool flag) : m_storage(flag) { }
    ConvexEncodable(const char *text) : m_storage(std::string(text)) { }
    ConvexEncodable(std::string text) : m_storage(std::move(text)) { }
    ConvexEncodable(List list) : m_storage(std::move(list)) { }
    ConvexEncodable(Map map) : m_storage(std::move(map)) { }

    bool isAbsent() const { return m_storage.index() == 0; }
    // Compact JSON; map keys in ascending order of their composed forms.
    std::string convexEncode() const;

private:
    void appendTo(std::string &out) const;

    std::variant<std::monostate, std::int64_t, std::int32_t, double, float, bool, std::string, List, Map> m_storage;
};

// Argument name to value; an absent value is sent as null.
using ConvexArguments = std::map<std::string, ConvexEncodable>;

} // namespace convex
