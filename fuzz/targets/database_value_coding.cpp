// DatabaseValue's coded form: whatever decodes is written as JSON text that decodes to the same
// value and writes the same text again.
#include "FuzzSupport.h"

#include "model/CodingError.h"
#include "model/DatabaseValue.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const Json json = Json::parse(data, data + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    DatabaseValue value;
    try {
        value = DatabaseValue::fromJson(json);
    } catch (const DecodingError &) {
        return 0;
    }
    const std::string written = value.toJson().dump();
    DatabaseValue again;
    try {
        again = DatabaseValue::fromJson(Json::parse(written));
    } catch (const DecodingError &error) {
        fuzzCheckFailed("written form decodes", __FILE__, __LINE__,
                        QString::fromStdString(written) + QStringLiteral("\n  ") + error.description());
    }
    FUZZ_CHECK(again.toJson().dump() == written, QString::fromStdString(written));
    FUZZ_CHECK(again == value, QString::fromStdString(written));
    (void)value.description();
    (void)value.hash();
    return 0;
}
