/*
 * Follows streamed model answers from raw bytes to a finished response. The decoder cuts bytes
 * into checksummed frames, and the assembler unwraps the event in each frame, passes text and
 * thinking to callbacks as they arrive and builds the response when finish() is called. Small
 * helpers feed the bytes in pieces of a chosen size, so frame borders rarely match feed borders.
 * The early tests pin the frame format to known bytes; later ones use the encoder to build good,
 * noisy and broken streams.
 */
#include "support/AIModelFakes.h"
#include "support/Caught.h"

#include "platform/Crc32.h"
#include "services/ai/AIErrors.h"
#include "services/ai/AnthropicStreamAssembler.h"
#include "services/ai/EventStreamDecoder.h"

#include <QtEndian>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Spaces in the text just group the digits by frame field and are dropped before decoding.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Feeds the bytes in order, pieceSize at a time; the last piece may be shorter because mid() stops
// at the end. pieceSize must be above zero or the loop would not advance.
QList<EventStreamMessage> decodeAll(const QByteArray &bytes, qsizetype pieceSize)
{
    QList<EventStreamMessage> messages;
    EventStreamDecoder decoder([&messages](const EventStreamMessage &message) { messages.append(message); });
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        decoder.feed(bytes.mid(at, pieceSize));
    // Bytes left over here would mean the input ended inside a frame. A decoder that throws on a
    // broken frame leaves before this check.
    EXPECT_FALSE(decoder.hasPartialFrame());
    return messages;
}

// Gives the decoder's error text, or an empty string when nothing was thrown. A broken stream that
// gets accepted therefore fails the caller's contains() check.
QString streamFailure(const QByteArray &bytes)
{
    const std::optional<BedrockError> error = caught<BedrockError>([&] { decodeAll(bytes, 1); });
    return error ? error->errorDescription() : QString();
}

TEST(EventStreamDecoder, PublishedFrames)
{
    // This is the standard check value of CRC-32. Both frame checksums rest on this function, so
    // it is tested before them.
    EXPECT_EQ(crc32(QByteArray("123456789")), 0xcbf43926u);

    // A frame is total length, header length, prelude checksum, headers, payload and message
    // checksum. With neither headers nor payload that is four 4-byte fields, 0x10 or 16 bytes. The
    // second frame adds a 13-byte payload, which gives 0x1d or 29.
    const QByteArray empty = hex("00000010 00000000 05c248eb 7d98c8ff");
    const QByteArray foo = hex("0000001d 00000000 fd528c5a 7b27666f6f273a27626172277d c3653936");
    // One byte at a time splits each field, 5 and 13 cut across field and frame borders, and 1000
    // delivers both frames, 45 bytes together, in a single feed.
    for (qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(13), qsizetype(1000)}) {
        const auto messages = decodeAll(empty + foo, piece);
        ASSERT_EQ(messages.size(), 2) << piece;
        EXPECT_TRUE(messages[0].payload.isEmpty());
        EXPECT_TRUE(messages[0].headers.isEmpty());
        EXPECT_EQ(messages[1].payload, "{'foo':'bar'}");
    }
    // Compares the encoder with known bytes as well, so that a mistake shared by encoder and
    // decoder cannot hide in the round trips below.
    EXPECT_EQ(EventStreamDecoder::encodeFrame({}, "{'foo':'bar'}"), foo);
}

TEST(EventStreamDecoder, HeadersAreWrittenInUtf8AndReadBack)
{
    const QList<std::pair<QString, QString>> headers = {{QStringLiteral(":message-type"), QStringLiteral("event")},
                                                        {QStringLiteral("n\u00e4me"), QStringLiteral("\u00fc\U0001F600")}};
    const QByteArray frame = EventStreamDecoder::encodeFrame(headers, "x");
    // Each header is a one-byte name length, the name, the type byte 7, a two-byte value length
    // and the value. Lengths count UTF-8 bytes: the second name has four characters but takes 5.
    // The sizes 22 and 15 are passed because the literals contain zero bytes, and "event" is a
    // separate literal so its first letter is not read as part of the hex escape.
    const QByteArray headerBlock = QByteArray("\x0d:message-type\x07\x00\x05" "event", 22) +
                                   QByteArray("\x05n\xc3\xa4me\x07\x00\x06\xc3\xbc\xf0\x9f\x98\x80", 15);
    // 12 bytes of prelude, 37 of headers, 1 of payload and 4 of message checksum make 54.
    ASSERT_EQ(frame.size(), 12 + headerBlock.size() + 1 + 4);
    EXPECT_EQ(EventStreamDecoder::readUInt32BigEndian(frame.constData()), quint32(frame.size()));
    EXPECT_EQ(EventStreamDecoder::readUInt32BigEndian(frame.constData() + 4), quint32(headerBlock.size()));
    EXPECT_EQ(frame.mid(12, headerBlock.size()), headerBlock);
    const auto messages = decodeAll(frame, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].headers, headers);
    EXPECT_EQ(messages[0].payload, "x");
}

