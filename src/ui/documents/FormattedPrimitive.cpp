/*
 * Turns a formatted payload or a query cell into the value, colour token and type that the
 * document views show, and resolves tokens to colours. A type name is first looked up as a token;
 * the light or dark appearance matters only in the second step, from token to colour.
 */
#include "ui/documents/FormattedPrimitive.h"

#include "ui/kit/SystemColors.h"

#include <QSet>

QColor colorForToken(MongoFormattedColorToken token, bool dark)
{
    using Token = MongoFormattedColorToken;
    switch (token) {
    case Token::primary:
        return SystemColors::color(SystemColor::label, dark);
    case Token::secondary:
        return SystemColors::color(SystemColor::secondaryLabel, dark);
    case Token::gray:
        return SystemColors::color(NamedTint::gray, dark);
    case Token::orange:
        return SystemColors::color(SystemColor::systemOrange, dark);
    case Token::purple:
        return SystemColors::color(SystemColor::systemPurple, dark);
    case Token::cyan:
        return SystemColors::color(SystemColor::systemCyan, dark);
    case Token::green:
        return SystemColors::color(SystemColor::systemGreen, dark);
    case Token::blue:
        return SystemColors::color(SystemColor::systemBlue, dark);
    case Token::white:
        return SystemColors::color(NamedTint::white, dark);
    }
    // The switch has no default label, so a compiler can warn about a token without a case. This
    // line covers a value outside the cases.
    return SystemColors::color(SystemColor::label, dark);
}

MongoFormattedColorToken colorTokenForDataType(const QString &dataType)
{
    using Token = MongoFormattedColorToken;
    struct NamesOfColor {
        QSet<QString> names;
        Token token;
    };
    // Checked in this order; whole names only, so "varchar(255)" and "bigint" fall through.
    static const NamesOfColor table[] = {
        {{"string", "text", "varchar", "char"}, Token::green},
        {{"bool", "boolean"}, Token::green},
        {{"int", "int32", "int64", "integer", "double", "float", "number", "numeric", "decimal"}, Token::blue},
        {{"date", "timestamp", "datetime"}, Token::purple},
        {{"objectid"}, Token::orange},
        {{"null"}, Token::gray},
    };
    // The table holds lowercase names, so "Int64" is lowered to "int64" and gives blue. Nothing is
    // trimmed: a trailing space would make the lookup miss and give primary.
    const QString name = dataType.toLower();
    for (const NamesOfColor &entry : table) {
        if (entry.names.contains(name))
            return entry.token;
    }
    return Token::primary;
}

QColor colorForDataType(const QString &dataType, bool dark)
{
    return colorForToken(colorTokenForDataType(dataType), dark);
}

FormattedPrimitive FormattedPrimitive::fromPayload(const MongoFormattedPrimitivePayload &payload)
{
    // The values are given in the order the members are declared. Value and type are both strings,
    // so swapping them would still compile.
    return FormattedPrimitive{payload.value, payload.colorToken, payload.isExpandable, payload.type};
}

FormattedPrimitive FormattedPrimitive::fromCell(const QueryRowInfo &cell)
{
    if (cell.metadata()) {
        if (const MongoFormattedFieldPayload *field = cell.metadata()->fieldPayload())
            return fromPayload(field->formattedValue);
    }
    // Reached when either the metadata or its field payload is absent. The colour follows the
    // column's type even without a value: a missing "int" shows "null" in blue, not gray.
    const QString text = cell.value() ? cell.value()->description() : QStringLiteral("null");
    return FormattedPrimitive{text, colorTokenForDataType(cell.dataType()), false, cell.dataType()};
}
