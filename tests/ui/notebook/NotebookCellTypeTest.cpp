/*
 * Pins down the text labels of the cell types: which strings are read back as a type, the order in
 * which the types are listed and offered, and that hashing agrees with the label.
 */
#include "ui/notebook/NotebookCellType.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// An empty expected value means that the text must not be read as any type.
struct RawCase {
    const char *text;
    std::optional<NotebookCellType> expected;
};

// Matching is exact in case, spacing and length: "Single Value" is read, while "single value",
// "SingleValue" and "Query " with its trailing space are not.
TEST(NotebookCellType, ReadsOnlyTheExactLabel)
{
    const RawCase cases[] = {
        {"Query", NotebookCellType::query},
        {"Python", NotebookCellType::python},
        {"Text", NotebookCellType::text},
        {"Chart", NotebookCellType::chart},
        {"Single Value", NotebookCellType::singleValue},
        {"Parameter", NotebookCellType::parameter},
        {"single value", std::nullopt},
        {"SingleValue", std::nullopt},
        {"metric", std::nullopt},
        {"query", std::nullopt},
        {"Query ", std::nullopt},
        {"", std::nullopt},
    };
    for (const RawCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fromRawValue<NotebookCellType>(QString::fromUtf8(c.text)), c.expected);
        // Only a matched type can be turned back into text, which must give the same label again.
        if (c.expected) {
            EXPECT_EQ(rawValue(*c.expected), QString::fromUtf8(c.text));
        }
    }
}

TEST(NotebookCellType, ListsSixCasesAndOffersFourForInsertion)
{
    const std::vector<NotebookCellType> all = allCases<NotebookCellType>();
    const std::vector<NotebookCellType> expectedAll{NotebookCellType::query, NotebookCellType::python,
                                                   NotebookCellType::text,  NotebookCellType::chart,
                                                   NotebookCellType::singleValue, NotebookCellType::parameter};
    EXPECT_EQ(all, expectedAll);
    // Python and parameter are cases but are not offered. Comparing vectors checks the order as
    // well as the content.
    const std::vector<NotebookCellType> expectedOffered{NotebookCellType::query, NotebookCellType::text,
                                                       NotebookCellType::chart, NotebookCellType::singleValue};
    EXPECT_EQ(insertableCellTypes(), expectedOffered);
}

TEST(NotebookCellType, EqualCasesHashByTheirLabel)
{
    QSet<NotebookCellType> seen;
    for (NotebookCellType type : allCases<NotebookCellType>()) {
        // Both sides need the same seed, since a different one would change the hash of equal
        // input. Each type is inserted twice, so a final size of 6 shows that duplicates collapse
        // and that no two types merge.
        EXPECT_EQ(qHash(type, 7), qHash(rawValue(type), 7));
        seen.insert(type);
        seen.insert(type);
    }
    EXPECT_EQ(seen.size(), 6);
}

} // namespace
