// A streamed Bedrock answer: AWS event-stream frames carrying Anthropic stream events. The body is
// read whole and again in pieces of a length the input chooses (one byte at a time among them);
// both readings hand on the same pieces and end in the same answer or the same error, and a body
// cut inside a frame never passes for a whole answer.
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

#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <optional>

namespace {

struct Answer {
    QStringList texts;
    QStringList thinking;
    std::optional<BedrockAnthropicResponse> response;
    QString failure;
    bool operator==(const Answer &) const = default;
};

struct Reading {
    Answer answer;
    // Read in pieces: where the decoder stood between frames, and whether the body
    // without its last byte would have passed for a whole answer.
    QList<qsizetype> frameEnds;
    bool cutPassed = false;
};

struct Body {
    QByteArray bytes;
    QList<qsizetype> frameEnds; // where each frame built here ends
    bool hasRawBytes = false;
};

QString rest(const QByteArray &line, qsizetype from)
{
    return QString::fromUtf8(line.mid(from));
}

Body bodyOf(const QByteArray &input)
{
    Body body;
    for (const QByteArray &line : input.split('\n')) {
        QByteArray frame;
        if (line.startsWith("!raw ")) {
            body.bytes += line.mid(5);
            body.hasRawBytes = true;
            continue;
        }
        if (line.startsWith("!exception ")) {
            const qsizetype space = line.indexOf(' ', 11);
            const QString type = space < 0 ? rest(line, 11) : QString::fromUtf8(line.mid(11, space - 11));
            const QByteArray message = space < 0 ? QByteArray() : line.mid(space + 1);
            frame = EventStreamDecoder::encodeFrame({{QStringLiteral(":message-type"), QStringLiteral("exception")},
                                                     {QStringLiteral(":exception-type"), type}},
                                                    message);
        } else if (line.startsWith("!error ")) {
            const qsizetype space = line.indexOf(' ', 7);
            const QString code = space < 0 ? rest(line, 7) : QString::fromUtf8(line.mid(7, space - 7));
            const QString message = space < 0 ? QString() : rest(line, space + 1);
            frame = EventStreamDecoder::encodeFrame({{QStringLiteral(":message-type"), QStringLiteral("error")},
                                                     {QStringLiteral(":error-code"), code},
                                                     {QStringLiteral(":error-message"), message}},
                                                    {});
        } else if (line.startsWith("!payload ")) {
            frame = EventStreamDecoder::encodeFrame({{QStringLiteral(":message-type"), QStringLiteral("event")}}, line.mid(9));
        } else {
            frame = EventStreamDecoder::encodeFrame({{QStringLiteral(":event-type"), QStringLiteral("chunk")},
                                                     {QStringLiteral(":message-type"), QStringLiteral("event")}},
                                                    "{\"bytes\":\"" + line.toBase64() + "\",\"p\":\"abcd\"}");
        }
        body.bytes += frame;
        body.frameEnds.append(body.bytes.size());
    }
    return body;
}

// Reads the body whole, or in pieces of the given length. Reading every byte alone made each input
// cost as much as a few hundred whole readings, its body being frames built around every line.
Reading read(const QByteArray &bytes, std::optional<qsizetype> pieceLength)
{
    Reading reading;
    AnthropicStreamAssembler assembler([&reading](const QString &text) { reading.answer.texts.append(text); },
                                       [&reading](const QString &text) { reading.answer.thinking.append(text); });
    try {
        if (!pieceLength) {
            assembler.feed(bytes);
        } else {
            qsizetype at = 0;
            const auto feedTo = [&](qsizetype end) {
                assembler.feed(bytes.constData() + at, end - at);
                at = end;
                if (!assembler.hasPartialFrame())
                    reading.frameEnds.append(at);
            };
            // The last byte comes alone, after a look at whether the body without it passes.
            const qsizetype last = bytes.size() - 1;
            while (at + *pieceLength < last)
                feedTo(at + *pieceLength);
            if (last > 0) {
                feedTo(last);
                try {
                    (void)assembler.finish();
                    reading.cutPassed = true;
                } catch (const BedrockError &) {
                }
            }
            if (at < bytes.size())
                feedTo(bytes.size());
        }
        reading.answer.response = assembler.finish();
    } catch (const BedrockError &error) {
        reading.answer.failure = error.errorDescription();
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const qsizetype pieceLength = provider.ConsumeIntegral<std::uint8_t>() + 1;
    const std::string lines = provider.ConsumeRemainingBytesAsString();
    const Body body = bodyOf(QByteArray::fromStdString(lines));
    const Reading whole = read(body.bytes, std::nullopt);
    const Reading pieces = read(body.bytes, pieceLength);
    const auto described = [&] { return QStringLiteral("pieces of %1: ").arg(pieceLength) + QString::fromLatin1(body.bytes.toHex()); };
    FUZZ_CHECK(whole.answer == pieces.answer, described());
    FUZZ_CHECK(whole.answer.response.has_value() != !whole.answer.failure.isEmpty(), whole.answer.failure);
    if (!body.hasRawBytes) {
        // Between frames only where a frame ends; a body cut inside its last frame is no answer.
        for (const qsizetype end : pieces.frameEnds)
            FUZZ_CHECK(std::binary_search(body.frameEnds.cbegin(), body.frameEnds.cend(), end),
                       QStringLiteral("between frames at %1 of %2").arg(end).arg(body.bytes.size()));
        FUZZ_CHECK(!pieces.cutPassed, described());
    }
    return 0;
}
