#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// Small helpers shared by views built in code.
class ViewStyle {
public:
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    static void setTextColor(QWidget *widget, const QColor &color);
    static void setBackground(QWidget *widget, const QColor &color);
};
