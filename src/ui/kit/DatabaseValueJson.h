#pragma once

#include "model/DatabaseValue.h"

#include <nlohmann/json.hpp>

// A cell value as plain JSON, as the interface shows and copies it: decimals stay strings, dates
// are ISO 8601 UTC without fraction, bytes Base64, UUIDs upper case; object keys in sorted order.
nlohmann::ordered_json databaseValueJson(const DatabaseValue &value);
