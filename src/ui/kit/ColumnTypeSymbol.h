#pragma once

#include <QString>

// The symbol of a column data type and the height it is drawn at (width follows the symbol).
struct ColumnTypeSymbol {
    QString symbolName;
    qreal height = 0;
    bool operator==(const ColumnTypeSymbol &) const = default;
};

// Any engine's type name, any case; the first matching rule decides.
ColumnTypeSymbol columnTypeSymbolName(const QString &dataType);
