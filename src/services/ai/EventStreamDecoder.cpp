#include "services/ai/EventStreamDecoder.h"

#include "platform/Crc32.h"
#include "services/ai/AIErrors.h"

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
        // Whole frames in the input are read in place, without copying them into the buffer.
        if (m_buffer.size() == m_start && size >= qsizetype(preludeSize)) {
            const std::uint32_t total = checkPrelude(data);
            if (size >= qsizetype(total)) {
                decodeFrame(data, total);
                data += total;
                size -= total;
                continue;
            }
            // The rest of the input is all of this frame, whose prelude is already checked.
            m_buffer.append(data, size);
            return;
        }
        // Take only what completes the current frame, so each frame is handled as soon as its
        // last byte is here and before anything after it is looked at.
        qsizetype buffered = m_buffer.size() - m_start;
        qsizetype wanted = preludeSize - buffered;
        if (buffered >= qsizetype(preludeSize))
            wanted = qsizetype(readUInt32BigEndian(m_buffer.constData() + m_start)) - buffered;
        const qsizetype take = std::min(size, std::max<qsizetype>(wanted, 1));
        m_buffer.append(data, take);
        data += take;
        size -= take;
        buffered += take;

        if (buffered < qsizetype(preludeSize))
            continue;
        const char *frame = m_buffer.constData() + m_start;
        const std::uint32_t total = readUInt32BigEndian(frame);
        if (buffered == qsizetype(preludeSize))
            checkPrelude(frame);
        if (buffered < qsizetype(total))
            continue;

        m_start += total;
        decodeFrame(frame, total);
        // Keep the buffer to at most one incomplete frame.
        if (m_start == m_buffer.size()) {
            m_buffer.clear();
            m_start = 0;
        } else if (m_start > 64 * 1024) {
            m_buffer.remove(0, m_start);
            m_start = 0;
        }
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
    qsizetype at = 0;
    auto require = [&](qsizetype count) {
        if (size - at < count)
            fail(QStringLiteral("a frame's header is cut short"));
    };
    while (at < size) {
        require(1);
        const auto nameLength = qsizetype(static_cast<unsigned char>(data[at++]));
        require(nameLength + 1);
        const QString name = QString::fromUtf8(data + at, nameLength);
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
                headers.append({name, QString::fromUtf8(data + at, length)});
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
    // Written in place into one allocation of the whole frame.
    QList<std::pair<QByteArray, QByteArray>> headerBytes;
    headerBytes.reserve(headers.size());
    qsizetype headersLength = 0;
    for (const auto &[name, value] : headers) {
        headerBytes.append({name.toUtf8(), value.toUtf8()});
        headersLength += 1 + headerBytes.last().first.size() + 1 + 2 + headerBytes.last().second.size();
    }
    const auto total = quint32(preludeSize + headersLength + payload.size() + 4);
    QByteArray frame(qsizetype(total), Qt::Uninitialized);
    char *at = frame.data();
    qToBigEndian<quint32>(total, at);
    qToBigEndian<quint32>(quint32(headersLength), at + 4);
    qToBigEndian<quint32>(crc32(at, 8), at + 8);
    at += preludeSize;
    for (const auto &[name, value] : headerBytes) {
        *at++ = char(name.size());
        at = std::copy(name.cbegin(), name.cend(), at);
        *at++ = char(stringValue);
        qToBigEndian<quint16>(quint16(value.size()), at);
        at = std::copy(value.cbegin(), value.cend(), at + 2);
    }
    at = std::copy(payload.cbegin(), payload.cend(), at);
    qToBigEndian<quint32>(crc32(frame.constData(), std::size_t(total - 4)), at);
    return frame;
}
