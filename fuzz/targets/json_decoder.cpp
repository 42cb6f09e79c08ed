// The strict JSON reader, compared with nlohmann-json's own reading of the same bytes.
#include "FuzzSupport.h"

#include "drivers/mongodb/JSONDecoder.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {

using Json = nlohmann::json;

// Nesting depth of valid JSON text: brackets outside strings.
int nestingDepth(const QByteArray &text)
{
    // For [[1],{}] the depth runs 1, 2, 1, 2, 1, 0 and the result is 2; a lone number or string
    // gives 0.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            // Skips the escaped character. Otherwise the quote in "\"[" would end the string early
            // and the bracket after it would be counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Recurses through arrays and objects, and asks for the same kind of number as well as the same
// value.
bool sameValue(const JSONTreeValue &ours, const Json &theirs)
{
    using Kind = JSONTreeValue::Kind;
    switch (ours.kind()) {
    case Kind::null: return theirs.is_null();
    case Kind::boolean: return theirs.is_boolean() && theirs.get<bool>() == ours.boolean();
    case Kind::unsignedInteger:
        return theirs.is_number_unsigned() && theirs.get<std::uint64_t>() == ours.unsignedInteger();
    // nlohmann also calls its unsigned numbers integers, so those are ruled out: a parsed 5 has to
    // be unsignedInteger and -5 signedInteger.
    case Kind::signedInteger:
        return theirs.is_number_integer() && !theirs.is_number_unsigned()
            && theirs.get<std::int64_t>() == ours.signedInteger();
    case Kind::real: {
        if (!theirs.is_number_float())
            return false;
        const double a = ours.real(), b = theirs.get<double>();
        // NaN is unequal to itself, so the second half lets two NaNs match.
        return a == b || (a != a && b != b);
    }
    case Kind::text: return theirs.is_string() && theirs.get_ref<const std::string &>() == ours.text();
    case Kind::array: {
        // Equal sizes have to be settled first, since indexing a const nlohmann array past its end
        // is undefined.
        if (!theirs.is_array() || theirs.size() != ours.array().size())
            return false;
        for (std::size_t i = 0; i < ours.array().size(); ++i) {
            if (!sameValue(ours.array()[i], theirs[i]))
                return false;
        }
        return true;
    }
    case Kind::object: {
        if (!theirs.is_object())
            return false;
        // The set folds repeated keys together. If {"a":1,"a":2} is held as two entries, it gives
        // one key, matching nlohmann's size of 1, and the values are then left uncompared.
        std::set<std::string> keys;
        for (const auto &[key, value] : ours.object())
            keys.insert(key);
        if (keys.size() != theirs.size())
            return false;
        if (keys.size() != ours.object().size())
            return true; // repeated keys: nlohmann keeps only one of them
        // Members are looked up by key, so their order doesn't matter.
        for (const auto &[key, value] : ours.object()) {
            if (!theirs.contains(key) || !sameValue(value, theirs.at(key)))
                return false;
        }
        return true;
    }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    JSONDecoder decoder(bytes);
    decoder.parse();
    // After parse() exactly one of result and error is set, never both or neither.
    FUZZ_CHECK(decoder.parsedResult.has_value() != decoder.error.has_value(), QString::fromUtf8(bytes));
    try {
        (void)decoder.rootObject();
        // Reached only when rootObject() did not throw, which it may do only for a result that is
        // no object or for no result at all.
        FUZZ_CHECK(decoder.parsedResult->kind() == JSONTreeValue::Kind::object, QString::fromUtf8(bytes));
    } catch (const DecodingError &) {
    }

    const Json theirs = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // nlohmann skips a leading UTF-8 byte order mark, so text starting with one does not count as
    // strict JSON even if it accepts the rest.
    const bool strictJson = !theirs.is_discarded() && !bytes.startsWith("\xEF\xBB\xBF");
    if (decoder.parsedResult) {
        FUZZ_CHECK(strictJson, QString::fromUtf8(bytes));
        FUZZ_CHECK(sameValue(*decoder.parsedResult, theirs), QString::fromUtf8(bytes));
    } else if (strictJson) {
        // Nesting beyond maxDepth is the one accepted reason to refuse text that nlohmann reads.
        // That the text is valid here is also what nestingDepth relies on.
        FUZZ_CHECK(nestingDepth(bytes) > JSONDecoder::maxDepth, QString::fromUtf8(bytes));
    }
    return 0;
}
