#pragma once

#include <QtGlobal>

// Division rounded down (towards minus infinity), for every dividend and a positive divisor. The
// remainder is corrected, never the dividend negated nor the quotient multiplied back, either of
// which overflows near the lowest value.
constexpr qint64 floorDivide(qint64 dividend, qint64 divisor)
{
    const qint64 quotient = dividend / divisor;
    return dividend % divisor < 0 ? quotient - 1 : quotient;
}

// What floorDivide leaves: from 0 to divisor - 1.
constexpr qint64 floorModulo(qint64 dividend, qint64 divisor)
{
    const qint64 remainder = dividend % divisor;
    return remainder < 0 ? remainder + divisor : remainder;
}
