/*
 * Compares and hashes text so that canonically equivalent strings count as the same, normalizing
 * only when non-ASCII text requires it.
 */
#include "model/TextEquality.h"

#include <QHashFunctions>

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // ASCII text is already in normal form; anything else may still be equivalent.
    if (isAscii(a) && isAscii(b))
        return false;
    // One ASCII side is not enough to skip this: the Kelvin sign U+212A normalizes to a plain "K".
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

// Strings that canonicallyEqual accepts hash alike for the same seed. The ASCII shortcut keeps to
// that because such text is its own normal form.
size_t canonicalHash(const QString &text, size_t seed)
{
    if (isAscii(text))
        return qHash(text, seed);
    return qHash(text.normalized(QString::NormalizationForm_C), seed);
}
