/*
 * Pins the JSON form of the sync protocol in both directions. Server messages go from text through
 * readJsonText and serverMessageFromJson into a variant, and refusals are compared by their exact
 * text. Client messages go through clientMessageToJson and compactJSON and are compared as whole
 * strings, so member order and omitted fields count too. The remaining tests cover the array form
 * of state versions, the diagnostic text of authentication messages, and the text form of 64-bit
 * timestamps.
 */
#include "convex-client/ConvexTestHelpers.h"

#include "convex-client/sync/SyncMessages.h"

using namespace convex;
using convex::testing::objectOf;

namespace {

// Runs both stages as one. Only syntax errors get the JsonDeserializeError prefix, so an expected
// text in the tables shows which stage refused the input.
Result<ServerMessage> decode(const std::string &text)
{
    auto tree = readJsonText(text);
    if (!tree.ok())
        return Result<ServerMessage>::failure("JsonDeserializeError: " + tree.error());
    return serverMessageFromJson(std::move(tree).value());
}

// On failure it records the error and returns an empty string, so the caller's comparison fails
// too and the loop over the cases goes on.
std::string encode(const ClientMessage &message)
{
    auto tree = clientMessageToJson(message);
    EXPECT_TRUE(tree.ok()) << (tree.ok() ? "" : tree.error());
    return tree.ok() ? compactJSON(tree.value()) : std::string();
}

// Complete versions to splice into transition frames. Their ts values stand for 0 and 1: eight
// bytes, lowest first, in base64.
const std::string zeroVersion = R"({"querySet":0,"identity":0,"ts":"AAAAAAAAAAA="})";
const std::string oneVersion = R"({"querySet":1,"identity":0,"ts":"AQAAAAAAAAA="})";

} // namespace

TEST(ConvexServerMessage, DecodesEveryKind)
{
    // The frame also carries a field note that the decoder does not know; it must be ignored and
    // not refused. serverTs is left out to show that it is optional.
    auto transition = decode(R"({"type":"Transition","startVersion":)" + zeroVersion + R"(,"endVersion":)" + oneVersion
                             + R"(,"modifications":[{"type":"QueryUpdated","queryId":0,"value":{"$integer":"BQAAAAAAAAA="},"logLines":["l"]},)"
                               R"({"type":"QueryFailed","queryId":1,"errorMessage":"e","logLines":[],"errorData":"d"},)"
                               R"({"type":"QueryRemoved","queryId":2}],"clientClockSkew":-5,"note":1})");
    ASSERT_TRUE(transition.ok()) << transition.error();
    const auto &t = std::get<Transition>(transition.value());
    EXPECT_EQ(t.endVersion, (StateVersion{1, 0, Timestamp{1}}));
    // An assertion and not an expectation, because the lines below index three elements.
    ASSERT_EQ(t.modifications.size(), 3u);
    EXPECT_EQ(std::get<QueryUpdated>(t.modifications[0]).value.asInt64(), 5);
    EXPECT_EQ(std::get<QueryFailed>(t.modifications[1]).errorData->asString(), "d");
    EXPECT_EQ(std::get<QueryRemoved>(t.modifications[2]).queryId, 2u);
    EXPECT_EQ(t.clientClockSkew, -5);
    EXPECT_FALSE(t.serverTs);

    // With success false, result is read as the error message and not as a value. A null errorData
    // counts as no data, and the missing ts leaves an empty optional.
    auto mutation = decode(R"({"type":"MutationResponse","requestId":3,"success":false,"result":"no","logLines":[],"errorData":null})");
    ASSERT_TRUE(mutation.ok()) << mutation.error();
    const auto &m = std::get<MutationResponse>(mutation.value());
    EXPECT_EQ(std::get<ResponseError>(m.result).message, "no");
    EXPECT_FALSE(std::get<ResponseError>(m.result).data);
    EXPECT_FALSE(m.ts);

    // With success true, a null result is a real value: the variant holds a null Value, not an
    // error.
    auto action = decode(R"({"type":"ActionResponse","requestId":4,"success":true,"result":null,"logLines":[]})");
    ASSERT_TRUE(action.ok());
    EXPECT_TRUE(std::get<Value>(std::get<ActionResponse>(action.value()).result).isNull());

    // The type tag comes last here, so the decoder must find it at any position before it can
    // choose the fields to read.
    auto fatal = decode(R"({"error":"gone","type":"FatalError"})");
    ASSERT_TRUE(fatal.ok());
    EXPECT_EQ(std::get<FatalError>(fatal.value()).errorMessage, "gone");

    // authUpdateAttempted is left out, and the message must still decode.
    auto auth = decode(R"({"type":"AuthError","error":"bad","baseVersion":2})");
    ASSERT_TRUE(auth.ok());
    EXPECT_EQ(std::get<AuthError>(auth.value()).baseVersion, 2u);

    auto chunk = decode(R"({"type":"TransitionChunk","chunk":"c","partNumber":0,"totalParts":2,"transitionId":"t"})");
    ASSERT_TRUE(chunk.ok());
    // Ping has no fields of its own. Unknown members are ignored in the object form, and the array
    // form holds the tag alone; a further element there is refused, as the next test shows.
    for (const char *ping : {R"({"type":"Ping"})", R"({"type":"Ping","x":1})", R"(["Ping"])"})
        EXPECT_TRUE(std::holds_alternative<Ping>(decode(ping).value())) << ping;
}

