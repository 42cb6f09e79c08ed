/*
 * Checks a text search that ignores case, accents and character width, both in one call and with
 * the two sides folded beforehand.
 */
#include "platform/LocalizedSearch.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalizedSearch, ContainsSetsCaseDiacriticsAndWidthAside)
{
    struct Case {
        const char *text;
        const char *query;
        bool contains;
    };
    const Case cases[] = {
        {"pgbench", "PG", true},
        {"PgAdmin", "pg", true},
        {"café", "cafe", true},
        {"CAFE", "café", true},
        {"Ünïcödé_Tàblé", "unicode_table", true},
        {"ｏｒｄｅｒｓ", "orders", true}, // full-width letters
        {"Straße", "STRASSE", true},
        {"orders", "", true},
        {"order items", " ", true},
        {"orders", " ", false},
        {"customers", "order", false},
        {"naïve", "naive ", false},
    };
    // The rows with spaces show that a query is not trimmed: "naive " is not found in "naïve".
    // "Straße" matching "STRASSE" shows that one letter may fold to two.
    for (const Case &c : cases)
        EXPECT_EQ(localizedStandardContains(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.contains)
            << c.text << " / " << c.query;
}

TEST(LocalizedSearch, FoldedFormsGiveTheSameAnswer)
{
    // Both sides must be folded before foldedContains(). Here "BRULEE" matches, while "brulees"
    // has one letter too many.
    const QString folded = LocalizedSearch::fold(QStringLiteral("Crème_Brûlée"));
    EXPECT_TRUE(LocalizedSearch::foldedContains(folded, LocalizedSearch::fold(QStringLiteral("BRULEE"))));
    EXPECT_FALSE(LocalizedSearch::foldedContains(folded, LocalizedSearch::fold(QStringLiteral("brulees"))));
}

} // namespace
