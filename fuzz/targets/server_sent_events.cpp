// A streamed GLM answer: a server-sent-event body cut into lines and read as chat-completion
// chunks. Cut whole and again in pieces of a length the input's last byte chooses (one byte at a
// time among them), it gives the same lines, and so the same text pieces and answer, which are made
// of the lines alone (read once: their JSON is most of the work); the lines are the body's lines
// whatever break (LF, CR, CR LF) ends them.
#include "FuzzSupport.h"

#include "services/ai/GLMStreamAssembler.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct Reading {
    QStringList lines;
    BedrockGLMChatResult result;
};

// Feeds the body in pieces of the given size; the handler says whether to read on.
void split(const QByteArray &body, qsizetype pieceSize, const ServerSentEventLineSplitter::LineHandler &onLine)
{
    ServerSentEventLineSplitter splitter(onLine);
    bool more = true;
    for (qsizetype at = 0; more && at < body.size(); at += pieceSize)
        more = splitter.feed(body.mid(at, pieceSize));
    if (more)
        splitter.finish();
}

// The body whole, each line read as the stream reads it.
Reading read(const QByteArray &body)
{
    Reading reading;
    GLMStreamAssembler assembler([](const QString &) {});
    split(body, qMax<qsizetype>(body.size(), 1), [&](const QString &line) {
        reading.lines.append(line);
        return assembler.parseServerSentEvent(line);
    });
    reading.result = assembler.result();
    return reading;
}

// The lines of the body in pieces, up to and with the one that ends the stream.
QStringList linesInPieces(const QByteArray &body, qsizetype pieceSize)
{
    QStringList lines;
    split(body, pieceSize, [&](const QString &line) {
        lines.append(line);
        return line != QStringLiteral("data: [DONE]");
    });
    return lines;
}

// The body's lines up to and with the first "data: [DONE]", each decoded on its own.
QStringList expectedLines(const QByteArray &body)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= body.size(); ++at) {
        const bool end = at == body.size();
        if (!end && body[at] != '\n' && body[at] != '\r')
            continue;
        if (end && start == at)
            break; // a body ending in a break has no empty last line
        lines.append(QString::fromUtf8(body.mid(start, at - start)));
        if (lines.last() == QStringLiteral("data: [DONE]"))
            break;
        if (!end && body[at] == '\r' && at + 1 < body.size() && body[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    const qsizetype pieceLength = provider.ConsumeIntegral<std::uint8_t>() + 1;
    const QByteArray body = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
    const Reading whole = read(body);
    FUZZ_CHECK(whole.lines == linesInPieces(body, pieceLength),
               QStringLiteral("pieces of %1: ").arg(pieceLength) + QString::fromLatin1(body.toHex()));
    FUZZ_CHECK(whole.lines == expectedLines(body), QString::fromLatin1(body.toHex()));
    for (const BedrockGLMToolCall &call : whole.result.assistantMessage.toolCalls.value_or(QList<BedrockGLMToolCall>()))
        FUZZ_CHECK(!call.name.isEmpty() && !call.id.isEmpty(), QString::fromLatin1(body.toHex()));
    return 0;
}
