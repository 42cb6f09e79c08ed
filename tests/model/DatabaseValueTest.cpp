/*
 * Pins the behaviour of DatabaseValue, a tagged value whose kind matters as much as its payload.
 * The tests cover its display text, equality and hash, its readings as string and double, the
 * conversions to and from QVariant, and the JSON form. Most are tables of input and expected
 * result walked by one loop, with the input in the failure message. The two conversions differ in
 * strictness: the QVariant form may lose nulls and some kinds, while the JSON form must give back
 * an equal value.
 */
#include "model/CodingError.h"
#include "model/DatabaseValue.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPoint>
#include <QSet>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using Json = nlohmann::ordered_json;

namespace {

DatabaseValue str(const char *text) { return DatabaseValue::makeString(QString::fromUtf8(text)); }

// Builds an object value in one expression, so that a table row can hold nested members.
DatabaseValue object(std::initializer_list<std::pair<const char *, DatabaseValue>> members)
{
    DatabaseValueObject map;
    for (const auto &[key, value] : members)
        map.insert(QString::fromUtf8(key), value);
    return DatabaseValue::makeObject(map);
}

// Given in lower case with braces, while the expected texts are upper case without them; the tests
// thereby show that the text is formatted anew and not kept as it was read.
const QUuid sampleUuid = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));

} // namespace

TEST(DatabaseValueTest, TextForms)
{
    // Whole doubles keep a ".0" so that they do not look like integers. Plain digits run up to
    // 9007199254740991.0; from 9007199254740992, which is 2 to the power 53, the exponent form
    // takes over, as it does for small numbers between 0.0001 and 1e-05. Dates made from a number
    // count seconds from the start of 2001 in UTC, and their text drops fractions: 9.750 seconds
    // shows as 09. Bytes show as Base64; their length is passed because the first byte is zero and
    // would end a C string.
    const struct {
        DatabaseValue value;
        const char *text;
    } cases[] = {
        {DatabaseValue(), "NULL"},
        {DatabaseValue::makeBool(true), "true"},
        {DatabaseValue::makeBool(false), "false"},
        {DatabaseValue::makeInt(-42), "-42"},
        {DatabaseValue::makeInt64(9223372036854775807LL), "9223372036854775807"},
        {DatabaseValue::makeDouble(42.0), "42.0"},
        {DatabaseValue::makeDouble(0.5), "0.5"},
        {DatabaseValue::makeDouble(-3.25), "-3.25"},
        {DatabaseValue::makeDouble(0.1), "0.1"},
        {DatabaseValue::makeDouble(0.0001), "0.0001"},
        {DatabaseValue::makeDouble(1e-05), "1e-05"},
        {DatabaseValue::makeDouble(1.5e20), "1.5e+20"},
        {DatabaseValue::makeDouble(123456789.125), "123456789.125"},
        {DatabaseValue::makeDouble(9007199254740991.0), "9007199254740991.0"},
        {DatabaseValue::makeDouble(9007199254740992.0), "9.007199254740992e+15"},
        {DatabaseValue::makeDouble(0.0), "0.0"},
        {DatabaseValue::makeDouble(-0.0), "-0.0"},
        {DatabaseValue::makeDouble(std::numeric_limits<double>::infinity()), "inf"},
        {DatabaseValue::makeDouble(-std::numeric_limits<double>::infinity()), "-inf"},
        {DatabaseValue::makeDouble(std::nan("")), "nan"},
        {str("plain text"), "plain text"},
        {DatabaseValue::makeDecimalString(QStringLiteral("12.500")), "12.500"},
        {DatabaseValue::makeObjectID(QStringLiteral("65f1a2b3c4d5e6f708192a3b")), "65f1a2b3c4d5e6f708192a3b"},
        {DatabaseValue::makeDate(QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9, 750), Qt::UTC)),
         "2024-03-01 14:05:09 +0000"},
        {DatabaseValue::makeDate(0.0), "2001-01-01 00:00:00 +0000"},
        // Past every calendar (and past a 64-bit second count): the number itself.
        {DatabaseValue::makeDate(5.4e26), "5.4e+26"},
        {DatabaseValue::makeData(QByteArray("\x00\xff\x10hello", 8)), "AP8QaGVsbG8="},
        {DatabaseValue::makeUuid(sampleUuid), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {DatabaseValue::makeArray({str("a"), DatabaseValue(), DatabaseValue::makeInt(3)}), "[a, NULL, 3]"},
        {DatabaseValue::makeArray({}), "[]"},
        {DatabaseValue::makeObject({}), "{}"},
        // Entries sort by their whole text: "a b: 2" sorts before "a: 1" (blank before colon).
        {object({{"a", DatabaseValue::makeInt(1)}, {"a b", DatabaseValue::makeInt(2)}}), "{a b: 2, a: 1}"},
        {DatabaseValue::makeArray({object({{"k", DatabaseValue::makeArray({DatabaseValue::makeBool(true)})}})}),
         "[{k: [true]}]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.description(), QString::fromUtf8(c.text)) << c.text;
}

TEST(DatabaseValueTest, DoubleTextReadsBackExactly)
{
    // The comparison is exact, so one digit too few fails. 0.1 + 0.2 needs all 17 digits,
    // 0.30000000000000004, and the list also holds the smallest and largest positive doubles,
    // where rounding could give zero or infinity.
    for (double value : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 5e-324, 1.7976931348623157e308, 2.5e-4, 99999.99})
        EXPECT_EQ(DatabaseValue::makeDouble(value).description().toDouble(), value);
}

