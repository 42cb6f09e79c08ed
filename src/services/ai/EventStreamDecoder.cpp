#include "services/ai/EventStreamDecoder.h"

#include "platform/Crc32.h"
#include "services/ai/AIErrors.h"

#include <QScopeGuard>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>

namespace {

enum HeaderType : unsigned char {
    boolTrue = 0,
    boolFalse = 1,
    byteValue = 2,
    shortValue = 3,
    intValue = 4,
    longValue = 5,
    bytesValue = 6,
    stringValue = 7,
    timestampValue = 8,
    uuidValue = 9,
};

[[noreturn]] void fail(const QString &message)
{
    throw BedrockError::streamError(message);
}

// A header's name or value; the few that every frame repeats are shared, not decoded each time.
QString headerText(const char *data, qsizetype size)
{
    static const QString repeated[] = {
        QStringLiteral(":message-type"), QStringLiteral(":event-type"),   QStringLiteral(":content-type"),
        QStringLiteral("event"),         QStringLiteral("chunk"),         QStringLiteral("application/json"),
        QStringLiteral(":exception-type"), QStringLiteral(":error-code"), QStringLiteral(":error-message"),
    };
    const QLatin1StringView bytes(data, size);
    for (const QString &text : repeated) {
        if (text.size() == size && text == bytes)
            return text;
    }
    return QString::fromUtf8(data, size);
}

} // namespace

QString EventStreamMessage::header(const QString &name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

std::uint32_t EventStreamDecoder::readUInt32BigEndian(const char *bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

void EventStreamDecoder::feed(const char *data, qsizetype size)
{
    while (size > 0) {
        if (m_buffer.isEmpty()) {
            // Whole frames in the input are read in place, without copying them into the buffer.
            if (size < qsizetype(preludeSize)) {
                m_buffer.append(data, size);
                return;
            }
            const std::uint32_t total = checkPrelude(data);
            if (size < qsizetype(total)) {
                // The rest of the input is all of this frame, whose prelude is already checked.
                m_frameSize = total;
                m_buffer.append(data, size);
                return;
            }
            decodeFrame(data, total);
            data += total;
            size -= total;
            continue;
        }
        // Take only what completes the prelude or the frame begun in the buffer, so each frame is
        // handled as soon as its last byte is here and before anything after it is looked at.
        const qsizetype needed = qsizetype(m_frameSize ? m_frameSize : preludeSize) - m_buffer.size();
        const qsizetype take = std::min(size, needed);
        m_buffer.append(data, take);
        data += take;
        size -= take;
        if (take < needed)
            return;
        if (!m_frameSize) {
            m_frameSize = checkPrelude(m_buffer.constData());
            continue;
        }
        // The frame is whole. The buffer is emptied even when the frame fails, and keeps its room:
        // a stream that arrives in small pieces would otherwise grow it again for every frame.
        const std::uint32_t total = std::exchange(m_frameSize, 0);
        const auto emptied = qScopeGuard([this] { m_buffer.resize(0); });
        decodeFrame(m_buffer.constData(), total);
    }
}

std::uint32_t EventStreamDecoder::checkPrelude(const char *frame)
{
    if (crc32(frame, std::size_t(8)) != readUInt32BigEndian(frame + 8))
        fail(QStringLiteral("a frame's prelude checksum does not match"));
    const std::uint32_t total = readUInt32BigEndian(frame);
    if (total < minimumFrameSize)
        fail(QStringLiteral("a frame is shorter than its prelude"));
    if (total > maximumFrameSize)
        fail(QStringLiteral("a frame is longer than 16 MiB"));
    return total;
}

void EventStreamDecoder::decodeFrame(const char *frame, std::uint32_t total)
{
    const std::uint32_t headersLength = readUInt32BigEndian(frame + 4);
    if (crc32(frame, std::size_t(total - 4)) != readUInt32BigEndian(frame + total - 4))
        fail(QStringLiteral("a frame's message checksum does not match"));
    if (headersLength > total - minimumFrameSize)
        fail(QStringLiteral("a frame's headers run past its end"));
    EventStreamMessage message;
    message.headers = parseHeaders(frame + preludeSize, headersLength);
    const std::uint32_t payloadStart = preludeSize + headersLength;
    message.payload = QByteArray(frame + payloadStart, qsizetype(total - 4 - payloadStart));
    m_onMessage(message);
}

QList<std::pair<QString, QString>> EventStreamDecoder::parseHeaders(const char *data, qsizetype size)
{
    QList<std::pair<QString, QString>> headers;
    headers.reserve(3); // what Bedrock's frames carry
    qsizetype at = 0;
    auto require = [&](qsizetype count) {
        if (size - at < count)
            fail(QStringLiteral("a frame's header is cut short"));
    };
    while (at < size) {
        require(1);
        const auto nameLength = qsizetype(static_cast<unsigned char>(data[at++]));
        require(nameLength + 1);
        const QString name = headerText(data + at, nameLength);
        at += nameLength;
        const auto type = static_cast<unsigned char>(data[at++]);
        switch (type) {
        case boolTrue:
        case boolFalse: break;
        case byteValue: require(1), at += 1; break;
        case shortValue: require(2), at += 2; break;
        case intValue: require(4), at += 4; break;
        case longValue:
        case timestampValue: require(8), at += 8; break;
        case uuidValue: require(16), at += 16; break;
        case bytesValue:
        case stringValue: {
            require(2);
            const qsizetype length = qFromBigEndian<quint16>(data + at);
            at += 2;
            require(length);
            if (type == stringValue)
                headers.append({name, headerText(data + at, length)});
            at += length;
            break;
        }
        default: fail(QStringLiteral("a frame has a header of unknown type %1").arg(type));
        }
    }
    return headers;
}

QByteArray EventStreamDecoder::encodeFrame(const QList<std::pair<QString, QString>> &headers, const QByteArray &payload)
{
    // Written in place into one allocation, sized for the longest UTF-8 the headers can take and
    // cut to what they took.
    qsizetype room = preludeSize + payload.size() + 4;
    for (const auto &[name, value] : headers)
        room += 1 + 3 * name.size() + 1 + 2 + 3 * value.size();
    QByteArray frame(room, Qt::Uninitialized);
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    char *const start = frame.data();
    char *at = start + preludeSize;
    for (const auto &[name, value] : headers) {
        char *const nameAt = at + 1;
        char *const nameEnd = utf8.appendToBuffer(nameAt, name);
        *at = char(nameEnd - nameAt);
        at = nameEnd;
        *at++ = char(stringValue);
        char *const valueAt = at + 2;
        char *const valueEnd = utf8.appendToBuffer(valueAt, value);
        qToBigEndian<quint16>(quint16(valueEnd - valueAt), at);
        at = valueEnd;
    }
    const auto headersLength = quint32(at - start - preludeSize);
    at = std::copy(payload.cbegin(), payload.cend(), at);
    const auto total = quint32(at - start + 4);
    qToBigEndian<quint32>(total, start);
    qToBigEndian<quint32>(headersLength, start + 4);
    qToBigEndian<quint32>(crc32(start, 8), start + 8);
    qToBigEndian<quint32>(crc32(start, std::size_t(total - 4)), at);
    frame.resize(qsizetype(total));
    return frame;
}
