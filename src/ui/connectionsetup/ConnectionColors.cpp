#include "ui/connectionsetup/ConnectionColors.h"

QColor connectionColorValue(ConnectionColor color)
{
    switch (color) {
    case ConnectionColor::magenta: return QColor(0xd9, 0x3f, 0xb8);
    case ConnectionColor::turquoise: return QColor(0x2f, 0xc6, 0xc4);
    case ConnectionColor::darkGray: return QColor(0x5a, 0x5d, 0x63);
    case ConnectionColor::blue: return QColor(0x2f, 0x7c, 0xf6);
    case ConnectionColor::mint: return QColor(0x4c, 0xd9, 0xa5);
    case ConnectionColor::lightBlue: return QColor(0x64, 0xb5, 0xf6);
    case ConnectionColor::lime: return QColor(0x9c, 0xd2, 0x3c);
    case ConnectionColor::emerald: return QColor(0x1f, 0xa8, 0x6b);
    case ConnectionColor::indigo: return QColor(0x5a, 0x55, 0xd6);
    case ConnectionColor::mauve: return QColor(0xa4, 0x7d, 0xb5);
    case ConnectionColor::purple: return QColor(0x8e, 0x4d, 0xd8);
    case ConnectionColor::pink: return QColor(0xf2, 0x6b, 0xa3);
    case ConnectionColor::red: return QColor(0xe5, 0x48, 0x4d);
    case ConnectionColor::coral: return QColor(0xf2, 0x7a, 0x61);
    case ConnectionColor::salmon: return QColor(0xf0, 0x93, 0x7e);
    case ConnectionColor::orange: return QColor(0xf5, 0x93, 0x1f);
    case ConnectionColor::yellow: return QColor(0xf2, 0xc9, 0x2c);
    case ConnectionColor::teal: return QColor(0x2a, 0x9d, 0x9f);
    }
    return QColor(0x2f, 0x7c, 0xf6);
}
