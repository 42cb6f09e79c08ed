#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

enum class SystemColor;

// The system text styles, at the sizes of the desktop platform.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// Small helpers shared by views built in code.
class ViewStyle {
public:
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont font(TextStyle style);
    static void setTextColor(QWidget *widget, const QColor &color);
    // The widget's text in the role's colour, set again whenever the appearance changes.
    static void followTextColor(QWidget *widget, SystemColor role);
    static void setBackground(QWidget *widget, const QColor &color);
    // A text field or view drawn straight on what lies under it.
    static void setClearBase(QWidget *widget);
};
