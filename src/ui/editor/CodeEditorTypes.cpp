/*
 * Converts scroll and selection state, layout and indentation settings to compact text and back,
 * and works out the status summary for a selection. The text forms also define equality, because
 * the operators in the header compare rawValue() results, so changing how a value is written
 * changes which values count as equal. Numbers are read by readInteger and readDouble, which
 * accept a text only as a whole; each caller decides what a rejected number turns into.
 * SelectionSummary::make stands apart from this: it looks positions up in a LineMap and picks one
 * variant alternative.
 */
#include "ui/editor/CodeEditorTypes.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace CodeEditorTypes {

namespace {

// An optional sign and one or more digits, within the 64-bit range.
std::optional<qint64> readInteger(const QString &text)
{
    // Characters outside Latin-1 may be dropped or replaced by the conversion; the size test
    // catches the first case and the digit check below the second.
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || text.size() != bytes.size())
        return std::nullopt;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    for (const char *p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
    }
    // Read the magnitude with a leading minus so that the most negative value fits.
    const QByteArray digits = QByteArray("-") + QByteArray(begin, int(end - begin));
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.constData() + digits.size())
        return std::nullopt;
    if (!negative) {
        // "9223372036854775808" without a minus parses as the minimum, whose negation does not fit
        // in 64 bits. With a minus the same value is returned as it is.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<double> readDouble(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    // strtod skips leading whitespace by itself, so " 1.5" has to be turned away here; trailing
    // characters are caught by comparing end.
    if (bytes.isEmpty() || text.size() != bytes.size() || std::isspace(static_cast<unsigned char>(bytes.at(0))))
        return std::nullopt;
    char *end = nullptr;
    // strtod also accepts "nan", "inf" and "-inf", so the special texts from writeDouble read
    // back.
    const double value = std::strtod(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

// The shortest text that reads back as the same value, positional with a fraction part, in exponent
// form only for very small or very large magnitudes.
QString writeDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buffer[64];
    // Without a precision, to_chars emits just enough digits: 12.5 gives "1.25e+01". Digits and
    // exponent are then taken apart so that the point can be placed by hand.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    const int exponent = std::stoi(scientific.substr(e + 1));
    const bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    std::string out;
    // 0.0001 has exponent -4 and stays positional, while 0.00001 becomes "1e-05". At the other end
    // 1e15 is written out in full with ".0" and 1e16 becomes "1e+16".
    if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exponentText;
    } else if (exponent < 0) {
        // 0.00015 has digits "15" and exponent -4, so three zeros go between the point and the
        // digits.
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        // 300 has the single digit "3" and exponent 2, so two zeros are padded on for "300.0".
        // 12.5 has digits "125" and exponent 1, so the split falls after two digits.
        const size_t integerDigits = size_t(exponent) + 1;
        if (digits.size() <= integerDigits)
            out = digits + std::string(integerDigits - digits.size(), '0') + ".0";
        else
            out = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
    return QString::fromStdString((negative ? "-" : "") + out);
}

} // namespace

QString Position::rawValue() const
{
    // A caret at 0 plus three characters at 5, scrolled to 12.5, gives "0:0;5:3|12.5". Since
    // equality compares this text, two NaN scroll positions are equal while 0.0 and -0.0 differ.
    QStringList parts;
    for (const CharacterRange &range : selections)
        parts.append(QStringLiteral("%1:%2").arg(range.location).arg(range.length));
    return parts.join(QLatin1Char(';')) + QLatin1Char('|') + writeDouble(verticalScrollPosition);
}

Position Position::fromRawValue(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('|'));
    if (pieces.size() != 2)
        return Position{};
    Position position;
    // The default caret must go first, or it would precede the parsed ranges. Pairs that do not
    // parse are dropped one by one: "0:x;5:3|2.0" keeps just 5:3, and "|2.0" ends with no
    // selections.
    position.selections.clear();
    for (const QString &piece : pieces.at(0).split(QLatin1Char(';'))) {
        const QStringList pair = piece.split(QLatin1Char(':'));
        if (pair.size() != 2)
            continue;
        const std::optional<qint64> location = readInteger(pair.at(0));
        const std::optional<qint64> length = readInteger(pair.at(1));
        if (location && length)
            position.selections.push_back({*location, *length});
    }
    // An unreadable scroll position becomes 0 and leaves the selections already read in place.
    position.verticalScrollPosition = readDouble(pieces.at(1)).value_or(0);
    return position;
}