TEST(ConvexServerMessage, RefusesWithTheReadersTexts)
{
    // Integers are checked by form as well as by range: 1.0 is refused for a u32 although it is
    // whole, and 4294967296 is 2^32, one past the largest. A repeated field is an error even when
    // its first value is null. In the array form the length is counted after the tag, so
    // ["Ping",1] has length 1. A ts must decode to exactly eight bytes, and the largest u64 is
    // refused as too large. One bad entry in modifications fails the whole message.
    const struct {
        std::string text;
        const char *error;
    } cases[] = {
        {R"({"type":"Transition","type":"Transition"})", "duplicate field `type`"},
        {R"({"x":1})", "missing field `type`"},
        {R"({"type":7})", "invalid type: integer `7`, expected variant identifier"},
        {R"({"type":"ping"})",
         "unknown variant `ping`, expected one of `Transition`, `MutationResponse`, `ActionResponse`, `FatalError`, `AuthError`, "
         "`TransitionChunk`, `Ping`"},
        {R"("Ping")", "invalid type: string \"Ping\", expected internally tagged enum ServerMessageJson"},
        {R"(["Ping",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["FatalError"])", "invalid length 0, expected struct variant ServerMessageJson::FatalError with 1 element"},
        {R"([])", "missing field `type`"},
        {R"({"type":"MutationResponse","requestId":1,"success":true,"result":1})", "missing field `logLines`"},
        {R"({"type":"FatalError","error":"a","error":"b"})", "duplicate field `error`"},
        {R"({"type":"AuthError","error":"a","baseVersion":null,"baseVersion":1})", "duplicate field `baseVersion`"},
        {R"({"type":"MutationResponse","requestId":1,"success":false,"result":null,"logLines":[]})",
         "invalid type: null, expected a string"},
        {R"({"type":"MutationResponse","requestId":1,"success":false,"result":5,"logLines":[]})",
         "invalid type: integer `5`, expected a string"},
        {R"({"type":"MutationResponse","requestId":4294967296,"success":true,"result":1,"logLines":[]})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"MutationResponse","requestId":1.0,"success":true,"result":1,"logLines":[]})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"type":"MutationResponse","requestId":1,"success":1,"result":1,"logLines":[]})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"type":"MutationResponse","requestId":1,"success":true,"result":1,"logLines":[3]})",
         "invalid type: integer `3`, expected a string"},
        {R"({"type":"MutationResponse","requestId":1,"success":true,"result":1,"logLines":[],"ts":"AAAAAAAAAA=="})",
         "u64 must be 8 bytes"},
        {R"({"type":"MutationResponse","requestId":1,"success":true,"result":1,"logLines":[],"ts":"//////////8="})",
         "ts 18446744073709551615 too large"},
        {R"({"type":"MutationResponse","requestId":1,"success":true,"result":{"$set":[]},"logLines":[]})",
         "Received a Set which is no longer supported as a Convex type, with values: []"},
        {R"({"type":"Transition","startVersion":)" + zeroVersion + R"(,"endVersion":)" + oneVersion + R"(,"modifications":[],"serverTs":-1})",
         "out of range integral type conversion attempted"},
        {R"({"type":"Transition","startVersion":)" + zeroVersion + R"(,"endVersion":)" + oneVersion + R"(,"modifications":[],"serverTs":1.5})",
         "invalid type: floating point `1.5`, expected i64"},
        {R"({"type":"Transition","startVersion":{"identity":0,"ts":"AAAAAAAAAAA="},"endVersion":1,"modifications":[]})",
         "missing field `querySet`"},
        {R"({"type":"Transition","startVersion":)" + zeroVersion + R"(,"endVersion":)" + oneVersion
             + R"(,"modifications":[{"type":"QueryRemoved","queryId":1},{"type":"QueryMoved"}]})",
         "unknown variant `QueryMoved`, expected one of `QueryUpdated`, `QueryFailed`, `QueryRemoved`"},
        {R"({"type":"Transition","startVersion":)" + zeroVersion + R"(,"endVersion":)" + oneVersion + R"(,"modifications":{}})",
         "invalid type: map, expected a sequence"},
        {"{\"type\":", "JsonDeserializeError: EOF while parsing a value at line 1 column 8"},
    };
    for (const auto &c : cases) {
        auto result = decode(c.text);
        // Asserted first, because error() is read next and has meaning only for a failed result.
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error(), c.error) << c.text;
    }
}

