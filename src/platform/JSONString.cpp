#include "platform/JSONString.h"

namespace {

// The escape of one code unit, or null when the unit stands as it is.
const char *shortEscape(char16_t unit, JSONString::Slash slash)
{
    switch (unit) {
    case u'"': return "\\\"";
    case u'\\': return "\\\\";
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
    return static_cast<unsigned char>(unit);
}

char16_t unitValue(QChar unit)
{
    return unit.unicode();
}

template <typename Out, typename Text>
void appendLiteral(Out &out, const Text &text, JSONString::Slash slash)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const auto unit : text) {
        const char16_t value = unitValue(unit);
        if (const char *escape = shortEscape(value, slash)) {
            appendAscii(out, escape);
        } else if (value < 0x20) {
            const char escaped[] = {'\\', 'u', '0', '0', hex[value >> 4], hex[value & 0xF], '\0'};
            appendAscii(out, escaped);
        } else {
            out += unit;
        }
    }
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
    out.reserve(text.size() + 2);
    append(out, text, slash);
    return out;
}
