#pragma once

#include <QString>
#include <QStringList>

// System symbol names (as the interface code names its images) mapped to the Tabler outline icons
// compiled into the resource ":/icons/<name>.svg". Views tint the icon when they draw it.
class SymbolIcons {
public:

// The Tabler icon name for a symbol name, or an empty text when the table has none.
static QString tablerName(const QString &symbolName);

// ":/icons/<tabler name>.svg", or an empty text for an unknown symbol.
static QString resourcePath(const QString &symbolName);

// Every Tabler icon the table refers to (each must be listed in resources/icons.txt).
static QStringList allTablerNames();

};
