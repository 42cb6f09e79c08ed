#pragma once

#include <QString>

// Foundation's localized standard containment: a substring test that sets case, diacritics and
// compatibility forms (full-width letters, ligatures) aside. Lists searched on every keystroke
// fold each name once and test the folded forms.
namespace LocalizedSearch {

// The form both sides are compared in.
QString fold(const QString &text);
// Both texts already folded; an empty query is contained in everything.
inline bool foldedContains(const QString &foldedText, const QString &foldedQuery)
{
    return foldedText.contains(foldedQuery);
}

} // namespace LocalizedSearch

bool localizedStandardContains(const QString &text, const QString &query);