TEST(EventStreamDecoder, HeadersAreRead)
{
    const QByteArray frame = ai_fakes::exceptionFrame(QStringLiteral("throttlingException"), QStringLiteral("slow down"));
    const auto messages = decodeAll(frame, 3);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].header(QStringLiteral(":message-type")), "exception");
    EXPECT_EQ(messages[0].header(QStringLiteral(":exception-type")), "throttlingException");
}

TEST(EventStreamDecoder, BrokenFramesFail)
{
    const QByteArray good = hex("0000001d 00000000 fd528c5a 7b27666f6f273a27626172277d c3653936");
    QByteArray badMessageCrc = good;
    // Flipping one bit of the last byte damages the stored message checksum and leaves the prelude
    // intact.
    badMessageCrc[good.size() - 1] = char(badMessageCrc[good.size() - 1] ^ 1);
    QByteArray badPreludeCrc = good;
    // Byte 9 lies in the prelude checksum, which fills bytes 8 to 11.
    badPreludeCrc[9] = char(badPreludeCrc[9] ^ 1);
    QByteArray badLength = good;
    badLength[3] = 0x1e; // no longer matches the prelude checksum

    const struct {
        const char *name;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"message checksum", badMessageCrc, "message checksum"},
        {"prelude checksum", badPreludeCrc, "prelude checksum"},
        {"length", badLength, "prelude checksum"},
    };
    // The wrong length is reported as a prelude checksum error, which shows that the prelude is
    // verified before its length is used. Otherwise the decoder would wait for a thirtieth byte
    // that does not come.
    for (const auto &c : cases) {
        EXPECT_TRUE(streamFailure(c.bytes).contains(QLatin1String(c.expected))) << c.name;
    }

    // Builds a prelude whose checksum is right for any pair of lengths, so the length rules are
    // what fails and not the checksum. The checksum covers the first 8 bytes.
    auto prelude = [](quint32 total, quint32 headers) {
        QByteArray bytes = hex("00000000 00000000");
        qToBigEndian(total, bytes.data());
        qToBigEndian(headers, bytes.data() + 4);
        QByteArray crc(4, Qt::Uninitialized);
        qToBigEndian(crc32(bytes), crc.data());
        return bytes + crc;
    };
    // A total of 12 covers the prelude but leaves no room for the message checksum; the smallest
    // frame is 16.
    EXPECT_TRUE(streamFailure(prelude(12, 0)).contains("shorter than its prelude"));
    // One byte over the limit is refused from the 12 prelude bytes alone, without waiting for the
    // body.
    EXPECT_TRUE(streamFailure(prelude(16 * 1024 * 1024 + 1, 0)).contains("longer than 16 MiB"));
    // The frame claims 4 header bytes, but 16 minus the 12-byte prelude and the 4-byte checksum
    // leaves none.
    QByteArray headersPastEnd = prelude(16, 4) + hex("00000000");
    const quint32 crc = crc32(headersPastEnd.left(12));
    // The last four bytes become a correct message checksum over the 12 before them, so the header
    // length is the sole fault.
    qToBigEndian(crc, headersPastEnd.data() + 12);
    EXPECT_TRUE(streamFailure(headersPastEnd).contains("headers run past"));
}

// Keeps what the callbacks received, in order of arrival, apart from the finished response, so a
// test can compare the two.
struct Streamed {
    QStringList texts;
    QStringList thinking;
    BedrockAnthropicResponse response;
};

// Runs a whole body through one assembler. finish() comes after the last feed and throws if the
// message did not complete, so a Streamed is returned for complete messages alone.
Streamed assemble(const QByteArray &body, qsizetype pieceSize = 1)
{
    Streamed result;
    AnthropicStreamAssembler assembler([&result](const QString &text) { result.texts.append(text); },
                                       [&result](const QString &text) { result.thinking.append(text); });
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        assembler.feed(body.mid(at, pieceSize));
    result.response = assembler.finish();
    return result;
}

