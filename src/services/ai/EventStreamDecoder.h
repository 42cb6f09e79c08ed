#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

// One message of the AWS event-stream framing: its string headers and its payload.
struct EventStreamMessage {
    QList<std::pair<QString, QString>> headers; // string-valued headers; other kinds are skipped
    QByteArray payload;

    // The value of a header, or an empty text.
    QString header(const QString &name) const;

    bool operator==(const EventStreamMessage &) const = default;
};

// Cuts an event-stream body into messages as its bytes arrive. Every frame's prelude and message
// CRC-32 are checked; a frame shorter than its prelude or longer than 16 MiB, a bad checksum or a
// malformed header fails with BedrockError::streamError. A message is handed on as soon as its
// last byte has been fed.
class EventStreamDecoder {
public:
    static constexpr std::uint32_t preludeSize = 12;
    static constexpr std::uint32_t minimumFrameSize = 16;
    static constexpr std::uint32_t maximumFrameSize = 16 * 1024 * 1024;

    using MessageHandler = std::function<void(const EventStreamMessage &)>;

    explicit EventStreamDecoder(MessageHandler onMessage) : m_onMessage(std::move(onMessage)) { }

    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // Whether bytes of an incomplete frame are waiting.
    bool hasPartialFrame() const { return !m_buffer.isEmpty(); }

    static std::uint32_t readUInt32BigEndian(const char *bytes);
    // Parses a frame's header block; throws BedrockError::streamError when it is malformed.
    static QList<std::pair<QString, QString>> parseHeaders(const char *data, qsizetype size);
    // A whole frame around headers and payload, with both checksums.
    static QByteArray encodeFrame(const QList<std::pair<QString, QString>> &headers, const QByteArray &payload);

private:
    // Checks a prelude's checksum and length; returns the frame's total length.
    static std::uint32_t checkPrelude(const char *frame);
    void decodeFrame(const char *frame, std::uint32_t total);

    MessageHandler m_onMessage;
    QByteArray m_buffer; // the bytes of a frame begun and not yet whole
    std::uint32_t m_frameSize = 0; // that frame's length, once its prelude is checked
};
