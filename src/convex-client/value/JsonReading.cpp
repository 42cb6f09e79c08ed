/*
 * Turns JSON text into a tree and words the errors of reading and decoding. readJsonText runs the
 * platform reader under the nesting limit and converts its error record into a Result failure, so
 * callers get either a tree or one finished message. The type mismatch texts are built separately,
 * for decoders that walk a tree already read.
 */
#include "convex-client/value/JsonReading.h"

#include "convex-client/value/DebugText.h"

namespace convex {

namespace {

// Gives the message without its position, which readJsonText appends.
std::string readErrorText(const JSONReadError &error)
{
    using Kind = JSONReadError::Kind;
    using Context = JSONReadError::Context;
    switch (error.kind) {
    case Kind::endOfInput:
        switch (error.context) {
        case Context::array: return "EOF while parsing a list";
        case Context::object: return "EOF while parsing an object";
        case Context::string: return "EOF while parsing a string";
        case Context::value: return "EOF while parsing a value";
        }
        // An end of input whose context matches no case leaves the inner switch here and gets the
        // general text at the end.
        break;
    case Kind::expectedValue: return "expected value";
    case Kind::expectedColon: return "expected `:`";
    case Kind::expectedCommaOrArrayEnd: return "expected `,` or `]`";
    case Kind::expectedCommaOrObjectEnd: return "expected `,` or `}`";
    case Kind::keyMustBeString: return "key must be a string";
    case Kind::invalidNumber: return "invalid number";
    case Kind::numberOutOfRange: return "number out of range";
    case Kind::invalidEscape: return "invalid escape";
    case Kind::controlCharacterInString: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Kind::invalidUnicode: return "invalid unicode code point";
    case Kind::trailingCharacters: return "trailing characters";
    case Kind::tooDeep: return "recursion limit exceeded";
    }
    return "invalid JSON";
}

} // namespace

Result<JSONTreeValue> readJsonText(std::string_view text)
{
    auto read = readJSONTree(text, maxJsonNesting);
    // The tree is moved out of the local variant, so a large document is not copied on its way
    // into the Result.
    if (auto *tree = std::get_if<JSONTreeValue>(&read))
        return std::move(*tree);
    const JSONReadError &error = std::get<JSONReadError>(read);
    return Result<JSONTreeValue>::failure(readErrorText(error) + " at line " + std::to_string(error.line) + " column "
                                          + std::to_string(error.column));
}

// Scalars are shown with their content, while arrays and objects are only named, which keeps the
// message short however large they are.
std::string describeFound(const JSONTreeValue &value)
{
    switch (value.kind()) {
    case JSONTreeValue::Kind::null: return "null";
    case JSONTreeValue::Kind::boolean: return value.boolean() ? "boolean `true`" : "boolean `false`";
    case JSONTreeValue::Kind::unsignedInteger: return "integer `" + std::to_string(value.unsignedInteger()) + "`";
    case JSONTreeValue::Kind::signedInteger: return "integer `" + std::to_string(value.signedInteger()) + "`";
    // debugReal keeps a decimal point or exponent in finite numbers, so 2.0 shows as `2.0` and
    // stays distinct from the integer `2`.
    case JSONTreeValue::Kind::real: return "floating point `" + debugReal(value.real()) + "`";
    case JSONTreeValue::Kind::text: return "string " + debugQuoted(value.text());
    case JSONTreeValue::Kind::array: return "sequence";
    case JSONTreeValue::Kind::object: return "map";
    }
    return "unknown";
}

// For the integer 5 and an expected "a string" this gives: invalid type: integer `5`, expected a
// string.
std::string invalidType(const JSONTreeValue &found, std::string_view expected)
{
    return "invalid type: " + describeFound(found) + ", expected " + std::string(expected);
}

} // namespace convex
