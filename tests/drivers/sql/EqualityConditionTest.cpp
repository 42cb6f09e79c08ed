/*
 * Checks the condition text that sql::equalityCondition builds from a column name, a value and a
 * literal rule passed in as a function. A table of values runs with a marking rule that shows
 * which kinds reach it, then two cases run with the real quoting rule.
 */
#include "drivers/sql/FilterText.h"
#include "drivers/sql/SQLQuoting.h"

#include "support/QStringPrinting.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Marks where the engine's literal rule was used.
QString bracketed(const QString &text)
{
    // Escapes nothing, so it's comes back as [it's] and any quoting seen elsewhere is the real
    // rule's work.
    return u'[' + text + u']';
}

TEST(EqualityCondition, EveryValueKindAsTheEnginesLiteralOrANumber)
{
    struct Case {
        DatabaseValue value;
        QString condition;
    };
    const QUuid uuid(QStringLiteral("{6f1c2a43-1b7e-4c1d-9a52-0d4e3f2b1a90}"));
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, so the integer must not
    // pass through one. The decimal goes through the rule as text and keeps its trailing zero.
    const Case cases[] = {
        {DatabaseValue(), QStringLiteral("`c` IS NULL")},
        {DatabaseValue::makeBool(true), QStringLiteral("`c` = 1")},
        {DatabaseValue::makeBool(false), QStringLiteral("`c` = 0")},
        {DatabaseValue::makeInt(-42), QStringLiteral("`c` = -42")},
        {DatabaseValue::makeInt64(9007199254740993LL), QStringLiteral("`c` = 9007199254740993")},
        {DatabaseValue::makeDouble(2.5), QStringLiteral("`c` = 2.5")},
        {DatabaseValue::makeDouble(1e-05), QStringLiteral("`c` = 1e-05")},
        {DatabaseValue::makeDouble(-0.0), QStringLiteral("`c` = -0")},
        {DatabaseValue::makeDouble(0.0), QStringLiteral("`c` = 0")},
        {DatabaseValue::makeDouble(-1e-300), QStringLiteral("`c` = -1e-300")},
        {DatabaseValue::makeString(QStringLiteral("it's")), QStringLiteral("`c` = [it's]")},
        {DatabaseValue::makeDecimalString(QStringLiteral("12.50")), QStringLiteral("`c` = [12.50]")},
        {DatabaseValue::makeObjectID(QStringLiteral("65a1f0c2e4b0a1b2c3d4e5f6")), QStringLiteral("`c` = [65a1f0c2e4b0a1b2c3d4e5f6]")},
        {DatabaseValue::makeUuid(uuid), QStringLiteral("`c` = [") + DatabaseValue::makeUuid(uuid).description() + u']'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sql::equalityCondition(QStringLiteral("`c`"), c.value, bracketed), c.condition) << c.condition.toStdString();
}

TEST(EqualityCondition, TextGoesThroughTheLiteralRuleOnly)
{
    // The name arrives already quoted, its inner quote doubled by quotedName; the condition adds
    // no quoting to it.
    EXPECT_EQ(sql::equalityCondition(sql::quotedName(QStringLiteral("na\"me")), DatabaseValue::makeString(QStringLiteral("O'Brien")),
                                     &sql::quotedLiteral),
              "\"na\"\"me\" = 'O''Brien'");
    // The bare x stays bare, while the whole value stays inside one literal, so its OR is compared
    // as text.
    EXPECT_EQ(sql::equalityCondition(QStringLiteral("x"), DatabaseValue::makeString(QStringLiteral("1 OR 1=1")), &sql::quotedLiteral),
              "x = '1 OR 1=1'");
}

} // namespace