nlohmann::ordered_json Position::toJson() const
{
    return rawValue().toStdString();
}

Position Position::fromJson(const nlohmann::ordered_json &json)
{
    return fromRawValue(QString::fromStdString(json.get<std::string>()));
}

QString LayoutConfiguration::rawValue() const
{
    return QString(wrapText ? u't' : u'f') + QString(dynamicHeight ? u't' : u'f');
}

std::optional<LayoutConfiguration> LayoutConfiguration::fromRawValue(const QString &text)
{
    // Only the empty text fails. A character other than 't' counts as false, and so does a missing
    // second one: "t" alone means wrapped text without dynamic height.
    if (text.isEmpty())
        return std::nullopt;
    return LayoutConfiguration{text.at(0) == u't', text.size() > 1 && text.at(1) == u't'};
}

QString IndentationConfiguration::rawValue() const
{
    const QChar tab = tabKey == TabKey::identsInWhitespace ? u'w' : tabKey == TabKey::indentsAlways ? u'a' : u't';
    // fromRawValue reads these five fields by position, so their order is part of the format; the
    // defaults give "s,2,2,w,t".
    return QStringList{preference == Preference::preferTabs ? QStringLiteral("t") : QStringLiteral("s"),
                       QString::number(tabWidth), QString::number(indentWidth), QString(tab),
                       indentOnReturn ? QStringLiteral("t") : QStringLiteral("f")}
        .join(QLatin1Char(','));
}

std::optional<IndentationConfiguration> IndentationConfiguration::fromRawValue(const QString &text)
{
    // Empty fields vanish before the count, so "s,,2,w,t" has four pieces and is rejected instead
    // of taking a default width.
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 5)
        return std::nullopt;
    IndentationConfiguration configuration;
    configuration.preference = pieces.at(0) == QLatin1String("t") ? Preference::preferTabs : Preference::preferSpaces;
    // A width that is not a number becomes 2, while zero and negative numbers are stored as given;
    // effectiveTabWidth and effectiveIndentWidth limit them on use.
    configuration.tabWidth = readInteger(pieces.at(1)).value_or(2);
    configuration.indentWidth = readInteger(pieces.at(2)).value_or(2);
    const QString &tab = pieces.at(3);
    configuration.tabKey = tab == QLatin1String("a")   ? TabKey::indentsAlways
                           : tab == QLatin1String("t") ? TabKey::insertsTab
                                                       : TabKey::identsInWhitespace;
    configuration.indentOnReturn = pieces.at(4) == QLatin1String("t");
    return configuration;
}

QString IndentationConfiguration::indentationString(qint64 columns) const
{
    columns = std::max<qint64>(columns, 0);
    if (preference == Preference::preferTabs) {
        // The effective width is at least 1, which keeps the division and remainder defined. Seven
        // columns at tab width 4 give one tab and three spaces.
        const qint64 width = effectiveTabWidth();
        return QString(columns / width, u'\t') + QString(columns % width, u' ');
    }
    return QString(columns, u' ');
}

QString IndentationConfiguration::indentationLevel() const
{
    // Even with preferTabs a level need not contain a tab: an indent of 2 at tab width 4 yields
    // two spaces.
    return indentationString(effectiveIndentWidth());
}

Info::SelectionSummary Info::SelectionSummary::make(const std::vector<CharacterRange> &selections,
                                                    const LineMap &lineMap)
{
    SelectionSummary summary;
    if (selections.size() == 1) {
        const CharacterRange range = selections.front();
        const std::optional<qint64> line = lineMap.lineContaining(range.location);
        if (line && lineMap.entry(*line)) {
            if (range.length == 0) {
                summary.value = InsertionPoint{*line + 1, range.location - lineMap.entry(*line)->range.location + 1};
                return summary;
            }
            // A selection inside one line is reported by its length, one that crosses lines by the
            // lines from first to last inclusive: index 1 to index 3 gives 3.
            const qint64 endLine = lineMap.lineContaining(range.end()).value_or(lineMap.count());
            if (endLine == *line)
                summary.value = Characters{range.length};
            else
                summary.value = Lines{endLine - *line + 1};
            return summary;
        }
    } else if (selections.size() >= 2) {
        summary.value = Ranges{qint64(selections.size())};
        return summary;
    }
    summary.value = InsertionPoint{1, 1};
    return summary;
}

} // namespace CodeEditorTypes
