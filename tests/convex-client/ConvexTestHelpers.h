#pragma once

#include "convex-client/value/JsonReading.h"
#include "convex-client/value/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace convex::testing {

// The Convex value a JSON text spells; fails the test when it does not read.
inline Value valueOf(const std::string &json)
{
    auto tree = readJsonText(json);
    EXPECT_TRUE(tree.ok()) << json << ": " << (tree.ok() ? "" : tree.error());
    if (!tree.ok())
        return Value();
    auto value = Value::fromJson(std::move(tree).value());
    EXPECT_TRUE(value.ok()) << json << ": " << (value.ok() ? "" : value.error());
    return value.ok() ? std::move(value).value() : Value();
}

inline std::string jsonOf(const Value &value)
{
    return compactJSON(Value::toJson(value));
}

inline ValueObject objectOf(const std::string &json)
{
    return valueOf(json).asObject();
}

} // namespace convex::testing
