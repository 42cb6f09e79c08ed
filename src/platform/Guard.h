#pragma once

#include <QtGlobal>

// A guard for what should never happen: when the condition fails, the log says which one, with
// file and line, and then the action runs (a return, say). What can happen (a block deleted
// meanwhile) takes a plain silent early return instead.
//     TAVO_GUARD(block, return);
#define TAVO_GUARD(condition, action)                                                                               \
    if (Q_LIKELY(condition)) {                                                                                      \
    } else {                                                                                                        \
        tavoGuardFailed(#condition, __FILE__, __LINE__);                                                            \
        action;                                                                                                     \
    }                                                                                                               \
    do {                                                                                                            \
    } while (false)

void tavoGuardFailed(const char *condition, const char *file, int line);