QByteArray event(const char *json)
{
    return ai_fakes::anthropicEventFrame(json);
}

// Ends a message. Bodies that should assemble need it last, and one test below also uses its size
// to cut it off.
const QByteArray stop = event(R"({"type":"message_stop"})");

TEST(AnthropicStreamAssembler, TextReachesTheCallbackAsItArrives)
{
    const Streamed streamed = assemble(ai_fakes::bedrockTextStreamBody({QStringLiteral("Hel"), QStringLiteral("lo")}));
    // Two deltas give two callback calls, while the response joins them into one block.
    EXPECT_EQ(streamed.texts, (QStringList{"Hel", "lo"}));
    ASSERT_EQ(streamed.response.content.size(), 1);
    EXPECT_EQ(std::get<ResponseContentBlock::Text>(streamed.response.content[0].value).text, "Hello");
    EXPECT_EQ(streamed.response.id, "msg_stream");
    EXPECT_EQ(streamed.response.stopReason, "end_turn");
    EXPECT_EQ(streamed.response.usage->inputTokens, 12);
    EXPECT_EQ(streamed.response.usage->outputTokens, 80);
}

TEST(AnthropicStreamAssembler, ThinkingToolsAndOrderByIndex)
{
    // The order is mixed on purpose: block 2 starts before 0 and 1, and message_start comes near
    // the end. Blocks must be placed by their index, and the fragments of a block joined in the
    // order they arrive.
    const QByteArray body =
        event(R"({"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"t1","name":"run_query"}})") +
        event(R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})") +
        event(R"({"type":"content_block_start","index":1,"content_block":{"type":"redacted_thinking","data":"sealed"}})") +
        event(R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"a"}})") +
        event(R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"s1"}})") +
        event(R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"b"}})") +
        event(R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"s2"}})") +
        event(R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"n\":"}})") +
        event(R"({"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"7}"}})") +
        event(R"({"type":"content_block_delta","index":2,"delta":{"type":"citations_delta"}})") +
        event(R"({"type":"content_block_delta","index":5,"delta":{"type":"thinking_delta","thinking":"orphan"}})") +
        event(R"({"type":"message_start","message":{"usage":{"input_tokens":12,"cache_read_input_tokens":2000,"cache_creation_input_tokens":0}}})") +
        event(R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":80}})") + stop;
    const Streamed streamed = assemble(body, 7);
    // Block 5 was never started, so its thinking still reaches the callback but makes no block,
    // which is why the content has three entries.
    EXPECT_EQ(streamed.thinking, (QStringList{"a", "b", "orphan"}));
    const auto &content = streamed.response.content;
    ASSERT_EQ(content.size(), 3);
    const auto &thinking = std::get<ResponseContentBlock::Thinking>(content[0].value);
    EXPECT_EQ(thinking.thinking, "ab");
    // Signature pieces are joined like text, even with a thinking piece between them.
    EXPECT_EQ(thinking.signature, "s1s2");
    EXPECT_EQ(std::get<ResponseContentBlock::RedactedThinking>(content[1].value).data, "sealed");
    const auto &tool = std::get<ResponseContentBlock::ToolUse>(content[2].value);
    // The input arrives as {"n": and 7}, neither of which is JSON alone, so it can be parsed only
    // after joining. The citations delta on the same block must leave it untouched.
    EXPECT_EQ(tool.input.value("n").toLongLong(), 7);
    // These counts come from message_start. The message_delta that follows carries output tokens
    // alone and must not wipe them.
    EXPECT_EQ(streamed.response.usage->cacheReadInputTokens, 2000);
    EXPECT_EQ(streamed.response.usage->cacheCreationInputTokens, 0);
}

