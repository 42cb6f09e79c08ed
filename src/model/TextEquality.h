#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// Text equality and hashing under Unicode canonical equivalence (NFC).
bool canonicallyEqual(const QString &a, const QString &b);
bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b);
size_t canonicalHash(const QString &text, size_t seed = 0);
// Mixes one value into a running hash.
inline size_t hashCombine(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4));
}
