#pragma once

#include <QtGlobal>

// A positive whole number a benchmark reads from its environment (rows, rounds, steps), else fallback.
inline int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}
