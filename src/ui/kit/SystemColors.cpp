#include "ui/kit/SystemColors.h"

#include "ui/kit/AppearanceService.h"

QColor SystemColors::color(SystemColor role, bool dark)
{
    switch (role) {
    case SystemColor::label:
        return dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
    case SystemColor::secondaryLabel:
        return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
    case SystemColor::tertiaryLabel:
        return dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66);
    case SystemColor::separator:
        return dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
    case SystemColor::windowBackground:
        return dark ? QColor(0x32, 0x32, 0x32) : QColor(0xec, 0xec, 0xec);
    case SystemColor::controlBackground:
        return dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
    case SystemColor::underPageBackground:
        return dark ? QColor(0x28, 0x28, 0x28) : QColor(0x96, 0x96, 0x96);
    case SystemColor::textBackground:
        return dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
    case SystemColor::control:
        return dark ? QColor(255, 255, 255, 64) : QColor(0xff, 0xff, 0xff);
    case SystemColor::controlAccent:
        return dark ? QColor(0x0a, 0x84, 0xff) : QColor(0x00, 0x7a, 0xff);
    case SystemColor::selectedContentBackground:
        return dark ? QColor(0x00, 0x58, 0xd0) : QColor(0x00, 0x64, 0xe1);
    case SystemColor::systemOrange:
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
    case SystemColor::systemRed:
        return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
    case SystemColor::systemGreen:
        return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xcd, 0x41);
    }
    return {};
}

QColor SystemColors::current(SystemColor role)
{
    return color(role, AppearanceService::shared().isDark());
}