TEST(ConvexServerMessage, StateVersionsAlsoReadAsArrays)
{
    // The array form has no names, so position decides: querySet, then identity, then ts.
    auto version = stateVersionFromJson(readJsonText(R"([2,3,"AQAAAAAAAAA="])").value());
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_EQ(version.value(), (StateVersion{2, 3, Timestamp{1}}));
}

TEST(ConvexClientMessage, EncodesInWireOrder)
{
    auto path = UdfPath::fromString("messages:send").value();
    // The arguments become one object inside a one-element array. Keys come out sorted, so b, a
    // turns into a, b, and the plain 1 is written as 1.0 because a plain JSON number is a float;
    // the wrapped integer keeps its wrapper.
    const SerializedArgs args = SerializedArgs::fromArguments(objectOf(R"({"b":1,"a":{"$integer":"AQAAAAAAAAA="}})"));
    EXPECT_EQ(args.json, R"([{"a":{"$integer":"AQAAAAAAAAA="},"b":1.0}])");
    UserIdentityAttributes identity;
    identity.tokenIdentifier = "id";
    identity.emailVerified = false;
    // Claim values are JSON text, not plain strings: 42 is written as a number and the quoted "x"
    // as a string. They follow the fixed fields and come out as a, b although given as b, a.
    identity.customClaims = {{"b", "42"}, {"a", "\"x\""}};
    // Absent optionals are left out of the text, while present ones are written even when zero or
    // false, as clientTs 0 and emailVerified false show. journal has two levels: an empty outer
    // optional omits the member, but a present outer one holding an empty inner one writes null.
    // args comes before type, and the nested modifications also come before the type of their
    // message.
    const struct {
        ClientMessage message;
        const char *json;
    } cases[] = {
        {Connect{"3f0f3b5e-1c1e-4a3b-8d55-9b1d2c3e4f50", 0, "InitialConnect", std::nullopt, std::nullopt},
         R"({"type":"Connect","sessionId":"3f0f3b5e-1c1e-4a3b-8d55-9b1d2c3e4f50","connectionCount":0,"lastCloseReason":"InitialConnect"})"},
        {Connect{"s", 2, "x", Timestamp{1}, 0},
         R"({"type":"Connect","sessionId":"s","connectionCount":2,"lastCloseReason":"x","maxObservedTimestamp":"AQAAAAAAAAA=","clientTs":0})"},
        {Mutation{7, path, SerializedArgs::fromArguments({}), std::nullopt},
         R"({"args":[{}],"type":"Mutation","requestId":7,"udfPath":"messages:send"})"},
        {Action{8, path, args, std::string("c")},
         R"({"args":[{"a":{"$integer":"AQAAAAAAAAA="},"b":1.0}],"type":"Action","requestId":8,"udfPath":"messages:send","componentPath":"c"})"},
        {ModifyQuerySet{0, 1, {QuerySetAdd{Query{0, path, args, std::nullopt, std::nullopt}}, QuerySetRemove{3}}},
         R"({"modifications":[{"args":[{"a":{"$integer":"AQAAAAAAAAA="},"b":1.0}],"type":"Add","queryId":0,"udfPath":"messages:send"},)"
         R"({"type":"Remove","queryId":3}],"type":"ModifyQuerySet","baseVersion":0,"newVersion":1})"},
        {ModifyQuerySet{1, 2, {QuerySetAdd{Query{1, path, SerializedArgs::fromArguments({}), std::optional<std::string>(), std::nullopt}}}},
         R"({"modifications":[{"args":[{}],"type":"Add","queryId":1,"udfPath":"messages:send","journal":null}],"type":"ModifyQuerySet","baseVersion":1,"newVersion":2})"},
        {Authenticate{0, AuthenticationToken::none()}, R"({"type":"Authenticate","baseVersion":0,"tokenType":"None"})"},
        {Authenticate{1, AuthenticationToken::user("tok")}, R"({"type":"Authenticate","baseVersion":1,"tokenType":"User","value":"tok"})"},
        {Authenticate{0, AuthenticationToken::admin("key")}, R"({"type":"Authenticate","baseVersion":0,"tokenType":"Admin","value":"key"})"},
        {Authenticate{0, AuthenticationToken::admin("key", identity)},
         R"({"type":"Authenticate","baseVersion":0,"tokenType":"Admin","value":"key","acting_as":{"tokenIdentifier":"id","emailVerified":false,"a":"x","b":42}})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encode(c.message), c.json);

    // The bare word yes is not valid JSON text, so encoding must fail as a whole instead of
    // sending the claim as a string or dropping it.
    identity.customClaims = {{"a", "yes"}};
    EXPECT_FALSE(clientMessageToJson(Authenticate{0, AuthenticationToken::admin("key", identity)}).ok());
}

TEST(ConvexClientMessage, DiagnosticTextNeverShowsSecrets)
{
    UserIdentityAttributes identity;
    identity.tokenIdentifier = "acting-user";
    // Both tokens contain the word secret, so a search for it finds a leak. The acting identity is
    // not a credential and must stay visible, or the text would no longer tell who is being acted
    // for.
    const std::string admin = debugText(Authenticate{0, AuthenticationToken::admin("prod:secret-admin-key", identity)});
    const std::string user = debugText(Authenticate{1, AuthenticationToken::user("eyJ.secret-user-token")});
    EXPECT_EQ(admin.find("secret"), std::string::npos) << admin;
    EXPECT_NE(admin.find("acting-user"), std::string::npos) << admin;
    // For a user token only its kind is shown, with no shortened or masked form of the value.
    EXPECT_EQ(user, "Authenticate { base_version: 1, token: User }");
}

TEST(ConvexTimestamp, TextIsLittleEndianBase64)
{
    EXPECT_EQ(u64ToString(1), "AQAAAAAAAAA=");
    EXPECT_EQ(stringToU64("AQAAAAAAAAA=").value(), 1u);
    EXPECT_EQ(stringToU64("AAAAAAAAAAA=").value(), 0u);
    // Twelve symbols without padding are valid base64 but hold nine bytes, so the length check
    // refuses them, not the base64 decoder.
    EXPECT_EQ(stringToU64("AAAAAAAAAAAA").error(), "u64 must be 8 bytes");
    // A Timestamp covers less than the full u64 range, so converting from an unsigned number can
    // fail and returns a result.
    EXPECT_EQ(Timestamp::fromUnsigned(~0ULL).error(), "ts 18446744073709551615 too large");
}