TEST(DatabaseValueTest, EqualityIsPerCaseAndPayload)
{
    // The same word in two Unicode spellings: one code point for the accented letter, or a plain e
    // followed by a combining accent. The QStrings differ in length and code units, yet the values
    // must be equal.
    const QString precomposed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    // Kind is compared first, then payload, so Int 5 and Int64 5 differ, as do a string and an
    // object id with the same text. Text compares by Unicode canonical equivalence, which is not
    // case folding: "a" and "A" stay apart. Doubles follow the IEEE rules, where 0.0 equals -0.0
    // and NaN equals nothing, and arrays inherit this from their elements. Arrays also need the
    // same length and order.
    const struct {
        DatabaseValue a;
        DatabaseValue b;
        bool equal;
    } cases[] = {
        {DatabaseValue::makeInt(5), DatabaseValue::makeInt64(5), false},
        {DatabaseValue::makeInt(1), DatabaseValue::makeDouble(1.0), false},
        {DatabaseValue::makeInt64(5), DatabaseValue::makeInt64(5), true},
        {DatabaseValue::makeDouble(0.0), DatabaseValue::makeDouble(-0.0), true},
        {DatabaseValue::makeDouble(std::nan("")), DatabaseValue::makeDouble(std::nan("")), false},
        {str("x"), DatabaseValue::makeDecimalString(QStringLiteral("x")), false},
        {str("x"), DatabaseValue::makeObjectID(QStringLiteral("x")), false},
        {DatabaseValue::makeString(precomposed), DatabaseValue::makeString(decomposed), true},
        {DatabaseValue::makeObjectID(precomposed), DatabaseValue::makeObjectID(decomposed), true},
        {DatabaseValue::makeString(QStringLiteral("\u212a")), str("K"), true}, // Kelvin sign is K
        {str("a"), str("A"), false},
        {DatabaseValue(), DatabaseValue(), true},
        {DatabaseValue(), DatabaseValue::makeBool(false), false},
        {DatabaseValue::makeDate(10.0), DatabaseValue::makeDate(10.0), true},
        {DatabaseValue::makeData("ab"), DatabaseValue::makeData("ab"), true},
        {DatabaseValue::makeData("ab"), DatabaseValue::makeData("ba"), false},
        {DatabaseValue::makeUuid(sampleUuid), DatabaseValue::makeUuid(sampleUuid), true},
        {DatabaseValue::makeArray({str("a"), DatabaseValue::makeInt(1)}),
         DatabaseValue::makeArray({str("a"), DatabaseValue::makeInt(1)}), true},
        {DatabaseValue::makeArray({str("a"), DatabaseValue::makeInt(1)}),
         DatabaseValue::makeArray({DatabaseValue::makeInt(1), str("a")}), false},
        {DatabaseValue::makeArray({str("a")}), DatabaseValue::makeArray({str("a"), str("a")}), false},
        {DatabaseValue::makeArray({DatabaseValue::makeDouble(std::nan(""))}),
         DatabaseValue::makeArray({DatabaseValue::makeDouble(std::nan(""))}), false},
        {object({{"a", DatabaseValue::makeInt(1)}}), object({{"a", DatabaseValue::makeInt64(1)}}), false},
        {object({{"a", DatabaseValue::makeInt(1)}}), object({{"b", DatabaseValue::makeInt(1)}}), false},
        // A text read from bytes that are not UTF-8 is its bytes: another stray byte shows the same.
        {DatabaseValue::makeStringOfBytes("a\xff" "b"), DatabaseValue::makeStringOfBytes("a\xff" "b"), true},
        {DatabaseValue::makeStringOfBytes("a\xff" "b"), DatabaseValue::makeStringOfBytes("a\xfe" "b"), false},
        {DatabaseValue::makeStringOfBytes("a\xff" "b"), DatabaseValue::makeString(QStringLiteral("a\ufffdb")), false},
        {DatabaseValue::makeStringOfBytes("caf\xc3\xa9"), DatabaseValue::makeString(precomposed), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.description().toStdString() << " vs " << c.b.description().toStdString();
        // A hash container needs equal values to hash alike. The hash must therefore treat both
        // spellings of the accented word, and both zeros, as the same; unequal values are not
        // checked here, since they may collide.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.a.description().toStdString();
        }
    }
    // The kind takes part in the hash, so values that differ only in kind do not fall together.
    EXPECT_NE(DatabaseValue::makeInt(5).hash(), DatabaseValue::makeInt64(5).hash());
    EXPECT_NE(str("x").hash(), DatabaseValue::makeDecimalString(QStringLiteral("x")).hash());
    const DatabaseValue nan = DatabaseValue::makeDouble(std::nan(""));
    // Both sides are the same object, so a shortcut that compares addresses first would wrongly
    // answer true.
    EXPECT_FALSE(nan == nan);
}

