// A streamed Bedrock answer: AWS event-stream frames carrying Anthropic stream events. The assembler
// is fed the body in pieces of a length the input chooses (one byte at a time among them); what its
// decoder hands on matches the frames built here (or, for a body with other bytes, a reading of the
// whole body) and stops at the same error, so the answer built of them is the one the whole body
// gives; the answer is a response or an error, and a body cut inside a frame never passes for a
// whole answer.
//
// The input's last byte is the piece length less one; the bytes before it are one line per frame,
// so that the event JSON is what gets mutated (the checksums are made here):
//   {"type":...}              an event, wrapped as Bedrock wraps it ({"bytes": base64 of the line})
//   !exception TYPE MESSAGE   an exception frame
//   !error CODE MESSAGE       an error frame
//   !payload TEXT             a frame with that payload as it is
//   !raw BYTES                bytes outside any frame
#include "FuzzSupport.h"

#include "services/ai/AIErrors.h"
#include "services/ai/AnthropicStreamAssembler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>

namespace {

struct Answer {
    std::optional<BedrockAnthropicResponse> response;
    QString failure;
    // Whether the body without its last byte would have passed for a whole answer (asked only of a
    // body of frames built here).
    bool cutPassed = false;
};

// What the decoder hands on, read whole or in pieces.
struct Decoding {
    QList<EventStreamMessage> messages;
    QString failure;
    bool endsInsideFrame = false;
    QList<qsizetype> frameEnds; // in pieces: where the decoder stood between frames

