#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Draws a system symbol through the symbol table, tinted with the given colour. Rendered pixmaps
// are kept by name, size, tint and pixel ratio, so rows that draw the same symbol parse it once.
class SymbolImage {
public:
    // A null pixmap when the symbol is unknown.
    static QPixmap pixmap(const QString &symbolName, int size, const QColor &tint, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &symbolName, int size, const QColor &tint);
    static bool exists(const QString &symbolName);
    // Drops every kept pixmap (benchmarks measure the cold path with it).
    static void clearCache();
};
