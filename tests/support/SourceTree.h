#pragma once

#include <QString>

// A file of this checkout, by its path from the checkout's root. The root is compiled into one file
// of the test support only, so the test programs' own compiles do not name where the checkout lies.
QString sourceTreePath(const QString &relative);
