// The text of PostgreSQL's binary values, arrays above all: the first input byte picks a type, the
// rest are the value's bytes as a server could send them. No read leaves the bytes, and an array
// that reads is written in well-formed array syntax: its quotes close and its braces pair outside
// them.
#include "FuzzSupport.h"

#include "drivers/postgres/PostgresValueText.h"
#include "drivers/postgres/PostgresWire.h"

namespace {

// Arrays of several element types, the vectors, ranges, multiranges, geometric types, records,
// MAC addresses and unknown types (an enum, its array).
constexpr quint32 types[] = {1007, 1009, 1231, 1000, 1022, 1021, 1016, 2951, 1115, 1185, 1182, 1187, 3807, 1001, 1020,
                             1017, 3905, 3907, 3909, 6150, 1041, 1270, 1010, 22, 30, 3906, 4451, 602, 604, 1700, 1186,
                             2249, 2287, 829, 774, 16385, 16386};

// A type whose values are written in braces: not the vectors, nor a type unknown here, whose
// text may be anything.
bool isBracedArray(quint32 type)
{
    return type != 22 && type != 30 && postgres::isBuiltInArrayType(type);
}

// The text read by array_in's rules: quotes close, backslashes escape inside them, braces outside
// them pair.
bool isWellFormedArrayText(const postgres::PgValueText &text)
{
    qsizetype i = 0;
    // A dimension prefix [a:b]...= comes first when a lower bound is not 1.
    if (text.front() == '[') {
        while (i < text.size() && text[i] != '=')
            ++i;
        ++i;
    }
    int depth = 0;
    bool quoted = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth < 0) {
            return false;
        }
    }
    return !quoted && depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const quint32 type = types[data[0] % std::size(types)];
    // libFuzzer's buffer ends where the input does, so a read past the value is one past it.
    const char *value = reinterpret_cast<const char *>(data + 1);
    postgres::PgValueText text;
    PgLocalOffsets offsets;
    if (!postgres::appendValueText(text, type, value, int(size - 1), &offsets))
        return 0;
    if (isBracedArray(type))
        FUZZ_CHECK(isWellFormedArrayText(text), QString::fromUtf8(text.constData(), text.size()));
    return 0;
}
