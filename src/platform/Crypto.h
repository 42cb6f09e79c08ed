#pragma once

#include <QByteArray>

#include <optional>

// SHA-256, HMAC-SHA256, AES-256-GCM and random bytes over OpenSSL.
class Crypto {
public:
    static constexpr int aesGcmNonceSize = 12;
    static constexpr int aesGcmTagSize = 16;
    static constexpr int aesKeySize = 32;

    static QByteArray sha256(const QByteArray &data);
    static QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
    // Cryptographically secure; throws std::runtime_error if the generator fails.
    static QByteArray randomBytes(int count);

    // Combined form nonce(12) || ciphertext || tag(16), with a fresh random nonce.
    // Throws std::invalid_argument unless the key is 32 bytes.
    static QByteArray aesGcmSeal(const QByteArray &key32, const QByteArray &plaintext);
    // std::nullopt when the input was changed, the key is wrong or the input is too short.
    static std::optional<QByteArray> aesGcmOpen(const QByteArray &key32, const QByteArray &combined);

    // Frees what OpenSSL keeps for the calling thread; a thread that used TLS calls it as it ends.
    // Left to the thread's own end, it is freed after the last wait for the thread has returned,
    // which at the program's exit races with OpenSSL's clean-up and frees it twice.
    static void releaseThreadState();
};
