/*
 * Checks the conversions between a database cell and the text a person reads or edits. A cell's
 * value and column type give a field kind, the stored form gives the text editing starts from, and
 * parsing that text by its kind yields a value again or a refusal. Display text is a separate,
 * one-way path that takes its locale and zone as arguments, and JSON output supports it for nested
 * values. The fixture changes the process's default locale and time zone around each test and
 * restores them, so a conversion that silently used either would give a wrong text.
 */
#include "ui/rightpanel/RowDetailValueFormatting.h"

#include "ui/kit/DatabaseValueJson.h"

#include "support/QStringPrinting.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace RowDetailValueFormatting;

namespace {

// 2024-01-05T15:04:05Z in seconds since 2001-01-01 UTC.
double instant(double fraction = 0)
{
    // Qt counts from the Unix epoch, so the offset moves the result to the reference date that
    // makeDate uses. The fraction is added last: instant(0.123) is the same second plus 123
    // milliseconds.
    return double(QDateTime(QDate(2024, 1, 5), QTime(15, 4, 5), QTimeZone::utc()).toSecsSinceEpoch())
        - DatabaseValue::referenceDateOffset + fraction;
}

// Passing std::nullopt makes a cell without a value, while DatabaseValue() makes one that holds a
// null. The tests expect both to behave alike. The type matters mainly where the value does not
// settle the kind.
QueryRowInfo cell(const std::optional<DatabaseValue> &value, const QString &type = QStringLiteral("text"))
{
    return QueryRowInfo(value, type);
}

// The stored form must not follow the user's locale or zone: every case runs with a German
// default locale and a zone east of UTC.
class RowDetailFormatting : public testing::Test {
protected:
    // Both settings belong to the whole process, so the old ones are saved before they are
    // replaced; otherwise they would leak into tests that run later.
    void SetUp() override
    {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        previousZone = qgetenv("TZ");
        qputenv("TZ", "Asia/Kolkata");
        // The C library keeps the zone it read earlier, so it has to be told to read TZ again.
        tzset();
    }
    void TearDown() override
    {
        QLocale::setDefault(previousLocale);
        // qgetenv gives an empty array when TZ is not set. In that case the variable is removed,
        // not set to an empty text.
        if (previousZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previousZone);
        tzset();
    }
    QLocale previousLocale;
    QByteArray previousZone;
};

TEST_F(RowDetailFormatting, StoredFormIsTheValueItselfAndReadsBackTheSame)
{
    // Values that are easily damaged on the way through text: a double that needs 17 digits,
    // negative zero, the largest and smallest doubles, decimals longer than a double can hold, and
    // the string "NULL", which must stay a string with the NULL switch off.
    const struct {
        DatabaseValue value;
        QString text;
    } cases[] = {
        {DatabaseValue::makeDouble(0.1), "0.1"},
        {DatabaseValue::makeDouble(0.30000000000000004), "0.30000000000000004"},
        {DatabaseValue::makeDouble(1234567.891), "1234567.891"},
        {DatabaseValue::makeDouble(-0.0), "-0"},
        {DatabaseValue::makeDouble(1e-300), "1e-300"},
        {DatabaseValue::makeDouble(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
        {DatabaseValue::makeDouble(std::numeric_limits<double>::denorm_min()), "5e-324"},
        {DatabaseValue::makeDecimalString("123456789012345678901234567890.123"), "123456789012345678901234567890.123"},
        {DatabaseValue::makeDecimalString("12.50"), "12.50"},
        {DatabaseValue::makeInt64(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {DatabaseValue::makeInt(-42), "-42"},
        {DatabaseValue::makeBool(false), "false"},
        {DatabaseValue::makeDate(instant()), "2024-01-05T15:04:05Z"},
        {DatabaseValue::makeDate(instant(0.123)), "2024-01-05T15:04:05.123Z"},
        {DatabaseValue::makeDate(instant(0.123456)), "2024-01-05T15:04:05.123456Z"},
        {DatabaseValue::makeString(""), ""},
        {DatabaseValue::makeString("NULL"), "NULL"},
        {DatabaseValue::makeUuid(QUuid("{6f1c3a52-9b0e-4d2a-8f61-0c5b7e9d4a13}")), "6F1C3A52-9B0E-4D2A-8F61-0C5B7E9D4A13"},
    };
    for (const auto &c : cases) {
        const QueryRowInfo info = cell(c.value);
        EXPECT_EQ(storedForm(info), (EditedField{c.text, false})) << (c.text).toStdString();
        // The kind comes from the cell just as it would in editing, so this is the full round
        // trip: value to text, then text to value.
        const ParsedValue back = parseEditedValue("c", storedForm(info), fieldKind(info));
        // Fatal, because the checks below read through the optional.
        ASSERT_TRUE(back.value) << (c.text).toStdString() << ": " << (back.refusal).toStdString();
        if (c.value.kind() == DatabaseValue::Kind::Double) {
            EXPECT_EQ(back.value->kind(), DatabaseValue::Kind::Double);
            // Bit for bit, so that -0 and the last digit survive.
            EXPECT_EQ(std::signbit(back.value->toDouble()), std::signbit(c.value.toDouble())) << (c.text).toStdString();
            // By itself this would accept 0 for -0, since the two compare equal. The sign check
            // before it catches that.
            EXPECT_EQ(back.value->toDouble(), c.value.toDouble()) << (c.text).toStdString();
        } else if (c.value.kind() == DatabaseValue::Kind::Date) {
            // The seconds are a double. Near this date, about 7.3e8 seconds from the reference
            // date, neighbouring doubles lie about 1.2e-7 apart, so an exact match after going
            // through six decimals cannot be expected.
            EXPECT_NEAR(back.value->dateSeconds(), c.value.dateSeconds(), 1e-6) << (c.text).toStdString();
        } else if (c.value.kind() == DatabaseValue::Kind::Int) {
            // Compares the number only, so a different integer kind after parsing is accepted
            // here.
            EXPECT_EQ(back.value->toInteger(), c.value.toInteger());
        } else {
            EXPECT_EQ(*back.value, c.value) << (c.text).toStdString();
        }
    }
    EXPECT_EQ(storedForm(cell(std::nullopt)), (EditedField{QString(), true}));
    EXPECT_EQ(storedForm(cell(DatabaseValue())), (EditedField{QString(), true}));
}

TEST_F(RowDetailFormatting, DisplayTextFollowsTheLocaleAndZoneGiven)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Differs from the fixture's zone on purpose. 15:04:05 UTC is 16:04:05 in Berlin in January
    // but 20:34:05 in Kolkata, so using the process zone by mistake would show.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    DatabaseValueObject members;
    // Inserted as b, then a; the expected JSON has a first, so the output is sorted by key.
    members.insert("b", DatabaseValue::makeInt(1));
    members.insert("a", DatabaseValue::makeArray({DatabaseValue::makeBool(true), DatabaseValue()}));
    // Only doubles are written the German way, 1234.5 as "1.234,5"; integers and decimals keep
    // their plain digits. An empty string shows as "(empty)" to tell it from NULL. NaN has no JSON
    // form, so a list holding it falls back to its description.
    const struct {
        std::optional<DatabaseValue> value;
        QString text;
    } cases[] = {
        {std::nullopt, "NULL"},
        {DatabaseValue(), "NULL"},
        {DatabaseValue::makeString(""), "(empty)"},
        {DatabaseValue::makeDouble(1234.5), "1.234,5"},
        {DatabaseValue::makeDouble(0.5), "0,5"},
        {DatabaseValue::makeDouble(-0.0), "-0"},
        {DatabaseValue::makeDouble(0.0), "0"},
        {DatabaseValue::makeInt64(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {DatabaseValue::makeBool(false), "false"},
        {DatabaseValue::makeDecimalString("12.50"), "12.50"},
        {DatabaseValue::makeDate(instant()), "05.01.24 16:04:05"},
        {DatabaseValue::makeData("abc"), "YWJj"},
        {DatabaseValue::makeObject(members), "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"b\": 1\n}"},
        {DatabaseValue::makeArray({DatabaseValue::makeDouble(NAN)}), DatabaseValue::makeArray({DatabaseValue::makeDouble(NAN)}).description()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(displayText(cell(c.value), german, berlin), c.text) << (c.text).toStdString();
}

TEST_F(RowDetailFormatting, EditedTextIsReadAsTheFieldsKind)
{
    const auto value = [](DatabaseValue v) { return ParsedValue{v, {}}; };
    // Its text is never compared. A case expecting this only demands that there is no value and
    // that the refusal names the column.
    const ParsedValue refused{std::nullopt, "refused"};
    // Text is read strictly and without the locale: "1.000" is no integer and "1,5" no number,
    // although both are usual in German. 9223372036854775808 is one above the largest qint64. A
    // date without a zone counts as UTC, and 17:04:05+02:00 is the same instant as 15:04:05Z. The
    // NULL switch wins over the text, so "anything" with it on gives null, while the word NULL in
    // a text field stays text.
    const struct {
        FieldKind kind;
        QString text;
        bool isNull;
        ParsedValue expected;
    } cases[] = {
        {FieldKind::integer, "42", false, value(DatabaseValue::makeInt64(42))},
        {FieldKind::integer, "+7", false, value(DatabaseValue::makeInt64(7))},
        {FieldKind::integer, "-9223372036854775808", false, value(DatabaseValue::makeInt64(std::numeric_limits<qint64>::min()))},
        {FieldKind::integer, "9223372036854775808", false, refused},
        {FieldKind::integer, "42.0", false, refused},
        {FieldKind::integer, "1.000", false, refused},
        {FieldKind::integer, "", false, refused},
        {FieldKind::integer, "NULL", false, refused},
        {FieldKind::integer, "", true, value(DatabaseValue())},
        {FieldKind::floating, "1.5", false, value(DatabaseValue::makeDouble(1.5))},
        {FieldKind::floating, "1,5", false, refused},
        {FieldKind::floating, "1e308", false, value(DatabaseValue::makeDouble(1e308))},
        {FieldKind::floating, "", false, refused},
        {FieldKind::decimal, "123456789012345678901234567890.123456789", false,
         value(DatabaseValue::makeDecimalString("123456789012345678901234567890.123456789"))},
        {FieldKind::decimal, "-0.10", false, value(DatabaseValue::makeDecimalString("-0.10"))},
        {FieldKind::decimal, "3,14", false, refused},
        {FieldKind::decimal, "12abc", false, refused},
        {FieldKind::boolean, "TRUE", false, value(DatabaseValue::makeBool(true))},
        {FieldKind::boolean, "t", false, value(DatabaseValue::makeBool(true))},
        {FieldKind::boolean, "Yes", false, value(DatabaseValue::makeBool(true))},
        {FieldKind::boolean, "1", false, value(DatabaseValue::makeBool(true))},
        {FieldKind::boolean, "F", false, value(DatabaseValue::makeBool(false))},
        {FieldKind::boolean, "no", false, value(DatabaseValue::makeBool(false))},
        {FieldKind::boolean, "0", false, value(DatabaseValue::makeBool(false))},
        {FieldKind::boolean, "maybe", false, refused},
        {FieldKind::boolean, "", false, refused},
        {FieldKind::date, "2024-01-05T15:04:05.123Z", false, value(DatabaseValue::makeDate(instant(0.123)))},
        {FieldKind::date, "2024-01-05 17:04:05+02:00", false, value(DatabaseValue::makeDate(instant()))},
        {FieldKind::date, "2024-01-05T15:04:05", false, value(DatabaseValue::makeDate(instant()))},
        {FieldKind::date, "05.01.2024 15:04", false, refused},
        {FieldKind::date, "2024-02-30", false, refused},
        {FieldKind::text, "", false, value(DatabaseValue::makeString(""))},
        {FieldKind::text, "NULL", false, value(DatabaseValue::makeString("NULL"))},
        {FieldKind::text, "null", false, value(DatabaseValue::makeString("null"))},
        {FieldKind::text, "anything", true, value(DatabaseValue())},
        {FieldKind::uuid, "6f1c3a52-9b0e-4d2a-8f61-0c5b7e9d4a13", false,
         value(DatabaseValue::makeUuid(QUuid("{6f1c3a52-9b0e-4d2a-8f61-0c5b7e9d4a13}")))},
        {FieldKind::uuid, "not-a-uuid", false, refused},
        {FieldKind::binary, "YWJj", false, refused},
    };
    for (const auto &c : cases) {
        const ParsedValue parsed = parseEditedValue("price", EditedField{c.text, c.isNull}, c.kind);
        const std::string label = c.text.toStdString() + (c.isNull ? " (NULL on)" : "");
        if (!c.expected.value) {
            EXPECT_FALSE(parsed.value) << label;
            EXPECT_TRUE(parsed.refusal.contains("\"price\"")) << label << ": the refusal names the column: " << (parsed.refusal).toStdString();
            // A refused case has no expected value to compare, so it must not reach the checks
            // below.
            continue;
        }
        ASSERT_TRUE(parsed.value) << label << ": " << (parsed.refusal).toStdString();
        if (c.kind == FieldKind::date)
            EXPECT_NEAR(parsed.value->dateSeconds(), c.expected.value->dateSeconds(), 1e-6) << label;
        else
            EXPECT_EQ(*parsed.value, *c.expected.value) << label;
        // The date branch compares only seconds, so the kind is checked separately for all
        // accepted cases.
        EXPECT_EQ(parsed.value->kind(), c.expected.value->kind()) << label;
    }
    // Kept out of the table because its result has to be checked by sign bit; -0 and 0 compare
    // equal as numbers.
    const ParsedValue negativeZero = parseEditedValue("x", {"-0", false}, FieldKind::floating);
    ASSERT_TRUE(negativeZero.value);
    EXPECT_TRUE(std::signbit(negativeZero.value->toDouble()));
}

TEST_F(RowDetailFormatting, ANullCellTakesItsColumnsType)
{
    // "point" and "interval" contain the letters of "int" but must stay text, so a plain substring
    // search would not do. Upper case, a length such as "(11)" and a suffix such as "unsigned"
    // must not matter. A time of day without a date is text, not a date.
    const struct {
        const char *type;
        FieldKind kind;
    } cases[] = {
        {"integer", FieldKind::integer},       {"bigint unsigned", FieldKind::integer},
        {"int(11)", FieldKind::integer},       {"INTEGER", FieldKind::integer},
        {"bigserial", FieldKind::integer},     {"point", FieldKind::text},
        {"interval", FieldKind::text},         {"double precision", FieldKind::floating},
        {"real", FieldKind::floating},         {"numeric(10,2)", FieldKind::decimal},
        {"decimal", FieldKind::decimal},       {"boolean", FieldKind::boolean},
        {"timestamp with time zone", FieldKind::date}, {"datetime", FieldKind::date},
        {"date", FieldKind::date},             {"time without time zone", FieldKind::text},
        {"uuid", FieldKind::uuid},             {"bytea", FieldKind::binary},
        {"character varying", FieldKind::text}, {"jsonb", FieldKind::text},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fieldKind(cell(std::nullopt, c.type)), c.kind) << c.type;
        EXPECT_EQ(fieldKind(cell(DatabaseValue(), c.type)), c.kind) << c.type;
    }
    // A value's own kind wins over the column's type, except text, which some engines read for
    // every column.
    EXPECT_EQ(fieldKind(cell(DatabaseValue::makeString("7"), "integer")), FieldKind::integer);
    // The same string as in the check before it; only the column type differs, and it decides
    // between integer and text.
    EXPECT_EQ(fieldKind(cell(DatabaseValue::makeString("7"), "text")), FieldKind::text);
    // The reverse case: the column says text, but the value is already a number and decides.
    EXPECT_EQ(fieldKind(cell(DatabaseValue::makeInt64(7), "text")), FieldKind::integer);
    EXPECT_EQ(fieldKind(cell(DatabaseValue::makeDecimalString("7"), "text")), FieldKind::decimal);
}

TEST_F(RowDetailFormatting, JsonKeepsDecimalsAsTextAndDatesWithoutFraction)
{
    // A JSON number could lose the trailing zero or digits beyond a double's precision, so a
    // decimal goes out as a string.
    EXPECT_EQ(databaseValueJson(DatabaseValue::makeDecimalString("12.50")), nlohmann::ordered_json("12.50"));
    // The quarter second is dropped here, whereas the stored form used for editing keeps
    // fractions.
    EXPECT_EQ(databaseValueJson(DatabaseValue::makeDate(instant(0.25))), nlohmann::ordered_json("2024-01-05T15:04:05Z"));
    EXPECT_EQ(databaseValueJson(DatabaseValue::makeData("abc")), nlohmann::ordered_json("YWJj"));
    // Infinity cannot be written in JSON, so there is no text at all, and the caller has to have
    // another way to show the value.
    EXPECT_EQ(prettyJson(databaseValueJson(DatabaseValue::makeArray({DatabaseValue::makeDouble(INFINITY)}))), std::nullopt);
    // An ordered_json keeps the order in which its keys were added, and the layout indents by two
    // spaces.
    EXPECT_EQ(prettyJson(nlohmann::ordered_json{{"a", nullptr}, {"z", 1}}), QString("{\n  \"a\": null,\n  \"z\": 1\n}"));
}

} // namespace
