#pragma once

#include "model/ConnectionColor.h"

#include <QColor>
#include <QString>

// The eighteen connection colour tags (the same in both appearances) and colours written as
// hexadecimal texts.
namespace ConnectionColors {

QColor color(ConnectionColor color);
QString displayName(ConnectionColor color);
// "#RGB", "RRGGBB" or "AARRGGBB", trimmed of anything but letters, marks and digits at both ends.
// Other lengths give the nearly invisible (1, 1, 0) at opacity 1/255; never fails.
QColor colorFromHex(const QString &text);

} // namespace ConnectionColors