    bool sameReading(const Decoding &other) const
    {
        return messages == other.messages && failure == other.failure && endsInsideFrame == other.endsInsideFrame;
    }
};

struct Body {
    QByteArray bytes;
    QList<qsizetype> frameEnds; // where each frame built here ends
    QList<EventStreamMessage> messages; // what each frame built here holds
    bool hasRawBytes = false;
    bool headersFit = true; // every header value within the 64 KiB a frame can say
};

QString rest(QByteArrayView line, qsizetype from)
{
    return QString::fromUtf8(line.sliced(from));
}

// The frame a line stands for: its headers and payload.
EventStreamMessage messageOf(QByteArrayView line)
{
    if (line.startsWith("!exception ")) {
        const qsizetype space = line.indexOf(' ', 11);
        const QString type = space < 0 ? rest(line, 11) : QString::fromUtf8(line.sliced(11, space - 11));
        return {{{QStringLiteral(":message-type"), QStringLiteral("exception")}, {QStringLiteral(":exception-type"), type}},
                space < 0 ? QByteArray() : line.sliced(space + 1).toByteArray()};
    }
    if (line.startsWith("!error ")) {
        const qsizetype space = line.indexOf(' ', 7);
        const QString code = space < 0 ? rest(line, 7) : QString::fromUtf8(line.sliced(7, space - 7));
        const QString text = space < 0 ? QString() : rest(line, space + 1);
        return {{{QStringLiteral(":message-type"), QStringLiteral("error")},
                 {QStringLiteral(":error-code"), code},
                 {QStringLiteral(":error-message"), text}},
                {}};
    }
    if (line.startsWith("!payload "))
        return {{{QStringLiteral(":message-type"), QStringLiteral("event")}}, line.sliced(9).toByteArray()};
    // Built in one piece: the event lines are most of what is fuzzed.
    static const QByteArray open = "{\"bytes\":\"";
    static const QByteArray close = "\",\"p\":\"abcd\"}";
    QByteArray payload;
    payload.reserve(open.size() + (line.size() + 2) / 3 * 4 + close.size());
    payload.append(open).append(QByteArray::fromRawData(line.data(), line.size()).toBase64()).append(close);
    return {{{QStringLiteral(":event-type"), QStringLiteral("chunk")}, {QStringLiteral(":message-type"), QStringLiteral("event")}},
            std::move(payload)};
}

Body bodyOf(QByteArrayView input)
{
    Body body;
    // Room for every frame at once: an event frame takes its line in base64 and about 80 bytes more.
    const qsizetype lines = input.count('\n') + 1;
    body.bytes.reserve(input.size() * 4 / 3 + lines * 96);
    body.frameEnds.reserve(lines);
    body.messages.reserve(lines);
    for (qsizetype from = 0; from <= input.size();) {
        qsizetype end = input.indexOf('\n', from);
        if (end < 0)
            end = input.size();
        const QByteArrayView line = input.sliced(from, end - from);
        from = end + 1;
        if (line.startsWith("!raw ")) {
            body.bytes += line.sliced(5);
            body.hasRawBytes = true;
            continue;
        }
        EventStreamMessage message = messageOf(line);
        // A UTF-16 unit takes at most three bytes of UTF-8: only a long value is converted to be sure.
        for (const auto &header : message.headers)
            body.headersFit = body.headersFit && (header.second.size() <= 0xFFFF / 3 || header.second.toUtf8().size() <= 0xFFFF);
        body.bytes += EventStreamDecoder::encodeFrame(message.headers, message.payload);
        body.frameEnds.append(body.bytes.size());
        body.messages.append(std::move(message));
    }
    return body;
}

bool endsTheAnswer(const EventStreamMessage &message)
{
    const QString type = message.header(QStringLiteral(":message-type"));
    return type == QLatin1String("exception") || type == QLatin1String("error");
}

// Decodes the body whole, or in pieces of the given length. Reading every byte alone made each input
// cost as much as a few hundred whole readings, its body being frames built around every line.
Decoding decode(const QByteArray &bytes, std::optional<qsizetype> pieceLength)
{
    Decoding decoding;
    EventStreamDecoder decoder([&decoding](const EventStreamMessage &message) { decoding.messages.append(message); });
    try {
        if (!pieceLength) {
            decoder.feed(bytes);
        } else {
            const qsizetype length = *pieceLength;
            for (qsizetype at = 0; at < bytes.size(); at += length) {
                const qsizetype end = std::min(at + length, bytes.size());
                decoder.feed(bytes.constData() + at, end - at);
                if (!decoder.hasPartialFrame())
                    decoding.frameEnds.append(end);
            }
        }
        // Where a reading stops short, the decoder may or may not have copied the bad frame aside.
        decoding.endsInsideFrame = decoder.hasPartialFrame();
    } catch (const BedrockError &error) {
        decoding.failure = error.errorDescription();
    }
    return decoding;
}

// The assembler's own reading of the body, fed in pieces of the given length up to its last byte
// (with a look at whether that passes for a whole answer, where the body is frames built here
// alone and its last byte must end one), then the last byte: what its decoder
// handed on, and the answer. Its decoding is the one in pieces unless an exception or error frame
// ended the answer before the body ended; then the decoder alone reads the body in the same pieces.
struct Reading {
    Decoding pieces;
    Answer answer;
};

Reading readingOf(const Body &body, qsizetype pieceLength)
{
    const QByteArray &bytes = body.bytes;
    Reading reading;
    Decoding &decoding = reading.pieces;
    decoding.messages.reserve(body.messages.size());
    decoding.frameEnds.reserve(body.frameEnds.size());
    AnthropicStreamAssembler assembler([](const QString &) {}, [](const QString &) {});
    assembler.observeMessages([&decoding](const EventStreamMessage &message) { decoding.messages.append(message); });
    qsizetype at = 0;
    const auto feedUpTo = [&](qsizetype end) {
        while (at < end) {
            const qsizetype to = std::min(at + pieceLength, end);
            assembler.feed(bytes.constData() + at, to - at);
            at = to;
            if (!assembler.hasPartialFrame())
                decoding.frameEnds.append(to);
        }
    };
    bool fed = false;
    try {
        const qsizetype last = bytes.size() - 1;
        feedUpTo(std::max<qsizetype>(last, 0));
        if (last > 0 && !body.hasRawBytes) {
            try {
                (void)assembler.finish();
                reading.answer.cutPassed = true;
            } catch (const BedrockError &) {
            }
        }
        feedUpTo(bytes.size());
        fed = true;
        decoding.endsInsideFrame = assembler.hasPartialFrame();
        reading.answer.response = assembler.finish();
    } catch (const BedrockError &error) {
        reading.answer.failure = error.errorDescription();
        if (!fed && !decoding.messages.isEmpty() && endsTheAnswer(decoding.messages.last())) {
            const QList<EventStreamMessage> handed = decoding.messages;
            decoding = decode(bytes, pieceLength);
            FUZZ_CHECK(decoding.messages.mid(0, handed.size()) == handed, QString::fromLatin1(bytes.toHex()));
        } else if (!fed) {
            decoding.failure = reading.answer.failure;
        }
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const qsizetype pieceLength = provider.ConsumeIntegral<std::uint8_t>() + 1;
    const std::string lines = provider.ConsumeRemainingBytesAsString();
    const Body body = bodyOf(QByteArrayView(lines.data(), qsizetype(lines.size())));
    // A body of frames built here alone must read back as the frames built; one with other bytes
    // reads as whatever the decoder makes of it whole.
    const Decoding whole =
        body.hasRawBytes || !body.headersFit ? decode(body.bytes, std::nullopt) : Decoding{body.messages, {}, false, {}};
    const Reading reading = readingOf(body, pieceLength);
    const Decoding &pieces = reading.pieces;
    const Answer &answer = reading.answer;
    const auto described = [&] { return QStringLiteral("pieces of %1: ").arg(pieceLength) + QString::fromLatin1(body.bytes.toHex()); };
    FUZZ_CHECK(whole.sameReading(pieces), described());
    FUZZ_CHECK(answer.response.has_value() != !answer.failure.isEmpty(), answer.failure);
    if (!body.hasRawBytes) {
        // Between frames only where a frame ends; a body cut inside its last frame is no answer.
        for (const qsizetype end : pieces.frameEnds)
            FUZZ_CHECK(std::binary_search(body.frameEnds.cbegin(), body.frameEnds.cend(), end),
                       QStringLiteral("between frames at %1 of %2").arg(end).arg(body.bytes.size()));
        FUZZ_CHECK(!answer.cutPassed, described());
    }
    return 0;
}
