#pragma once

#include "model/QueryRowInfo.h"

#include <QColor>
#include <QString>

// The colour a token stands for in the given appearance: the text colours and system colours
// of the kit's table, plain white for `white`.
QColor colorForToken(MongoFormattedColorToken token, bool dark);

// The token of a data-type name, matched whole and case-insensitively ("VARCHAR", "ObjectId");
// any other name gives `primary`.
MongoFormattedColorToken colorTokenForDataType(const QString &dataType);
QColor colorForDataType(const QString &dataType, bool dark);

// One value as the document views show it. The colour is kept as its token and resolved when
// drawn, so a shown value follows the appearance.
struct FormattedPrimitive {
    QString value{};
    MongoFormattedColorToken colorToken = MongoFormattedColorToken::primary;
    bool isExpandable = false;
    QString type{};

    static FormattedPrimitive fromPayload(const MongoFormattedPrimitivePayload &payload);
    // A cell with field display data shows that; any other shows its value text (or "null")
    // in the colour of its data-type name.
    static FormattedPrimitive fromCell(const QueryRowInfo &cell);

    QColor color(bool dark) const { return colorForToken(colorToken, dark); }

    friend bool operator==(const FormattedPrimitive &a, const FormattedPrimitive &b) = default;
};