TEST(DatabaseValueTest, ObjectsIgnoreInsertionOrder)
{
    DatabaseValueObject first;
    first.insert(QStringLiteral("zeta"), DatabaseValue::makeInt(1));
    first.insert(QStringLiteral("alpha"), str("x"));
    first.insert(QStringLiteral("mid"), DatabaseValue());
    DatabaseValueObject second;
    second.insert(QStringLiteral("mid"), DatabaseValue());
    second.insert(QStringLiteral("alpha"), str("x"));
    second.insert(QStringLiteral("zeta"), DatabaseValue::makeInt(1));
    const DatabaseValue a = DatabaseValue::makeObject(first);
    const DatabaseValue b = DatabaseValue::makeObject(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.description(), b.description());
    // Members print in sorted order, not in the order either object was filled.
    EXPECT_EQ(a.description(), QStringLiteral("{alpha: x, mid: NULL, zeta: 1}"));

    // Looking up b finds a, which needs both the hash and equality to ignore insertion order. The
    // two fives stay separate elements, hence a size of 3.
    QSet<DatabaseValue> set{a, DatabaseValue::makeInt(5), DatabaseValue::makeInt64(5)};
    EXPECT_TRUE(set.contains(b));
    EXPECT_EQ(set.size(), 3);
}

TEST(DatabaseValueTest, StringAndDoubleReadings)
{
    EXPECT_EQ(DatabaseValue::makeUuid(sampleUuid).stringValue(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // An integer has a display text but no string reading, so this stays empty instead of giving
    // "7". Null has none either, while a UUID and an object id do.
    EXPECT_EQ(DatabaseValue::makeInt(7).stringValue(), std::nullopt);
    EXPECT_EQ(DatabaseValue().stringValue(), std::nullopt);
    EXPECT_EQ(DatabaseValue::makeObjectID(QStringLiteral("abc")).stringValue(), QStringLiteral("abc"));

    // Text must be a number from its first to its last character: a blank on either side, a
    // trailing letter or an empty text gives no value. Hexadecimal floats are read, so "0x1p3" is
    // 1 times 2 to the power 3, or 8. The Int64 9007199254740993 lies between two doubles and
    // rounds to 9007199254740992. Booleans and object ids have no number reading, even when the id
    // is "1".
    const struct {
        DatabaseValue value;
        std::optional<double> number;
    } cases[] = {
        {str("12.5"), 12.5},
        {str(" 12.5"), std::nullopt},
        {str("12.5 "), std::nullopt},
        {str("12.5a"), std::nullopt},
        {str(""), std::nullopt},
        {str("-1E3"), -1000.0},
        {str("0x1p3"), 8.0},
        {str("INFINITY"), std::numeric_limits<double>::infinity()},
        {DatabaseValue::makeDecimalString(QStringLiteral("1e3")), 1000.0},
        {DatabaseValue::makeInt(3), 3.0},
        {DatabaseValue::makeInt64(9007199254740993LL), 9007199254740992.0},
        {DatabaseValue::makeDouble(2.5), 2.5},
        {DatabaseValue::makeBool(true), std::nullopt},
        {DatabaseValue::makeObjectID(QStringLiteral("1")), std::nullopt},
        {DatabaseValue(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.doubleValue(), c.number) << c.value.description().toStdString();
    // NaN is unequal to itself, so a table row compared with EXPECT_EQ could not match it.
    const auto nan = str("nan").doubleValue();
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(DatabaseValueTest, FromAnyLadder)
{
    // The C++ type held by the variant picks the kind, not the size of the number. A long becomes
    // Int, but qint64, which is long long in Qt, becomes Int64, and so does a 32-bit int; that is
    // why the 1 in the variant list is expected as Int64. The 8-bit and 16-bit types become Int.
    // Unsigned values pass up to 9223372036854775807 and one more gives no value. A list with one
    // element that cannot be converted is refused whole, and a DatabaseValue already in the
    // variant comes through unchanged.
    const struct {
        QVariant input;
        std::optional<DatabaseValue> expected;
    } cases[] = {
        {QVariant(), DatabaseValue()},
        {QVariant::fromValue(nullptr), DatabaseValue()},
        {QVariant::fromValue(DatabaseValue::makeInt64(4)), DatabaseValue::makeInt64(4)},
        {QVariant(true), DatabaseValue::makeBool(true)},
        {QVariant::fromValue<long>(5), DatabaseValue::makeInt(5)},
        {QVariant::fromValue<qint64>(5), DatabaseValue::makeInt64(5)},
        {QVariant::fromValue<qint32>(-1), DatabaseValue::makeInt64(-1)},
        {QVariant::fromValue<qint16>(7), DatabaseValue::makeInt(7)},
        {QVariant::fromValue<signed char>(-8), DatabaseValue::makeInt(-8)},
        {QVariant::fromValue<unsigned long>(9223372036854775807UL), DatabaseValue::makeInt64(9223372036854775807LL)},
        {QVariant::fromValue<quint64>(9223372036854775808ULL), std::nullopt},
        {QVariant::fromValue<unsigned long>(9223372036854775808UL), std::nullopt},
        {QVariant::fromValue<quint32>(4000000000U), DatabaseValue::makeInt64(4000000000LL)},
        {QVariant::fromValue<quint16>(65535), DatabaseValue::makeInt(65535)},
        {QVariant::fromValue<quint8>(255), DatabaseValue::makeInt(255)},
        {QVariant(2.5), DatabaseValue::makeDouble(2.5)},
        {QVariant::fromValue<float>(0.1f), DatabaseValue::makeDouble(double(0.1f))},
        {QVariant(QStringLiteral("t")), str("t")},
        {QVariant(QByteArray("b")), DatabaseValue::makeData("b")},
        {QVariant::fromValue(sampleUuid), DatabaseValue::makeUuid(sampleUuid)},
        {QVariant(QVariantList{1, QStringLiteral("x")}),
         DatabaseValue::makeArray({DatabaseValue::makeInt64(1), str("x")})},
        {QVariant(QVariantList{1, QVariant(QPoint(1, 2))}), std::nullopt},
        {QVariant(QVariantList{QVariant::fromValue<quint64>(9223372036854775808ULL)}), std::nullopt},
        {QVariant(QVariantMap{{QStringLiteral("n"), QVariant::fromValue(nullptr)}}),
         object({{"n", DatabaseValue()}})},
        {QVariant::fromValue(QList<DatabaseValue>{DatabaseValue::makeBool(false)}),
         DatabaseValue::makeArray({DatabaseValue::makeBool(false)})},
        {QVariant(QPoint(1, 2)), std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<DatabaseValue> actual = DatabaseValue::fromAny(c.input);
        // Presence is compared before content, because either side may be empty and must not be
        // dereferenced then.
        EXPECT_EQ(actual.has_value(), c.expected.has_value()) << c.input.typeName();
        if (actual && c.expected) {
            EXPECT_EQ(*actual, *c.expected) << c.input.typeName() << ": " << actual->description().toStdString();
        }
    }

    // A quarter of a second is exact in binary, so the instant can pass through a count of seconds
    // held in a double and still compare equal.
    const QDateTime instant(QDate(2024, 3, 1), QTime(14, 5, 9, 250), Qt::UTC);
    const auto date = DatabaseValue::fromAny(QVariant(instant));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->kind(), DatabaseValue::Kind::Date);
    EXPECT_EQ(date->toDateTime(), instant);

    // A JSON reader's null becomes a null member.
    const QVariant parsed = QJsonDocument::fromJson(R"({"a": null, "b": [1, 2.5]})").toVariant();
    const auto fromJson = DatabaseValue::fromAny(parsed);
    ASSERT_TRUE(fromJson);
    EXPECT_EQ(fromJson->toObject().value(QStringLiteral("a")), DatabaseValue());
}

TEST(DatabaseValueTest, AnyValue)
{
    const QVariant list = DatabaseValue::makeArray({DatabaseValue(), DatabaseValue::makeInt(1)}).anyValue();
    ASSERT_EQ(list.typeId(), QMetaType::QVariantList);
    // Nulls are left out of a list: two elements go in, one comes out, and the positions after a
    // null move up.
    EXPECT_EQ(list.toList().size(), 1);
    EXPECT_EQ(list.toList().first().toLongLong(), 1);

    const QVariant map = object({{"gone", DatabaseValue()}, {"kept", str("x")}}).anyValue();
    ASSERT_EQ(map.typeId(), QMetaType::QVariantMap);
    // In a map a null keeps its key, with an invalid QVariant as the value, so "present but null"
    // can be told from "absent".
    EXPECT_TRUE(map.toMap().contains(QStringLiteral("gone")));
    EXPECT_FALSE(map.toMap().value(QStringLiteral("gone")).isValid());

    EXPECT_FALSE(DatabaseValue().anyValue().isValid());
    // The loose form of a decimal is a plain string, so its kind is lost on the way; the round
    // trip below leaves decimals out.
    EXPECT_EQ(DatabaseValue::makeDecimalString(QStringLiteral("1.50")).anyValue(), QVariant(QStringLiteral("1.50")));
    // Round trip through the loose form keeps int and int64 apart.
    for (const DatabaseValue &value : {DatabaseValue::makeInt(3), DatabaseValue::makeInt64(3), DatabaseValue::makeBool(true),
                                       DatabaseValue::makeDouble(1.5), DatabaseValue::makeUuid(sampleUuid),
                                       DatabaseValue::makeData("z"), DatabaseValue::makeDate(12345.5)})
        EXPECT_EQ(DatabaseValue::fromAny(value.anyValue()), value) << value.description().toStdString();
}

TEST(DatabaseValueTest, CodedForm)
{
    // Each value is an object with one key naming the kind and the payload under "_0". Null has no
    // payload and keeps an empty object. The payload of an array is a list of values in this same
    // form.
    EXPECT_EQ(DatabaseValue::makeInt(42).toJson().dump(), R"({"int":{"_0":42}})");
    EXPECT_EQ(DatabaseValue().toJson().dump(), R"({"null":{}})");
    EXPECT_EQ(DatabaseValue::makeUuid(sampleUuid).toJson().dump(),
              R"({"uuid":{"_0":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})");
    EXPECT_EQ(DatabaseValue::makeData("hi").toJson().dump(), R"({"data":{"_0":"aGk="}})");
    EXPECT_EQ(DatabaseValue::makeArray({DatabaseValue::makeBool(true)}).toJson().dump(),
              R"({"array":{"_0":[{"bool":{"_0":true}}]}})");

    EXPECT_EQ(DatabaseValue::fromJson(Json::parse(R"({"int":{"_0":42}})")), DatabaseValue::makeInt(42));
    EXPECT_EQ(DatabaseValue::fromJson(Json::parse(R"({"null":{}})")), DatabaseValue());
    // Unknown keys are skipped as long as exactly one known kind remains.
    EXPECT_EQ(DatabaseValue::fromJson(Json::parse(R"({"extra":1,"bool":{"_0":false}})")), DatabaseValue::makeBool(false));

    // The error kind tells which step failed. Zero or several known keys, or a payload of the
    // wrong JSON type, is a typeMismatch; a missing "_0" is keyNotFound; a null in its place is
    // valueNotFound; and a payload of the right type that cannot be read, such as a malformed
    // UUID, is dataCorrupted. Doubles beyond the negative 64-bit limit lie 2048 apart, so
    // -9.223372036854778e18 is the first one below it.
    const struct {
        const char *json;
        DecodingError::Kind kind;
        const char *description; // nullptr: any text
    } failures[] = {
        {R"({"int":{"_0":1},"string":{"_0":"x"}})", DecodingError::Kind::typeMismatch,
         "Invalid number of keys found, expected one."},
        {R"({"other":{}})", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({})", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"0":{"_0":1}})", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"int":{}})", DecodingError::Kind::keyNotFound, nullptr},
        {R"({"int":5})", DecodingError::Kind::typeMismatch, nullptr},
        {R"({"int":{"_0":"5"}})", DecodingError::Kind::typeMismatch, nullptr},
        {R"({"string":{"_0":null}})", DecodingError::Kind::valueNotFound, nullptr},
        {R"({"uuid":{"_0":"not-a-uuid"}})", DecodingError::Kind::dataCorrupted, nullptr},
        {R"({"data":{"_0":"***"}})", DecodingError::Kind::dataCorrupted, nullptr},
        // Just past the 64-bit range: refused, never converted (which is undefined).
        {R"({"int":{"_0":-9.223372036854778e18}})", DecodingError::Kind::dataCorrupted, nullptr},
        {R"({"int64":{"_0":9.3e18}})", DecodingError::Kind::dataCorrupted, nullptr},
    };
    for (const auto &failure : failures) {
        try {
            DatabaseValue::fromJson(Json::parse(failure.json));
            // Reached only if decoding returned normally. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << failure.json << " decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), failure.kind) << failure.json;
            if (failure.description) {
                EXPECT_EQ(error.description(), QString::fromUtf8(failure.description)) << failure.json;
            }
        }
    }

    // The path of a nested failure points at the inner container.
    try {
        // The first element decodes, the second has no known kind. Indexes count from zero and the
        // path runs from the outermost container inwards, so it ends in "Index 1".
        DatabaseValue::fromJson(Json::parse(R"({"array":{"_0":[{"null":{}},{"a":1}]}})"));
        ADD_FAILURE() << "decoded";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.codingPath(), (QStringList{"array", "_0", "Index 1"}));
    }
}

TEST(DatabaseValueTest, CodedFormRoundTrips)
{
    // Holds one value of each kind these tests build, including an empty object inside an array
    // inside an object, so that recursion and empty containers are covered too.
    const DatabaseValue nested = DatabaseValue::makeArray(
        {DatabaseValue(), DatabaseValue::makeBool(true), DatabaseValue::makeInt(-1), DatabaseValue::makeInt64(1LL << 60),
         DatabaseValue::makeDouble(-0.125), str("t\u00e9xt \"quoted\""), DatabaseValue::makeDate(-1.5),
         DatabaseValue::makeData(QByteArray(256, '\x7f')), DatabaseValue::makeUuid(sampleUuid),
         DatabaseValue::makeDecimalString(QStringLiteral("-0.0001")), DatabaseValue::makeObjectID(QStringLiteral("ab")),
         object({{"inner", DatabaseValue::makeArray({object({})})}, {"n", DatabaseValue()}})});
    const std::string text = nested.toJson().dump();
    const DatabaseValue decoded = DatabaseValue::fromJson(Json::parse(text));
    EXPECT_EQ(decoded, nested);
    // Both integer kinds are written as bare JSON numbers, so only the key beside them can restore
    // the kind. Positions 2 and 3 hold the -1 and the 1 << 60.
    EXPECT_EQ(decoded.toArray().at(2).kind(), DatabaseValue::Kind::Int);
    EXPECT_EQ(decoded.toArray().at(3).kind(), DatabaseValue::Kind::Int64);
}
