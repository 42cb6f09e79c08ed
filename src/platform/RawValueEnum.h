#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Enumerations with text raw values declare one table next to the enum:
//
//   enum class Fruit { apple, pear };
//   template <> struct EnumRawValues<Fruit> {
//       static constexpr std::array table{std::pair{Fruit::apple, std::string_view{"apple"}},
//                                         std::pair{Fruit::pear, std::string_view{"pear"}}};
//   };
//
// and use rawValue(), fromRawValue<Fruit>() and allCases<Fruit>(). Matching is exact and
// case-sensitive; a text that names no case gives std::nullopt. The table order is the case order.
template <typename Enum>
struct EnumRawValues;

template <typename Enum>
QString rawValue(Enum value)
{
    for (const auto &[candidate, text] : EnumRawValues<Enum>::table) {
        if (candidate == value)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return {};
}

template <typename Enum>
std::optional<Enum> fromRawValue(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view wanted(utf8.constData(), size_t(utf8.size()));
    for (const auto &[candidate, raw] : EnumRawValues<Enum>::table) {
        if (raw == wanted)
            return candidate;
    }
    return std::nullopt;
}

template <typename Enum>
std::vector<Enum> allCases()
{
    std::vector<Enum> cases;
    cases.reserve(EnumRawValues<Enum>::table.size());
    for (const auto &entry : EnumRawValues<Enum>::table)
        cases.push_back(entry.first);
    return cases;
}
