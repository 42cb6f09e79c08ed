/*
 * Writes JSON string literals for UTF-8 bytes and for UTF-16 text with one shared template,
 * appendLiteral(). The small overloads above it hide what differs between the two: reading a unit,
 * taking a slice and appending ASCII.
 */
#include "platform/JSONString.h"

namespace {

// The escape of one code unit, or null when the unit stands as it is.
const char *shortEscape(char16_t unit, JSONString::Slash slash)
{
    switch (unit) {
    case u'"': return "\\\"";
    case u'\\': return "\\\\";
    // JSON allows '/' both plain and escaped, so the caller chooses.
    case u'/': return slash == JSONString::Slash::escaped ? "\\/" : nullptr;
    case u'\b': return "\\b";
    case u'\f': return "\\f";
    case u'\n': return "\\n";
    case u'\r': return "\\r";
    case u'\t': return "\\t";
    default: return nullptr;
    }
}

void appendAscii(std::string &out, const char *text)
{
    out += text;
}

void appendAscii(QString &out, const char *text)
{
    out += QLatin1String(text);
}

char16_t unitValue(char unit)
{
    // Plain char may be signed; without the cast, byte 0xC3 could widen to 0xFFC3.
    return static_cast<unsigned char>(unit);
}

char16_t unitValue(QChar unit)
{
    return unit.unicode();
}

std::string_view slice(std::string_view text, size_t from, size_t count)
{
    return text.substr(from, count);
}

QStringView slice(QStringView text, qsizetype from, qsizetype count)
{
    return text.mid(from, count);
}

template <typename Out, typename Text>
void appendLiteral(Out &out, Text text, JSONString::Slash slash)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Runs of characters that need no escape go in whole.
    decltype(text.size()) plainFrom = 0;
    // Each escape first flushes the run before it. For a"b the quote at 1 writes a and then \",
    // and plainFrom becomes 2; b follows after the loop.
    for (decltype(text.size()) i = 0; i < text.size(); ++i) {
        const char16_t value = unitValue(text[i]);
        const char *escape = shortEscape(value, slash);
        if (!escape && value >= 0x20)
            continue;
        out += slice(text, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        if (escape) {
            appendAscii(out, escape);
        } else {
            const char escaped[] = {'\\', 'u', '0', '0', hex[value >> 4], hex[value & 0xF], '\0'};
            appendAscii(out, escaped);
        }
    }
    out += slice(text, plainFrom, text.size() - plainFrom);
    out += '"';
}

} // namespace

void JSONString::append(std::string &out, std::string_view text, Slash slash)
{
    appendLiteral(out, text, slash);
}

void JSONString::append(QString &out, QStringView text, Slash slash)
{
    appendLiteral(out, text, slash);
}

QString JSONString::quoted(QStringView text, Slash slash)
{
    QString out;
    // Room for the text and its two quotes; escapes may still make it grow.
    out.reserve(text.size() + 2);
    append(out, text, slash);
    return out;
}
