#pragma once

#include "model/ConnectionColor.h"

#include <QColor>

// The display colour of each connection colour tag.
QColor connectionColorValue(ConnectionColor color);
