/*
 * Converts between JSON trees and their stored text, reporting failure as an empty result instead
 * of an exception.
 */
#include "model/notebook/ConfigJSON.h"

#include <cmath>

namespace config_json {

namespace {

bool holdsOnlyFiniteNumbers(const json_coding::Json &json)
{
    // dump() would write a NaN or an infinity as null without an error, so such numbers must be
    // found beforehand.
    if (json.is_number_float())
        return std::isfinite(json.get<double>());
    if (json.is_structured()) {
        for (const auto &element : json)
            if (!holdsOnlyFiniteNumbers(element))
                return false;
    }
    return true;
}

} // namespace

std::optional<json_coding::Json> parse(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The false turns off exceptions: bad text yields a discarded value. The text null is valid
    // JSON and gives a null tree.
    auto json = json_coding::Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

std::optional<QString> write(const json_coding::Json &json)
{
    if (!holdsOnlyFiniteNumbers(json))
        return std::nullopt;
    try {
        return QString::fromStdString(json.dump());
    } catch (const json_coding::Json::type_error &) {
        return std::nullopt; // text that is no UTF-8
    }
}

} // namespace config_json