TEST(AnthropicStreamAssembler, UnreadableEventsAreSkippedButBrokenStreamsFail)
{
    // Payloads that do not read (not JSON, bad base64, no type) are dropped; reading goes on.
    const QByteArray noise = EventStreamDecoder::encodeFrame({{":message-type", "event"}}, "not json") +
                             EventStreamDecoder::encodeFrame({{":message-type", "event"}}, R"({"bytes":"!!"})") +
                             event(R"({"index":0})") + event(R"(["type"])") + event(R"({"type":"message_stop"} x)") +
                             event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"x"}})") +
                             // A byte-order mark and white space around an event are read past.
                             event("\xEF\xBB\xBF \r\n{\"type\":\"content_block_delta\",\"index\":0,"
                                   "\"delta\":{\"type\":\"text_delta\",\"text\":\"y\"}}\t\n") +
                             stop;
    // x and y arrive after the unreadable events. The message_stop with text behind it does not
    // parse either, so it must not end the message early.
    EXPECT_EQ(assemble(noise).texts, (QStringList{"x", "y"}));

    // The chunk's wrapper as JSON reads it: escapes are undone, and a control character inside a
    // string makes the whole wrapper unreadable, in the bytes' value or beside it.
    const auto chunk = [](const char *text, const std::function<QByteArray(QByteArray)> &written, const char *padding) {
        const QByteArray encoded =
            QByteArray(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")") + text + "\"}}";
        // The wrapper is put together by hand because a JSON writer would escape the raw control
        // characters that some of the cases need.
        const QByteArray wrapper = "{\"bytes\":\"" + written(encoded.toBase64()) + "\",\"p\":\"" + padding + "\"}";
        return EventStreamDecoder::encodeFrame({{":event-type", "chunk"}, {":message-type", "event"}}, wrapper);
    };
    const auto asIs = [](QByteArray base64) { return base64; };
    const auto escapedFirst = [](QByteArray base64) {
        return "\\u00" + QByteArray(1, base64[0]).toHex() + base64.mid(1);
    };
    // Puts the character after the first eight base64 characters. Qt's base64 decoding skips
    // foreign characters by default, so it would not object; the strictness has to come from
    // reading the wrapper as JSON.
    const auto with = [](const char *character) {
        return [character](QByteArray base64) { return base64.insert(8, character); };
    };
    const QByteArray wrappers = chunk("plain", asIs, "abc") + chunk("escaped", escapedFirst, "abc")
                              + chunk("escape beside them", asIs, "a\\tc") + chunk("newline in the bytes", with("\n"), "abc")
                              + chunk("tab in the bytes", with("\t"), "abc") + chunk("newline beside them", asIs, "a\nc")
                              + chunk("control byte in the bytes", with("\x01"), "abc") + stop;
    // Three of the seven chunks survive. The third has a tab written as an escape, which is valid
    // JSON; the four after it contain a raw control character.
    EXPECT_EQ(assemble(wrappers).texts, (QStringList{"plain", "escaped", "escape beside them"}));

    const QByteArray whole = ai_fakes::bedrockTextStreamBody({QStringLiteral("a"), QStringLiteral("b")});
    auto failure = [](const QByteArray &body) {
        try {
            assemble(body);
        } catch (const BedrockError &error) {
            return error.errorDescription();
        }
        return QString();
    };
    // Cutting 3 bytes leaves the last frame unfinished, which the assembler reports on finish().
    EXPECT_TRUE(failure(whole.left(whole.size() - 3)).contains("ended inside a frame"));
    // Taking off the whole last frame ends the bytes on a frame border, so no frame is partial and
    // the missing message_stop is what gets reported.
    EXPECT_TRUE(failure(whole.left(whole.size() - stop.size())).contains("before the message was complete"));
    // The exception follows a good delta and is itself followed by a normal ending. Neither may
    // hide it: the stream fails even though some text was delivered.
    const QByteArray throttled = event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a"}})") +
                                 ai_fakes::exceptionFrame(QStringLiteral("throttlingException"), QStringLiteral("Too many requests")) +
                                 stop;
    EXPECT_EQ(failure(throttled), "Bedrock stream error: throttlingException: Too many requests");
    // The message is taken from the JSON object, and white space around the object is read past.
    EXPECT_EQ(failure(EventStreamDecoder::encodeFrame({{":message-type", "exception"}, {":exception-type", "validationException"}},
                                                      " {\"message\":\"bad input\"}\n")),
              "Bedrock stream error: validationException: bad input");
    // An array has no message member, so the payload is quoted as it came.
    EXPECT_EQ(failure(EventStreamDecoder::encodeFrame({{":message-type", "exception"}, {":exception-type", "validationException"}},
                                                      "[\"bad input\"]")),
              "Bedrock stream error: validationException: [\"bad input\"]");
    // Frames of type error carry their code and message in headers, so an empty payload is enough.
    EXPECT_EQ(failure(EventStreamDecoder::encodeFrame(
                  {{":message-type", "error"}, {":error-code", "InternalFailure"}, {":error-message", "boom"}}, {})),
              "Bedrock stream error: InternalFailure: boom");
}

} // namespace
